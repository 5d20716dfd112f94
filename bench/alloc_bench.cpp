// The small-block allocator against glibc's malloc / free on one script of operations:
// sizes 1 to 252, mostly last-in first-out, with up to 1024 blocks live at a time. The
// allocator twice: through its exported functions, as the host and the plug-ins' other
// parts reach it, and through the inline paths the foundation's own callers use.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/common/data.h"
#include "bench/common/summary.h"
#include "foundation/memory.h"

namespace {

const size_t kOperations = 1 << 20;
const size_t kMaxLive = 1024;
const unsigned kLargestSize = 252;

// One step: allocate `size` bytes into the slot on top of the stack of live blocks, or
// give back the block `depth` places below the top (moving the top into its slot).
struct Step {
    unsigned size;   // 0 for a release
    unsigned depth;
};

// Mostly releases of the newest block, sometimes one a few places below it; the script
// ends with every block given back, so each run starts from the same state.
const std::vector<Step>& Script() {
    static const std::vector<Step>* script = [] {
        auto* s = new std::vector<Step>;
        bench::Random rng(0x5EED0003);
        size_t live = 0;
        while (s->size() < kOperations) {
            bool allocate = live == 0 || (live < kMaxLive && rng.Below(100) < 52);
            if (allocate) {
                s->push_back({1 + rng.Below(kLargestSize), 0});
                ++live;
            } else {
                unsigned depth = rng.Below(4) == 0 ? rng.Below(live < 8 ? unsigned(live) : 8u) : 0;
                s->push_back({0, depth});
                --live;
            }
        }
        while (live > 0) {
            s->push_back({0, 0});
            --live;
        }
        return s;
    }();
    return *script;
}

struct Block {
    char* p;
    unsigned size;
};

template <class Alloc, class Free>
void Run(benchmark::State& state, Alloc alloc, Free release) {
    const std::vector<Step>& script = Script();
    std::vector<Block> live(kMaxLive);
    for (auto _ : state) {
        size_t top = 0;
        for (const Step& step : script) {
            if (step.size) {
                live[top++] = {alloc(step.size), step.size};
            } else {
                Block& b = live[top - 1 - step.depth];
                release(b);
                b = live[--top];
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(script.size()));
}

void OSallocBench(benchmark::State& state) {
    Run(state, [](unsigned size) { return OSalloclen(size, kMemFullDefault); },
        [](const Block& b) { OSfreelen(b.p, b.size); });
}

void OSallocInlineBench(benchmark::State& state) {
    Run(state, [](unsigned size) { return OSalloclenInline(size, kMemFullDefault); },
        [](const Block& b) { OSfreelenInline(b.p, b.size); });
}

void MallocBench(benchmark::State& state) {
    Run(state, [](unsigned size) {
            char* p = static_cast<char*>(std::malloc(size));
            benchmark::DoNotOptimize(p);
            return p;
        },
        [](const Block& b) { std::free(b.p); });
}

// The script's own bookkeeping with no allocator behind it, to tell how much of each
// operation the allocators themselves take.
void ScriptOnlyBench(benchmark::State& state) {
    static char arena[kLargestSize + 1];
    Run(state, [](unsigned size) {
            char* p = arena + size;
            benchmark::DoNotOptimize(p);
            return p;
        },
        [](const Block& b) { benchmark::DoNotOptimize(b.p); });
}

}  // namespace

BENCHMARK(ScriptOnlyBench)->Name("script-only");
BENCHMARK(OSallocBench)->Name("OSalloclen+OSfreelen");
BENCHMARK(OSallocInlineBench)->Name("OSalloclenInline+OSfreelenInline");
BENCHMARK(MallocBench)->Name("malloc+free");

int main(int argc, char** argv) {
    // The headlines take the script's own cost (the same on both sides) off first. The
    // exported pair is the inline path plus the call into it: what bounds it is that call,
    // through the position-independent code's thunk.
    bench::Compare({"OSalloclenInline / OSfreelenInline (the foundation's own callers) vs malloc / free, "
                    "bookkeeping taken off (ns per operation)",
                    "OSalloclenInline+OSfreelenInline", "malloc+free", bench::Metric::kNsPerItem,
                    bench::Goal::kAtMost, 0.4, "", "script-only"});
    bench::Compare({"OSalloclen / OSfreelen exported (the inline path and a call through the PIC thunk) vs "
                    "malloc / free, bookkeeping taken off (ns per operation)",
                    "OSalloclen+OSfreelen", "malloc+free", bench::Metric::kNsPerItem, bench::Goal::kAtMost, 0.4, "",
                    "script-only"},
                   "the two calls themselves: each exported function saves a register and finds the allocator's "
                   "state through the i386 PIC thunk; the same fast path without them is the row above (the "
                   "exported functions are kept as the interface has them)");
    bench::Compare({"OSalloclen / OSfreelen vs malloc / free, bookkeeping included", "OSalloclen+OSfreelen",
                    "malloc+free", bench::Metric::kNsPerItem, bench::Goal::kInfo, 0});
    bench::Compare({"script bookkeeping alone (ns per operation)", "script-only", "", bench::Metric::kNsPerItem,
                    bench::Goal::kInfo, 0});
    return bench::RunBenchmarks(argc, argv);
}
