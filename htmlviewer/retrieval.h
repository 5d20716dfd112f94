// The HTTP client's bounds, and their tuning that only tests use: the plug-in itself never
// calls the setters, so a shipped viewer always keeps its own limits.
#pragma once

#include <stddef.h>

// The most bytes one response may hold, header included: 64 MiB, the most the engines take of
// any one fetch (a page is cut at 16 MiB, a picture beyond 64 MiB is broken), and room for a
// header. A response is held about twice while it is gathered, which a 32-bit process can
// afford; a larger one fails the fetch.
constexpr size_t kHTTPResponseLimit = (64u << 20) + (64u << 10);

// How long the read phase waits for the next bytes before the fetch gives up (seconds).
void SetHTTPReadIdleLimit(double seconds);
// The most bytes a response may hold (0: kHTTPResponseLimit); a test stands in for an
// allocation that fails.
void SetHTTPResponseLimit(size_t bytes);
// How long one fetch may take in all, its redirects included (seconds; 0: the plug-in's own).
void SetHTTPFetchTimeLimit(double seconds);
