// The two index sorters on every input shape that a middle-pivot quicksort can turn
// quadratic, beside std::sort of the same integers, at 10^3 to 10^6 elements. Each
// iteration first copies the input into the working vector; that copy, measured alone,
// is taken off both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/common/data.h"
#include "bench/common/summary.h"
#include "foundation/sort.h"

namespace {

// Each shape pairs a name with a generator of n integers. The name becomes part of the benchmark
// names, and make is a plain function pointer, so the lambdas in kShapes must not capture
// anything.
struct Shape {
    const char* name;
    std::vector<int> (*make)(int n);
};

const Shape kShapes[] = {
    {"random", [](int n) {
         // The fixed seed makes the input repeat from run to run, so the timings of two runs are
         // of the same data. The bound keeps the values within a non-negative int.
         bench::Random rng(0x5EED0005);
         std::vector<int> v(n);
         for (int& x : v)
             x = static_cast<int>(rng.Below(0x7FFFFFFF));
         return v;
     }},
    {"sorted", [](int n) {
         std::vector<int> v(n);
         for (int i = 0; i < n; ++i)
             v[i] = i;
         return v;
     }},
    {"reversed", [](int n) {
         std::vector<int> v(n);
         // Runs from n down to 1: for n = 1000 the first element is 1000 and the last is 1.
         for (int i = 0; i < n; ++i)
             v[i] = n - i;
         return v;
     }},
    {"equal", [](int n) { return std::vector<int>(n, 7); }},
    {"organpipe", [](int n) {
         // Rises to the middle and falls again. For n = 1000 it is 0 to 499, then 500 down to 1,
         // so the largest value sits exactly where a middle pivot is taken.
         std::vector<int> v(n);
         for (int i = 0; i < n; ++i)
             v[i] = i < n / 2 ? i : n - i;
         return v;
     }},
    {"distinct4", [](int n) {
         // Only the values 0 to 3 occur, so nearly every comparison in a large input meets long
         // runs of duplicates.
         bench::Random rng(0x5EED0006);
         std::vector<int> v(n);
         for (int& x : v)
             x = static_cast<int>(rng.Below(4));
         return v;
     }},
};

const int kSizes[] = {1000, 10000, 100000, 1000000};

std::vector<int> gWork;  // orderSorter's callbacks are plain functions

// Takes the address of gWork's elements when constructed, so it must be made after Run has resized
// the vector.
struct VectorDelegate : sorterDelegate {
    int* v = gWork.data();
    bool Less(int a, int b) override { return v[a] < v[b]; }
    void Swap(int a, int b) override { std::swap(v[a], v[b]); }
};

int* gData;  // gWork.data(), for the callbacks

// Gives -1, 0 or 1 from two comparisons. Subtracting the elements instead could overflow for
// integers of opposite sign.
int CompareWork(int a, int b, sortDirection) {
    return (gData[a] > gData[b]) - (gData[a] < gData[b]);
}

void ExchangeWork(int a, int b, sortDirection) { std::swap(gData[a], gData[b]); }

// std::sort with each comparison through a call it cannot inline, the way the sorters
// reach theirs: what the same algorithm costs when calls bound it.
bool (*volatile gLessCall)(int, int) = [](int a, int b) { return a < b; };

// Times one sorter on one input. Each iteration restores the unsorted input, since the previous
// one left gWork in order; check is false for the copy alone, whose result is as unsorted as its
// input.
template <class Sort>
void Run(benchmark::State& st, const std::vector<int>* input, Sort sort, bool check = true) {
    gWork.resize(input->size());
    // Set after the resize, which may move the elements to another block.
    gData = gWork.data();
    for (auto _ : st) {
        std::copy(input->begin(), input->end(), gWork.begin());
        sort();
        // Makes the compiler treat the contents of gWork as observed, so that it cannot drop the
        // copy or the sort as dead stores.
        benchmark::ClobberMemory();
    }
    // Checked once after the loop, outside the timing, so it sees the result of the last
    // iteration.
    if (check && !std::is_sorted(gWork.begin(), gWork.end()))
        st.SkipWithError("not sorted");
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(input->size()));
}

}  // namespace

int main(int argc, char** argv) {
    using bench::Goal;
    using bench::Metric;
    for (const Shape& shape : kShapes) {
        for (int n : kSizes) {
            // Stays allocated for the life of the process: the benchmarks keep this pointer and
            // run only in RunBenchmarks, after this loop has ended.
            auto* input = new std::vector<int>(shape.make(n));
            std::string suffix = std::string("/") + shape.name + "/" + std::to_string(n);
            // Short timing windows: the largest quadratic-prone cases take a whole second
            // at ten repetitions as it is.
            double minTime = n >= 100000 ? 0.05 : 0.02;
            benchmark::RegisterBenchmark(("copy" + suffix).c_str(), [=](benchmark::State& st) {
                Run(st, input, [] {}, false);
            })->MinTime(minTime);
            benchmark::RegisterBenchmark(("std::sort" + suffix).c_str(), [=](benchmark::State& st) {
                Run(st, input, [] { std::sort(gWork.begin(), gWork.end()); });
            })->MinTime(minTime);
            benchmark::RegisterBenchmark(("std::sort-call" + suffix).c_str(), [=](benchmark::State& st) {
                Run(st, input, [] {
                    // The volatile pointer is read once per sort. The compiler cannot tell which
                    // function it holds, so the comparisons remain real calls.
                    bool (*less)(int, int) = gLessCall;
                    std::sort(gWork.begin(), gWork.end(), less);
                });
            })->MinTime(minTime);
            benchmark::RegisterBenchmark(("sorter" + suffix).c_str(), [=](benchmark::State& st) {
                Run(st, input, [] {
                    VectorDelegate d;
                    sorter(static_cast<int>(gWork.size()), &d);
                });
            })->MinTime(minTime);
            benchmark::RegisterBenchmark(("orderSorter" + suffix).c_str(), [=](benchmark::State& st) {
                Run(st, input, [] {
                    orderSorter(0, static_cast<int>(gWork.size()), CompareWork, ExchangeWork, kSortAscending);
                });
            })->MinTime(minTime);
            // The names must equal the registered ones, such as "sorter/sorted/1000", for the
            // results to be found. The limit for either sorter is 3 times std::sort's time per
            // element.
            for (const char* sorterName : {"sorter", "orderSorter"})
                bench::Compare({std::string(sorterName) + " " + shape.name + " " + std::to_string(n) +
                                    " vs std::sort (ns/element)",
                                sorterName + suffix, "std::sort" + suffix, Metric::kNsPerItem, Goal::kAtMost, 3,
                                {}, "copy" + suffix});
            // The same pairing against the version that calls its comparison, reported for
            // information and held to no limit.
            for (const char* sorterName : {"sorter", "orderSorter"})
                bench::Compare({std::string(sorterName) + " " + shape.name + " " + std::to_string(n) +
                                    " vs std::sort calling its comparison (ns/element)",
                                sorterName + suffix, "std::sort-call" + suffix, Metric::kNsPerItem, Goal::kInfo, 0,
                                {}, "copy" + suffix});
        }
    }
    return bench::RunBenchmarks(argc, argv);
}
