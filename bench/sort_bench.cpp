// The two index sorters on every input shape that a middle-pivot quicksort can turn
// quadratic, at 10^3 to 10^6 elements, beside std::sort driving the same kind of
// out-of-line callbacks in the same run.
//
// Inputs: every case rotates among many inputs of its shape, made from different seeds (the
// values differ, the shape stays: sorted inputs are strictly increasing, equal ones one
// value each), so that no input comes back before the branch predictor has seen millions of
// other branches: sorting one input over and over lets the predictor learn it, which made
// std::sort look nine times faster than on fresh data. Each iteration copies its input
// into the working vector; that copy, measured alone the same way, is taken off both sides.
//
// Peers: the sorters reach the elements only through callbacks that the compiler cannot
// see into, one call per comparison and per exchange. std::sort is held to the same: its
// elements are cells whose comparison, exchange (std::sort swaps through ADL) and move each
// go through one out-of-line call. sorter's peer calls through an object (the delegate's
// way, with its context pointer), orderSorter's through plain functions that find their data
// in a global, orderSorter's way (its callbacks have no context pointer). What the missing
// context pointer costs is the difference of the two peers, printed beside them. std::sort
// with its comparison in line is printed for reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/data.h"
#include "bench/common/summary.h"
#include "foundation/sort.h"

