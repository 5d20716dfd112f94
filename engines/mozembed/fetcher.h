// How the Gecko stand-in gets pages and their resources: local files, and HTTP(S) through one
// process-wide libsoup session driven by the GLib main loop (so the widgets of a process share
// connections and cookies, as the windows of one browser profile do). Every handler runs from
// the main loop, never inside the call that starts the fetch.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>

namespace mozembed {

struct FetchRequest {
    std::string url;
    std::string method = "GET";
    std::string body;         // sent for POST
    std::string contentType;  // of the body
    std::string firstParty;   // the page this is for (cookie rules); empty for a page itself
};

inline FetchRequest GetRequest(std::string url) {
    FetchRequest request;
    request.url = std::move(url);
    return request;
}

struct FetchResult {
    bool ok = false;               // the whole response arrived (any HTTP status counts)
    std::string url;               // after redirects
    int status = 0;                // HTTP status, 200 for files
    std::string contentType;       // without parameters, lower case; empty when unknown
    std::string charset;           // the Content-Type's charset parameter, lower case; empty when none
    std::string body;              // only when the fetch has no data handler
    long long contentLength = -1;  // of the body as delivered; -1 when unknown (chunked, compressed)
    std::string error;
};

struct FetchHandlers {
    // The final response's head (after redirects), before any body byte. False refuses the
    // body: the fetch ends and `done` gets ok false.
    std::function<bool(const FetchResult& head)> head;
    // Body bytes as they arrive, already decoded; `total` counts them all so far.
    std::function<void(const char* data, size_t length, size_t total)> data;
    std::function<void(FetchResult& result)> done;
};

// One fetch in progress. Destroying it (or cancel) ends the transfer at once: the connection
// is closed and no handler runs any more. Handlers may destroy the Fetch that called them.
class Fetch {
public:
    Fetch(const FetchRequest& request, FetchHandlers handlers);
    ~Fetch();
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;

    void Cancel();

    struct State;

private:
    State* state_;
};

// Replaces the shared session (its connections and cookies go with it, fetches in progress
// fail). The next one trusts only the certificates in `caFile` (PEM), or the system's store
// when it is empty; gives up connecting after `connectSeconds` and a transfer after
// `idleSeconds` without a byte; and reads the proxy settings from the environment again.
void ResetSession(const std::string& caFile, unsigned connectSeconds, unsigned idleSeconds);

// Bodies end here (the transfer is cut, the fetch fails with what came delivered).
const size_t kMaxBodyBytes = 64u << 20;

const unsigned kConnectTimeoutSeconds = 30;
const unsigned kIdleTimeoutSeconds = 60;

// A "file:" URL's local path (percent-decoded, query and fragment dropped); a bare absolute
// path is taken as it is. Empty when the URL names no local file.
std::string LocalPath(const std::string& url);

// True for URLs that name something on the network ("http", "https").
bool IsRemote(const std::string& url);
// True for URLs that name a local file ("file:" and bare absolute paths).
bool IsLocal(const std::string& url);

}  // namespace mozembed
