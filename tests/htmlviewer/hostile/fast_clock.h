// The viewer measures its waits with times(). This program defines times() itself and exports
// it, so the loaded plug-in's calls come here: while a FastClock lives, that clock runs
// `factor` times faster than the real one, and the client's limits of silence and of a whole
// fetch (kHTTPReadIdleLimit, kHTTPFetchTimeLimit) are reached in a few real seconds. The
// clock only ever moves forward.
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
