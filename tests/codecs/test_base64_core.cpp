/*
 * Checks the Base64 core against fixed examples. Encode and decode rows go through the harness,
 * which counts first and then fills a buffer of that size, so a row fails on a wrong count as well
 * as on wrong bytes. The line width, the decode table and the count of decodable characters are
 * tested by direct calls, so a failure there points at the helper itself.
 */
#include "inetstandards/core/base64_core.h"
#include "tests/codecs/codec_harness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using codectest::BytesEqual;
using codectest::Case;
using codectest::ExpectTable;
using codectest::Op;
using codectest::RunCodec;

namespace {

TEST(Base64Core, EncodesGroupsAndPadding) {
    // Input lengths leave 1, 2 or no bytes in the last group, giving two, one or no padding
    // characters. The last row is the bits 111110 four times over, value 62 or "+".
    const Case cases[] = {
        {"empty", "", ""},
        {"three bytes", "abc", "YWJj"},
        {"two bytes", "ab", "YWI="},
        {"one byte", "a", "YQ=="},
        {"f", "f", "Zg=="},
        {"fo", "fo", "Zm8="},
        {"foo", "foo", "Zm9v"},
        {"foob", "foob", "Zm9vYg=="},
        {"fooba", "fooba", "Zm9vYmE="},
        {"foobar", "foobar", "Zm9vYmFy"},
        {"zero bytes", std::string(3, '\0'), "AAAA"},
        {"high bytes", "\xff\xfe\xfd", "//79"},
        {"last alphabet values", "\xfb\xef\xbe", "++++"},
    };
    ExpectTable(Op::EncodeBase64, cases);
}

TEST(Base64Core, LineWidthRoundsDownToWholeGroups) {
    // The width is the wrap less its remainder by 4, or 0 (no breaks) when nothing positive is
    // left: 79 gives 76, 3 gives 0.
    const struct {
        int32_t wrap;
        int32_t width;
    } cases[] = {
        {76, 76}, {77, 76}, {79, 76}, {10, 8}, {4, 4}, {3, 0}, {1, 0}, {0, 0},
        {-5, 0}, {-4, 0}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX - 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrap);
        EXPECT_EQ(c.width, base64::LineWidth(c.wrap));
    }
}

TEST(Base64Core, BreaksLinesAfterEveryFullLine) {
    // Each 3 bytes make 4 characters, so 57 bytes fill 76. A full line gets its break even when it
    // is the last, hence "76|", while 58 bytes make 80 characters and leave 4 on an open line.
    const struct {
        const char* label;
        size_t length;
        int32_t wrap;
        std::string layout;  // line lengths; "|" marks CR LF
    } cases[] = {
        {"57 bytes fill one 76-character line", 57, 76, "76|"},
        {"58 bytes spill onto a second line", 58, 76, "76|4"},
        {"114 bytes end with a break", 114, 76, "76|76|"},
        {"wrap 0 means none", 100, 0, "136"},
        {"wrap 2 means none", 100, 2, "136"},
        {"wrap -5 means none", 100, -5, "136"},
        {"wrap 10 acts as 8", 12, 10, "8|8|"},
        {"wrap 77 acts as 76", 58, 77, "76|4"},
        {"wrap 4: a break after every group", 7, 4, "4|4|4|"},
        {"wider than the data", 10, 1000, "16"},
        {"empty data has no break", 0, 76, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string in(c.length, 'x');
        std::string out;
        ASSERT_TRUE(RunCodec(Op::EncodeBase64, in, &out, c.wrap));
        std::string layout;
        size_t line = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == '\r') {
                ASSERT_LT(i + 1, out.size());
                ASSERT_EQ('\n', out[i + 1]);
                layout += std::to_string(line) + "|";
                line = 0;
                // Step over the LF of the pair, so that an LF met in the other branch has no CR
                // before it.
                ++i;
            } else {
                ASSERT_NE('\n', out[i]) << "bare LF at " << i;
                ++line;
            }
        }
        if (line > 0)
            layout += std::to_string(line);
        EXPECT_EQ(c.layout, layout);
    }
}

TEST(Base64Core, DecodesSkippingWhatIsNotInTheAlphabet) {
    // The first "=" ends the data. Bits that do not fill a byte are dropped: "YR" is 011000
    // 010001, of which the first eight give "a" and the last 0001 is lost.
    const Case cases[] = {
        {"plain", "YWJj", "abc"},
        {"space inside", "YW Jj", "abc"},
        {"CR LF inside", "YW\r\nJj", "abc"},
        {"other bytes skipped", codectest::Bytes("Y*W\x00J\xff" "j!"), "abc"},
        {"missing padding, two bytes", "YWJ", "ab"},
        {"missing padding, one byte", "YQ", "a"},
        {"padded", "YQ==", "a"},
        {"text after padding ignored", "YQ==YWJj", "a"},
        {"single padding then text", "YWI=YWJj", "ab"},
        {"padding first", "=YWJj", ""},
        {"single character", "Y", ""},
        {"single leftover after a group", "YWJjZ", "abc"},
        {"bits short of a byte dropped", "YR==", "a"},
        {"spaced padding", "Y Q = =", "a"},
        {"nothing decodable", "!!! \r\n", ""},
        {"only padding", "====", ""},
        {"empty", "", ""},
        {"last alphabet values", "++++////", "\xfb\xef\xbe\xff\xff\xff"},
    };
    ExpectTable(Op::DecodeBase64, cases);
}

TEST(Base64Core, DecodeTableHoldsEachAlphabetValueAndNothingElse) {
    const unsigned char* table = base64::Base64DecodeTable();
    for (int b = 0; b < 256; ++b) {
        // strchr finds the terminating zero when asked for 0, which would yield an offset instead
        // of 0xFF, so byte 0 is kept out of the search.
        const char* at = b == 0 ? nullptr : std::strchr(base64::kBase64Alphabet, b);
        unsigned expected = at ? static_cast<unsigned>(at - base64::kBase64Alphabet) : 0xFF;
        EXPECT_EQ(expected, table[b]) << "byte 0x" << std::hex << b;
    }
    EXPECT_EQ(0xFF, table[static_cast<unsigned char>('=')]);
}

TEST(Base64Core, CountDecodableStopsAtFirstPadding) {
    // Skipped bytes do not count: "YW Jj" has five bytes but gives 4.
    const struct {
        const char* in;
        size_t count;
    } cases[] = {
        {"", 0}, {"YWJj", 4}, {"YW Jj", 4}, {"YQ==YWJj", 2}, {"=YWJj", 0}, {"Y", 1}, {"\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.count, base64::CountDecodable(c.in, std::strlen(c.in)));
    }
}

}  // namespace
