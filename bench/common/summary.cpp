/*
 * Runs the registered benchmarks and then prints a table that sets measured cases against each
 * other and against targets. Compare() queues the comparisons in a list shared across the process,
 * so they must be added before RunBenchmarks(), which reads the list once the runs are over.
 * During the runs a console reporter files each result under its benchmark name, and afterwards
 * every comparison looks its sides up there, takes baselines off, and works out ratio, spread and
 * verdict. A comparison whose cases were filtered out or failed is listed as not run.
 */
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

// Created on first use and kept for the life of the process; the table lists the comparisons in
// the order they were added.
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

    // The console shows the medians (or the only run); every repetition is kept for the
    // spread.
    void ReportRuns(const std::vector<Run>& runs) override {
        // The library may pass single repetitions and aggregates (mean, median and so on)
        // together, so each run is sorted here by its type.
        std::vector<Run> shown;
        for (const Run& run : runs) {
            // The bare name, without the suffixes the library adds for repetitions or aggregates,
            // so it equals the name given to Compare(). Cases need distinct names, since a later
            // result replaces an earlier one under the same key.
            const std::string& name = run.run_name.function_name;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // With a single repetition the library makes no aggregates, so that one run stands in
            // for the median.
            bool only = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || only || run.error_occurred)
                shown.push_back(run);
            // A failed run is shown on the console but never stored, so its timings cannot enter a
            // ratio.
            if (run.error_occurred)
                continue;
            if (median || only)
                results_[name] = run;
            // Single repetitions only: aggregates such as the standard deviation would distort the
            // minimum and maximum.
            if (run.run_type == Run::RT_Iteration)
                repetitions_[name].push_back(run);
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }

    bool Empty() const { return results_.empty(); }

    // False, with `*value` left as it was, when the case did not run or lacks the counter the
    // metric needs.
    bool Value(const std::string& name, const Comparison& c, double* value) const {
        auto it = results_.find(name);
        return it != results_.end() && RunValue(it->second, c, value);
    }

    // The smallest and largest value over the repetitions.
    bool Spread(const std::string& name, const Comparison& c, double* low, double* high) const {
        // When no repetition yields a value, `*low` and `*high` stay untouched, so the caller can
        // preset them to the median.
        auto it = repetitions_.find(name);
        if (it == repetitions_.end() || it->second.empty())
            return false;
        bool any = false;
        for (const Run& run : it->second) {
            double v = 0;
            if (!RunValue(run, c, &v))
                continue;
            if (!any || v < *low)
                *low = v;
            if (!any || v > *high)
                *high = v;
            any = true;
        }
        return any;
    }

private:
    // Turns a run into the comparison's metric. Rates come from the counters the library derives
    // from SetBytesProcessed and SetItemsProcessed; a case that never set them has no such counter
    // and yields false.
    static bool RunValue(const Run& run, const Comparison& c, double* value) {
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
        // The inverse of the rate: 2e8 items per second gives 1e9 / 2e8 = 5 ns. A rate of zero is
        // refused because it has no inverse.
        case Metric::kNsPerItem:
            if (!counter("items_per_second", &v) || v <= 0) return false;
            *value = 1e9 / v;
            return true;
        case Metric::kItemsPerSecond:
            return counter("items_per_second", value);
        // The adjusted time is per iteration and in the run's own unit, so 1500 in microseconds
        // becomes 1500 * 1e-3 = 1.5 ms.
        case Metric::kMilliseconds:
            *value = run.GetAdjustedRealTime() * Scale(run.time_unit);
            return true;
        case Metric::kCounter:
            return counter(c.counter.c_str(), value);
        }
        return false;
    }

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
    std::map<std::string, std::vector<Run>> repetitions_;
};

// Precision follows size: 123.4 prints as "123", 2.5 as "2.50" and 0.4 as "0.400". Negative
// values, possible once a baseline is taken off, fall into the last form.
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

// "median (min-max)" of one side.
std::string Side(double median, double low, double high, Metric m) {
    // The range is left out when both ends equal the median, as with a single run.
    std::string text = Format(median) + " " + Unit(m);
    if (low != median || high != median)
        text += " (" + Format(low) + "-" + Format(high) + ")";
    return text;
}

