// Runs the byte cores the way their callers do (count, allocate exactly, fill) with the
// input and the output each placed right before an inaccessible page, so that a read past
// the data or a write past the counted size faults instead of passing unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/simd.h"

namespace codectest {

// Bytes that end exactly where a PROT_NONE page begins.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size);
    explicit GuardedBytes(const std::string& bytes);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    char* data() { return data_; }
    size_t size() const { return size_; }

private:
    char* base_ = nullptr;
    size_t mapped_ = 0;
    char* data_ = nullptr;
    size_t size_ = 0;
};

// A literal's bytes, embedded zero bytes included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

enum class Op { EncodeBase64, DecodeBase64, EncodeQP, DecodeQP, EncodeURL, DecodeURL };
const char* OpName(Op op);

// Counts, fills a buffer of exactly the counted size and checks that the filler wrote
// exactly that many bytes, with every walk the CPU has (see RunCodecWith): all must make the
// same bytes, which go to *out. lineWrap is used by EncodeBase64 only.
::testing::AssertionResult RunCodec(Op op, const std::string& in, std::string* out,
                               int32_t lineWrap = 76);

// The walks this CPU can run, the portable one first.
std::vector<simd::Walk> Walks();
// The same with the cores capped to `walk`, once.
::testing::AssertionResult RunCodecWith(simd::Walk walk, Op op, const std::string& in, std::string* out,
                                        int32_t lineWrap = 76);

// Equality that prints both sides in hex with the first differing offset.
::testing::AssertionResult BytesEqual(const std::string& expected, const std::string& actual);

// Seeded test data: uniform bytes, or bytes drawn mostly from the characters that the
// codecs treat specially (blanks, CR, LF, "=", "%", "+", high bytes).
std::string RandomBytes(std::mt19937& rng, size_t length);
std::string RandomTexty(std::mt19937& rng, size_t length);

// Lengths for round trips: every length to 300, then a spread up to a few KiB.
std::vector<size_t> RoundTripLengths();

// One row of a table of examples: the input and what the codec must make of it.
struct Case {
    const char* label;
    std::string in;
    std::string out;
};

// Runs every row through `op`, each under its label.
template <size_t N>
void ExpectTable(Op op, const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out;
        ASSERT_TRUE(RunCodec(op, c.in, &out));
        EXPECT_TRUE(BytesEqual(c.out, out));
    }
}

}  // namespace codectest
