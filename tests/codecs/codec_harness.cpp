/*
 * Runs a codec as its callers do, counting the output first and then filling a buffer of exactly
 * that size, and checks that both steps agree. RunCodec repeats this for the portable and SSE2
 * walks and demands the same bytes from each. Input and output lie in GuardedBytes, whose end
 * touches a page that cannot be accessed, so a read or write past the end faults at once.
 * BytesEqual explains a difference, and the generators at the end supply contents and lengths.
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

GuardedBytes::GuardedBytes(size_t size) : size_(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages. With 4096-byte pages, size 10 gives a body of 4096 and a mapping
    // of 8192; size 0 gives no body, only the guard page.
    const size_t body = (size + page - 1) / page * page;
    mapped_ = body + page;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("GuardedBytes: mmap");
        std::abort();
    }
    base_ = static_cast<char*>(p);
    // Without the guard page an overrun would go unnoticed and tests would pass wrongly, so a
    // failure here ends the process.
    if (mprotect(base_ + body, page, PROT_NONE) != 0) {
        std::perror("GuardedBytes: mprotect");
        std::abort();
    }
    // The data sits at the end of the body, not its start: size 10 begins at offset 4086, and byte
    // 10 is the first of the guard page. Bytes before the data are mostly still mapped, so an
    // underrun need not fault. The start address has no particular alignment.
    data_ = base_ + body - size;
}

GuardedBytes::GuardedBytes(const std::string& bytes) : GuardedBytes(bytes.size()) {
    if (!bytes.empty())
        std::memcpy(data_, bytes.data(), bytes.size());
}

GuardedBytes::~GuardedBytes() {
    // Frees the whole mapping from base_, guard page included; data_ usually points inside it.
    munmap(base_, mapped_);
}

const char* OpName(Op op) {
    switch (op) {
    case Op::EncodeBase64: return "EncodeBase64";
    case Op::DecodeBase64: return "DecodeBase64";
    case Op::EncodeQP: return "EncodeQuotedPrintable";
    case Op::DecodeQP: return "DecodeQuotedPrintable";
    case Op::EncodeURL: return "EncodeURLComponent";
    case Op::DecodeURL: return "DecodeURLComponent";
    }
    // Reached only by a value outside the enumerators. Having no default case lets a compiler warn
    // when a new Op is not named above.
    return "?";
}

namespace {

::testing::AssertionResult RunCodecOnce(Op op, const std::string& in, std::string* out, int32_t lineWrap,
                                        bool passSize) {
    GuardedBytes input(in);
    const char* d = input.data();
    const size_t n = input.size();
    size_t decodable = 0;
    // Starts negative so that an operation missing from the switch is reported as a failure and
    // not as empty output.
    int32_t counted = -1;
    switch (op) {
    case Op::EncodeBase64: counted = base64::EncodedLength(n, lineWrap); break;
    case Op::DecodeBase64:
        // Base64 decoding counts in two steps, and the same `decodable` must reach Decode below,
        // which takes it as an argument.
        decodable = base64::CountDecodable(d, n);
        counted = base64::DecodedLength(decodable);
        break;
    case Op::EncodeQP: counted = quotedprintable::EncodedLength(d, n); break;
    case Op::DecodeQP: counted = quotedprintable::DecodedLength(d, n); break;
    case Op::EncodeURL: counted = urlcomponent::EncodedLength(d, n); break;
    case Op::DecodeURL: counted = urlcomponent::DecodedLength(d, n); break;
    }
    // Must come before the cast to size_t, which would turn -1 into an enormous size.
    if (counted < 0)
        return ::testing::AssertionFailure() << OpName(op) << " counted " << counted
                                             << " for " << n << " input bytes";
    GuardedBytes output(static_cast<size_t>(counted));
    char* o = output.data();
    int32_t written = -1;
    switch (op) {
    case Op::EncodeBase64: written = base64::Encode(d, n, lineWrap, o); break;
    case Op::DecodeBase64: written = base64::Decode(d, n, decodable, o); break;
    // -1 stands for "size not given". Only the two quoted-printable fillers take the size, so
    // passSize changes nothing for the other operations.
    case Op::EncodeQP: written = quotedprintable::Encode(d, n, o, passSize ? counted : -1); break;
    case Op::DecodeQP: written = quotedprintable::Decode(d, n, o, passSize ? counted : -1); break;
    case Op::EncodeURL: written = urlcomponent::Encode(d, n, o); break;
    case Op::DecodeURL: written = urlcomponent::Decode(d, n, o); break;
    }
    // The guard page catches writing too much; this catches writing too little, say 10 bytes where
    // 12 were counted.
    if (written != counted)
        return ::testing::AssertionFailure() << OpName(op) << " counted " << counted
                                             << " bytes but wrote " << written;
    // `out` is set only on success; after a failure it keeps its old contents.
    out->assign(o, static_cast<size_t>(written));
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult RunCodec(Op op, const std::string& in, std::string* out, int32_t lineWrap) {
    // The portable walks first, without and with the counted size passed to the filler
    // (it may store ahead with it), then the SSE2 walks where the CPU has them: all must
    // make the same bytes.
    simd::SetSSE2Allowed(false);
    ::testing::AssertionResult portable = RunCodecOnce(op, in, out, lineWrap, false);
    if (!portable)
        return portable;
    // The other operations ignore passSize, so a second portable run would only repeat the first.
    if (op == Op::EncodeQP || op == Op::DecodeQP) {
        std::string sized;
        ::testing::AssertionResult withSize = RunCodecOnce(op, in, &sized, lineWrap, true);
        if (!withSize)
            return withSize << " (size passed)";
        if (sized != *out)
            return ::testing::AssertionFailure() << OpName(op) << ": the size passed changed the bytes"
                                                 << BytesEqual(*out, sized).message();
    }
    simd::SetSSE2Allowed(true);
    // Without SSE2 the portable result stands, and the test passes on that alone.
    if (!simd::HaveSSE2())
        return portable;
    std::string vector;
    ::testing::AssertionResult sse2 = RunCodecOnce(op, in, &vector, lineWrap, true);
    if (!sse2)
        return sse2 << " (SSE2 walk)";
    // Compared with the bytes of the first portable run, which are also what the caller receives.
    if (vector != *out)
        return ::testing::AssertionFailure() << OpName(op) << ": the SSE2 walk made other bytes than the portable one"
                                             << BytesEqual(*out, vector).message();
    return ::testing::AssertionSuccess();
}

namespace {

// 48 bytes from 8 before `from`.
std::string Hex(const std::string& s, size_t from) {
    // The test against 8 keeps the unsigned subtraction from wrapping: 20 starts at 12, while 5
    // starts at 0. The min keeps the remaining length below from wrapping.
    const size_t start = std::min(from > 8 ? from - 8 : 0, s.size());
    return (start > 0 ? "... " : "") + testsupport::Hex(s.data() + start, s.size() - start, 48);
}

}  // namespace

::testing::AssertionResult BytesEqual(const std::string& expected, const std::string& actual) {
    if (expected == actual)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    // When one string is the start of the other, this stops at the shorter length: "abc" and
    // "abcd" differ at offset 3.
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    return ::testing::AssertionFailure()
           << "bytes differ at offset " << at << "\n  expected (" << expected.size()
           << " bytes): " << Hex(expected, at) << "\n  actual   (" << actual.size()
           << " bytes): " << Hex(actual, at);
}

std::string RandomBytes(std::mt19937& rng, size_t length) {
    // Drawn as int because the standard does not allow character types for this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(length, '\0');
    for (char& c : s)
        c = static_cast<char>(byte(rng));
    return s;
}

std::string RandomTexty(std::mt19937& rng, size_t length) {
    static const char special[] = " \t\r\n=%+.~\x00\xe9\x7f";
    std::uniform_int_distribution<int> pick(0, 9);
    // The array holds 12 characters, one of them a zero byte in the middle, plus the terminator:
    // sizeof is 13, so the last index is 11. strlen would stop at the inner zero.
    std::uniform_int_distribution<int> which(0, sizeof special - 2);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string s(length, '\0');
    // Four of the ten picks, 0 to 3, take a special character, so escapes and line ends turn up
    // often among plain letters.
    for (char& c : s)
        c = pick(rng) < 4 ? special[which(rng)] : static_cast<char>(letter(rng));
    return s;
}

std::vector<size_t> RoundTripLengths() {
    std::vector<size_t> lengths;
    // Every short length is covered, so each remainder of Base64's groups of 3 and 4 occurs many
    // times.
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    // The step of 97 leaves remainder 1 by both 3 and 4, so the longer lengths keep changing their
    // place in a group too.
    for (size_t n = 301; n <= 4096; n += 97)
        lengths.push_back(n);
    // The steps end at 4084, so 4096 is added by hand and does not occur twice.
    lengths.push_back(4096);
    return lengths;
}

}  // namespace codectest
