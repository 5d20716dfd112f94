// InternalInStrB on the 16 MiB text with needles that do not occur in it, so every search
// runs to the end: a 10-byte needle (the Boyer-Moore path) and two 4-byte ones (the plain
// scan): one of rare bytes, which flatters a scan for the rarest byte, and an ordinary
// lower-case word, whose occurrences in the text are spoiled first. Against glibc's memmem,
// a textbook Horspool search and a byte-by-byte scan. Then the Boyer-Moore path's worst
// case: 1 MiB of "a" and the needle "b" followed by m - 1 "a", beside memmem. The
// Boyer-Moore path hands the rest of a text to memmem once its partial matches grow costly;
// its own skip loop, made to run to the end, is measured apart on the 10-byte needle and on
// the word against Horspool.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <string>

#include "bench/common/data.h"
#include "bench/common/summary.h"
#include "foundation/bmsearch_internal.h"
#include "foundation/string.h"
#include "foundation/stringops.h"

namespace {

// Text-like bytes, a common lower-case letter first, checked absent at start-up.
const char kLongNeedle[] = "mqzjwxkvpe";  // 10 bytes
const char kShortNeedle[] = "ex=Q";       // 4 bytes
const char kWordNeedle[] = "able";        // 4 bytes, each as common as any letter

// Horspool as the textbook gives it: the last pattern byte compared first, the shift taken
// from the text byte under the pattern's end.
long Horspool(const unsigned char* text, long n, const unsigned char* pattern, long m) {
    long skip[256];
    for (long& s : skip)
        s = m;
    for (long j = 0; j < m - 1; ++j)
        skip[pattern[j]] = m - 1 - j;
    long i = 0;
    while (i <= n - m) {
        unsigned char last = text[i + m - 1];
        if (last == pattern[m - 1]) {
            long j = m - 2;
            while (j >= 0 && text[i + j] == pattern[j])
                --j;
            if (j < 0)
                return i;
        }
        i += skip[last];
    }
    return -1;
}

// Every position in order: the first byte, then the rest.
long ByteScan(const unsigned char* text, long n, const unsigned char* pattern, long m) {
    for (long i = 0; i + m <= n; ++i) {
        if (text[i] != pattern[0])
            continue;
        long k = 1;
        while (k < m && text[i + k] == pattern[k])
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

struct Case {
    const char* name;
    const char* needle;
    const std::string* text = nullptr;  // the mixed text when null
    bool skipLoop = false;              // also Boyer-Moore's own skip loop, without hand-over
};

// The text with every occurrence of the needle spoiled by upper-casing its first byte.
const std::string* Without(const char* needle) {
    auto* text = new std::string(bench::MixedText());
    size_t m = std::strlen(needle);
    for (size_t at = text->find(needle); at != std::string::npos; at = text->find(needle, at + m))
        (*text)[at] = static_cast<char>((*text)[at] - 'a' + 'A');
    return text;
}

void Register(const Case& c) {
    const std::string* text = c.text ? c.text : &bench::MixedText();
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text->data());
    const long n = static_cast<long>(text->size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(c.needle);
    const long m = static_cast<long>(std::strlen(c.needle));
    if (memmem(text->data(), text->size(), c.needle, m)) {
        std::fprintf(stderr, "search_bench: the needle \"%s\" occurs in the text\n", c.needle);
        std::exit(1);
    }
    auto* hay = new string(text->data(), static_cast<unsigned>(n));
    auto* needle = new string(c.needle, static_cast<unsigned>(m));
    auto bytes = [n](benchmark::State& st) { st.SetBytesProcessed(int64_t(st.iterations()) * n); };
    std::string suffix = std::string("/") + c.name;

    benchmark::RegisterBenchmark(("InternalInStrB" + suffix).c_str(), [=](benchmark::State& st) {
        for (auto _ : st)
            benchmark::DoNotOptimize(InternalInStrB(0, *hay, *needle));
        bytes(st);
    });
    benchmark::RegisterBenchmark(("memmem" + suffix).c_str(), [=](benchmark::State& st) {
        for (auto _ : st)
            benchmark::DoNotOptimize(memmem(t, n, p, m));
        bytes(st);
    });
    benchmark::RegisterBenchmark(("Horspool" + suffix).c_str(), [=](benchmark::State& st) {
        for (auto _ : st)
            benchmark::DoNotOptimize(Horspool(t, n, p, m));
        bytes(st);
    });
    benchmark::RegisterBenchmark(("ByteScan" + suffix).c_str(), [=](benchmark::State& st) {
        for (auto _ : st)
            benchmark::DoNotOptimize(ByteScan(t, n, p, m));
        bytes(st);
    });
    if (c.skipLoop) {
        benchmark::RegisterBenchmark(("BoyerMooreSkipLoop" + suffix).c_str(), [=](benchmark::State& st) {
            for (auto _ : st)
                benchmark::DoNotOptimize(bmsearchSkipLoopOnly(const_cast<unsigned char*>(p), static_cast<int>(m),
                                                              const_cast<unsigned char*>(t), static_cast<int>(n)));
            bytes(st);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    using bench::Goal;
    using bench::Metric;
    Register({"absent10", kLongNeedle, nullptr, true});
    Register({"absent4", kShortNeedle});
    Register({"word4", kWordNeedle, Without(kWordNeedle), true});
    auto* repetitive = new std::string(1u << 20, 'a');
    for (int m : {5, 100, 1000}) {
        std::string name = "aaa-baa/" + std::to_string(m);
        auto* needle = new std::string("b" + std::string(m - 1, 'a'));
        Register({(new std::string(name))->c_str(), needle->c_str(), repetitive});
        bench::Compare({"InternalInStrB worst case for Boyer-Moore, m = " + std::to_string(m) + ", vs memmem",
                        "InternalInStrB/" + name, "memmem/" + name, Metric::kMiBPerSecond, Goal::kAtLeast, 0.5});
    }
    bench::Compare({"InternalInStrB Boyer-Moore path (10 bytes) vs Horspool", "InternalInStrB/absent10",
                    "Horspool/absent10", Metric::kMiBPerSecond, Goal::kAtLeast, 1});
    bench::Compare({"InternalInStrB Boyer-Moore path (10 bytes) vs memmem", "InternalInStrB/absent10",
                    "memmem/absent10", Metric::kMiBPerSecond, Goal::kInfo, 0});
    bench::Compare({"Boyer-Moore own skip loop, no hand-over (10 bytes) vs Horspool", "BoyerMooreSkipLoop/absent10",
                    "Horspool/absent10", Metric::kMiBPerSecond, Goal::kAtLeast, 1.2});
    bench::Compare({"Boyer-Moore own skip loop, no hand-over (4-byte word) vs Horspool", "BoyerMooreSkipLoop/word4",
                    "Horspool/word4", Metric::kMiBPerSecond, Goal::kAtLeast, 1.2});
    bench::Compare({"InternalInStrB plain scan (4 bytes) vs byte-by-byte scan", "InternalInStrB/absent4",
                    "ByteScan/absent4", Metric::kMiBPerSecond, Goal::kAtLeast, 2});
    bench::Compare({"InternalInStrB plain scan (4 bytes) vs memmem", "InternalInStrB/absent4", "memmem/absent4",
                    Metric::kMiBPerSecond, Goal::kInfo, 0});
    bench::Compare({"InternalInStrB plain scan (4-byte word) vs byte-by-byte scan", "InternalInStrB/word4",
                    "ByteScan/word4", Metric::kMiBPerSecond, Goal::kAtLeast, 2});
    bench::Compare({"InternalInStrB plain scan (4-byte word) vs memmem", "InternalInStrB/word4", "memmem/word4",
                    Metric::kMiBPerSecond, Goal::kInfo, 0});
    return bench::RunBenchmarks(argc, argv);
}
