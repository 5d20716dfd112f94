/*
 * Fetches a URL into a FetchResult, either blocking through FetchNow or on a worker thread through
 * Fetch. The scheme picks the way: "about" gives an empty page, file URLs and absolute paths are
 * read whole from disk, and "http" goes through a small HTTP/1.1 client on a GIO socket. FetchHttp
 * drives that client, with a new connection for each hop of a redirect chain. Failures travel as a
 * result with an error text. For Fetch, a TaskData carries the request and the callback to the
 * thread and back to Finished, which frees it.
 */
#include "fetcher.h"

#include <cstdlib>
#include <memory>

#include "core/url.h"

namespace mozembed {

namespace {

const int kMaxRedirects = 10;
// Given to the socket client in seconds; it limits connecting as well as a read or write that
// makes no progress.
const guint kTimeoutSeconds = 30;

// Changes ASCII letters only, whatever the locale, and keeps the length. HeaderValue depends on
// that to use offsets from the lowered copy in the original text.
std::string Lower(std::string s) {
    for (char &c : s)
        c = g_ascii_tolower(c);
    return s;
}

// CR and LF count as blanks here, which removes the "\r" left at the end of a header line. A
// string of blanks gives an empty one.
std::string Trim(const std::string &s) {
    size_t start = s.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return std::string();
    size_t end = s.find_last_not_of(" \t\r\n");
    return s.substr(start, end - start + 1);
}

// Drops the parameters: "Text/HTML; charset=x" becomes "text/html". Without a semicolon find
// returns npos and substr takes the whole value.
std::string MediaType(const std::string &header) {
    return Lower(Trim(header.substr(0, header.find(';'))));
}

FetchResult Failure(const std::string &url, const std::string &error) {
    FetchResult result;
    result.url = url;
    result.error = error;
    return result;
}

FetchResult FetchFile(const std::string &url) {
    std::string path = LocalPath(url);
    if (path.empty())
        return Failure(url, "not a local file");
    gchar *contents = nullptr;
    gsize length = 0;
    GError *error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        FetchResult failed = Failure(url, error->message);
        g_error_free(error);
        return failed;
    }
    FetchResult result;
    result.ok = true;
    result.url = url;
    // A file has no HTTP status; 200 lets callers treat it like a successful response.
    result.status = 200;
    // Assigned with its length, so a file with NUL bytes is kept whole.
    result.body.assign(contents, length);
    result.contentLength = static_cast<long long>(length);
    g_free(contents);
    std::string lower = Lower(path);
    if (g_str_has_suffix(lower.c_str(), ".txt"))
        result.contentType = "text/plain";
    return result;
}

// Decodes a chunked body. False while the final zero-size chunk has not arrived.
bool Dechunk(const std::string &raw, std::string &body) {
    // ReadResponse calls this again after each read with everything received so far, so decoding
    // restarts from the beginning. For "4\r\nWiki\r\n0\r\n" the first size line ends at 1, the
    // data starts at 3, and the next size line is read at 3 + 4 + 2 = 9, where the 0 ends the
    // body.
    body.clear();
    size_t pos = 0;
    while (true) {
        size_t lineEnd = raw.find("\r\n", pos);
        if (lineEnd == std::string::npos)
            return false;
        std::string sizeText = raw.substr(pos, lineEnd - pos);
        char *end = nullptr;
        // The size is hexadecimal, and strtoul stops at the first other character, so a chunk
        // extension is ignored: "1a;x" gives 26.
        unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
        if (end == sizeText.c_str())
            return true;  // not a chunk size: take what was decoded
        pos = lineEnd + 2;
        if (size == 0)
            return true;
        // pos is at most raw.size() here, so the subtraction cannot wrap, whereas pos + size could
        // for a huge size.
        if (raw.size() - pos < size)
            return false;
        body.append(raw, pos, size);
        // Steps over the data and the line break that follows it. If that break has not arrived
        // yet, pos passes the end and more bytes are needed.
        pos += size + 2;
        if (pos > raw.size())
            return false;
    }
}

struct Response {
    int status = 0;
    std::string headers;
    std::string body;
    // -1 means that the response declared no length, which is different from a declared length of
    // 0.
    long long contentLength = -1;
    bool chunked = false;
    std::string location;
    std::string contentType;
};

// Returns the first header of that name, in any letter case, or an empty string when it is absent.
// The leading newline in the key ties the match to the start of a line, so "Length" does not match
// inside "Content-Length".
std::string HeaderValue(const std::string &headers, const char *name) {
    std::string lowerHeaders = Lower(headers);
    std::string key = std::string("\n") + Lower(name) + ":";
    size_t at = lowerHeaders.find(key);
    if (at == std::string::npos)
        return std::string();
    size_t start = at + key.size();
    size_t end = headers.find('\n', start);
    return Trim(headers.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// Parses the head once it is complete; false while more bytes are needed.
bool ParseHead(std::string &raw, Response &response) {
    size_t end = raw.find("\r\n\r\n");
    size_t skip = 4;
    // Some servers end lines with a bare "\n"; the blank line is then two bytes long instead of
    // four.
    if (end == std::string::npos) {
        end = raw.find("\n\n");
        skip = 2;
    }
    if (end == std::string::npos)
        return false;
    // The added newline lets HeaderValue match at the very start too. Erasing the head leaves raw
    // holding body bytes only, which the length checks in ReadResponse count on.
    response.headers = "\n" + raw.substr(0, end);
    raw.erase(0, end + skip);
    // "HTTP/1.1 200 OK"
    size_t space = response.headers.find(' ');
    response.status = space == std::string::npos ? 0 : std::atoi(response.headers.c_str() + space + 1);
    std::string length = HeaderValue(response.headers, "Content-Length");
    if (!length.empty())
        response.contentLength = std::atoll(length.c_str());
    response.chunked = Lower(HeaderValue(response.headers, "Transfer-Encoding")).find("chunked") != std::string::npos;
    response.location = HeaderValue(response.headers, "Location");
    response.contentType = MediaType(HeaderValue(response.headers, "Content-Type"));
    return true;
}

std::string RequestText(const standin::Url &url, const FetchRequest &request) {
    std::string target = url.path.empty() ? "/" : url.path;
    if (url.hasQuery)
        target += "?" + url.query;
    // A colon in the host means an IPv6 address, which needs brackets: "::1" with port 8080
    // becomes "[::1]:8080". Port 80 is the default and is left out.
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port >= 0 && url.port != 80)
        host += ":" + std::to_string(url.port);
    std::string text = request.method + " " + target + " HTTP/1.1\r\n"
                       "Host: " + host + "\r\n"
                       "User-Agent: Mozilla/5.0 (X11; Linux i686) GtkMozEmbed-standin\r\n"
                       "Accept: */*\r\n"
                       "Connection: close\r\n";
    if (request.method == "POST") {
        std::string type = request.contentType.empty() ? "application/x-www-form-urlencoded" : request.contentType;
        text += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    text += "\r\n";
    if (request.method == "POST")
        text += request.body;
    return text;
}

// Reads until the peer closes or the body is complete (for a server that keeps the
// connection open despite "Connection: close").
bool ReadResponse(GInputStream *in, GCancellable *cancellable, Response &response, std::string &error) {
    std::string raw;
    bool head = false;
    bool complete = false;
    char buffer[16384];
    GError *gerror = nullptr;
    while (!complete) {
        gssize got = g_input_stream_read(in, buffer, sizeof buffer, cancellable, &gerror);
        if (got < 0) {
            error = gerror->message;
            g_clear_error(&gerror);
            return false;
        }
        if (got == 0) {
            // The peer has closed, so this is the last chance to find a complete head in what
            // arrived.
            if (!head && !(head = ParseHead(raw, response)))
                error = "connection closed before the response head";
            break;
        }
        raw.append(buffer, static_cast<size_t>(got));
        if (!head && !(head = ParseHead(raw, response)))
            continue;
        // Scratch output: during the loop only the answer whether the last chunk has come matters.
        // With neither chunks nor a length, complete stays false and the close of the connection
        // ends the body.
        std::string decoded;
        complete = response.chunked ? Dechunk(raw, decoded)
                                    : response.contentLength >= 0 &&
                                          static_cast<long long>(raw.size()) >= response.contentLength;
    }
    if (!head)
        return false;
    // Chunked coding takes precedence over a declared length. The result is ignored because
    // reading is over; body holds the chunks that were decoded.
    if (response.chunked)
        Dechunk(raw, response.body);
    else if (response.contentLength >= 0 && static_cast<long long>(raw.size()) > response.contentLength)
        response.body = raw.substr(0, static_cast<size_t>(response.contentLength));
    else
        response.body = raw;
    return true;
}

bool HttpExchange(const standin::Url &url, const FetchRequest &request, GCancellable *cancellable,
                  Response &response, std::string &error) {
    int port = url.port >= 0 ? url.port : 80;
    GSocketClient *client = g_socket_client_new();
    // Straight to the host: no proxy settings from the environment.
    g_socket_client_set_enable_proxy(client, FALSE);
    g_socket_client_set_timeout(client, kTimeoutSeconds);
    GError *gerror = nullptr;
    GSocketConnection *connection =
        g_socket_client_connect_to_host(client, url.host.c_str(), static_cast<guint16>(port), cancellable, &gerror);
    // The connection holds its own reference to what it needs, so the client can go before the
    // result is examined.
    g_object_unref(client);
    if (!connection) {
        error = gerror ? gerror->message : "cannot connect";
        g_clear_error(&gerror);
        return false;
    }
    std::string message = RequestText(url, request);
    GOutputStream *out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    bool ok = g_output_stream_write_all(out, message.data(), message.size(), nullptr, cancellable, &gerror);
    if (ok)
        ok = ReadResponse(g_io_stream_get_input_stream(G_IO_STREAM(connection)), cancellable, response, error);
    else
        error = gerror->message;
    g_clear_error(&gerror);
    // Errors on closing are ignored, since the outcome of the exchange is already known.
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
    return ok;
}

FetchResult FetchHttp(const FetchRequest &first, GCancellable *cancellable) {
    FetchRequest request = first;
    // Hop 0 is the original request, so up to 10 redirects are followed with 11 requests in total.
    // One more redirect leaves the loop, and the failure then names the URL that would have been
    // next.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        standin::Url url;
        if (!standin::ParseUrl(request.url, url) || url.host.empty())
            return Failure(request.url, "bad URL");
        Response response;
        std::string error;
        if (!HttpExchange(url, request, cancellable, response, error))
            return Failure(request.url, error);
        bool redirect = response.status == 301 || response.status == 302 || response.status == 303 ||
                        response.status == 307 || response.status == 308;
        // A redirect status without a Location is returned as an ordinary response.
        if (redirect && !response.location.empty()) {
            request.url = standin::ResolveUrl(request.url, response.location);
            // 303 switches to GET, and so do 301 and 302 after a POST. 307 and 308 repeat the
            // method and the body unchanged.
            if (response.status == 303 || ((response.status == 301 || response.status == 302) && request.method == "POST")) {
                request.method = "GET";
                request.body.clear();
            }
            continue;
        }
        FetchResult result;
        result.ok = true;
        result.url = request.url;
        result.status = response.status;
        result.contentType = response.contentType;
        result.body = std::move(response.body);
        // Chunked framing makes a declared length meaningless, so it is reported as unknown.
        result.contentLength = response.chunked ? -1 : response.contentLength;
        return result;
    }
    return Failure(request.url, "too many redirects");
}

struct TaskData {
    FetchRequest request;
    FetchCallback done;
};

// The task data is the same TaskData that Finished receives and frees.
void RunInThread(GTask *task, gpointer, gpointer data, GCancellable *cancellable) {
    FetchResult *result = new FetchResult(FetchNow(static_cast<TaskData *>(data)->request, cancellable));
    // The deleter frees the result if nobody takes it out of the task, for instance when the task
    // was cancelled.
    g_task_return_pointer(task, result, [](gpointer p) { delete static_cast<FetchResult *>(p); });
}

// Runs in the main context from which Fetch was called, not on the worker thread. A cancelled task
// yields no result even if the thread produced one, so a failure is built and the callback still
// runs.
void Finished(GObject *, GAsyncResult *asyncResult, gpointer data) {
    std::unique_ptr<TaskData> taskData(static_cast<TaskData *>(data));
    GTask *task = G_TASK(asyncResult);
    GError *error = nullptr;
    std::unique_ptr<FetchResult> result(static_cast<FetchResult *>(g_task_propagate_pointer(task, &error)));
    if (!result) {
        result.reset(new FetchResult(Failure(taskData->request.url, error ? error->message : "cancelled")));
        g_clear_error(&error);
    }
    // The result is destroyed when this function returns; the callback must copy or move what it
    // wants to keep.
    taskData->done(*result);
}

}  // namespace

// Turns an absolute path or a file URL into a file name, empty when it is neither.
// "/tmp/a%20b.html?x#y" becomes "/tmp/a b.html". A file URL may name no host but "localhost".
std::string LocalPath(const std::string &url) {
    if (!url.empty() && url[0] == '/')
        return standin::PercentDecode(url.substr(0, url.find_first_of("?#")));
    standin::Url parsed;
    if (!standin::ParseUrl(url, parsed) || parsed.scheme != "file")
        return std::string();
    if (!parsed.host.empty() && parsed.host != "localhost")
        return std::string();
    return standin::PercentDecode(parsed.path);
}

// Blocks until the fetch is over, so a thread with a main loop should go through Fetch.
FetchResult FetchNow(const FetchRequest &request, GCancellable *cancellable) {
    standin::Url url;
    standin::ParseUrl(request.url, url);
    if (url.scheme == "about") {
        FetchResult blank;
        blank.ok = true;
        blank.url = request.url;
        blank.status = 200;
        blank.contentLength = 0;
        return blank;
    }
    if (url.scheme == "http")
        return FetchHttp(request, cancellable);
    if (url.scheme == "file" || (url.scheme.empty() && !request.url.empty() && request.url[0] == '/'))
        return FetchFile(request.url);
    return Failure(request.url, "unsupported scheme");
}

void Fetch(GObject *source, const FetchRequest &request, GCancellable *cancellable, FetchCallback done) {
    TaskData *data = new TaskData{request, std::move(done)};
    GTask *task = g_task_new(source, cancellable, Finished, data);
    // No destroy function: Finished owns the data, and a second owner would free it twice.
    g_task_set_task_data(task, data, nullptr);
    g_task_run_in_thread(task, RunInThread);
    // The running task keeps its own reference until Finished has been called.
    g_object_unref(task);
}

}  // namespace mozembed
