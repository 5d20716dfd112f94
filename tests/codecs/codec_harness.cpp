/*
 * Each run goes through three layers: RunCodec repeats it for each walk in Walks() and compares
 * the results, RunCodecWith sets the walk cap around one run, and RunCodecOnce finds the codec's
 * row in a table and does the counting and filling. Buffers come from GuardedBytes, which recycles
 * its mappings through one list shared by the whole process and not locked, so buffers must be
 * made and destroyed on one thread at a time. The functions at the end explain mismatches and make
 * test data.
 */
#include "tests/codecs/codec_harness.h"

#include "foundation/simd.h"

#include "foundation/urlcomponent_core.h"
#include "inetstandards/core/base64_core.h"
#include "inetstandards/core/qp_core.h"
#include "tests/support/hex.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace codectest {

namespace {

// Mappings given back, kept for the next GuardedBytes that fits in one: a test makes
// hundreds of thousands of them, and mapping each anew would take most of its time.
struct Mapping {
    char* base;
    // A whole number of pages, possibly zero; the full mapping is body plus one page.
    size_t body;  // bytes before the guard page
};
std::vector<Mapping>& FreeMappings() {
    static std::vector<Mapping> free;
    return free;
}

}  // namespace

// Rounds the size up to whole pages: with 4096-byte pages, 5000 bytes need a body of 8192. Size 0
// needs no body, so data_ then points at the guard page itself and even a one-byte access faults.
GuardedBytes::GuardedBytes(size_t size) : size_(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t body = (size + page - 1) / page * page;
    std::vector<Mapping>& free = FreeMappings();
    for (size_t k = 0; k < free.size(); ++k) {
        // The first fit is taken, not the best, so the mapping may be larger than asked for;
        // mapped_ must therefore come from the mapping found, not from `body`.
        if (free[k].body >= body) {
            base_ = free[k].base;
            mapped_ = free[k].body + page;
            // Off the list while in use, so that two live buffers never share a mapping.
            free.erase(free.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
    }
    if (!base_) {
        mapped_ = body + page;
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::perror("GuardedBytes: mmap");
            std::abort();
        }
        base_ = static_cast<char*>(p);
        // Needed for new mappings only: a recycled one still has its last page protected.
        if (mprotect(base_ + body, page, PROT_NONE) != 0) {
            std::perror("GuardedBytes: mprotect");
            std::abort();
        }
    }
    // Counts back from the guard page of the mapping in use. With a body of 8192, 10 bytes start
    // at offset 8182 and end at 8191. The start is therefore aligned only as the size happens to
    // make it.
    data_ = base_ + (mapped_ - page) - size;
    // Bytes left from an earlier use would let a filler that skips one pass unnoticed.
    std::memset(data_, 0xA5, size);
}

GuardedBytes::GuardedBytes(const std::string& bytes) : GuardedBytes(bytes.size()) {
    if (!bytes.empty())
        std::memcpy(data_, bytes.data(), bytes.size());
}

GuardedBytes::~GuardedBytes() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<Mapping>& free = FreeMappings();
    // Small mappings are kept (a few); large ones go back at once.
    if (mapped_ <= 16 * page && free.size() < 8) {
        // The guard page is left out of the stored size; the constructor adds it back when it
        // takes the mapping again.
        free.push_back(Mapping{base_, mapped_ - page});
        return;
    }
    munmap(base_, mapped_);
}

namespace {

// One row per codec: its name and its two calls, in the shape every core has (the wrap is
// Base64's option; the others take none).
struct Codec {
    Op op;
    const char* name;
    int32_t (*count)(const char* data, size_t length, int32_t lineWrap);
    int32_t (*fill)(const char* data, size_t length, char* out, int32_t room, int32_t lineWrap);
};

// Rows are found by their op, so their order is free. The lambdas capture nothing, which lets them
// convert to plain function pointers, and they drop the wrap argument.
const Codec kCodecs[] = {
    {Op::EncodeBase64, "EncodeBase64", base64::EncodedLength, base64::Encode},
    {Op::DecodeBase64, "DecodeBase64", [](const char* d, size_t n, int32_t) { return base64::DecodedLength(d, n); },
     [](const char* d, size_t n, char* o, int32_t r, int32_t) { return base64::Decode(d, n, o, r); }},
    {Op::EncodeQP, "EncodeQuotedPrintable",
     [](const char* d, size_t n, int32_t) { return quotedprintable::EncodedLength(d, n); },
     [](const char* d, size_t n, char* o, int32_t r, int32_t) { return quotedprintable::Encode(d, n, o, r); }},
    {Op::DecodeQP, "DecodeQuotedPrintable",
     [](const char* d, size_t n, int32_t) { return quotedprintable::DecodedLength(d, n); },
     [](const char* d, size_t n, char* o, int32_t r, int32_t) { return quotedprintable::Decode(d, n, o, r); }},
    {Op::EncodeURL, "EncodeURLComponent",
     [](const char* d, size_t n, int32_t) { return urlcomponent::EncodedLength(d, n); },
     [](const char* d, size_t n, char* o, int32_t r, int32_t) { return urlcomponent::Encode(d, n, o, r); }},
    {Op::DecodeURL, "DecodeURLComponent",
     [](const char* d, size_t n, int32_t) { return urlcomponent::DecodedLength(d, n); },
     [](const char* d, size_t n, char* o, int32_t r, int32_t) { return urlcomponent::Decode(d, n, o, r); }},
};

const Codec& CodecOf(Op op) {
    for (const Codec& c : kCodecs)
        if (c.op == op)
            return c;
    // Reached when an Op has no row: a new enumerator needs one in kCodecs.
    std::abort();
}

::testing::AssertionResult RunCodecOnce(Op op, const std::string& in, std::string* out, int32_t lineWrap) {
    const Codec& codec = CodecOf(op);
    GuardedBytes input(in);
    const char* d = input.data();
    const size_t n = input.size();
    const int32_t counted = codec.count(d, n, lineWrap);
    // Must come before the cast to size_t below, which would turn a negative count into a huge
    // size.
    if (counted < 0)
        return ::testing::AssertionFailure() << codec.name << " counted " << counted << " for " << n
                                             << " input bytes";
    GuardedBytes output(static_cast<size_t>(counted));
    const int32_t written = codec.fill(d, n, output.data(), counted, lineWrap);
    if (written != counted)
        return ::testing::AssertionFailure() << codec.name << " counted " << counted << " bytes but wrote "
                                             << written;
    // Reached only on success; after a failure *out keeps what it held before.
    out->assign(output.data(), static_cast<size_t>(written));
    return ::testing::AssertionSuccess();
}

}  // namespace

