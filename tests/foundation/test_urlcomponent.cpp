/*
 * Checks percent encoding and decoding of strings byte by byte, along with the encoding id that
 * each result carries. Bytes builds the inputs and Std copies results back by length, so zero
 * bytes take part in the comparisons.
 */
#include "foundation/urlcomponent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

string Bytes(std::string const& s, unsigned long encoding) {
    string r(s.data(), static_cast<unsigned>(s.size()));
    r.SetEncoding(encoding);
    return r;
}

std::string Std(string const& s) { return std::string(s.CString(), s.Length()); }

}  // namespace

TEST(FoundationURLComponent, Encode) {
    struct Row {
        std::string in, out;
    };
    Row const rows[] = {
        {"a b&c", "a%20b%26c"}, {"A-z_0.9", "A-z_0.9"}, {"\xC3", "%C3"}, {"~", "%7E"},
        {"+/", "%2B%2F"},       {std::string("\0", 1), "%00"}, {"\xFF\x7F", "%FF%7F"},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.in);
        string out = EncodeURLComponent(Bytes(r.in, kEncodingUTF8));
        EXPECT_EQ(Std(out), r.out);
        EXPECT_EQ(out.GetEncoding(), kEncodingASCII);
        // The result must also be terminated by a zero that its length does not count.
        EXPECT_EQ(out.CString()[out.Length()], 0);
    }
}

TEST(FoundationURLComponent, Decode) {
    struct Row {
        std::string in, out;
    };
    // A character that is no hex digit counts as 0, and an escape always takes two characters. So
    // "%G1" gives 0 * 16 + 1 = 1, and in "%%41" the first escape is "%4", giving 4, after which
    // "1" is copied as it is.
    Row const rows[] = {
        {"a%20b", "a b"}, {"%3a", ":"},    {"%3A", ":"},    {"%e9", "\xE9"}, {"%E9", "\xE9"},
        {"a+b", "a+b"},   {"%G1", "\x01"}, {"%1G", "\x10"}, {"%%41", std::string("\x04" "1", 2)},
        {"%00x", std::string("\0x", 2)},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.in);
        string out = DecodeURLComponent(Bytes(r.in, kEncodingASCII), 513);
        EXPECT_EQ(Std(out), r.out);
        EXPECT_EQ(out.GetEncoding(), 513u);  // exactly the id passed, no conversion
    }
}

// A "%" near the end reads nothing beyond the input.
TEST(FoundationURLComponent, ShortEscapeAtTheEnd) {
    // With fewer than two characters after the "%" there is no escape, and the text is kept
    // unchanged.
    for (std::string const& in : {std::string("ab%"), std::string("ab%4")}) {
        SCOPED_TRACE(in);
        string out = DecodeURLComponent(Bytes(in, kEncodingASCII), kEncodingUTF8);
        EXPECT_EQ(Std(out), in);
    }
}

TEST(FoundationURLComponent, EmptyAndRoundTrip) {
    EXPECT_EQ(EncodeURLComponent(string()).Storage(), nullptr);
    EXPECT_EQ(DecodeURLComponent(string(), kEncodingUTF8).Storage(), nullptr);
    std::string all;
    for (int b = 0; b < 256; b++) all += static_cast<char>(b);
    string source = Bytes(all, kEncodingUnknown);
    string encoded = EncodeURLComponent(source);
    // 65 bytes stay as they are: 52 letters, 10 digits and "-", "_", ".". The other 191 grow from
    // one character to three, giving 256 + 382 = 638.
    EXPECT_EQ(encoded.Length(), 256u + 2 * (256 - 65));
    string decoded = DecodeURLComponent(encoded, kEncodingUnknown);
    EXPECT_EQ(Std(decoded), all);
    EXPECT_EQ(source.Storage()->refCount, 1);  // the input is only read
}
