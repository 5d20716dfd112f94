// Fetching for the GtkHTML backend: a minimal HTTP/1.0 client over the host's socket
// service, and whole-file reads. Every failure gives the empty string and nothing else.
#include "htmlviewer/retrieval.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/times.h>
#include <unistd.h>

#include "foundation/bytestring.h"
#include "foundation/stringops.h"
#include "host/plugin.h"
#include "htmlviewer/gtkhtml_viewer.h"

namespace {

const double kConnectTimeout = 10.0;
const double kDefaultReadIdleLimit = 30.0;
double gReadIdleLimit = kDefaultReadIdleLimit;
// Redirects followed in one chain; one more gives the empty result.
const int kMaxRedirects = 10;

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
            size_t wanted = capacity_ ? capacity_ : 4096;
            while (wanted - length_ < n) {
                if (wanted > (size_t)0x7FFFFFFF) return Fail();
                wanted *= 2;
            }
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

// The path as sent: control bytes are percent-encoded so that a link cannot end the
// request line and add headers of its own. Everything else goes unchanged, spaces too.
void AppendRequestPath(ByteBuffer& out, string const& path) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned long i = 0; i < path.Length(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[static_cast<long>(i)]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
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
// gives the empty result: what came so far is not a whole response.
string ReadResponse(VORNsocketStruct* socket) {
    ByteBuffer received;
    VORNstringStruct* chunk = VORNSocketReadAll(socket);
    double idleDeadline = ClockSeconds() + gReadIdleLimit;
    for (;;) {
        if (TakeChunk(received, chunk)) idleDeadline = ClockSeconds() + gReadIdleLimit;
        if (ClockSeconds() >= idleDeadline) return string();
        VORNSocketPoll(socket);
        long events = VORNSocketGetEvents(socket, 0);
        if (events & kEventDataWaiting) chunk = VORNSocketReadAll(socket);
        if (events & kEventClosed) {
            TakeChunk(received, chunk);
            break;
        }
        if (events) continue;
        if (VORNSocketLastErrorCode(socket, 0) == kErrorConnectionClosed) break;
    }
    return received.ToString();
}

// One request on one new connection: the whole response, headers included, or empty.
string FetchResponse(string const& host, string const& path, long port) {
    if (!IsSendableHostName(host)) return string();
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

// The directory of a request path, with its trailing "/"; a query or fragment does not
// count ('/a/b?u=/x' lies in '/a/').
string RequestDirectory(string const& path) {
    int end = static_cast<int>(path.Length());
    for (int i = 0; i < end; ++i)
        if (path[i] == '?' || path[i] == '#') end = i;
    for (int i = end - 1; i >= 0; --i)
        if (path[i] == '/') return left(path, i + 1);
    return string("/");
}

// Moves the request to a redirect target. An absolute target is split as any URL; any
// other is taken on the same server: a path from "/" replaces the request path, other text
// is relative to the request path's directory. False when there is no target at all.
bool FollowTarget(string const& target, string* scheme, string* host, string* path, long* port) {
    if (target.Length() == 0) return false;
    if (InternalInStrB(0, target, string("://")) >= 0) {
        HTMLViewerUsingGtkHTML::ParseURL(target, scheme, host, path, port);
        return true;
    }
    *path = target[0] == '/' ? target : RequestDirectory(*path) + target;
    return true;
}

}  // namespace

void SetHTTPReadIdleLimit(double seconds) { gReadIdleLimit = seconds; }

// A page load passes its viewer: a followed redirect moves the viewer's location to the
// target at once, and its scheme, host and port too once the target delivered a body, so
// that events, history and later relative links name where the page came from. Resource
// fetches pass null and change nothing.
string HTMLViewerUsingGtkHTML::HTTPGet(string host, string path, long port, HTMLViewerUsingGtkHTML* viewer) {
    string scheme("http");   // for locations rebuilt from a relative target
    bool redirected = false;
    string body;
    for (int redirects = 0;; ++redirects) {
        string response = FetchResponse(host, path, port);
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
        bool absolute = InternalInStrB(0, target, string("://")) >= 0;
        if (!FollowTarget(target, &scheme, &host, &path, &port)) return string();
        redirected = true;
        if (viewer) viewer->SetLocation(absolute ? target : LocationOf(scheme, host, path, port));
    }
    if (redirected && viewer && body.Length() != 0) {
        viewer->scheme = scheme;
        viewer->host = host;
        viewer->port = static_cast<int32_t>(port);
    }
    return body;
}

string HTMLViewerUsingGtkHTML::FileGet(string path, HTMLViewerUsingGtkHTML*) {
    string result;
    // fopen would stop at an embedded zero byte and open some other file.
    if (ustrlen(path.CString()) != path.Length()) return result;
    FILE* file = fopen(path.CString(), "rb");
    if (!file) return result;
    if (fseek(file, 0, SEEK_END) == 0) {
        long size = ftell(file);
        if (size > 0) {
            result.AllocateBuffer(static_cast<unsigned>(size));
            if (result.Length() == static_cast<unsigned long>(size) && fseek(file, 0, SEEK_SET) == 0) {
                size_t got = fread(result.MutableChar(0), 1, static_cast<size_t>(size), file);
                // A file that shrank meanwhile (or a read error): keep the bytes that came.
                if (got < static_cast<size_t>(size)) result = left(result, static_cast<int>(got));
            } else {
                result = string();
            }
        }
    }
    fclose(file);
    return result;
}
