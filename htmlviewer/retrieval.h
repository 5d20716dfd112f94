// Tuning of the HTTP client that only tests use: the plug-in itself never calls this, so a
// shipped viewer always keeps the 30-second limit.
#pragma once

// How long the read phase waits for the next bytes before the fetch gives up (seconds).
void SetHTTPReadIdleLimit(double seconds);
