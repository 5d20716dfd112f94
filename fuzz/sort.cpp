// Both index sorters on arbitrary values: every call stays inside the range, the result
// is the input rearranged, in order when the comparisons are consistent, and the number of
// calls stays within a small multiple of n log2 n whatever the input (the middle-pivot
// partitions alone went quadratic on equal keys, organ pipes and, for orderSorter, on
// random order). Some inputs answer the comparisons from the data bytes instead, which
// contradict each other: then only the range, the rearrangement and the bound hold.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "foundation/sort.h"
#include "fuzz_check.h"

namespace {

std::vector<int> gValues;
int gLo, gHi;  // the range handed to the sorter (hi excluded)
long long gCalls;
std::vector<uint8_t> gAnswers;  // contradictory answers, taken in turn
size_t gNextAnswer;

void Check(int a, int b) {
    FUZZ_CHECK(a >= gLo && a < gHi && b >= gLo && b < gHi);
    ++gCalls;
}

int Answer() {
    if (gAnswers.empty()) return 0;
    return static_cast<int>(gAnswers[gNextAnswer++ % gAnswers.size()] % 3) - 1;
}

struct Delegate : sorterDelegate {
    bool Less(int a, int b) override {
        Check(a, b);
        return gAnswers.empty() ? gValues[a] < gValues[b] : Answer() < 0;
    }
    void Swap(int a, int b) override {
        Check(a, b);
        std::swap(gValues[a], gValues[b]);
    }
};

int Compare(int a, int b, sortDirection dir) {
    Check(a, b);
    if (!gAnswers.empty()) return Answer();
    int r = gValues[a] < gValues[b] ? -1 : (gValues[a] > gValues[b] ? 1 : 0);
    return dir == kSortDescending ? -r : r;
}

void Exchange(int a, int b, sortDirection) {
    Check(a, b);
    std::swap(gValues[a], gValues[b]);
}

long long Bound(long long n) {
    long long log2n = 1;
    while ((1LL << log2n) < n) ++log2n;
    return 16 * n * log2n + 512;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    bool order = input.ConsumeBool();
    bool descending = input.ConsumeBool();
    bool contradict = input.ConsumeIntegralInRange<int>(0, 7) == 0;
    int shape = input.ConsumeIntegralInRange<int>(0, 3);
    int repeat = input.ConsumeIntegralInRange<int>(1, 64);
    std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
    // The bytes as values, stretched so that a short input can still make a long one:
    // repeated as they are, as a rising and falling pipe, or as a few distinct keys.
    std::vector<int> values;
    for (int r = 0; r < repeat; ++r)
        for (uint8_t b : bytes) values.push_back(shape == 3 ? b % 4 : b + (shape == 1 ? r * 256 : 0));
    if (shape == 2) {
        std::sort(values.begin(), values.end());
        std::reverse(values.begin() + static_cast<long>(values.size() / 2), values.end());
    }
    gAnswers.clear();
    gNextAnswer = 0;
    if (contradict) gAnswers = bytes;
    // A frame of one position either side, so that a step outside the range shows.
    gValues.assign(1, -1);
    gValues.insert(gValues.end(), values.begin(), values.end());
    gValues.push_back(-2);
    int n = static_cast<int>(values.size());
    gLo = 1;
    gHi = n + 1;
    gCalls = 0;
    if (order) {
        orderSorter(gLo, gHi, Compare, Exchange, descending ? kSortDescending : kSortAscending);
    } else {
        // sorter works on positions 0 to n - 1: no frame.
        gValues.assign(values.begin(), values.end());
        gLo = 0;
        gHi = n;
        Delegate d;
        sorter(n, &d);
    }
    FUZZ_CHECK(gCalls <= Bound(n));
    std::vector<int> result(gValues.begin() + gLo, gValues.begin() + gHi);
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    std::vector<int> rearranged = result;
    std::sort(rearranged.begin(), rearranged.end());
    FUZZ_CHECK(rearranged == expected);
    if (order) FUZZ_CHECK(gValues.front() == -1 && gValues.back() == -2);
    if (!contradict) {
        if (order && descending) std::reverse(expected.begin(), expected.end());
        FUZZ_CHECK(result == expected);
    }
    return 0;
}
