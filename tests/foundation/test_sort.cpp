#include "foundation/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Sorts a vector of ints and records every call, so tests can check call sequences.
class RecordingDelegate : public sorterDelegate {
public:
    explicit RecordingDelegate(std::vector<int> v) : values(std::move(v)) {}

    bool Less(int a, int b) override
    {
        Check(a);
        Check(b);
        calls.push_back("L" + std::to_string(a) + "," + std::to_string(b));
        return values[a] < values[b];
    }
    void Swap(int a, int b) override
    {
        Check(a);
        Check(b);
        calls.push_back("S" + std::to_string(a) + "," + std::to_string(b));
        std::swap(values[a], values[b]);
    }

    std::vector<int> values;
    std::vector<std::string> calls;
    bool outOfRange = false;

private:
    void Check(int i)
    {
        if (i < 0 || i >= static_cast<int>(values.size()))
            outOfRange = true;
    }
};

std::vector<int> Sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Sorter, EmptyAndSingleMakeNoCalls)
{
    for (int count : {0, 1, -3}) {
        SCOPED_TRACE(count);
        RecordingDelegate d({42});
        sorter(count, &d);
        EXPECT_TRUE(d.calls.empty());
    }
}

TEST(Sorter, SixElementsStartByMovingTheMiddleToTheFront)
{
    RecordingDelegate d({5, 4, 3, 2, 1, 0});
    sorter(6, &d);
    ASSERT_FALSE(d.calls.empty());
    EXPECT_EQ("S0,2", d.calls.front());
    EXPECT_EQ(Sorted({5, 4, 3, 2, 1, 0}), d.values);
}

TEST(Sorter, SmallRangesAreSortedBySelection)
{
    // Three elements never partition: the first largest goes to the end each round.
    RecordingDelegate d({3, 1, 2});
    sorter(3, &d);
    std::vector<std::string> expected = {"L0,1", "L0,2", "S0,2", "L0,1", "S0,1"};
    EXPECT_EQ(expected, d.calls);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), d.values);
}

