#include "bench/common/summary.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace bench {

namespace {

std::vector<Comparison>& Comparisons() {
    static std::vector<Comparison> all;
    return all;
}

const char* Unit(Metric m) {
    switch (m) {
    case Metric::kMiBPerSecond: return "MiB/s";
    case Metric::kNsPerItem: return "ns/op";
    case Metric::kItemsPerSecond: return "op/s";
    case Metric::kMilliseconds: return "ms";
    case Metric::kCounter: return "";
    }
    return "";
}

// Keeps the median of every benchmark (or its only run, without repetitions).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the output is also kept in files.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                results_[name] = run;
        }
    }

    bool Empty() const { return results_.empty(); }

    bool Value(const std::string& name, const Comparison& c, double* value) const {
        auto it = results_.find(name);
        if (it == results_.end())
            return false;
        const Run& run = it->second;
        auto counter = [&](const char* key, double* v) {
            auto f = run.counters.find(key);
            if (f == run.counters.end())
                return false;
            *v = f->second.value;
            return true;
        };
        double v = 0;
        switch (c.metric) {
        case Metric::kMiBPerSecond:
            if (!counter("bytes_per_second", &v)) return false;
            *value = v / (1024.0 * 1024.0);
            return true;
        case Metric::kNsPerItem:
            if (!counter("items_per_second", &v) || v <= 0) return false;
            *value = 1e9 / v;
            return true;
        case Metric::kItemsPerSecond:
            return counter("items_per_second", value);
        case Metric::kMilliseconds:
            *value = run.GetAdjustedRealTime() * Scale(run.time_unit);
            return true;
        case Metric::kCounter:
            return counter(c.counter.c_str(), value);
        }
        return false;
    }

private:
    static double Scale(benchmark::TimeUnit unit) {  // to milliseconds
        switch (unit) {
        case benchmark::kNanosecond: return 1e-6;
        case benchmark::kMicrosecond: return 1e-3;
        case benchmark::kMillisecond: return 1;
        case benchmark::kSecond: return 1e3;
        }
        return 1;
    }

    std::map<std::string, Run> results_;
};

std::string Format(double v) {
    char buf[64];
    if (v >= 100)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else if (v >= 1)
        std::snprintf(buf, sizeof buf, "%.2f", v);
    else
        std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

void PrintSummary(const SummaryReporter& reporter) {
    FILE* md = nullptr;
    if (const char* path = std::getenv("BENCH_SUMMARY"))
        md = std::fopen(path, "a");
    std::printf("\n%-58s %12s %12s %8s %10s %s\n", "case (medians)", "ours", "peer", "ratio", "target", "met");
    for (const Comparison& c : Comparisons()) {
        double ours = 0, peer = 0;
        bool haveOurs = reporter.Value(c.ours, c, &ours);
        bool havePeer = c.peer.empty() || reporter.Value(c.peer, c, &peer);
        double base = 0;
        if (!c.baseline.empty() && reporter.Value(c.baseline, c, &base)) {
            ours -= base;
            peer -= base;
        } else if (!c.baseline.empty()) {
            haveOurs = false;
        }
        if (!haveOurs || !havePeer) {
            std::printf("%-58s (not run)\n", c.label.c_str());
            continue;
        }
        double ratio = c.peer.empty() ? ours : ours / peer;
        std::string oursText = Format(ours) + " " + Unit(c.metric);
        std::string peerText = c.peer.empty() ? "-" : Format(peer) + " " + Unit(c.metric);
        std::string target = c.goal == Goal::kInfo ? "-"
                           : (c.goal == Goal::kAtLeast ? ">= " : "<= ") + Format(c.target);
        const char* met = c.goal == Goal::kInfo ? "-"
                        : ((c.goal == Goal::kAtLeast ? ratio >= c.target : ratio <= c.target) ? "yes" : "NO");
        std::printf("%-58s %12s %12s %8s %10s %s\n", c.label.c_str(), oursText.c_str(), peerText.c_str(),
                    Format(ratio).c_str(), target.c_str(), met);
        if (md)
            std::fprintf(md, "| %s | %s | %s | %s | %s | %s |\n", c.label.c_str(), oursText.c_str(),
                         peerText.c_str(), Format(ratio).c_str(), target.c_str(), met);
    }
    if (md)
        std::fclose(md);
}

}  // namespace

void Compare(const Comparison& c) { Comparisons().push_back(c); }

int RunBenchmarks(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char defaultRepetitions[] = "--benchmark_repetitions=5";
    static char onlyAggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) {
        args.push_back(defaultRepetitions);
        args.push_back(onlyAggregates);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!reporter.Empty())
        PrintSummary(reporter);
    return 0;
}

}  // namespace bench
