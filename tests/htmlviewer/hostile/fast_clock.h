// The viewer measures its waits with times(). This program defines times() itself and exports
// it, so the loaded plug-in's calls come here: while a FastClock lives, that clock runs
// `factor` times faster than the real one, and the client's limits of 30 s of silence and
// 60 s a fetch are reached in a few real seconds. The clock only ever moves forward.
#pragma once

namespace hostile {

class FastClock {
public:
    explicit FastClock(unsigned factor);
    ~FastClock();
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

    // Whether a library's times() finds this program's: otherwise no clock runs faster.
    static bool InEffect();
};

}  // namespace hostile
