/*
 * Checks two in-place sorts that see their data only through index callbacks: sorter talks to a
 * delegate, orderSorter to a pair of function pointers and a half-open range. The callbacks hold
 * the values, do the comparing and exchanging, and log, count or hash each call. From that the
 * tests judge three things: the order reached, that no index leaves the range, and how many calls
 * were spent. Plain copies of both algorithms without a guard serve as references for the exact
 * call sequence on inputs where they are fast. The orderSorter tests share file statics, so Reset
 * has to come before each run.
 */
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

    // Both indices are noted before the values are read. The log entry is the letter and the two
    // indices, such as "L0,2" for a comparison and "S0,2" for an exchange.
    bool Less(int a, int b) override {
        Check(a);
        Check(b);
        calls.push_back("L" + std::to_string(a) + "," + std::to_string(b));
        return values[a] < values[b];
    }
    void Swap(int a, int b) override {
        Check(a);
        Check(b);
        // An exchange of an element with itself is logged too, since the reference makes such
        // calls and the sequences must match.
        calls.push_back("S" + std::to_string(a) + "," + std::to_string(b));
        std::swap(values[a], values[b]);
    }

    std::vector<int> values;
    std::vector<std::string> calls;
    // Once set it stays set, so one look after the sort covers every call.
    bool outOfRange = false;

private:
    void Check(int i) {
        if (i < 0 || i >= static_cast<int>(values.size())) outOfRange = true;
    }
};

// Takes a copy, so the caller's input stays in its first order and can still be sorted by the code
// under test.
std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The input shapes that a middle-pivot quicksort can turn quadratic, beside ordinary ones.
struct Shape {
    // Some tests pick shapes by comparing this text, so a changed label drops the shape from them
    // without any error.
    const char* label;
    std::vector<int> (*make)(int n);
};

std::vector<int> MakeRandom(int n) {
    // Seeded with the size, so a given n yields the same values on every run and a failure can be
    // repeated.
    std::mt19937 rng(static_cast<unsigned>(n));
    std::vector<int> v(n);
    // The modulus keeps the value within int and leaves so wide a range that equal keys are rare.
    for (int& x : v) x = static_cast<int>(rng() % 1000000007u);
    return v;
}
std::vector<int> MakeSorted(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}
std::vector<int> MakeReversed(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = n - i;
    return v;
}
std::vector<int> MakeAllEqual(int n) { return std::vector<int>(n, 7); }
std::vector<int> MakeOrganPipe(int n) {
    std::vector<int> v(n);
    // Rises and then falls: six elements give 0 1 2 3 2 1. The middle pivot is the largest value,
    // which leaves one side of the partition nearly empty.
    for (int i = 0; i < n; ++i) v[i] = i < n / 2 ? i : n - i;
    return v;
}
std::vector<int> MakeFourDistinct(int n) {
    std::mt19937 rng(4);
    std::vector<int> v(n);
    for (int& x : v) x = static_cast<int>(rng() % 4);
    return v;
}
std::vector<int> MakeSawtooth(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i % 100;
    return v;
}
std::vector<int> MakeSortedThenSmallest(int n) {
    std::vector<int> v = MakeSorted(n);
    // The smallest value ends up behind an otherwise sorted run; n must be at least 1 for back to
    // exist.
    v.back() = -1;
    return v;
}

const Shape kShapes[] = {
    {"random", MakeRandom},        {"sorted", MakeSorted},
    {"reversed", MakeReversed},    {"all equal", MakeAllEqual},
    {"organ pipe", MakeOrganPipe}, {"four distinct values", MakeFourDistinct},
    {"sawtooth", MakeSawtooth},    {"sorted with the smallest last", MakeSortedThenSmallest},
};

// An n log n sort makes a small multiple of n log2 n calls; the quadratic corners made
// thousands of times more at these sizes.
long long CallBound(int n) {
    // Rounds the logarithm up and starts at 1, so the bound is not zero for tiny sizes. 1000 gives
    // 10 and a bound of 120000 calls; 100000 gives 17 and 20400000.
    long long log2n = 1;
    while ((1LL << log2n) < n) ++log2n;
    return 12LL * n * log2n;
}

