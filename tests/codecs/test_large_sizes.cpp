// Results whose size does not fit a signed 32-bit count are refused (kCountTooLong) instead of
// wrapping into a short size. The arithmetic is checked at its exact limits with computed
// counts; the counting passes run over a read-only mapping of the zero page, which costs
// address space but no memory.
#include "foundation/urlcomponent_core.h"
#include "inetstandards/core/base64_core.h"
#include "inetstandards/core/qp_core.h"
#include "tests/codecs/codec_harness.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>

namespace {

const size_t kSizeMax = SIZE_MAX;  // 4 GiB - 1 on i386: wraps a 32-bit computation

TEST(CodecLimits, Base64EncodedLength) {
    const struct {
        size_t length;
        int32_t wrap;
        int32_t expected;
    } cases[] = {
        {0, 76, 0},
        {1610612733, 0, 2147483644},
        {1610612734, 0, kCountTooLong},
        {1569314973, 76, 2147483646},
        {1569314974, 76, kCountTooLong},
        {1569314973, 4, kCountTooLong},
        {kSizeMax, 0, kCountTooLong},
        {kSizeMax - 1, 76, kCountTooLong},
        {kSizeMax - 2, 0, kCountTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " bytes, wrap " << c.wrap);
        EXPECT_EQ(c.expected, base64::EncodedLengthFor(c.length, c.wrap));
        // The counting call of the common shape: the same, without reading the data.
        EXPECT_EQ(c.expected, base64::EncodedLength(nullptr, c.length, c.wrap));
    }
}

TEST(CodecLimits, Base64DecodedLength) {
    const struct {
        size_t decodable;
        int32_t expected;
    } cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3},
        {2863311530u, 2147483647},
        {2863311531u, kCountTooLong},
        {kSizeMax, kCountTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decodable);
        EXPECT_EQ(c.expected, base64::DecodedLengthFor(c.decodable));
    }
}

TEST(CodecLimits, URLComponentLengths) {
    const int32_t tooLong = kCountTooLong;
    EXPECT_EQ(2147483646, urlcomponent::EncodedLengthFor(715827882, 715827882));
    EXPECT_EQ(tooLong, urlcomponent::EncodedLengthFor(715827883, 715827883));
    EXPECT_EQ(2147483647, urlcomponent::EncodedLengthFor(2147483647u, 0));
    EXPECT_EQ(tooLong, urlcomponent::EncodedLengthFor(2147483648u, 0));
    EXPECT_EQ(tooLong, urlcomponent::EncodedLengthFor(kSizeMax, kSizeMax));
    EXPECT_EQ(tooLong, urlcomponent::EncodedLengthFor(kSizeMax, 1));
    EXPECT_EQ(2147483647, urlcomponent::DecodedLengthFor(2147483649u, 1));
    EXPECT_EQ(tooLong, urlcomponent::DecodedLengthFor(kSizeMax, 0));
    EXPECT_EQ(tooLong, urlcomponent::DecodedLengthFor(2147483648u, 0));
}

// Long stretches of zero bytes triple under both encoders.
class ZeroPageInput : public ::testing::Test {
protected:
    static constexpr size_t kMapped = 720u << 20;

    static void SetUpTestSuite() {
        void* p = mmap(nullptr, kMapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        zeros_ = p == MAP_FAILED ? nullptr : static_cast<const char*>(p);
    }
    static void TearDownTestSuite() {
        if (zeros_)
            munmap(const_cast<char*>(zeros_), kMapped);
        zeros_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(nullptr, zeros_) << "cannot map " << kMapped << " bytes of address space";
    }

    static const char* zeros_;
};

const char* ZeroPageInput::zeros_ = nullptr;

TEST_F(ZeroPageInput, URLEncodedLengthAtTheLimit) {
    EXPECT_EQ(2147483646, urlcomponent::EncodedLength(zeros_, 715827882));
    EXPECT_EQ(kCountTooLong, urlcomponent::EncodedLength(zeros_, 715827883));
}

// 23 escapes to a line, then a soft break: 3 N + 3 ((N - 1) / 23) bytes for N zeros.
TEST_F(ZeroPageInput, QuotedPrintableEncodedLengthAtTheLimit) {
    auto expected = [](uint64_t n) { return 3 * n + 3 * ((n - 1) / 23); };
    for (size_t n = 1; n <= 200; ++n) {
        std::string enc;
        ASSERT_TRUE(codectest::RunCodec(codectest::Op::EncodeQP, std::string(n, '\0'), &enc));
        ASSERT_EQ(expected(n), enc.size()) << n << " zeros";
    }
    ASSERT_EQ(2147483646u, expected(686001721));
    EXPECT_EQ(2147483646, quotedprintable::EncodedLength(zeros_, 686001721));
    EXPECT_EQ(kCountTooLong, quotedprintable::EncodedLength(zeros_, 686001722));
}

}  // namespace