// Met is decided on the medians; a case whose spread of ratios (the worst repetition of
// one side against the best of the other, both ways) reaches across the target is noisy.
void PrintSummary(const SummaryReporter& reporter) {
    // With BENCH_SUMMARY set, rows are also appended to that file as Markdown, without a heading,
    // so several programs can add to one table. If it cannot be opened, only the console table is
    // made.
    FILE* md = nullptr;
    if (const char* path = std::getenv("BENCH_SUMMARY"))
        md = std::fopen(path, "a");
    std::printf("\n%-70s %28s %28s %8s %15s %10s %s\n", "case (medians, min-max over the repetitions)", "ours",
                "peer", "ratio", "ratio spread", "target", "met");
    for (const Comparison& c : Comparisons()) {
        double ours = 0, peer = 0;
        bool haveOurs = reporter.Value(c.ours, c, &ours);
        // An empty peer means an absolute figure: nothing is looked up, and the value itself is
        // later used as the ratio and held against the target.
        bool havePeer = c.peer.empty() || reporter.Value(c.peer, c, &peer);
        // Both ends start at the median, so a side without stored repetitions gets a spread of
        // zero width.
        double oursLow = ours, oursHigh = ours, peerLow = peer, peerHigh = peer;
        if (haveOurs)
            reporter.Spread(c.ours, c, &oursLow, &oursHigh);
        if (havePeer && !c.peer.empty())
            reporter.Spread(c.peer, c, &peerLow, &peerHigh);
        // The shared baseline comes off both sides before dividing: 6 ns against 12 ns with a
        // baseline of 2 gives 4 / 10 = 0.4, not 0.5. Only its median is used, so its own scatter
        // does not widen the spread. If it did not run, the comparison is dropped, since an
        // uncorrected ratio would mislead.
        double base = 0;
        if (!c.baseline.empty() && reporter.Value(c.baseline, c, &base)) {
            ours -= base;
            oursLow -= base;
            oursHigh -= base;
            peer -= base;
            peerLow -= base;
            peerHigh -= base;
        } else if (!c.baseline.empty()) {
            haveOurs = false;
        }
        // A cost that only our side carries, taken off in the same way but leaving the peer as it
        // is.
        double own = 0;
        if (!c.oursBaseline.empty() && reporter.Value(c.oursBaseline, c, &own)) {
            ours -= own;
            oursLow -= own;
            oursHigh -= own;
        } else if (!c.oursBaseline.empty()) {
            haveOurs = false;
        }
        if (!haveOurs || !havePeer) {
            std::printf("%-70s (not run)\n", c.label.c_str());
            continue;
        }
        double ratio = c.peer.empty() ? ours : ours / peer;
        // The extremes are crossed: ours 4 to 5 against peer 10 to 12 gives 4 / 12 = 0.333 up to 5
        // / 10 = 0.500. A target of 0.4 lies inside, so that verdict is marked noisy.
        double ratioLow = c.peer.empty() ? oursLow : oursLow / peerHigh;
        double ratioHigh = c.peer.empty() ? oursHigh : oursHigh / peerLow;
        std::string oursText = Side(ours, oursLow, oursHigh, c.metric);
        std::string peerText = c.peer.empty() ? "-" : Side(peer, peerLow, peerHigh, c.metric);
        std::string spread = Format(ratioLow) + "-" + Format(ratioHigh);
        std::string target = c.goal == Goal::kInfo ? "-"
                           : (c.goal == Goal::kAtLeast ? ">= " : "<= ") + Format(c.target);
        std::string met = "-";
        if (c.goal != Goal::kInfo) {
            bool ok = c.goal == Goal::kAtLeast ? ratio >= c.target : ratio <= c.target;
            met = ok ? "yes" : "NO";
            if (ratioLow <= c.target && c.target <= ratioHigh)
                met += " (noisy)";
        }
        // The reason is given for a missed target and also for "yes (noisy)", but not for a clear
        // "yes" or an informational row.
        std::string bound = met != "yes" && met != "-" ? c.bound : std::string();
        std::printf("%-70s %28s %28s %8s %15s %10s %s\n", c.label.c_str(), oursText.c_str(), peerText.c_str(),
                    Format(ratio).c_str(), spread.c_str(), target.c_str(), met.c_str());
        if (!bound.empty())
            std::printf("    bounded by: %s\n", bound.c_str());
        if (md)
            std::fprintf(md, "| %s | %s | %s | %s | %s | %s | %s | %s |\n", c.label.c_str(), oursText.c_str(),
                         peerText.c_str(), Format(ratio).c_str(), spread.c_str(), target.c_str(), met.c_str(),
                         bound.c_str());
    }
    if (md)
        std::fclose(md);
}

}  // namespace

void Compare(const Comparison& c) { Comparisons().push_back(c); }

// Takes the comparison by value because the bound is filled in on the copy before it is stored.
void Compare(Comparison c, const std::string& bound) {
    c.bound = bound;
    Comparisons().push_back(c);
}

int RunBenchmarks(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false, interleavingGiven = false;
    for (int i = 1; i < argc; ++i) {
        // Matching only the flag's name, 23 characters here, catches it whatever value follows, so
        // a choice on the command line keeps the default from being added.
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        interleavingGiven |= std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    }
    // Repetitions of all the cases in random order, so that a slow spell of the machine
    // falls on both sides of a comparison alike.
    static char defaultRepetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitionsGiven)
        args.push_back(defaultRepetitions);
    if (!interleavingGiven)
        args.push_back(interleaving);
    // Counted before the closing null pointer is added, as argc does not include it. data() is
    // taken only after the last push_back, which may move the array.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    // Initialize() removes the flags it knows and lowers `count`, so what remains is unknown and
    // ends the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Nothing is stored when, for instance, the benchmarks were only listed; the table is then
    // left out.
    if (!reporter.Empty())
        PrintSummary(reporter);
    return 0;
}

}  // namespace bench
