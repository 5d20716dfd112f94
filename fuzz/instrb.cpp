// InternalInStrB and the Boyer-Moore search under it (also its skip loop alone), against a
// plain scan: the first occurrence at or after the start, -1 (bmsearch: the text length)
// when there is none, for every start, empty and oversized needles included. Hay and
// needle sit in blocks of exactly their size so that a read past either is reported.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "foundation/bmsearch.h"
#include "foundation/bmsearch_internal.h"
#include "foundation/stringops.h"
#include "fuzz_check.h"

namespace {

using Bytes = std::string;

long long PlainScan(Bytes const& hay, Bytes const& needle, long long from) {
    if (from < 0) from = 0;
    for (long long i = from; i + static_cast<long long>(needle.size()) <= static_cast<long long>(hay.size()); ++i)
        if (memcmp(hay.data() + i, needle.data(), needle.size()) == 0) return i;
    return -1;
}

int InStrBModel(int start, Bytes const& hay, Bytes const& needle) {
    if (hay.empty()) return -1;
    if (needle.empty()) return start;
    if (start >= static_cast<long long>(hay.size())) return -1;
    return static_cast<int>(PlainScan(hay, needle, start));
}

void CheckBMSearch(Bytes const& hay, Bytes const& needle) {
    auto text = fuzz::ExactBuffer(hay.size());
    auto pattern = fuzz::ExactBuffer(needle.size());
    memcpy(text.get(), hay.data(), hay.size());
    memcpy(pattern.get(), needle.data(), needle.size());
    int n = static_cast<int>(hay.size()), m = static_cast<int>(needle.size());
    int found = bmsearch(reinterpret_cast<unsigned char*>(pattern.get()), m,
                         reinterpret_cast<unsigned char*>(text.get()), n);
    long long expected = m == 0 ? 0 : PlainScan(hay, needle, 0);
    FUZZ_CHECK(found == (expected < 0 ? n : expected));
    // The skip loop alone, without its hand-over, gives the same answer.
    FUZZ_CHECK(bmsearchSkipLoopOnly(reinterpret_cast<unsigned char*>(pattern.get()), m,
                                    reinterpret_cast<unsigned char*>(text.get()), n) == found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    int start = input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(-8, 300) : input.ConsumeIntegral<int>();
    bool fromHay = input.ConsumeBool();
    size_t needleLen = input.ConsumeIntegralInRange<size_t>(0, 24);
    size_t needleAt = input.ConsumeIntegralInRange<size_t>(0, 4096);
    Bytes needle;
    Bytes hay;
    if (fromHay) {
        // A needle cut from the hay, so that matches are common; sometimes one byte off.
        bool spoil = input.ConsumeBool();
        hay = input.ConsumeRemainingBytesAsString();
        if (!hay.empty()) {
            needleAt %= hay.size();
            needle = hay.substr(needleAt, needleLen);
            if (spoil && !needle.empty()) needle.back() ^= 1;
        }
    } else {
        needle = input.ConsumeBytesAsString(needleLen);
        hay = input.ConsumeRemainingBytesAsString();
    }

    string h(hay.data(), static_cast<unsigned>(hay.size()));
    string n(needle.data(), static_cast<unsigned>(needle.size()));
    FUZZ_CHECK(InternalInStrB(start, h, n) == InStrBModel(start, hay, needle));
    // Labels play no part.
    h.SetEncoding(kEncodingUTF8);
    n.SetEncoding(kEncodingUTF16);
    FUZZ_CHECK(InternalInStrB(start, h, n) == InStrBModel(start, hay, needle));
    CheckBMSearch(hay, needle);
    return 0;
}
