/*
 * Checks the URL-component codec by tables of input and expected output, and two of its helpers by
 * direct calls. Each row holds a label, an input and the bytes required back, and ExpectTable puts
 * it through the named operation. The helper tests call the urlcomponent functions themselves,
 * with no harness between. No test leaves state for another, so they can run in any order.
 */
#include "foundation/urlcomponent_core.h"
#include "tests/codecs/codec_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using codectest::Bytes;
using codectest::BytesEqual;
using codectest::Case;
using codectest::ExpectTable;
using codectest::Op;
using codectest::RunCodec;

namespace {

TEST(URLComponentCore, UnreservedTableMatchesItsRule) {
    // The counter is an int so that it can reach 256 and end the loop; an unsigned char would wrap
    // to 0 after 255.
    for (int b = 0; b < 256; ++b) {
        bool expected = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                        (b >= '0' && b <= '9') || b == '-' || b == '_' || b == '.';
        EXPECT_EQ(expected, urlcomponent::IsUnreserved(static_cast<unsigned char>(b)))
            << "byte 0x" << std::hex << b;
    }
}

TEST(URLComponentCore, Encodes) {
    const Case cases[] = {
        {"space and ampersand", "a b&c", "a%20b%26c"},
        {"unreserved kept", "A-z_0.9", "A-z_0.9"},
        {"high byte", "\xc3", "%C3"},
        {"tilde", "~", "%7E"},
        {"plus", "+", "%2B"},
        {"slash", "/", "%2F"},
        {"percent", "%", "%25"},
        {"zero byte", Bytes("\x00"), "%00"},
        {"0xFF", "\xff", "%FF"},
        {"empty", "", ""},
    };
    ExpectTable(Op::EncodeURL, cases);
}

TEST(URLComponentCore, Decodes) {
    // A non-digit counts as zero in its place: "%G1" is 0 * 16 + 1 = 0x01 and "%1G" is 1 * 16 + 0
    // = 0x10. In "%%41" the second "%" is the first one's high digit, so 0x04 comes out and the
    // "1" stays as text.
    const Case cases[] = {
        {"space", "a%20b", "a b"},
        {"lower-case digits", "%3a", ":"},
        {"upper-case digits", "%3A", ":"},
        {"lower-case high byte", "%e9", "\xe9"},
        {"upper-case high byte", "%E9", "\xe9"},
        {"plus stays", "a+b", "a+b"},
        {"non-digit high", "%G1", "\x01"},
        {"non-digit low", "%1G", "\x10"},
        {"percent as first digit", "%%41", "\x04" "1"},
        {"zero byte", "%00", Bytes("\x00")},
        {"empty", "", ""},
    };
    ExpectTable(Op::DecodeURL, cases);
}

// A "%" without two bytes after it starts no escape and is copied with its tail.
TEST(URLComponentCore, CutOffEscapeAtTheEndIsCopied) {
    const Case cases[] = {
        {"percent last", "ab%", "ab%"},
        {"one digit", "ab%4", "ab%4"},
        {"percent alone", "%", "%"},
        {"two percents", "%%", "%%"},
        {"after an escape", "%41%", "A%"},
        {"after an escape, one digit", "%41%4", "A%4"},
        {"complete escape at the very end", "a%41", "aA"},
    };
    ExpectTable(Op::DecodeURL, cases);
}

TEST(URLComponentCore, CountsEscapesAsThreeBytes) {
    // Escapes do not overlap: "%%41" is "%%4" and a plain "1", so it counts once.
    const struct {
        const char* in;
        size_t escapes;
    } cases[] = {
        {"", 0}, {"abc", 0}, {"%41", 1}, {"%%41", 1}, {"%41%42", 2}, {"%", 0}, {"%4", 0}, {"%%%", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.escapes, urlcomponent::CountEscapes(c.in, std::strlen(c.in)));
    }
}

}  // namespace