namespace {

// ---- inputs

// Strictly increasing values from a random start with random steps.
void FillIncreasing(int* out, int n, bench::Random& rng) {
    int v = static_cast<int>(rng.Below(1000));
    for (int i = 0; i < n; ++i) {
        out[i] = v;
        v += 1 + static_cast<int>(rng.Below(3));
    }
}

struct Shape {
    const char* name;
    void (*fill)(int* out, int n, bench::Random& rng);
};

const Shape kShapes[] = {
    {"random",
     [](int* out, int n, bench::Random& rng) {
         for (int i = 0; i < n; ++i)
             out[i] = static_cast<int>(rng.Below(0x7FFFFFFF));
     }},
    {"sorted", FillIncreasing},
    {"reversed",
     [](int* out, int n, bench::Random& rng) {
         FillIncreasing(out, n, rng);
         std::reverse(out, out + n);
     }},
    {"equal",
     [](int* out, int n, bench::Random& rng) {
         int v = static_cast<int>(rng.Below(0x7FFFFFFF));
         std::fill(out, out + n, v);
     }},
    {"organpipe",  // up to the middle, then down again, the two slopes interleaving at random
     [](int* out, int n, bench::Random& rng) {
         FillIncreasing(out, n / 2, rng);
         FillIncreasing(out + n / 2, n - n / 2, rng);
         std::reverse(out + n / 2, out + n);
     }},
    {"distinct4",
     [](int* out, int n, bench::Random& rng) {
         for (int i = 0; i < n; ++i)
             out[i] = static_cast<int>(rng.Below(4));
     }},
};

const int kSizes[] = {1000, 10000, 100000, 1000000};

// 256 inputs of the smaller sizes; of the larger ones as many as make a million elements,
// at least two (one sort of 10^5 elements runs through millions of branches by itself).
int PoolSize(int n) { return std::max(2, std::min(256, (1 << 20) / n)); }

// The inputs of one case, made on first use and kept for the other cases of that shape and
// size.
const std::vector<std::vector<int>>& Pool(int shape, int n) {
    static std::map<std::pair<int, int>, std::vector<std::vector<int>>> pools;
    auto& pool = pools[{shape, n}];
    if (pool.empty()) {
        bench::Random rng(0x5EED0100 + 977 * shape + n);
        pool.resize(PoolSize(n), std::vector<int>(n));
        for (std::vector<int>& input : pool)
            kShapes[shape].fill(input.data(), n, rng);
    }
    return pool;
}

// ---- the sorters' callbacks

std::vector<int> gWork;  // orderSorter's callbacks are plain functions: their data is global
int* gData;              // gWork.data()

// Takes the address of gWork's elements when constructed, so it must be made after Run has resized
// the vector.
struct VectorDelegate : sorterDelegate {
    int* v = gWork.data();
    bool Less(int a, int b) override { return v[a] < v[b]; }
    void Swap(int a, int b) override { std::swap(v[a], v[b]); }
};

int CompareWork(int a, int b, sortDirection) { return (gData[a] > gData[b]) - (gData[a] < gData[b]); }

void ExchangeWork(int a, int b, sortDirection) { std::swap(gData[a], gData[b]); }

// ---- std::sort through out-of-line calls

// A cell of the peer's working vector: moving one, exchanging two and comparing two each
// take one out-of-line call, through an object (sorter's kind of callback: ObjectCell) or
// plain functions (orderSorter's: FunctionCell). Each callback gets the cells themselves,
// and also reads what a caller's callback needs beyond them (here a mask over the keys, 0):
// through its context pointer, `this`, as sorter's delegate reaches its vector, or, having
// none, from a global, as orderSorter's callbacks must reach theirs (in position-independent
// code a global costs the program-counter thunk and a load at every call).
template <bool throughObject>
struct Cell {
    int v;
    Cell() = default;
    Cell(Cell&& from) noexcept { Move(this, &from); }
    Cell& operator=(Cell&& from) noexcept {
        Move(this, &from);
        return *this;
    }
};
using ObjectCell = Cell<true>;
using FunctionCell = Cell<false>;

class CellOps {
public:
    virtual bool Less(const ObjectCell* a, const ObjectCell* b) = 0;
    virtual void Swap(ObjectCell* a, ObjectCell* b) = 0;
    virtual void Move(ObjectCell* to, const ObjectCell* from) = 0;

protected:
    ~CellOps() {}
};

// Kept out of line by the build (no devirtualization in this program), as the caller's
// delegate is for sorter.
struct VectorCellOps : CellOps {
    int mask = 0;
    bool Less(const ObjectCell* a, const ObjectCell* b) override { return (a->v ^ mask) < (b->v ^ mask); }
    void Swap(ObjectCell* a, ObjectCell* b) override {
        int t = a->v;
        a->v = b->v ^ mask;
        b->v = t ^ mask;
    }
    void Move(ObjectCell* to, const ObjectCell* from) override { to->v = from->v ^ mask; }
};

// The plain functions' global: volatile, so that every call reads it.
volatile int gMask = 0;

// A three-way comparison with the direction passed through, as orderSorter's.
int CompareCells(const FunctionCell* a, const FunctionCell* b, sortDirection) {
    int mask = gMask;
    int x = a->v ^ mask, y = b->v ^ mask;
    return (x > y) - (x < y);
}
void ExchangeCells(FunctionCell* a, FunctionCell* b, sortDirection) {
    int mask = gMask;
    int t = a->v;
    a->v = b->v ^ mask;
    b->v = t ^ mask;
}
void MoveCell(FunctionCell* to, const FunctionCell* from, sortDirection) { to->v = from->v ^ gMask; }

// Read at every call, so that none of them can be resolved at compile time.
CellOps* volatile gCellOps;
int (*volatile gCompareCells)(const FunctionCell*, const FunctionCell*, sortDirection) = CompareCells;
void (*volatile gExchangeCells)(FunctionCell*, FunctionCell*, sortDirection) = ExchangeCells;
void (*volatile gMoveCell)(FunctionCell*, const FunctionCell*, sortDirection) = MoveCell;

void Move(ObjectCell* to, const ObjectCell* from) { gCellOps->Move(to, from); }
void Move(FunctionCell* to, const FunctionCell* from) { gMoveCell(to, from, kSortAscending); }

// std::sort exchanges through these, found by argument-dependent lookup.
void swap(ObjectCell& a, ObjectCell& b) noexcept { gCellOps->Swap(&a, &b); }
void swap(FunctionCell& a, FunctionCell& b) noexcept { gExchangeCells(&a, &b, kSortAscending); }

struct CellLess {
    bool operator()(const ObjectCell& a, const ObjectCell& b) const { return gCellOps->Less(&a, &b); }
    bool operator()(const FunctionCell& a, const FunctionCell& b) const {
        return gCompareCells(&a, &b, kSortAscending) < 0;
    }
};

std::vector<ObjectCell> gObjectCells;
std::vector<FunctionCell> gFunctionCells;

// ---- running

enum Result { kNoCheck, kInts, kObjectCells, kFunctionCells };

template <class Sort>
void Run(benchmark::State& st, int shape, int n, Result result, Sort sort) {
    const std::vector<std::vector<int>>& pool = Pool(shape, n);
    gWork.assign(n, 0);
    gData = gWork.data();
    gObjectCells.resize(n);
    gFunctionCells.resize(n);
    size_t next = 0;
    const std::vector<int>* input = &pool[0];
    for (auto _ : st) {
        input = &pool[next];
        next = next + 1 == pool.size() ? 0 : next + 1;
        sort(*input);
        benchmark::ClobberMemory();
    }
    if (result != kNoCheck) {
        std::vector<int> expected = *input, got(n);
        std::sort(expected.begin(), expected.end());
        for (int i = 0; i < n; ++i)
            got[i] = result == kInts ? gWork[i] : result == kObjectCells ? gObjectCells[i].v : gFunctionCells[i].v;
        if (got != expected)
            st.SkipWithError("not sorted");
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(n));
}

// The copy every case makes first: the same bytes into its working vector.
void CopyIn(const std::vector<int>& input) { std::copy(input.begin(), input.end(), gWork.begin()); }
// Cells hold one int each and nothing else: their bytes are copied as the ints' are, at the
// same cost (a loop over cells would not be vectorized on i386).
template <class C>
void CopyCellsIn(const std::vector<int>& input, std::vector<C>& cells) {
    static_assert(sizeof(C) == sizeof(int), "a cell is its key");
    std::memcpy(static_cast<void*>(cells.data()), input.data(), input.size() * sizeof(int));
}

}  // namespace

