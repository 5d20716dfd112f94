// Each benchmark program measures our code and its peer in the same run; the comparisons
// declared here are worked out from the medians once every benchmark has run and printed
// as a table (and, with BENCH_SUMMARY=FILE, appended to FILE as Markdown rows). "met" is
// decided on the medians; a case whose spread reaches across its target is marked noisy.
#pragma once

#include <string>

namespace bench {

enum class Metric {
    kMiBPerSecond,  // bytes_per_second (SetBytesProcessed: bytes of input)
    kNsPerItem,     // 1e9 / items_per_second (SetItemsProcessed)
    kItemsPerSecond,
    kMilliseconds,  // real time per iteration
    kCounter,       // the user counter named in `counter`, as it stands
};

// ours / peer must be at least (kAtLeast) or at most (kAtMost) the target; with no peer
// the value of ours itself is held against the target; kInfo has no target.
enum class Goal { kAtLeast, kAtMost, kInfo };

struct Comparison {
    std::string label;
    std::string ours;  // benchmark names as registered
    std::string peer;  // empty: a value held against the target by itself
    Metric metric;
    Goal goal;
    double target;
    std::string counter = {};
    // Subtracted from both sides first (a loop's own cost, measured alone).
    std::string baseline = {};
    // Subtracted from ours alone: a part of our case that the peer does not do at all
    // (e.g. the viewer's rendering, measured on local files, against a client that only
    // fetches).
    std::string oursBaseline = {};
    // What was measured to bound the ratio where the target may not be met, printed beside a
    // case that misses it (or whose spread reaches across it).
    std::string bound = {};
};

void Compare(const Comparison& c);
// The same, with what bounds the ratio where the target may be missed (Comparison::bound).
void Compare(Comparison c, const std::string& bound);

// Runs the benchmarks with the summary reporter. Repetitions default to 5, run in random
// order across all the cases (medians, with the min-max beside them), so that a bare run of
// the program gives the table too.
int RunBenchmarks(int argc, char** argv);

}  // namespace bench
