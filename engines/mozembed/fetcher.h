// How the Gecko stand-in gets pages and images: local files, and HTTP/1.1 over GIO sockets to
// the host and port of the URL. The blocking work runs on a GTask worker thread; the callback
// always runs on the main loop, so every signal is emitted on the GTK thread.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace mozembed {

struct FetchRequest {
    std::string url;
    std::string method = "GET";
    std::string body;          // sent for POST
    std::string contentType;   // of the body
};

inline FetchRequest GetRequest(std::string url) {
    FetchRequest request;
    request.url = std::move(url);
    return request;
}

struct FetchResult {
    bool ok = false;           // something came back (any HTTP status counts)
    std::string url;           // after redirects
    int status = 0;            // HTTP status, 200 for files
    std::string contentType;   // without parameters, lower case; empty when unknown
    std::string body;
    long long contentLength = -1;
    std::string error;
};

using FetchCallback = std::function<void(FetchResult &)>;

// Starts the fetch; `done` runs later on the main loop, also after a cancel (then with
// ok false). `source` is kept alive until then.
void Fetch(GObject *source, const FetchRequest &request, GCancellable *cancellable, FetchCallback done);

// The blocking part, for tests of the protocol handling.
FetchResult FetchNow(const FetchRequest &request, GCancellable *cancellable);

// A "file:" URL's local path (percent-decoded, query and fragment dropped); a bare absolute
// path is taken as it is. Empty when the URL names no local file.
std::string LocalPath(const std::string &url);

}  // namespace mozembed
