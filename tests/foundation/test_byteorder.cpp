/*
 * Pins the byte-order helpers to fixed results on a little-endian machine, first for whole values,
 * then for byte runs reversed in place, then for stores and loads through raw pointers. Each test
 * builds its own buffers and shares no state, so order does not matter. Stored bytes are mostly
 * compared as hex text, which shows their order in memory independently of the matching load.
 */
#include "foundation/byteorder.h"
#include "string_matchers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ByteOrder, ValueReversals) {
    EXPECT_EQ(0x44332211UL, uhtonl(0x11223344UL));
    EXPECT_EQ(0x78563412UL, uhtonl(uhtonl(0x78563412UL)));
    EXPECT_EQ(0x0201, uhtons(0x0102));
    // 0x0080 reverses to 0x8000, which as a 16-bit short is -32768, hence the sign check that
    // follows.
    EXPECT_EQ(static_cast<short>(0x8000), uhtons(0x0080));
    EXPECT_LT(uhtons(0x0080), 0);
    EXPECT_EQ(static_cast<short>(0x3412), SwapEndianShort(0x1234));
    EXPECT_EQ(0x04030201L, SwapEndianLong(0x01020304L));
    // A reversal into a set top bit gives a negative 4-byte value, on every width of long.
    EXPECT_EQ(-2147483647L - 1, SwapEndianLong(0x80L));
}

TEST(ByteOrder, DoubleReversals) {
    double v = 1.0;  // 00 00 00 00 00 00 F0 3F in machine order
    double r = uhtond(v);
    // Read as a number, the reversed 1.0 is a tiny subnormal, so its bytes are compared instead.
    EXPECT_EQ("3F F0 00 00 00 00 00 00", Hex(&r, 8));
    double back = SwapEndianDouble(r);
    EXPECT_EQ(1.0, back);
}

TEST(ByteOrder, SwapBytes) {
    struct Row {
        const char* label;
        int n;
        const char* expected;
    };
    const Row rows[] = {
        {"odd length keeps the middle", 5, "edcba"},
        {"even length", 4, "dcbae"},
        {"one byte", 1, "abcde"},
        {"zero", 0, "abcde"},
        {"negative", -3, "abcde"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh array for each row, because the reversal happens in place; with n = 4 the
        // trailing 'e' must stay put.
        char buf[] = "abcde";
        swapBytes(buf, row.n);
        EXPECT_STREQ(row.expected, buf);
    }
}

TEST(ByteOrder, StoresAndLoadsAtUnalignedAddresses) {
    // Four consecutive offsets cover every alignment modulo 4; the furthest byte examined is
    // buf[10].
    for (int offset = 0; offset < 4; ++offset) {
        SCOPED_TRACE(offset);
        unsigned char buf[16];
        std::memset(buf, 0xEE, sizeof buf);
        unsigned char* p = buf + offset;

        nstorelong(p, 0x01020304L);
        EXPECT_EQ("01 02 03 04", Hex(p, 4));
        EXPECT_EQ(0x01020304L, nloadlong(p));
        long out = 0;
        nloadlong(&out, p);
        EXPECT_EQ(0x01020304L, out);
        EXPECT_EQ(0xEE, p[4]);  // exactly 4 bytes written

        // Starting at p + 5 keeps the marker at p[4] intact and gives the short an odd address
        // whenever offset is even.
        nstoreshort(p + 5, 0x0A0B);
        EXPECT_EQ("0A 0B", Hex(p + 5, 2));
        EXPECT_EQ(0x0A0B, nloadshort(p + 5));
        short s = 0;
        nloadshort(&s, p + 5);
        EXPECT_EQ(0x0A0B, s);
        EXPECT_EQ(0xEE, p[7]);
    }
}

TEST(ByteOrder, NegativeValuesRoundTrip) {
    unsigned char buf[4];
    nstorelong(buf, -2L);
    EXPECT_EQ("FF FF FF FE", Hex(buf, 4));
    // Where long has 8 bytes, the load has to sign-extend the 4 stored ones to give -2 and not
    // 4294967294.
    EXPECT_EQ(-2L, nloadlong(buf));
    nstoreshort(buf, -2);
    EXPECT_EQ("FF FE", Hex(buf, 2));
    EXPECT_EQ(-2, nloadshort(buf));
}

TEST(ByteOrder, StoreBytesReverses) {
    char src[] = "abc";
    char dst[] = "xxxx";
    nstorebytes(dst, src, 3);
    EXPECT_STREQ("cbax", dst);
    nstorebytes(dst, src, 0);
    nstorebytes(dst, src, -1);
    EXPECT_STREQ("cbax", dst);
}

TEST(ByteOrder, HostDoubleStoreAndReversedLoad) {
    const double v = 3.25;
    unsigned char bytes[9];
    bytes[8] = 0x5A;
    hstoredouble8(bytes + 1, v);  // unaligned on purpose
    EXPECT_EQ(0, std::memcmp(bytes + 1, &v, 8));
    // Loading reverses: not the stored double but its byte mirror.
    double mirrored = hloaddouble8(bytes + 1);
    // Comparing with == works because the mirror of 3.25 is a nonzero subnormal, not a NaN.
    EXPECT_EQ(uhtond(v), mirrored) << Hex(&mirrored, 8);
    EXPECT_NE(v, mirrored);
    // The inverse of nstorebytes.
    unsigned char network[8];
    nstorebytes(network, const_cast<double*>(&v), 8);
    EXPECT_EQ(v, hloaddouble8(network));
}

}  // namespace
