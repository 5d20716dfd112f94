// Tuning of the HTTP client that only tests use: the plug-in itself never calls these, so a
// shipped viewer always keeps the 30-second limit and gathers what memory allows.
#pragma once

#include <stddef.h>

// How long the read phase waits for the next bytes before the fetch gives up (seconds).
void SetHTTPReadIdleLimit(double seconds);
// The most bytes a response may hold (0: the plug-in's own limit); a test stands in for an
// allocation that fails.
void SetHTTPResponseLimit(size_t bytes);