TEST(Sorter, SortsTableOfInputs)
{
    struct Row {
        const char* label;
        std::vector<int> input;
    };
    std::vector<int> descending10 = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::vector<int> duplicates = {3, 3, 1, 3, 1, 2, 2, 3, 1, 1, 3, 2};
    std::vector<int> allEqual(20, 7);
    std::vector<int> organPipe = {1, 3, 5, 7, 9, 8, 6, 4, 2, 0};
    const Row rows[] = {
        {"two", {2, 1}},
        {"five reversed", {5, 4, 3, 2, 1}},
        {"ten descending", descending10},
        {"duplicates", duplicates},
        {"all equal", allEqual},
        {"organ pipe", organPipe},
        {"already sorted", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"negative values", {0, -5, 7, -1, 3, -9, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RecordingDelegate d(row.input);
        sorter(static_cast<int>(row.input.size()), &d);
        EXPECT_EQ(Sorted(row.input), d.values);
        EXPECT_FALSE(d.outOfRange);
    }
}

TEST(Sorter, RandomInputsOfManySizes)
{
    std::mt19937 rng(1234);
    for (int size = 2; size < 300; size += 7) {
        std::vector<int> v(size);
        for (int& x : v)
            x = static_cast<int>(rng() % 50);  // many duplicates
        SCOPED_TRACE(size);
        RecordingDelegate d(v);
        sorter(size, &d);
        EXPECT_EQ(Sorted(v), d.values);
        EXPECT_FALSE(d.outOfRange);
    }
}

TEST(Sorter, LargeSawtoothInput)
{
    // A sawtooth of 200000 elements; pending ranges live on the heap, not the stack.
    const int n = 200000;
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = (i % 1000) * 1000 + (n - i) % 997;
    struct Quiet : sorterDelegate {
        std::vector<int>& values;
        explicit Quiet(std::vector<int>& v) : values(v) {}
        bool Less(int a, int b) override { return values[a] < values[b]; }
        void Swap(int a, int b) override { std::swap(values[a], values[b]); }
    } quiet(v);
    sorter(n, &quiet);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

// orderSorter works through plain function pointers, so its data is a file static.
std::vector<int> gValues;
std::vector<std::string> gCalls;
sortDirection gSeenDirection;
bool gOutOfRange;

void CheckIndex(int i)
{
    if (i < 0 || i >= static_cast<int>(gValues.size()))
        gOutOfRange = true;
}

int CompareValues(int a, int b, sortDirection dir)
{
    CheckIndex(a);
    CheckIndex(b);
    gSeenDirection = dir;
    gCalls.push_back("C" + std::to_string(a) + "," + std::to_string(b));
    int x = gValues[a], y = gValues[b];
    int r = x < y ? -1 : (x > y ? 1 : 0);
    return dir == kSortDescending ? -r : r;
}

void ExchangeValues(int a, int b, sortDirection dir)
{
    CheckIndex(a);
    CheckIndex(b);
    gSeenDirection = dir;
    gCalls.push_back("X" + std::to_string(a) + "," + std::to_string(b));
    std::swap(gValues[a], gValues[b]);
}

void Reset(std::vector<int> v)
{
    gValues = std::move(v);
    gCalls.clear();
    gSeenDirection = kSortNone;
    gOutOfRange = false;
}

TEST(OrderSorter, NoCallsForDirectionZeroOrEmptyRange)
{
    Reset({3, 2, 1});
    orderSorter(0, 3, CompareValues, ExchangeValues, kSortNone);
    EXPECT_TRUE(gCalls.empty());
    orderSorter(1, 1, CompareValues, ExchangeValues, kSortAscending);
    EXPECT_TRUE(gCalls.empty());
    orderSorter(2, 1, CompareValues, ExchangeValues, kSortAscending);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ((std::vector<int>{3, 2, 1}), gValues);
}

TEST(OrderSorter, TwoValuesExchangeOnce)
{
    Reset({2, 1});
    orderSorter(0, 2, CompareValues, ExchangeValues, kSortAscending);
    std::vector<std::string> exchanges;
    for (const std::string& c : gCalls)
        if (c[0] == 'X')
            exchanges.push_back(c);
    EXPECT_EQ(std::vector<std::string>{"X0,1"}, exchanges);
    EXPECT_EQ((std::vector<int>{1, 2}), gValues);
}

TEST(OrderSorter, DirectionIsPassedThroughAndDecidesTheOrder)
{
    Reset({4, 9, 1, 7, 3});
    orderSorter(0, 5, CompareValues, ExchangeValues, kSortDescending);
    EXPECT_EQ(kSortDescending, gSeenDirection);
    EXPECT_EQ((std::vector<int>{9, 7, 4, 3, 1}), gValues);
}

TEST(OrderSorter, SortsOnlyTheGivenRange)
{
    Reset({9, 8, 5, 3, 4, 1, 0});
    orderSorter(2, 5, CompareValues, ExchangeValues, kSortAscending);
    EXPECT_EQ((std::vector<int>{9, 8, 3, 4, 5, 1, 0}), gValues);
    EXPECT_FALSE(gOutOfRange);
    for (const std::string& c : gCalls) {
        SCOPED_TRACE(c);
        size_t comma = c.find(',');
        int a = std::stoi(c.substr(1, comma - 1));
        int b = std::stoi(c.substr(comma + 1));
        EXPECT_TRUE(a >= 2 && a < 5 && b >= 2 && b < 5);
    }
}

TEST(OrderSorter, RandomInputsOfManySizes)
{
    std::mt19937 rng(99);
    for (int size = 1; size < 200; size += 3) {
        std::vector<int> v(size);
        for (int& x : v)
            x = static_cast<int>(rng() % 20);
        SCOPED_TRACE(size);
        Reset(v);
        orderSorter(0, size, CompareValues, ExchangeValues, kSortAscending);
        EXPECT_EQ(Sorted(v), gValues);
        EXPECT_FALSE(gOutOfRange);
    }
}

TEST(OrderSorter, PatternedInputs)
{
    struct Row {
        const char* label;
        std::vector<int> input;
    };
    const Row rows[] = {
        {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"ascending", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"all equal", {5, 5, 5, 5, 5, 5, 5}},
        {"pivot is the maximum", {1, 2, 9, 3, 4}},
        {"pivot is the minimum", {5, 6, 0, 8, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Reset(row.input);
        orderSorter(0, static_cast<int>(row.input.size()), CompareValues, ExchangeValues,
                    kSortAscending);
        EXPECT_EQ(Sorted(row.input), gValues);
        EXPECT_FALSE(gOutOfRange);
    }
}

}  // namespace
