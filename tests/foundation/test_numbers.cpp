/*
 * Checks the conversions between numbers and text, four-character codes, integers packed into
 * bytes and Pascal strings. Most tests run over tables of labelled rows; in the formatting table
 * each row holds a lambda that is called only inside the loop. StringIs compares both the bytes
 * and the encoding label of a result. The parsers do not stop at a bad byte but report it through
 * an optional flag.
 */
#include "foundation/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "string_matchers.h"

namespace {

TEST(RadixParsing, Table) {
    using Parser = int (*)(unsigned char*, int, unsigned char*);
    struct Row {
        const char* label;
        Parser parse;
        std::string text;
        int len;  // -1: the whole text
        int value;
        unsigned char bad;
    };
    // A bad byte sets the flag, adds no digit, and parsing goes on behind it. Binary "1021" is
    // read as 101 and gives 5, and octal "1829" is read as 12 and gives 10. Nine hex digits
    // overflow 32 bits and the first one drops out. With a length of 0 or less the value is 0 and
    // the flag is clear.
    const Row rows[] = {
        {"hex with a bad byte", HexVal, "1fZ", -1, 31, 1},
        {"hex upper case", HexVal, "FF", -1, 255, 0},
        {"hex lower and upper", HexVal, "aB", -1, 0xAB, 0},
        {"hex only bad", HexVal, "G", -1, 0, 1},
        {"hex goes on after a bad byte", HexVal, "1 2", -1, 0x12, 1},
        {"hex wraps at 32 bits", HexVal, "123456789", -1, 0x23456789, 0},
        {"hex full width", HexVal, "FFFFFFFF", -1, -1, 0},
        {"hex reads only len bytes", HexVal, "12Z", 2, 0x12, 0},
        {"hex zero length", HexVal, "12", 0, 0, 0},
        {"hex negative length", HexVal, "12", -5, 0, 0},
        {"binary with a bad digit", BinVal, "1021", -1, 5, 1},
        {"binary", BinVal, "1101", -1, 13, 0},
        {"binary rejects letters", BinVal, "1a", -1, 1, 1},
        {"octal", OctVal, "777", -1, 511, 0},
        {"octal rejects 8 and 9", OctVal, "1829", -1, 0x0A, 1},
        {"octal rejects hex letters", OctVal, "7f", -1, 7, 1},
        {"zero byte is bad", HexVal,
         std::string("1\0"
                     "2",
                     3),
         -1, 0x12, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::string buf = row.text;
        // -1 stands for the whole text, which is why the row for a negative length uses -5.
        int len = row.len == -1 ? static_cast<int>(buf.size()) : row.len;
        // The start value is neither 0 nor 1, so the parser has to write the flag on success too,
        // even when it reads no bytes.
        unsigned char bad = 0x55;
        EXPECT_EQ(row.value, row.parse(reinterpret_cast<unsigned char*>(&buf[0]), len, &bad));
        EXPECT_EQ(row.bad, bad);
        // Without a flag the value is the same.
        EXPECT_EQ(row.value, row.parse(reinterpret_cast<unsigned char*>(&buf[0]), len, nullptr));
    }
}

TEST(Formatting, Table) {
    // The lambdas capture these variables by reference, so they must stay in scope until the loop
    // has run.
    uint8_t byte = 0xFF;
    uint16_t word = 0x00F0;
    uint32_t dword = 0x80000001u;
    uint64_t qword = 0xFEDCBA9876543210ull;
    int64_t negative = -1;
    struct Row {
        const char* label;
        std::function<string()> op;
        const char* expected;
    };
    // The value is printed as a bit pattern of the given width, so signed and unsigned kinds give
    // the same digits. The forms that take a long print 32 bits: -1 gives eight F digits, and in
    // octal a leading 3 for the top two bits and then ten 7s. Leading zeros are dropped, except by
    // ultohexa, which always gives eight digits. A kind outside the known ones gives an empty
    // string. With udtoa, 0 selects the short form and 1 the scientific one, and negative zero
    // loses its sign in both.
    const Row rows[] = {
        {"hex of -1", [] { return HexToString(-1L); }, "FFFFFFFF"},
        {"hex of 0", [] { return HexToString(0L); }, "0"},
        {"hex of 0x1A", [] { return HexToString(0x1AL); }, "1A"},
        {"binary of 5", [] { return BinToString(5L); }, "101"},
        {"binary of -1", [] { return BinToString(-1L); }, "11111111111111111111111111111111"},
        {"binary of 0", [] { return BinToString(0L); }, "0"},
        {"octal of 8", [] { return OctToString(8L); }, "10"},
        {"octal of -1", [] { return OctToString(-1L); }, "37777777777"},
        {"hex of a byte, how 0", [&] { return HexToString(&byte, kInterpretAsSInt8); }, "FF"},
        {"hex of a byte, how 1", [&] { return HexToString(&byte, kInterpretAsUInt8); }, "FF"},
        {"hex of a 16-bit value", [&] { return HexToString(&word, kInterpretAsSInt16); }, "F0"},
        {"binary of a 16-bit value", [&] { return BinToString(&word, kInterpretAsUInt16); }, "11110000"},
        {"hex of a 32-bit value", [&] { return HexToString(&dword, kInterpretAsSInt32); }, "80000001"},
        {"octal of a 32-bit value", [&] { return OctToString(&dword, kInterpretAsUInt32); }, "20000000001"},
        {"hex of a 64-bit value", [&] { return HexToString(&qword, kInterpretAsUInt64); }, "FEDCBA9876543210"},
        {"hex of a negative 64-bit value", [&] { return HexToString(&negative, kInterpretAsSInt64); },
         "FFFFFFFFFFFFFFFF"},
        {"binary of a negative 64-bit value", [&] { return BinToString(&negative, kInterpretAsSInt64); },
         "1111111111111111111111111111111111111111111111111111111111111111"},
        {"octal of a 64-bit value", [&] { return OctToString(&negative, kInterpretAsUInt64); },
         "1777777777777777777777"},
        {"how 9 gives nothing", [&] { return HexToString(&word, static_cast<eInterpretAs>(9)); }, ""},
        {"how -1 gives nothing", [&] { return OctToString(&word, static_cast<eInterpretAs>(-1)); }, ""},
        {"8 hex digits of 0", [] { return ultohexa(0); }, "00000000"},
        {"8 hex digits", [] { return ultohexa(0xDEADBEEFUL); }, "DEADBEEF"},
        {"8 hex digits, small", [] { return ultohexa(0xAUL); }, "0000000A"},
        {"decimal long", [] { return ultoa(-123456L); }, "-123456"},
        {"decimal long 0", [] { return ultoa(0L); }, "0"},
        {"decimal 32-bit minimum", [] { return ultoa(-2147483647L - 1); }, "-2147483648"},
        {"64-bit 0", [] { return ulltoa(0); }, "0"},
        {"64-bit -1", [] { return ulltoa(-1); }, "-1"},
        {"64-bit maximum", [] { return ulltoa(LLONG_MAX); }, "9223372036854775807"},
        {"64-bit minimum", [] { return ulltoa(LLONG_MIN); }, "-9223372036854775808"},
        {"unsigned 64-bit maximum", [] { return uulltoa(ULLONG_MAX); }, "18446744073709551615"},
        {"unsigned 64-bit 0", [] { return uulltoa(0); }, "0"},
        {"negative zero", [] { return udtoa(-0.0, 0); }, "0"},
        {"negative zero, scientific", [] { return udtoa(-0.0, 1); }, "0.000000e+00"},
        {"zero, scientific", [] { return udtoa(0.0, 1); }, "0.000000e+00"},
        {"one and a half", [] { return udtoa(1.5, 0); }, "1.5"},
        {"negative, scientific", [] { return udtoa(-1234.5, 1); }, "-1.234500e+03"},
        {"large %g", [] { return udtoa(1e300, 0); }, "1e+300"},
        {"largest double, scientific", [] { return udtoa(-1.7976931348623157e308, 1); }, "-1.797693e+308"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_TRUE(StringIs(row.op(), row.expected, kEncodingASCII));
    }
}

TEST(FourCharCodes, BothWays) {
    EXPECT_TRUE(StringIs(FourCharCodeToString(0x54455854UL), "TEXT", kEncodingMacRoman));
    // The most significant byte comes first, and zero bytes are kept as characters, so the length
    // is always four.
    EXPECT_TRUE(StringIs(FourCharCodeToString(0x8A000041UL), std::string("\x8A\0\0A", 4), kEncodingMacRoman));

    struct Row {
        const char* label;
        std::string bytes;
        unsigned long encoding;
        unsigned long expected;
    };
    const Row rows[] = {
        {"four ASCII bytes", "TEXT", kEncodingASCII, 0x54455854UL},
        {"three bytes", "TEX", kEncodingASCII, 0x3F3F3F3FUL},
        {"five bytes", "TEXTS", kEncodingASCII, 0x3F3F3F3FUL},
        {"converted to Mac Roman first",
         "\xC3\xA4"
         "abc",
         kEncodingUTF8, 0x8A616263UL},
        {"unknown bytes are taken as they are", std::string("\xFF\0\x01\x02", 4), kEncodingUnknown, 0xFF000102UL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.expected, StringToFourCharCode(Make(row.bytes, row.encoding)));
    }
    EXPECT_EQ(0x3F3F3F3FUL, StringToFourCharCode(string()));
}

TEST(PackedValues, WriteAndReadBack) {
    string s = WriteShortAsBits(0x1234);
    // Shorts are stored with the low byte first, unlike the longs below, which start with their
    // highest byte.
    EXPECT_TRUE(StringIs(s, "\x34\x12", kEncodingASCII));
    EXPECT_EQ(0x1234, ReadShortAsBits(reinterpret_cast<unsigned char const*>(s.CString())));
    EXPECT_TRUE(StringIs(WriteShortAsBits(0x00FF), std::string("\xFF\0", 2), kEncodingASCII));

    string l = WriteLongAsBits(0x12345678UL);
    EXPECT_TRUE(StringIs(l, "\x12\x34\x56\x78", kEncodingASCII));
    EXPECT_EQ(0x12345678UL, ReadLongAsBits(reinterpret_cast<unsigned char const*>(l.CString())));

    unsigned char high[] = {0xFF, 0xFE, 0xFD, 0xFC};
    // Bytes above 0x7F must be read as unsigned. Sign extension would fill the upper bits of the
    // result with ones.
    EXPECT_EQ(0xFFFEFDFCUL, ReadLongAsBits(high));
    EXPECT_EQ(0xFEFF, ReadShortAsBits(high));
}

TEST(PascalStrings, CopyIncludingOverlap) {
    unsigned char src[] = {3, 'a', 'b', 'c', 'Z'};
    // Filled with a known byte so that a write past the copied string is visible.
    unsigned char dst[6];
    std::memset(dst, 'x', sizeof dst);
    pstrcpy(dst, src);
    // The count byte and three characters make four bytes. The fifth must still be 'x', as the 'Z'
    // behind the source string is not part of it. The literal is split because "\x03abc" would be
    // read as one long hex escape.
    EXPECT_EQ(0, std::memcmp(dst,
                             "\x03"
                             "abcx",
                             5));

    unsigned char buf[] = {3, 'a', 'b', 'c', '.', '.'};
    // The target starts inside the source. Copying byte by byte from the front would overwrite the
    // 'b' and 'c' before they were read.
    pstrcpy(buf + 2, buf);  // forward overlap
    EXPECT_EQ(0, std::memcmp(buf,
                             "\x03"
                             "a\x03"
                             "abc",
                             6));

    unsigned char back[] = {'.', '.', 3, 'a', 'b', 'c'};
    // Here the target lies below the source, so copying from the back would do the damage. The
    // last two bytes are not written and keep their 'b' and 'c'.
    pstrcpy(back, back + 2);
    EXPECT_EQ(0, std::memcmp(back,
                             "\x03"
                             "abcbc",
                             6));

    unsigned char empty[] = {0, 'q'};
    unsigned char out[] = {'x', 'x'};
    // For an empty string only the count byte is copied, so out[1] keeps its 'x'.
    pstrcpy(out, empty);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ('x', out[1]);
}

}  // namespace
