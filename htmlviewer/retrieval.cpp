// Fetching for the GtkHTML backend: a minimal HTTP/1.0 client over the host's socket
// service, and whole-file reads. Every failure gives the empty string and nothing else.
#include "htmlviewer/retrieval.h"
#include "foundation/hexdigits.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/times.h>
#include <unistd.h>

#include "foundation/bytestring.h"
#include "foundation/stringops.h"
#include "host/plugin.h"
#include "htmlviewer/gtkhtml_viewer.h"
#include "htmlviewer/references.h"

namespace {

typedef HTMLViewerUsingGtkHTML::TimedOutServers TimedOutServers;

double gReadIdleLimit = kHTTPReadIdleLimit;
double gFetchTimeLimit = kHTTPFetchTimeLimit;
// Redirects followed in one chain; one more gives the empty result.
const int kMaxRedirects = 10;
size_t gResponseLimit = kHTTPResponseLimit;

// Event bits of the host's sockets.
const long kEventConnected = 1;
const long kEventClosed = 2;
const long kEventDataWaiting = 4;
const long kErrorConnectionClosed = 102;

// How a phase of a fetch ended: a server that runs out of time is not asked again for the
// same page.
enum class Ending { kDone, kFailed, kTimedOut };

// Elapsed wall-clock time in seconds from an arbitrary origin (the first call). The tick
// count of times() is a 32-bit clock_t here and wraps (its sign flips 49.7 days after boot
// with HZ 250, then every 497 days); a wait that spanned the wrap would never reach its
// deadline, so only the unsigned steps between calls are added up.
double ClockSeconds() {
    static bool tickRateKnown = false;
    static double ticksPerSecond;
    static unsigned long lastTicks;
    static double elapsedTicks;
    unsigned long ticks = static_cast<unsigned long>(times(nullptr));
    if (!tickRateKnown) {
        ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
        tickRateKnown = true;
        lastTicks = ticks;
    }
    elapsedTicks += static_cast<double>(ticks - lastTicks);
    lastTicks = ticks;
    return elapsedTicks / ticksPerSecond;
}

// Bytes gathered chunk by chunk; grows by doubling so that a long response costs linear
// time. Out of memory it drops everything and stays failed.
class ByteBuffer {
public:
    ByteBuffer() : data_(nullptr), length_(0), capacity_(0), failed_(false) {}
    ~ByteBuffer() { free(data_); }
    ByteBuffer(ByteBuffer const&) = delete;
    ByteBuffer& operator=(ByteBuffer const&) = delete;

    void Append(char const* bytes, size_t n) {
        if (failed_ || n == 0) return;
        if (n > capacity_ - length_) {
            if (n > gResponseLimit - length_) return Fail();
            size_t wanted = capacity_ ? capacity_ : 4096;
            while (wanted - length_ < n) wanted *= 2;
            if (wanted > gResponseLimit) wanted = gResponseLimit;
            char* grown = static_cast<char*>(realloc(data_, wanted));
            if (!grown) return Fail();
            data_ = grown;
            capacity_ = wanted;
        }
        memcpy(data_ + length_, bytes, n);
        length_ += n;
    }
    void Append(string const& s) { Append(s.CString(), s.Length()); }
    void Append(char const* text) { Append(text, strlen(text)); }
    // Keeps only the first n bytes.
    void Cut(size_t n) {
        if (n < length_) length_ = n;
    }
    bool Failed() const { return failed_; }
    char const* Data() const { return data_; }
    size_t Length() const { return length_; }

    // The bytes as a string labelled kEncodingUnknown; empty after a failure.
    string ToString() const {
        string s;
        if (!failed_) s.ConstructFromBuffer(data_, static_cast<unsigned>(length_));
        return s;
    }

private:
    void Fail() {
        free(data_);
        data_ = nullptr;
        length_ = capacity_ = 0;
        failed_ = true;
    }