int main(int argc, char** argv) {
    using bench::Goal;
    using bench::Metric;
    static VectorCellOps cellOps;
    gCellOps = &cellOps;
    int const shapeCount = static_cast<int>(sizeof kShapes / sizeof kShapes[0]);
    for (int shape = 0; shape < shapeCount; ++shape) {
        for (int n : kSizes) {
            std::string suffix = std::string("/") + kShapes[shape].name + "/" + std::to_string(n);
            // Short timing windows: the largest cases take a whole second at ten
            // repetitions as it is.
            double minTime = n >= 100000 ? 0.05 : 0.02;
            auto add = [&](const std::string& name, Result result, auto sort) {
                benchmark::RegisterBenchmark((name + suffix).c_str(), [=](benchmark::State& st) {
                    Run(st, shape, n, result, sort);
                })->MinTime(minTime);
            };
            add("copy", kNoCheck, [](const std::vector<int>& in) { CopyIn(in); });
            add("copy-cells", kNoCheck, [](const std::vector<int>& in) { CopyCellsIn(in, gObjectCells); });
            add("std::sort", kInts, [](const std::vector<int>& in) {
                CopyIn(in);
                std::sort(gWork.begin(), gWork.end());
            });
            add("std::sort-object", kObjectCells, [](const std::vector<int>& in) {
                CopyCellsIn(in, gObjectCells);
                std::sort(gObjectCells.begin(), gObjectCells.end(), CellLess());
            });
            add("std::sort-functions", kFunctionCells, [](const std::vector<int>& in) {
                CopyCellsIn(in, gFunctionCells);
                std::sort(gFunctionCells.begin(), gFunctionCells.end(), CellLess());
            });
            add("sorter", kInts, [](const std::vector<int>& in) {
                CopyIn(in);
                VectorDelegate d;
                sorter(static_cast<int>(gWork.size()), &d);
            });
            add("orderSorter", kInts, [](const std::vector<int>& in) {
                CopyIn(in);
                orderSorter(0, static_cast<int>(gWork.size()), CompareWork, ExchangeWork, kSortAscending);
            });
            std::string what = std::string(kShapes[shape].name) + " " + std::to_string(n);
            bench::Compare({"sorter " + what + " vs std::sort, both calling a delegate object (ns/element)",
                            "sorter" + suffix, "std::sort-object" + suffix, Metric::kNsPerItem, Goal::kAtMost, 1.5,
                            {}, "copy" + suffix});
            bench::Compare({"orderSorter " + what + " vs std::sort, both calling plain functions (ns/element)",
                            "orderSorter" + suffix, "std::sort-functions" + suffix, Metric::kNsPerItem,
                            Goal::kAtMost, 1.5, {}, "copy" + suffix});
            bench::Compare({"std::sort " + what + ": callbacks with no context pointer vs with one",
                            "std::sort-functions" + suffix, "std::sort-object" + suffix, Metric::kNsPerItem,
                            Goal::kInfo, 0, {}, "copy-cells" + suffix});
            bench::Compare({"std::sort " + what + ": calling a delegate object vs in line", "std::sort-object" + suffix,
                            "std::sort" + suffix, Metric::kNsPerItem, Goal::kInfo, 0, {}, "copy" + suffix});
        }
    }
    return bench::RunBenchmarks(argc, argv);
}