// Counts calls instead of recording them, for large inputs.
struct CountingDelegate : sorterDelegate {
    // A reference, not a copy: the caller's vector is what gets sorted, and the tests read the
    // result from it. It has to outlive the delegate.
    std::vector<int>& values;
    long long calls = 0;
    bool outOfRange = false;
    explicit CountingDelegate(std::vector<int>& v) : values(v) {}
    void Check(int a, int b) {
        // Comparisons and exchanges count alike, one per call, so the bound covers their sum.
        ++calls;
        int n = static_cast<int>(values.size());
        if (a < 0 || a >= n || b < 0 || b >= n) outOfRange = true;
    }
    bool Less(int a, int b) override {
        Check(a, b);
        return values[a] < values[b];
    }
    void Swap(int a, int b) override {
        Check(a, b);
        std::swap(values[a], values[b]);
    }
};

// The steps of sorter exactly as specified, with no guard: on the inputs where they are
// fast, the guarded sorter must make the same calls.
void UnguardedSorter(int count, sorterDelegate* d) {
    std::vector<std::pair<int, int>> pending;
    if (count < 2) return;
    // Both ends are inclusive here, unlike the ranges of orderSorter.
    pending.push_back({0, count - 1});
    while (!pending.empty()) {
        int lo = pending.back().first, hi = pending.back().second;
        pending.pop_back();
        // Ranges of six or more are partitioned; five or fewer go to the selection loop below.
        while (hi - lo > 4) {
            int p = lo + (hi - lo) / 2;
            // Parks the middle element at lo, where it serves as the pivot while the rest is
            // scanned.
            d->Swap(lo, p);
            // From here on the elements from lo + 1 up to i - 1 are less than the pivot, and i is
            // where the next smaller one goes.
            int i = lo + 1;
            for (int j = lo + 1; j <= hi; ++j)
                if (d->Less(j, lo)) {
                    // Skips an exchange with itself while every element so far has been smaller.
                    if (j > i) d->Swap(j, i);
                    ++i;
                }
            // Puts the pivot between the two sides, its final place. With 5 4 3 2 1 0 the pivot 3
            // is parked first and the scan leaves 3 2 1 0 5 4; exchanging 0 and 3 gives 0 2 1 3 5
            // 4.
            if (i - 1 != lo) d->Swap(lo, i - 1);
            // The right side waits while the left is worked on, and this order shows in the call
            // sequence. With equal keys nothing is less than the pivot, so i stays at lo + 1 and
            // the right side is shorter by just one element: that is the quadratic case.
            pending.push_back({i, hi});
            hi = i - 2;
        }
        while (hi > lo) {
            // Finds the largest element of what is left. Less is strict, so the first of several
            // equal largest ones stays chosen.
            int best = lo;
            for (int k = lo + 1; k <= hi; ++k)
                if (d->Less(best, k)) best = k;
            // Called even if best is already hi; leaving it out would change the sequence that the
            // guarded sorter is compared with.
            d->Swap(best, hi);
            --hi;
        }
    }
}

TEST(Sorter, EmptyAndSingleMakeNoCalls) {
    // A negative count has to behave like an empty one. The log must stay empty, which also rules
    // out a harmless exchange of 0 with 0.
    for (int count : {0, 1, -3}) {
        SCOPED_TRACE(count);
        RecordingDelegate d({42});
        sorter(count, &d);
        EXPECT_TRUE(d.calls.empty());
    }
}

TEST(Sorter, SixElementsStartByMovingTheMiddleToTheFront) {
    RecordingDelegate d({5, 4, 3, 2, 1, 0});
    sorter(6, &d);
    ASSERT_FALSE(d.calls.empty());
    // The range is 0 to 5, so the middle is 0 + 5 / 2 = 2.
    EXPECT_EQ("S0,2", d.calls.front());
    EXPECT_EQ(Sorted({5, 4, 3, 2, 1, 0}), d.values);
}

TEST(Sorter, SmallRangesAreSortedBySelection) {
    // Three elements never partition: the first largest goes to the end each round.
    RecordingDelegate d({3, 1, 2});
    sorter(3, &d);
    // 3 is the largest of 3 1 2 and goes to the end, which leaves 2 1 3. The second round sees
    // only the first two, keeps 2 as the larger and exchanges it with 1.
    std::vector<std::string> expected = {"L0,1", "L0,2", "S0,2", "L0,1", "S0,1"};
    EXPECT_EQ(expected, d.calls);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), d.values);
}

