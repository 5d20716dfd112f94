// Concatenation and mid of short strings (at most 230 bytes, the sizes the small-block
// allocator serves) against std::string doing the same on the same bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/common/data.h"
#include "bench/common/summary.h"
#include "foundation/string.h"
#include "foundation/stringops.h"

namespace {

const size_t kPieces = 1024;
const unsigned kLongestPiece = 115;  // two of them join to at most 230 bytes

// The vectors run in parallel: index i in each belongs to the same operation, and all of them hold
// kPieces entries.
struct Workload {
    std::vector<std::string> pieces;  // 1 to 115 bytes of the text each
    std::vector<std::string> joined;  // pieces[i] + pieces[partner[i]]
    std::vector<unsigned> partner;
    std::vector<int> from, count;     // a mid of joined[i]
};

const Workload& Work() {
    // Built on the first call and shared by all four benchmarks, so both string classes work on
    // identical bytes. It is never destroyed and the reference stays valid until exit.
    static const Workload* w = [] {
        auto* work = new Workload;
        const std::string& text = bench::MixedText();
        bench::Random rng(0x5EED0004);
        for (size_t i = 0; i < kPieces; ++i) {
            // Gives a length from 1 to 115, so no piece is empty.
            unsigned len = 1 + rng.Below(kLongestPiece);
            // The start is drawn below text.size() - len, which keeps the whole piece inside the
            // text. This needs a text longer than the longest piece.
            work->pieces.push_back(text.substr(rng.Below(static_cast<uint32_t>(text.size() - len)), len));
        }
        // A second pass, because a partner may be any piece, even one later than i or i itself,
        // and so all the pieces must exist first.
        for (size_t i = 0; i < kPieces; ++i) {
            unsigned j = rng.Below(kPieces);
            work->partner.push_back(j);
            const std::string& joined = work->joined.emplace_back(work->pieces[i] + work->pieces[j]);
            unsigned len = static_cast<unsigned>(joined.size());
            // The start lies inside the string and the count is at least 1 without passing the
            // end. With len = 10 and from = 7, count is 1 to 3.
            unsigned from = rng.Below(len);
            work->from.push_back(static_cast<int>(from));
            work->count.push_back(static_cast<int>(1 + rng.Below(len - from)));
        }
        return work;
    }();
    return *w;
}

// Copies the inputs into the string class under test, all marked with the same encoding, so that
// joining two of them never mixes encodings.
std::vector<string> Foundation(const std::vector<std::string>& in) {
    std::vector<string> out;
    for (const std::string& s : in) {
        string f(s.data(), static_cast<unsigned>(s.size()));
        f.SetEncoding(kEncodingUTF8);
        out.push_back(f);
    }
    return out;
}

void ConcatBench(benchmark::State& state) {
    const Workload& w = Work();
    // Converted before the timed loop, so that only the concatenation is measured.
    std::vector<string> pieces = Foundation(w.pieces);
    for (auto _ : state) {
        for (size_t i = 0; i < kPieces; ++i) {
            string r = pieces[i] + pieces[w.partner[i]];
            // Without this use of the result the compiler could discard the work. The result is
            // also destroyed within each pass, so releasing its storage is part of the time.
            benchmark::DoNotOptimize(r.Storage());
        }
    }
    // Each iteration performs kPieces operations, so the reported rate is operations per second,
    // not passes per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPieces));
}

void StdConcatBench(benchmark::State& state) {
    const Workload& w = Work();
    for (auto _ : state) {
        for (size_t i = 0; i < kPieces; ++i) {
            // Same pairs in the same order as ConcatBench.
            std::string r = w.pieces[i] + w.pieces[w.partner[i]];
            benchmark::DoNotOptimize(r.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPieces));
}

void MidBench(benchmark::State& state) {
    const Workload& w = Work();
    std::vector<string> joined = Foundation(w.joined);
    for (auto _ : state) {
        for (size_t i = 0; i < kPieces; ++i) {
            // Takes the same ranges as StdMidBench, from strings joined beforehand, so no
            // concatenation is timed here.
            string r = mid(joined[i], w.from[i], w.count[i]);
            benchmark::DoNotOptimize(r.Storage());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPieces));
}

void StdMidBench(benchmark::State& state) {
    const Workload& w = Work();
    for (auto _ : state) {
        for (size_t i = 0; i < kPieces; ++i) {
            // The ranges lie inside the string by construction, so substr neither throws nor
            // shortens the count.
            std::string r = w.joined[i].substr(static_cast<size_t>(w.from[i]), static_cast<size_t>(w.count[i]));
            benchmark::DoNotOptimize(r.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPieces));
}

}  // namespace

// The names given here are the ones main compares by, so a change must be made in both places.
BENCHMARK(ConcatBench)->Name("string/concat");
BENCHMARK(StdConcatBench)->Name("std::string/concat");
BENCHMARK(MidBench)->Name("string/mid");
BENCHMARK(StdMidBench)->Name("std::string/mid");

int main(int argc, char** argv) {
    using bench::Goal;
    using bench::Metric;
    // Both goals ask for at least the throughput of std::string, a ratio of 1 or more.
    bench::Compare({"string operator+ (<= 230 bytes) vs std::string", "string/concat", "std::string/concat",
                    Metric::kItemsPerSecond, Goal::kAtLeast, 1});
    bench::Compare({"string mid (<= 230 bytes) vs std::string::substr", "string/mid", "std::string/mid",
                    Metric::kItemsPerSecond, Goal::kAtLeast, 1});
    return bench::RunBenchmarks(argc, argv);
}