const char* OpName(Op op) {
    return CodecOf(op).name;
}

std::vector<simd::Walk> Walks() {
    std::vector<simd::Walk> walks;
    // Relies on the enumerators rising from portable to SSSE3: when BestWalk() is kSSE2, the
    // result is kPortable and kSSE2.
    for (simd::Walk w : {simd::Walk::kPortable, simd::Walk::kSSE2, simd::Walk::kSSSE3})
        if (w <= simd::BestWalk())
            walks.push_back(w);
    return walks;
}

::testing::AssertionResult RunCodecWith(simd::Walk walk, Op op, const std::string& in, std::string* out,
                                        int32_t lineWrap) {
    simd::SetWalkCap(walk);
    ::testing::AssertionResult r = RunCodecOnce(op, in, out, lineWrap);
    // Lifts the cap before the result is looked at, so a failed run does not leave later ones
    // capped. It goes to the highest walk listed here, not to the value it had before the call.
    simd::SetWalkCap(simd::Walk::kSSSE3);
    if (!r)
        return r << " (" << simd::WalkName(walk) << " walk)";
    return r;
}

::testing::AssertionResult RunCodec(Op op, const std::string& in, std::string* out, int32_t lineWrap) {
    // The portable walks first, then every vector walk the CPU has: all must make the same
    // bytes.
    ::testing::AssertionResult portable = RunCodecWith(simd::Walk::kPortable, op, in, out, lineWrap);
    if (!portable)
        return portable;
    for (simd::Walk walk : Walks()) {
        if (walk == simd::Walk::kPortable)
            continue;
        // Kept apart from *out, which holds the portable bytes as the reference for each
        // comparison.
        std::string vector;
        ::testing::AssertionResult r = RunCodecWith(walk, op, in, &vector, lineWrap);
        if (!r)
            return r;
        if (vector != *out)
            return ::testing::AssertionFailure() << OpName(op) << ": the " << simd::WalkName(walk)
                                                 << " walk made other bytes than the portable one"
                                                 << BytesEqual(*out, vector).message();
    }
    return ::testing::AssertionSuccess();
}

namespace {

// 48 bytes from 8 before `from`.
std::string Hex(const std::string& s, size_t from) {
    // An offset of 20 starts at 12, and one of 8 or less at 0, where an unsigned subtraction would
    // wrap. The min keeps the start inside the string, so the length passed on cannot wrap either.
    const size_t start = std::min(from > 8 ? from - 8 : 0, s.size());
    return (start > 0 ? "... " : "") + testsupport::Hex(s.data() + start, s.size() - start, 48);
}

}  // namespace

::testing::AssertionResult BytesEqual(const std::string& expected, const std::string& actual) {
    if (expected == actual)
        return ::testing::AssertionSuccess();
    // Stops at the end of the shorter string if one is a prefix of the other: "abc" against "abcd"
    // differs at offset 3.
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    return ::testing::AssertionFailure()
           << "bytes differ at offset " << at << "\n  expected (" << expected.size()
           << " bytes): " << Hex(expected, at) << "\n  actual   (" << actual.size()
           << " bytes): " << Hex(actual, at);
}

std::string RandomBytes(std::mt19937& rng, size_t length) {
    // Drawn as int because the standard does not allow character types for this distribution; both
    // bounds are included.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(length, '\0');
    for (char& c : s)
        c = static_cast<char>(byte(rng));
    return s;
}

std::string RandomTexty(std::mt19937& rng, size_t length) {
    static const char special[] = " \t\r\n=%+.~\x00\xe9\x7f";
    std::uniform_int_distribution<int> pick(0, 9);
    // The array holds 12 bytes and the closing zero, so the last index is 13 - 2 = 11. sizeof is
    // needed because strlen would stop at the zero byte in the middle.
    std::uniform_int_distribution<int> which(0, sizeof special - 2);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string s(length, '\0');
    // Picks 0 to 3 out of 0 to 9 give a special byte, about 40 percent; the others give a
    // lowercase letter.
    for (char& c : s)
        c = pick(rng) < 4 ? special[which(rng)] : static_cast<char>(letter(rng));
    return s;
}

std::vector<size_t> RoundTripLengths() {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    // 97 is one more than a multiple of 16, so each length leaves the next remainder for
    // sixteen-byte blocks: 301 leaves 13, 398 leaves 14.
    for (size_t n = 301; n <= 4096; n += 97)
        lengths.push_back(n);
    // The steps end at 4084, so the upper limit is added by hand.
    lengths.push_back(4096);
    return lengths;
}

}  // namespace codectest
