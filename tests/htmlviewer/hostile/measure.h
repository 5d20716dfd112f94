// What a wait costs the thread that waits: wall-clock seconds against the CPU seconds (user
// and system) of the calling thread, which in the viewer is the user-interface thread. The
// numbers are printed and recorded with the test; they are never asserted (timing goals
// belong to the benchmarks).
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <fstream>
#include <string>

namespace hostile {

inline double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class Stopwatch {
public:
    Stopwatch() : wall_(WallSeconds()), cpu_(ThreadCpuSeconds()) {}

    double Wall() const { return WallSeconds() - wall_; }
    double Cpu() const { return ThreadCpuSeconds() - cpu_; }

    // One line per measured case, "[hostile] <case>: <result>, wall W s, CPU C s (R %)", also
    // kept as properties of the test in its XML report.
    void Report(std::string const& label, std::string const& result) const {
        double wall = Wall(), cpu = Cpu();
        double percent = wall > 0 ? 100.0 * cpu / wall : 0.0;
        printf("[hostile] %s: %s, wall %.2f s, CPU %.3f s (%.1f %%)\n", label.c_str(), result.c_str(), wall, cpu,
               percent);
        fflush(stdout);
        char text[64];
        snprintf(text, sizeof text, "%.2f", wall);
        ::testing::Test::RecordProperty(label + ".wall_s", text);
        snprintf(text, sizeof text, "%.3f", cpu);
        ::testing::Test::RecordProperty(label + ".cpu_s", text);
    }

private:
    double wall_, cpu_;
};

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when missing.
inline long StatusKiB(std::string const& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size(), field) == 0) return atol(line.c_str() + field.size());
    return 0;
}

// The process's peak resident size from its making on, against the resident size then.
class ResidentPeak {
public:
    ResidentPeak() {
        std::ofstream("/proc/self/clear_refs") << "5";  // starts the peak afresh
        before_ = StatusKiB("VmRSS:");
    }
    long BeforeMiB() const { return before_ / 1024; }
    long PeakMiB() const { return StatusKiB("VmHWM:") / 1024; }
    long ExtraMiB() const { return (StatusKiB("VmHWM:") - before_) / 1024; }

private:
    long before_;
};

}  // namespace hostile
