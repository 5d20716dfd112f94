#include "tests/htmlviewer/hostile/fast_clock.h"

#include <dlfcn.h>
#include <sys/times.h>

#include <mutex>

namespace {

typedef clock_t (*TimesRoutine)(struct tms*);

std::mutex gMutex;
// What times() answers is gShownBase + (real - gRealBase) * gFactor, in unsigned ticks so
// that it wraps as the real count does.
unsigned long gRealBase = 0, gShownBase = 0;
unsigned long gFactor = 1;

TimesRoutine RealTimes() {
    static TimesRoutine real = reinterpret_cast<TimesRoutine>(dlsym(RTLD_NEXT, "times"));
    return real;
}

unsigned long Shown(unsigned long real) { return gShownBase + (real - gRealBase) * gFactor; }

// The new rate counts from now, on from what the clock shows now.
void SetFactor(unsigned long factor) {
    std::lock_guard<std::mutex> lock(gMutex);
    unsigned long now = static_cast<unsigned long>(RealTimes()(nullptr));
    gShownBase = Shown(now);
    gRealBase = now;
    gFactor = factor;
}

}  // namespace

extern "C" clock_t times(struct tms* buffer) {
    unsigned long real = static_cast<unsigned long>(RealTimes()(buffer));
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<clock_t>(Shown(real));
}

namespace hostile {

FastClock::FastClock(unsigned factor) { SetFactor(factor); }
FastClock::~FastClock() { SetFactor(1); }

bool FastClock::InEffect() { return dlsym(RTLD_DEFAULT, "times") == reinterpret_cast<void*>(&times); }

}  // namespace hostile
