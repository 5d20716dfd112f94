// The HTTP client's bounds, and their tuning that only tests use: the plug-in itself never
// calls the setters, so a shipped viewer always keeps its own limits.
#pragma once

#include <stddef.h>

// The most bytes one response may hold, header included: 64 MiB, the most the engines take of
// any one fetch (a page is cut at 16 MiB, a picture beyond 64 MiB is broken), and room for a
// header. A response is held about twice while it is gathered, which a 32-bit process can
// afford; a larger one fails the fetch.
constexpr size_t kHTTPResponseLimit = (64u << 20) + (64u << 10);
// How long a connect may wait for the peer to accept (seconds).
constexpr double kHTTPConnectTimeout = 10.0;
// How long the read phase waits for the next bytes before the fetch gives up (seconds).
constexpr double kHTTPReadIdleLimit = 30.0;
// How long one fetch may take in all, from its first connect to the last byte of the last
// redirect (seconds): a peer that sends a byte now and then would otherwise hold the window
// for as long as it likes.
constexpr double kHTTPFetchTimeLimit = 60.0;

// The tuning: each setter given 0 restores the limit above.
void SetHTTPReadIdleLimit(double seconds);
// A small response limit stands in for an allocation that fails.
void SetHTTPResponseLimit(size_t bytes);
void SetHTTPFetchTimeLimit(double seconds);