    char* data_;
    size_t length_, capacity_;
    bool failed_;
};

// A host name goes into the request line by line: a control byte, a space or nothing at all
// would let the name add header lines or send a malformed request.
bool IsSendableHostName(string const& host) {
    if (host.Length() == 0) return false;
    for (unsigned long i = 0; i < host.Length(); ++i) {
        unsigned char c = static_cast<unsigned char>(host[static_cast<long>(i)]);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}


// The path as sent, without its fragment, which names a place in the page and is never the
// server's business. Bytes that HTTP does not allow raw are percent-encoded, so that a link
// can neither end the request line and add headers of its own nor send a malformed one; an
// escape already there ("%" and two hex digits) goes as it is.
void AppendRequestPath(ByteBuffer& out, string const& path) {
    const unsigned long n = path.Length();
    for (unsigned long i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(path[static_cast<long>(i)]);
        if (c == '#') break;
        bool escape = c == '%' && i + 2 < n && hexdigits::IsDigit(static_cast<unsigned char>(path[static_cast<long>(i + 1)])) &&
                      hexdigits::IsDigit(static_cast<unsigned char>(path[static_cast<long>(i + 2)]));
        if (c <= 0x20 || c >= 0x7F || (c == '%' && !escape)) {
            char escaped[3] = {'%', hexdigits::kUpper[c >> 4], hexdigits::kUpper[c & 15]};
            out.Append(escaped, 3);
        } else {
            out.Append(reinterpret_cast<char const*>(&c), 1);
        }
    }
}

double Sooner(double a, double b) { return a < b ? a : b; }

Ending WaitForConnection(VORNsocketStruct* socket, double fetchDeadline) {
    double deadline = Sooner(ClockSeconds() + kHTTPConnectTimeout, fetchDeadline);
    for (;;) {
        if (ClockSeconds() >= deadline) return Ending::kTimedOut;
        long events = VORNSocketGetEvents(socket, 0);
        if (events & kEventConnected) return Ending::kDone;
        if (events & kEventClosed) return Ending::kFailed;
        VORNSocketPoll(socket);
    }
}

void SendRequest(VORNsocketStruct* socket, string const& host, string const& path) {
    ByteBuffer request;
    request.Append("GET ");
    AppendRequestPath(request, path);
    request.Append(" HTTP/1.0\r\nHost: ");
    request.Append(host);
    request.Append("\r\n\r\n");
    string bytes = request.ToString();
    VORNstringStruct* text = VORNBuildString(bytes.CString(), static_cast<int>(bytes.Length()));
    VORNSocketWrite(socket, text);
    VORNUnlockString(text);
}

// Calls visit(line, length) for each line of a header block, split at line-feed bytes (a
// carriage return before one stays on its line), until visit answers true; true then.
// Header lines are bytes, not UTF-8 text: a byte such as 0xE9 before a line end must not
// swallow it.
template <typename Visit>
bool AnyHeaderLine(char const* text, size_t length, Visit visit) {
    for (size_t start = 0; start < length;) {
        char const* lf = static_cast<char const*>(memchr(text + start, '\n', length - start));
        size_t end = lf ? static_cast<size_t>(lf - text) : length;
        if (visit(text + start, end - start)) return true;
        start = end + 1;
    }
    return false;
}

// Whether the line is a header of that name (compared ignoring case).
bool IsHeader(char const* line, size_t n, char const* name) {
    const size_t length = strlen(name);
    return n > length && line[length] == ':' &&
           ustrcmpi(line, static_cast<unsigned>(length), name, static_cast<unsigned>(length)) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A header value that is one decimal number, blanks around it and a carriage return after it
// allowed. One too large for size_t is taken as the largest: no response reaches it.
bool ParseLength(char const* p, size_t n, size_t* value) {
    size_t i = 0;
    while (i < n && IsBlank(p[i])) ++i;
    const size_t digits = i;
    size_t v = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) {
        size_t digit = static_cast<size_t>(p[i] - '0');
        v = v > (SIZE_MAX - digit) / 10 ? SIZE_MAX : v * 10 + digit;
    }
    if (i == digits) return false;
    while (i < n && (IsBlank(p[i]) || p[i] == '\r')) ++i;
    *value = v;
    return i == n;
}

// The body length a header block announces: its Content-Length, when every such line gives
// the same plain number and no Transfer-Encoding frames the body in its own way. False when
// the body ends only with the connection.
bool AnnouncedLength(char const* header, size_t n, size_t* length) {
    bool found = false;
    size_t announced = 0;
    bool unusable = AnyHeaderLine(header, n, [&](char const* line, size_t size) {
        if (IsHeader(line, size, "Transfer-Encoding")) return true;
        if (!IsHeader(line, size, "Content-Length")) return false;
        size_t value;
        const size_t name = sizeof "Content-Length:" - 1;
        if (!ParseLength(line + name, size - name, &value) || (found && value != announced)) return true;
        announced = value;
        found = true;
        return false;
    });
    if (unusable || !found) return false;
    *length = announced;
    return true;
}

// A response as it arrives. Once its header is in, a length that the header announces says
// where the response ends, so that a peer that keeps the connection open after it does not
// hold the read; bytes after that end are no part of it.
class Response {
public:
    void Append(char const* bytes, size_t n) {
        const size_t room = end_ - bytes_.Length();
        bytes_.Append(bytes, n < room ? n : room);
        if (!headerSeen_ && !bytes_.Failed()) FindEnd();
    }
    bool Failed() const { return bytes_.Failed(); }
    bool Complete() const { return !bytes_.Failed() && bytes_.Length() == end_; }
    string ToString() const { return bytes_.ToString(); }

private:
    void FindEnd() {
        char const* data = bytes_.Data();
        const size_t n = bytes_.Length();
        const size_t from = searched_ > 3 ? searched_ - 3 : 0;  // the separator may straddle two chunks
        void const* found = n > from ? memmem(data + from, n - from, "\r\n\r\n", 4) : nullptr;
        searched_ = n;
        if (!found) return;
        headerSeen_ = true;
        const size_t bodyStart = static_cast<size_t>(static_cast<char const*>(found) - data) + 4;
        size_t length;
        if (!AnnouncedLength(data, bodyStart - 4, &length)) return;
        end_ = length < SIZE_MAX - bodyStart ? bodyStart + length : SIZE_MAX - 1;
        bytes_.Cut(end_);
    }

    ByteBuffer bytes_;
    size_t searched_ = 0;  // bytes already searched for the header's end
    bool headerSeen_ = false;
    size_t end_ = SIZE_MAX;  // the response's length, once its header announced it
};

// Appends a received chunk and gives it back to the host; true when it held bytes.
bool TakeChunk(Response& received, VORNstringStruct*& chunk) {
    if (!chunk) return false;
    unsigned long n = chunk->Length();
    received.Append(chunk->CString(), n);
    VORNUnlockString(chunk);
    chunk = nullptr;
    return n != 0;
}

// Everything the peer sends until it closes, or until the response is as long as its header
// announced. A peer that goes silent for the idle limit, or that is still sending at the
// fetch's deadline, runs out of time: what came so far is not a whole response. A response
// that cannot be gathered ends the read at once, however long the peer would go on sending.
Ending ReadResponse(VORNsocketStruct* socket, double fetchDeadline, string* response) {
    Response received;
    VORNstringStruct* chunk = VORNSocketReadAll(socket);
    double idleDeadline = ClockSeconds() + gReadIdleLimit;
    for (;;) {
        if (TakeChunk(received, chunk)) idleDeadline = ClockSeconds() + gReadIdleLimit;
        if (received.Failed()) return Ending::kFailed;
        if (received.Complete()) break;
        if (ClockSeconds() >= Sooner(idleDeadline, fetchDeadline)) return Ending::kTimedOut;
        VORNSocketPoll(socket);
        long events = VORNSocketGetEvents(socket, 0);
        if (events & kEventDataWaiting) chunk = VORNSocketReadAll(socket);
        if (events & kEventClosed) {
            TakeChunk(received, chunk);
            if (received.Failed()) return Ending::kFailed;
            break;
        }
        if (events) continue;
        if (VORNSocketLastErrorCode(socket, 0) == kErrorConnectionClosed) break;
    }
    *response = received.ToString();
    return Ending::kDone;
}

// One request on one new connection: the whole response, headers included, or empty. A
// server in `timedOut` is not asked; one that runs out of time is added to it.
string FetchResponse(string const& host, string const& path, long port, double deadline, TimedOutServers* timedOut) {
    if (!IsSendableHostName(host) || port < 1 || port > 65535) return string();
    if (timedOut && timedOut->Has(host, port)) return string();
    VORNobjectStruct* object = VORNnewInstance("socket");
    if (!object) return string();
    VORNsocketStruct* socket = reinterpret_cast<VORNsocketStruct*>(object);
    VORNstringStruct* hostName = VORNBuildString(host.CString(), static_cast<int>(host.Length()));
    VORNSocketConnect(socket, hostName, static_cast<int>(port));

    string response;
    Ending end = WaitForConnection(socket, deadline);
    if (end == Ending::kDone) {
        SendRequest(socket, host, path);
        end = ReadResponse(socket, deadline, &response);
    }
    if (end == Ending::kTimedOut && timedOut) timedOut->Add(host, port);
    VORNUnlockString(hostName);
    VORNUnlockObject(object);
    return response;
}

// The target of the first header line that starts with "Location:" (any case).
bool FindLocation(string const& headerBlock, string* target) {
    return AnyHeaderLine(headerBlock.CString(), headerBlock.Length(), [target](char const* line, size_t n) {
        if (!IsHeader(line, n, "Location")) return false;
        string value;
        value.ConstructFromBuffer(line + 9, static_cast<unsigned>(n - 9));
        value = trim(value);
        int last = static_cast<int>(value.Length()) - 1;
        if (last >= 0 && value[last] == '\r') value = left(value, last);
        *target = value;
        return true;
    });
}

// A target holding a control byte would carry it into the location, the events and the
// history: such a redirect leads nowhere.
bool IsClean(string const& target) {
    for (unsigned long i = 0; i < target.Length(); ++i) {
        unsigned char c = static_cast<unsigned char>(target[static_cast<long>(i)]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Moves the request to a redirect target. An absolute target is split as any URL and must
// be plain http: this client speaks nothing else, and a server must not send the viewer to
// the user's files. Any other target is a reference resolved against the request (RFC 3986).
// False when the target leads nowhere.
bool FollowTarget(string const& target, HTMLViewerUsingGtkHTML::Address* request) {
    if (target.Length() == 0 || !IsClean(target)) return false;
    const bool absolute = HasScheme(target);
    // A server's target must be a URI reference: '://x' and the like are none.
    if (!absolute && ColonInFirstSegment(target)) return false;
    *request = HTMLViewerUsingGtkHTML::ResolveAgainst(*request, target);
    return !absolute ||
           ustrcmpi(request->scheme.CString(), static_cast<unsigned>(request->scheme.Length()), "http", 4) == 0;
}

}  // namespace

void SetHTTPReadIdleLimit(double seconds) { gReadIdleLimit = seconds > 0 ? seconds : kHTTPReadIdleLimit; }
void SetHTTPResponseLimit(size_t bytes) { gResponseLimit = bytes ? bytes : kHTTPResponseLimit; }
void SetHTTPFetchTimeLimit(double seconds) { gFetchTimeLimit = seconds > 0 ? seconds : kHTTPFetchTimeLimit; }

bool HTMLViewerUsingGtkHTML::TimedOutServers::Has(string const& host, long port) const {
    for (uint32_t i = 0; i < servers_.count; ++i) {
        Server const& s = servers_.items[i];
        if (s.port == port && ustrcmpi(s.host.CString(), static_cast<unsigned>(s.host.Length()), host.CString(),
                                       static_cast<unsigned>(host.Length())) == 0)
            return true;
    }
    return false;
}

// Without memory to add it, the server is only asked again.
void HTMLViewerUsingGtkHTML::TimedOutServers::Add(string const& host, long port) {
    if (!Has(host, port)) servers_.Append(Server{host, port});
}

// A page load passes its viewer: once a redirect chain ends with a body, the viewer's
// location and page moves to where the body came from, so that events, history and later
// relative links name it; a chain that delivers nothing moves nothing. Resource fetches pass
// null and change nothing.
string HTMLViewerUsingGtkHTML::HTTPGet(string host, string path, long port, HTMLViewerUsingGtkHTML* viewer,
                                       TimedOutServers* timedOut) {
    const double deadline = ClockSeconds() + gFetchTimeLimit;
    Address request;
    request.scheme = string("http");
    request.host = host;
    request.path = path;
    request.port = port;
    bool redirected = false;
    string body;
    for (int redirects = 0;; ++redirects) {
        string response = FetchResponse(request.host, request.path, request.port, deadline, timedOut);
        if (response.Length() == 0) return response;
        int headerEnd = InternalInStrB(0, response, string("\r\n\r\n"));
        if (headerEnd < 0) {
            body = response;   // no header end: the whole response is the content
            break;
        }
        string target;
        if (!FindLocation(left(response, headerEnd), &target)) {
            body = mid(response, headerEnd + 4);
            break;
        }
        if (redirects == kMaxRedirects) return string();
        if (!FollowTarget(target, &request)) return string();
        redirected = true;
    }
    if (viewer && redirected && body.Length() != 0) {
        viewer->SetLocation(request.location);
        viewer->ShowsPage(request.scheme, request.host, request.port, request.path);
    }
    return body;
}

// Only a regular file is read: a FIFO or a device named by a page would block the window
// for ever or never end. The type is checked by name, then again on what was opened, so
// that a file swapped in between is caught; the open itself never waits.
string HTMLViewerUsingGtkHTML::FileGet(string path, HTMLViewerUsingGtkHTML*) {
    string result;
    // The open would stop at an embedded zero byte and open some other file.
    if (ustrlen(path.CString()) != path.Length()) return result;
    struct stat named;
    if (stat(path.CString(), &named) != 0 || !S_ISREG(named.st_mode)) return result;
    int fd = open(path.CString(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return result;
    struct stat opened;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size > 0 && opened.st_size <= 0x7FFFFFFF) {
        const size_t size = static_cast<size_t>(opened.st_size);
        result.AllocateBuffer(static_cast<unsigned>(size));
        // Without storage to read into (what a failed write target would overrun) the result
        // is empty.
        char* data = result.Length() == size ? result.MutableChar(0) : nullptr;
        if (data && result.Length() == size) {
            size_t got = 0;
            while (got < size) {
                ssize_t n = read(fd, data + got, size - got);
                if (n > 0) {
                    got += static_cast<size_t>(n);
                } else if (n == 0 || errno != EINTR) {
                    break;
                }
            }
            // A file that shrank meanwhile (or a read error): keep the bytes that came.
            if (got < size) result = left(result, static_cast<int>(got));
        } else {
            result = string();
        }
    }
    close(fd);
    return result;
}