TEST(Sorter, SortsTableOfInputs) {
    struct Row {
        const char* label;
        std::vector<int> input;
    };
    std::vector<int> descending10 = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::vector<int> duplicates = {3, 3, 1, 3, 1, 2, 2, 3, 1, 1, 3, 2};
    // Parentheses give twenty sevens; braces would give a vector of the two values 20 and 7.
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
        // The delegate sorts its own copy, so row.input still has the original order to derive the
        // expected result from.
        EXPECT_EQ(Sorted(row.input), d.values);
        EXPECT_FALSE(d.outOfRange);
    }
}

TEST(Sorter, RandomInputsOfManySizes) {
    std::mt19937 rng(1234);
    // Steps from 2 up to 296, which takes in a range that is only selected and many that are
    // partitioned several levels deep.
    for (int size = 2; size < 300; size += 7) {
        std::vector<int> v(size);
        for (int& x : v) x = static_cast<int>(rng() % 50);  // many duplicates
        SCOPED_TRACE(size);
        RecordingDelegate d(v);
        sorter(size, &d);
        EXPECT_EQ(Sorted(v), d.values);
        EXPECT_FALSE(d.outOfRange);
    }
}

TEST(Sorter, LargeSawtoothInput) {
    // A sawtooth of 200000 elements; pending ranges live on the heap, not the stack.
    const int n = 200000;
    std::vector<int> v(n);
    // Each tooth has 1000 steps that are 1000 apart; the second term stays below 997, so it orders
    // equal steps of different teeth without mixing neighbouring steps.
    for (int i = 0; i < n; ++i) v[i] = (i % 1000) * 1000 + (n - i) % 997;
    // Keeps no log, because a string for each call would cost far more than the sort at this size.
    struct Quiet : sorterDelegate {
        std::vector<int>& values;
        explicit Quiet(std::vector<int>& v) : values(v) {}
        bool Less(int a, int b) override { return values[a] < values[b]; }
        void Swap(int a, int b) override { std::swap(values[a], values[b]); }
    } quiet(v);
    sorter(n, &quiet);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

TEST(Sorter, EveryShapeAtSizesWhereQuadraticWouldShow) {
    for (const Shape& shape : kShapes) {
        for (int n : {1000, 100000}) {
            SCOPED_TRACE(std::string(shape.label) + " of " + std::to_string(n));
            std::vector<int> input = shape.make(n);
            std::vector<int> v = input;
            CountingDelegate d(v);
            sorter(n, &d);
            // Comparing with the sorted input catches a lost or doubled element, which a check for
            // ascending order alone would miss.
            EXPECT_EQ(Sorted(input), v);  // sorted, and every element still there
            EXPECT_FALSE(d.outOfRange);
            EXPECT_LE(d.calls, CallBound(n));
        }
    }
}

// Equal keys, organ pipes and a few distinct values make the steps' partitions split off
// next to nothing again and again: the range goes to the guarded sort after a few of them,
// long before the call budget is spent (spending it first took over 4 n log2 n calls).
TEST(Sorter, LopsidedPartitionsHandTheRangeOverEarly) {
    for (const Shape& shape : kShapes) {
        std::string label = shape.label;
        if (label != "all equal" && label != "organ pipe" && label != "four distinct values") continue;
        for (int n : {1000, 100000}) {
            SCOPED_TRACE(label + " of " + std::to_string(n));
            std::vector<int> input = shape.make(n);
            std::vector<int> v = input;
            CountingDelegate d(v);
            sorter(n, &d);
            EXPECT_EQ(Sorted(input), v);
            // A quarter of the factor 12 is 3, so 1000 elements may take 30000 calls and 100000
            // elements 5100000.
            EXPECT_LE(d.calls, CallBound(n) / 4);  // 3 n log2 n
        }
    }
}

TEST(Sorter, KeepsItsCallsWhereThePartitionsAreBalanced) {
    struct Row {
        const char* label;
        std::vector<int> input;
    };
    std::mt19937 rng(7);
    std::vector<int> small(16);
    for (int& x : small) x = static_cast<int>(rng() % 10);
    const Row rows[] = {
        {"sorted", MakeSorted(1000)},
        {"reversed", MakeReversed(1000)},
        {"sixteen random", small},
        {"ten descending", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each delegate has its own copy of the input, so the second sort does not start from the
        // first one's result.
        RecordingDelegate guarded(row.input), reference(row.input);
        sorter(static_cast<int>(row.input.size()), &guarded);
        UnguardedSorter(static_cast<int>(row.input.size()), &reference);
        // Compares the whole log, so the same calls in another order fail as well.
        EXPECT_EQ(reference.calls, guarded.calls);
        EXPECT_EQ(Sorted(row.input), guarded.values);
    }
}

// A fingerprint of a call sequence, for inputs too large to record every call.
struct FingerprintDelegate : sorterDelegate {
    std::vector<int> values;
    unsigned long long hash = 14695981039346656037ull;
    long long calls = 0;
    explicit FingerprintDelegate(std::vector<int> v) : values(std::move(v)) {}
    void Note(int kind, int a, int b) {
        ++calls;
        // Each word is mixed in and then multiplied, so the hash depends on the order of the calls
        // and of their arguments. The kind, 1 or 2, keeps a comparison apart from an exchange of
        // the same indices.
        for (long long word : {static_cast<long long>(kind), static_cast<long long>(a), static_cast<long long>(b)})
            hash = (hash ^ static_cast<unsigned long long>(word)) * 1099511628211ull;
    }
    bool Less(int a, int b) override {
        Note(1, a, b);
        return values[a] < values[b];
    }
    void Swap(int a, int b) override {
        Note(2, a, b);
        std::swap(values[a], values[b]);
    }
};

// Deliberate departure: the steps as written are quadratic on equal keys and organ pipes, so
// a guard hands what is left to a guarded sort once they have spent 4 n log2 n calls. On
// every input where they are n log n, random order at any size included, the guard never
// fires: the calls are those of the steps, one for one.
TEST(Sorter, DeliberateDepartureAGuardTakesOverOnlyWhereTheStepsTurnQuadratic) {
    struct Row {
        int size;
        int inputs;
    } const rows[] = {{1000, 50}, {10000, 50}, {100000, 10}};
    for (const Row& row : rows) {
        for (int k = 0; k < row.inputs; ++k) {
            SCOPED_TRACE("random input " + std::to_string(k) + " of " + std::to_string(row.size));
            // Size and k together give each input its own seed, so a failure named in the trace
            // can be rebuilt alone.
            std::mt19937 rng(static_cast<unsigned>(row.size * 131 + k));
            std::vector<int> input(row.size);
            for (int& x : input) x = static_cast<int>(rng() % 1000000007u);
            FingerprintDelegate guarded(input), literal(input);
            sorter(row.size, &guarded);
            UnguardedSorter(row.size, &literal);
            // The count comes first as the plainer message; equal counts could still hide
            // different calls, which the hash then shows. ASSERT stops at the first bad input
            // instead of repeating it for all 110.
            ASSERT_EQ(guarded.calls, literal.calls);
            ASSERT_EQ(guarded.hash, literal.hash);
            ASSERT_TRUE(std::is_sorted(guarded.values.begin(), guarded.values.end()));
        }
    }
    for (const Shape& shape : kShapes) {
        // Keeps the two shapes whose middle pivot splits the range evenly; the guard has no reason
        // to step in there.
        if (std::string(shape.label) != "sorted" && std::string(shape.label) != "reversed") continue;
        SCOPED_TRACE(shape.label);
        std::vector<int> input = shape.make(100000);
        FingerprintDelegate guarded(input), literal(input);
        sorter(100000, &guarded);
        UnguardedSorter(100000, &literal);
        EXPECT_EQ(guarded.calls, literal.calls);
        EXPECT_EQ(guarded.hash, literal.hash);
    }
}

TEST(Sorter, ContradictoryAnswersStayInRangeAndEnd) {
    // Less answers at random: nothing can be sorted, but no call may leave the range and
    // the sort must finish within the n log n bound.
    struct Liar : CountingDelegate {
        std::mt19937 rng{5};
        using CountingDelegate::CountingDelegate;
        bool Less(int a, int b) override {
            // The indices are checked and counted as usual, but the answer ignores the values. It
            // may contradict itself from one call to the next, so scans that trust an element to
            // stop them would run past the end.
            Check(a, b);
            return rng() & 1;
        }
    };
    for (int n : {7, 17, 200, 5000, 100000}) {
        SCOPED_TRACE(n);
        std::vector<int> v = MakeSorted(n);
        Liar d(v);
        sorter(n, &d);
        EXPECT_FALSE(d.outOfRange);
        // The extra 64 matters for tiny inputs only: for 7 elements the bound is 12 * 7 * 3 = 252,
        // for 100000 it is over twenty million.
        EXPECT_LE(d.calls, CallBound(n) + 64);
        // The values 0 to n - 1 are all different, so after sorting any value written over another
        // would show.
        EXPECT_EQ(MakeSorted(n), Sorted(v));  // only exchanged
    }
}

// orderSorter works through plain function pointers, so its data is a file static.
std::vector<int> gValues;
std::vector<std::string> gCalls;
// Holds the direction of the latest callback, and kSortNone after Reset if there was none.
sortDirection gSeenDirection;
bool gOutOfRange;

void CheckIndex(int i) {
    if (i < 0 || i >= static_cast<int>(gValues.size())) gOutOfRange = true;
}

int CompareValues(int a, int b, sortDirection dir) {
    CheckIndex(a);
    CheckIndex(b);
    gSeenDirection = dir;
    gCalls.push_back("C" + std::to_string(a) + "," + std::to_string(b));
    int x = gValues[a], y = gValues[b];
    int r = x < y ? -1 : (x > y ? 1 : 0);
    // The direction is applied here by turning the sign: 4 against 9 gives -1 ascending and 1
    // descending. The sort itself only looks at the sign.
    return dir == kSortDescending ? -r : r;
}

void ExchangeValues(int a, int b, sortDirection dir) {
    CheckIndex(a);
    CheckIndex(b);
    gSeenDirection = dir;
    gCalls.push_back("X" + std::to_string(a) + "," + std::to_string(b));
    std::swap(gValues[a], gValues[b]);
}

// Brings the values, the log and both flags back to a known state, as they outlive each test.
// gCallCount and gAnswer are not touched; tests that use them set them on their own.
void Reset(std::vector<int> v) {
    gValues = std::move(v);
    gCalls.clear();
    gSeenDirection = kSortNone;
    gOutOfRange = false;
}

TEST(OrderSorter, NoCallsForDirectionZeroOrEmptyRange) {
    Reset({3, 2, 1});
    orderSorter(0, 3, CompareValues, ExchangeValues, kSortNone);
    EXPECT_TRUE(gCalls.empty());
    // The end is exclusive, so 1 to 1 is empty, and 2 to 1 must count as empty too. The log is not
    // cleared in between, so it covers all three calls.
    orderSorter(1, 1, CompareValues, ExchangeValues, kSortAscending);
    EXPECT_TRUE(gCalls.empty());
    orderSorter(2, 1, CompareValues, ExchangeValues, kSortAscending);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ((std::vector<int>{3, 2, 1}), gValues);
}

TEST(OrderSorter, TwoValuesExchangeOnce) {
    Reset({2, 1});
    orderSorter(0, 2, CompareValues, ExchangeValues, kSortAscending);
    // Only the exchanges are fixed by this test; how many comparisons lead to them is left open.
    std::vector<std::string> exchanges;
    for (const std::string& c : gCalls)
        if (c[0] == 'X') exchanges.push_back(c);
    EXPECT_EQ(std::vector<std::string>{"X0,1"}, exchanges);
    EXPECT_EQ((std::vector<int>{1, 2}), gValues);
}

TEST(OrderSorter, DirectionIsPassedThroughAndDecidesTheOrder) {
    Reset({4, 9, 1, 7, 3});
    orderSorter(0, 5, CompareValues, ExchangeValues, kSortDescending);
    EXPECT_EQ(kSortDescending, gSeenDirection);
    EXPECT_EQ((std::vector<int>{9, 7, 4, 3, 1}), gValues);
}

TEST(OrderSorter, SortsOnlyTheGivenRange) {
    Reset({9, 8, 5, 3, 4, 1, 0});
    // Works on indices 2, 3 and 4 only, turning 5 3 4 into 3 4 5 between neighbours that are out
    // of order themselves.
    orderSorter(2, 5, CompareValues, ExchangeValues, kSortAscending);
    EXPECT_EQ((std::vector<int>{9, 8, 3, 4, 5, 1, 0}), gValues);
    EXPECT_FALSE(gOutOfRange);
    for (const std::string& c : gCalls) {
        SCOPED_TRACE(c);
        size_t comma = c.find(',');
        // In "C3,4" the comma is at index 2, so one character from index 1 on is the first number,
        // and the rest behind the comma is the second.
        int a = std::stoi(c.substr(1, comma - 1));
        int b = std::stoi(c.substr(comma + 1));
        EXPECT_TRUE(a >= 2 && a < 5 && b >= 2 && b < 5);
    }
}

TEST(OrderSorter, RandomInputsOfManySizes) {
    std::mt19937 rng(99);
    for (int size = 1; size < 200; size += 3) {
        std::vector<int> v(size);
        for (int& x : v) x = static_cast<int>(rng() % 20);
        SCOPED_TRACE(size);
        Reset(v);
        orderSorter(0, size, CompareValues, ExchangeValues, kSortAscending);
        EXPECT_EQ(Sorted(v), gValues);
        EXPECT_FALSE(gOutOfRange);
    }
}

TEST(OrderSorter, PatternedInputs) {
    struct Row {
        const char* label;
        std::vector<int> input;
    };
    // For the last two rows the middle of five is index 2, which holds 9, the largest, or 0, the
    // smallest, so one side of the pivot must be emptied completely.
    const Row rows[] = {
        {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}}, {"ascending", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"all equal", {5, 5, 5, 5, 5, 5, 5}},           {"pivot is the maximum", {1, 2, 9, 3, 4}},
        {"pivot is the minimum", {5, 6, 0, 8, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Reset(row.input);
        orderSorter(0, static_cast<int>(row.input.size()), CompareValues, ExchangeValues, kSortAscending);
        EXPECT_EQ(Sorted(row.input), gValues);
        EXPECT_FALSE(gOutOfRange);
    }
}

// For the large orderSorter cases: counts instead of recording.
long long gCallCount;
// When set, it answers in place of the values. Null brings back the normal comparison, so a test
// that sets it has to clear it at the end.
int (*gAnswer)(int, int);

int CountedCompare(int a, int b, sortDirection dir) {
    CheckIndex(a);
    CheckIndex(b);
    ++gCallCount;
    if (gAnswer) return gAnswer(a, b);
    int x = gValues[a], y = gValues[b];
    int r = x < y ? -1 : (x > y ? 1 : 0);
    return dir == kSortDescending ? -r : r;
}

void CountedExchange(int a, int b, sortDirection) {
    CheckIndex(a);
    CheckIndex(b);
    ++gCallCount;
    std::swap(gValues[a], gValues[b]);
}

TEST(OrderSorter, EveryShapeAtSizesWhereQuadraticWouldShow) {
    gAnswer = nullptr;
    for (const Shape& shape : kShapes) {
        for (int n : {1000, 100000}) {
            for (sortDirection dir : {kSortAscending, kSortDescending}) {
                SCOPED_TRACE(std::string(shape.label) + " of " + std::to_string(n) +
                             (dir == kSortAscending ? " ascending" : " descending"));
                std::vector<int> input = shape.make(n);
                // A range inside the vector, so that a step outside it would show.
                std::vector<int> framed = input;
                // The sentinels lie outside the sorted range and below all values of the shapes.
                // Sorted in ascending order by mistake, -200 would leave the end; in descending
                // order, -100 would leave the front.
                framed.insert(framed.begin(), -100);
                framed.push_back(-200);
                Reset(framed);
                gCallCount = 0;
                // The frame moves the input up by one, so the range runs from 1 to n + 1 with the
                // end exclusive.
                orderSorter(1, n + 1, CountedCompare, CountedExchange, dir);
                std::vector<int> expected = Sorted(input);
                if (dir == kSortDescending) std::reverse(expected.begin(), expected.end());
                EXPECT_EQ(-100, gValues.front());
                EXPECT_EQ(-200, gValues.back());
                EXPECT_EQ(expected, std::vector<int>(gValues.begin() + 1, gValues.end() - 1));
                EXPECT_FALSE(gOutOfRange);
                EXPECT_LE(gCallCount, CallBound(n));
            }
        }
    }
}

// The steps of orderSorter exactly as specified, with no guard.
void UnguardedOrderSorter(int lo, int hi) {
    std::vector<std::pair<int, int>> pending{{lo, hi}};
    while (!pending.empty()) {
        lo = pending.back().first;
        hi = pending.back().second;
        pending.pop_back();
        while (lo < hi) {
            // m is the pivot's current index, not a fixed middle: it moves whenever an element
            // changes sides.
            int m = lo + (hi - lo) / 2;
            int i = lo, j = m + 1;
            for (;;) {
                while (i < m && CompareValues(i, m, kSortAscending) <= 0) ++i;
                while (j < hi && CompareValues(j, m, kSortAscending) >= 0) ++j;
                // One misplaced element on each side: a single exchange settles both, and the
                // pivot stays where it is.
                if (i < m && j < hi) {
                    ExchangeValues(i, j, kSortAscending);
                    ++i;
                    ++j;
                } else if (i < m) {
                    // The right side is used up. The element at i is carried by neighbour
                    // exchanges to the end of the range, which moves the pivot down by one; i
                    // stays, because a new element now stands there. With 5 6 0 8 7 the first pass
                    // gives 6 0 8 7 5 and m goes from 2 to 1.
                    for (int k = i + 1; k < hi; ++k) ExchangeValues(k - 1, k, kSortAscending);
                    --m;
                } else if (j < hi) {
                    // The mirror case: the small element at j is carried down to the pivot's
                    // place, and the pivot and all between move up by one. With 1 2 9 3 4 the 3
                    // changes places with the 9, then the 4 does.
                    for (int k = j; k > m; --k) ExchangeValues(k, k - 1, kSortAscending);
                    ++j;
                    ++m;
                } else {
                    break;
                }
            }
            pending.push_back({m + 1, hi});
            // The pivot at m is in its final place and belongs to neither side, so both ranges
            // shrink even if one side is empty.
            hi = m;
        }
    }
}

TEST(OrderSorter, KeepsItsCallsWhereItIsFast) {
    struct Row {
        const char* label;
        std::vector<int> input;
    };
    std::mt19937 rng(11);
    std::vector<int> small(16);
    for (int& x : small) x = static_cast<int>(rng() % 10);
    // All equal is among the fast inputs here, other than for sorter: equal elements stay on their
    // side, so the pivot stays in the middle and the halves are even.
    const Row rows[] = {
        {"sorted", MakeSorted(1000)}, {"reversed", MakeReversed(1000)},          {"all equal", MakeAllEqual(1000)},
        {"sixteen random", small},    {"pivot is the maximum", {1, 2, 9, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        int n = static_cast<int>(row.input.size());
        Reset(row.input);
        UnguardedOrderSorter(0, n);
        // Has to be copied before the next Reset, which clears the shared log.
        std::vector<std::string> reference = gCalls;
        Reset(row.input);
        orderSorter(0, n, CompareValues, ExchangeValues, kSortAscending);
        EXPECT_EQ(reference, gCalls);
        EXPECT_EQ(Sorted(row.input), gValues);
    }
}

TEST(OrderSorter, ContradictoryAnswersStayInRangeAndEnd) {
    // Static because gAnswer is a plain function pointer: only a lambda without captures converts
    // to one, and that can use statics but not locals. The seed is set separately so that a
    // repeated run starts from the same answers.
    static std::mt19937 rng;
    rng.seed(3);
    // Gives -1, 0 or 1 at random, so the same pair may be less at one call and greater at the
    // next.
    gAnswer = [](int, int) { return static_cast<int>(rng() % 3) - 1; };
    for (int n : {7, 17, 200, 5000, 100000}) {
        SCOPED_TRACE(n);
        Reset(MakeSorted(n));
        gCallCount = 0;
        orderSorter(0, n, CountedCompare, CountedExchange, kSortAscending);
        EXPECT_FALSE(gOutOfRange);
        EXPECT_LE(gCallCount, CallBound(n) + 256);
        EXPECT_EQ(MakeSorted(n), Sorted(gValues));
    }
    // The pointer outlives the test; left set, it would make CountedCompare answer at random in
    // whatever uses it next.
    gAnswer = nullptr;
}

}  // namespace
