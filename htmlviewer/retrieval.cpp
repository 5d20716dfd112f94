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

const double kConnectTimeout = 10.0;
const double kDefaultReadIdleLimit = 30.0;
double gReadIdleLimit = kDefaultReadIdleLimit;
// Redirects followed in one chain; one more gives the empty result.
const int kMaxRedirects = 10;
// The most a response may hold; what cannot be gathered ends the fetch empty.
const size_t kDefaultResponseLimit = 0x7FFFFFFF;
size_t gResponseLimit = kDefaultResponseLimit;

// Event bits of the host's sockets.
const long kEventConnected = 1;
const long kEventClosed = 2;
const long kEventDataWaiting = 4;
const long kErrorConnectionClosed = 102;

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
    bool Failed() const { return failed_; }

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

bool WaitForConnection(VORNsocketStruct* socket) {
    double deadline = ClockSeconds() + kConnectTimeout;
    for (;;) {
        if (ClockSeconds() >= deadline) return false;
        long events = VORNSocketGetEvents(socket, 0);
        if (events & kEventConnected) return true;
        if (events & kEventClosed) return false;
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

// Appends a received chunk and gives it back to the host; true when it held bytes.
bool TakeChunk(ByteBuffer& received, VORNstringStruct*& chunk) {
    if (!chunk) return false;
    unsigned long n = chunk->Length();
    received.Append(chunk->CString(), n);
    VORNUnlockString(chunk);
    chunk = nullptr;
    return n != 0;
}

// Everything the peer sends until it closes. A peer that goes silent for the idle limit
// gives the empty result: what came so far is not a whole response; so does a response
// that cannot be gathered, at once, however long the peer would go on sending.
string ReadResponse(VORNsocketStruct* socket) {
    ByteBuffer received;
    VORNstringStruct* chunk = VORNSocketReadAll(socket);
    double idleDeadline = ClockSeconds() + gReadIdleLimit;
    for (;;) {
        if (TakeChunk(received, chunk)) idleDeadline = ClockSeconds() + gReadIdleLimit;
        if (received.Failed()) return string();
        if (ClockSeconds() >= idleDeadline) return string();
        VORNSocketPoll(socket);
        long events = VORNSocketGetEvents(socket, 0);
        if (events & kEventDataWaiting) chunk = VORNSocketReadAll(socket);
        if (events & kEventClosed) {
            TakeChunk(received, chunk);
            if (received.Failed()) return string();
            break;
        }
        if (events) continue;
        if (VORNSocketLastErrorCode(socket, 0) == kErrorConnectionClosed) break;
    }
    return received.ToString();
}

// One request on one new connection: the whole response, headers included, or empty.
string FetchResponse(string const& host, string const& path, long port) {
    if (!IsSendableHostName(host) || port < 1 || port > 65535) return string();
    VORNobjectStruct* object = VORNnewInstance("socket");
    if (!object) return string();
    VORNsocketStruct* socket = reinterpret_cast<VORNsocketStruct*>(object);
    VORNstringStruct* hostName = VORNBuildString(host.CString(), static_cast<int>(host.Length()));
    VORNSocketConnect(socket, hostName, static_cast<int>(port));

    string response;
    if (WaitForConnection(socket)) {
        SendRequest(socket, host, path);
        response = ReadResponse(socket);
    }
    VORNUnlockString(hostName);
    VORNUnlockObject(object);
    return response;
}

// The target of the first header line that starts with "Location:" (any case).
// Header lines are bytes, not UTF-8 text: they are split at each line-feed byte, so that a
// byte such as 0xE9 before a line end cannot swallow it (SplitString steps by UTF-8
// characters, which would hide the next line).
bool FindLocation(string const& headerBlock, string* target) {
    const char* text = headerBlock.CString();
    const int length = static_cast<int>(headerBlock.Length());
    for (int start = 0; start < length;) {
        const char* lf = static_cast<const char*>(memchr(text + start, '\n', static_cast<size_t>(length - start)));
        const int end = lf ? static_cast<int>(lf - text) : length;
        string line = mid(headerBlock, start, end - start);
        start = end + 1;
        if (ustrcmpi(left(line, 9).CString(), "Location:") != 0) continue;
        string value = trim(mid(line, 9));
        int last = static_cast<int>(value.Length()) - 1;
        if (last >= 0 && value[last] == '\r') value = left(value, last);
        *target = value;
        return true;
    }
    return false;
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

void SetHTTPReadIdleLimit(double seconds) { gReadIdleLimit = seconds; }
void SetHTTPResponseLimit(size_t bytes) { gResponseLimit = bytes ? bytes : kDefaultResponseLimit; }

// A page load passes its viewer: once a redirect chain ends with a body, the viewer's
// location and page moves to where the body came from, so that events, history and later
// relative links name it; a chain that delivers nothing moves nothing. Resource fetches pass
// null and change nothing.
string HTMLViewerUsingGtkHTML::HTTPGet(string host, string path, long port, HTMLViewerUsingGtkHTML* viewer) {
    Address request;
    request.scheme = string("http");
    request.host = host;
    request.path = path;
    request.port = port;
    bool redirected = false;
    string body;
    for (int redirects = 0;; ++redirects) {
        string response = FetchResponse(request.host, request.path, request.port);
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
