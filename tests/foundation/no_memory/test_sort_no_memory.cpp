// The sorters when no memory can be had for the ranges they put off: they must not throw
// (the exception would cross the host's frames) and still leave every element, sorted; and
// how many records they ask for when it can.
// The nothrow allocation is replaced for the whole program, so this runs in its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <vector>

#include "foundation/sort.h"

namespace {

bool gFail = false;
int gRefused = 0;
int gGranted = 0;

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gFail) {
        ++gRefused;
        return nullptr;
    }
    ++gGranted;
    // From the ordinary allocation, so that the sorters' plain delete matches it.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    ::operator delete(p);
}

namespace {

std::vector<int> gValues;

class IntDelegate : public sorterDelegate {
public:
    bool Less(int a, int b) override { return gValues[a] < gValues[b]; }
    void Swap(int a, int b) override { std::swap(gValues[a], gValues[b]); }
};

int Compare(int a, int b, sortDirection) {
    return gValues[a] < gValues[b] ? -1 : gValues[a] > gValues[b] ? 1 : 0;
}

void Exchange(int a, int b, sortDirection) {
    std::swap(gValues[a], gValues[b]);
}

TEST(SortWithoutMemory, BothSortersStillSortEveryElement) {
    struct Case {
        const char *label;
        void (*sort)(int count);
        bool nearlySorted;   // orderSorter hands random input to its guard before it puts any off
    };
    const Case cases[] = {
        {"sorter", [](int count) {
             IntDelegate d;
             sorter(count, &d);
         }, false},
        {"orderSorter", [](int count) { orderSorter(0, count, Compare, Exchange, kSortAscending); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::mt19937 rng(7);
        gValues.resize(20000);
        for (size_t i = 0; i < gValues.size(); ++i)
            gValues[i] = c.nearlySorted ? static_cast<int>(i) : static_cast<int>(rng() % 100000);
        if (c.nearlySorted)
            for (size_t i = 0; i + 50 < gValues.size(); i += 997)
                std::swap(gValues[i], gValues[i + 50]);
        std::vector<int> expected = gValues;
        std::sort(expected.begin(), expected.end());
        gRefused = 0;
        gFail = true;
        c.sort(static_cast<int>(gValues.size()));
        gFail = false;
        EXPECT_GT(gRefused, 0) << "the sorter never asked for memory: the test shows nothing";
        EXPECT_EQ(gValues, expected);
    }
}

// A record taken up serves the next range put off: a sort asks for as many records as
// ranges wait at once (a few dozen here), not one for every partition (thousands).
TEST(SortWithoutMemory, RecordsAreReusedNotAskedForPerPartition) {
    struct Case {
        const char* label;
        void (*sort)(int count);
    };
    const Case cases[] = {
        {"sorter", [](int count) {
             IntDelegate d;
             sorter(count, &d);
         }},
        {"orderSorter", [](int count) { orderSorter(0, count, Compare, Exchange, kSortAscending); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Sorted input: both sorters partition it to the end with their own steps.
        gValues.resize(20000);
        for (size_t i = 0; i < gValues.size(); ++i) gValues[i] = static_cast<int>(i);
        gGranted = 0;
        c.sort(static_cast<int>(gValues.size()));
        EXPECT_GT(gGranted, 0);
        EXPECT_LE(gGranted, 64);
        EXPECT_TRUE(std::is_sorted(gValues.begin(), gValues.end()));
    }
}

}  // namespace
