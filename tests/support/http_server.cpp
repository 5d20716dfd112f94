#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Port 0 lets the system choose a free port when the address is bound.
sockaddr_in Loopback(int port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A socket listening on an ephemeral port of 127.0.0.1, its port in `port`; -1 when there is none.
int ListenOnLoopback(int backlog, int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    // The port number exists only after bind, so it is read back with getsockname. The socket
    // already listens when this returns, so a client may connect before a thread accepts.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Polls in short steps so that the thread notices the stop request; false once stopped.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, 50);
        if (ready > 0) return true;
        // A poll error ends the wait in the same way as a stop request.
        if (ready < 0) return false;
    }
    return false;
}

// Sleeps in slices of at most 10 ms so that a stop cuts a long pause short. Zero or less returns
// at once.
void Pause(int ms, const std::atomic<bool>& stop) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
}

std::string Lower(std::string s) {
    for (char& c : s) c = g_ascii_tolower(c);
    return s;
}

// The head of a request or response, lower case: what comes before the blank line.
std::string Head(const std::string& message) { return Lower(message.substr(0, message.find("\r\n\r\n"))); }

// Expects the output of Head, so `start` must be lower case. The line break in front ties the
// match to the start of a line and leaves out the request or status line.
bool HasHeader(const std::string& head, const std::string& start) { return head.find("\r\n" + start) != std::string::npos; }

// "GET /path HTTP/1.1" gives "/path".
std::string TargetOf(const std::string& request) {
    size_t first = request.find(' ');
    if (first == std::string::npos) return "";
    // Without a second space the count wraps to a huge number and substr takes the rest: "GET /a"
    // still gives "/a".
    return request.substr(first + 1, request.find(' ', first + 1) - first - 1);
}

}  // namespace

Reply Reply::Bytes(std::string bytes) {
    Reply reply;
    reply.pieces.push_back(std::move(bytes));
    return reply;
}

// Ten bytes at size 4 give pieces of 4, 4 and 2. Empty text gives no pieces at all.
Reply Reply::Split(const std::string& bytes, size_t size, int pauseMs) {
    Reply reply;
    if (size == 0) size = bytes.size() + 1;   // all at once
    for (size_t at = 0; at < bytes.size(); at += size) reply.pieces.push_back(bytes.substr(at, size));
    reply.pauseMs = pauseMs;
    return reply;
}

Reply Reply::Repeated(std::string head, std::string piece, size_t times, int pauseMs) {
    Reply reply;
    reply.pieces.push_back(std::move(head));
    if (times == 0) return reply;
    reply.pieces.push_back(std::move(piece));
    reply.repeatLast = times - 1;
    reply.pauseMs = pauseMs;
    return reply;
}

// With no pieces Send succeeds at once, and Handle then keeps the connection open until the client
// closes it or the server stops.
Reply Reply::Silent() {
    Reply reply;
    reply.silent = true;
    return reply;
}

// One client connection, plain or TLS.
class HttpServer::Channel {
public:
    Channel(int fd, GTlsCertificate* certificate) : fd_(fd) {
        if (!certificate) return;
        // On success the GSocket takes over the descriptor. On failure tls_ stays null and owned_
        // stays true, so Handshake reports false and the destructor closes the descriptor.
        GSocket* socket = g_socket_new_from_fd(fd, nullptr);
        if (!socket) return;
        // Bounds every blocking step, so a client that stalls a handshake cannot hang the test.
        g_socket_set_timeout(socket, 5);
        GSocketConnection* plain = g_socket_connection_factory_create_connection(socket);
        // Each wrapper holds its own reference to the one inside it, so these are dropped and tls_
        // keeps the whole chain alive.
        g_object_unref(socket);
        tls_ = G_IO_STREAM(g_tls_server_connection_new(G_IO_STREAM(plain), certificate, nullptr));
        g_object_unref(plain);
        owned_ = false;   // the GSocket closes the descriptor
    }
    // Closing the TLS stream also closes the descriptor beneath it. A second close here could hit
    // an unrelated descriptor that has since been given the same number, hence owned_.
    ~Channel() {
        if (tls_) {
            g_io_stream_close(tls_, nullptr, nullptr);
            g_object_unref(tls_);
        }
        if (owned_) close(fd_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool Secure() const { return tls_ != nullptr; }
    bool Handshake() { return tls_ && g_tls_connection_handshake(G_TLS_CONNECTION(tls_), nullptr, nullptr); }

    bool WaitReadable(const std::atomic<bool>& stop) {
        // The TLS layer may hold decrypted bytes it has already taken off the socket. Polling the
        // descriptor alone would then wait for data that has arrived.
        if (tls_ && g_pollable_input_stream_is_readable(G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(tls_))))
            return true;
        return testsupport::WaitReadable(fd_, stop);
    }
    // Both branches return 0 at the end of the stream and a negative number on an error; ReadMore
    // treats the two alike.
    long Read(char* buffer, size_t size) {
        if (tls_) return g_input_stream_read(g_io_stream_get_input_stream(tls_), buffer, size, nullptr, nullptr);
        return recv(fd_, buffer, size, 0);
    }
    bool Write(const char* data, size_t size) {
        if (tls_) return g_output_stream_write_all(g_io_stream_get_output_stream(tls_), data, size, nullptr, nullptr, nullptr);
        while (size > 0) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test program. send may take part of the data, so the loop goes on
            // with the rest.
            ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // The next request from `buffer` and what follows it: the head, then as many body bytes as
    // it announces. False when the client closed first or the server stops. Bounded: a request
    // of more than 1 MiB is not one of ours.
    bool ReadRequest(std::string* buffer, std::string* request, const std::atomic<bool>& stop) {
        size_t headEnd;
        while ((headEnd = buffer->find("\r\n\r\n")) == std::string::npos)
            if (buffer->size() > (1u << 20) || !ReadMore(buffer, stop)) return false;
        size_t length = 0;
        std::string head = Head(*buffer);
        size_t at = head.find("\r\ncontent-length:");
        // 17 is the length of the searched text, line break and colon included; strtoul skips the
        // blank after it. Without the header the body length is 0.
        if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        // The 4 is the blank line's own bytes. A head ending at 60 with a content length of 5
        // makes a request of 69 bytes.
        size_t wanted = headEnd + 4 + std::min<size_t>(length, 1u << 20);
        while (buffer->size() < wanted)
            if (!ReadMore(buffer, stop)) return false;
        *request = buffer->substr(0, wanted);
        // What is left belongs to the next request and stays in the caller's buffer for the next
        // call.
        buffer->erase(0, wanted);
        return true;
    }

    // Reads and drops what comes until the client closes (or the server stops).
    void WaitClosed(const std::atomic<bool>& stop) {
        std::string ignored;
        while (ReadMore(&ignored, stop)) ignored.clear();
    }

private:
    bool ReadMore(std::string* buffer, const std::atomic<bool>& stop) {
        char chunk[4096];
        if (!WaitReadable(stop)) return false;
        long got = Read(chunk, sizeof chunk);
        if (got <= 0) return false;
        buffer->append(chunk, static_cast<size_t>(got));
        return true;
    }

    int fd_;
    bool owned_ = true;
    GIOStream* tls_ = nullptr;
};

HttpServer::Options HttpServer::Http10() {
    Options options;
    options.http10 = true;
    return options;
}

HttpServer::Options HttpServer::Tls(const std::string& certFile, const std::string& keyFile) {
    Options options;
    options.certFile = certFile;
    options.keyFile = keyFile;
    return options;
}

HttpServer::HttpServer() : HttpServer(Options()) {}

HttpServer::HttpServer(const Options& options) {
    Start(options);
}

HttpServer::HttpServer(std::vector<Reply> script) {
    // The script must be in place before Start, which launches the thread that reads it.
    Script(std::move(script));
    Start(Options());
}

// Serves on a socket that the caller opened and must close after this object is gone. The port is
// read from the socket, as it was not chosen here.
HttpServer::HttpServer(int listener, std::vector<Reply> script) : listener_(listener), ownsListener_(false) {
    Script(std::move(script));
    sockaddr_in address = {};
    socklen_t size = sizeof address;
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) port_ = ntohs(address.sin_port);
    Run();
}

void HttpServer::Script(std::vector<Reply> script) {
    scripted_ = true;
    for (Reply& reply : script) script_.push_back(std::make_shared<const Reply>(std::move(reply)));
}

void HttpServer::Start(const Options& options) {
    http10_ = options.http10;
    if (!options.certFile.empty()) {
        GError* error = nullptr;
        certificate_ = g_tls_certificate_new_from_files(options.certFile.c_str(), options.keyFile.c_str(), &error);
        if (!certificate_) {
            std::string why = error ? error->message : "?";
            g_clear_error(&error);
            throw std::runtime_error("certificate: " + why);
        }
    }
    listener_ = ListenOnLoopback(64, &port_);
    if (listener_ < 0) {
        // The destructor does not run when a constructor throws, so the certificate has to be
        // released here.
        if (certificate_) g_object_unref(certificate_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // Comes last because the new thread uses the listener and the certificate straight away.
    Run();
}

void HttpServer::Run() {
    thread_ = std::thread([this] { Serve(); });
}

HttpServer::~HttpServer() {
    {
        // Setting the flag under the mutex means a thread cannot test it, miss the notification
        // and then sleep on.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // The accepting thread goes first, since it adds to and removes from workers_. The list can be
    // walked without a lock once it has ended, and the sockets are closed when no thread uses
    // them.
    thread_.join();
    for (Worker& worker : workers_) worker.thread.join();
    if (ownsListener_) close(listener_);
    if (certificate_) g_object_unref(certificate_);
}

std::string HttpServer::Url(const std::string& target) const {
    return std::string(certificate_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + target;
}

// Replaces an earlier reply for the target. A connection already sending the old one holds its own
// shared pointer and finishes with it.
void HttpServer::Answer(const std::string& target, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_[target] = std::make_shared<const Reply>(std::move(reply));
}

void HttpServer::Respond(const std::string& target, std::string raw) {
    Answer(target, Reply::Bytes(std::move(raw)));
}

void HttpServer::Page(const std::string& target, const std::string& body, const std::string& type) {
    Respond(target, Version() + " 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body);
}

// Stops replies that have not yet passed the wait in Handle. The request is still logged and
// counts as in flight while it is held.
void HttpServer::Hold(const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(target);
}

void HttpServer::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.clear();
    }
    changed_.notify_all();
}

// Returns a copy taken under the lock. The queries built on it must not lock the mutex themselves
// around the call, because it is not recursive.
std::vector<HttpServer::Seen> HttpServer::Log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

std::vector<std::string> HttpServer::Requests() const {
    std::vector<std::string> texts;
    for (const Seen& s : Log()) texts.push_back(s.request);
    return texts;
}

std::vector<std::string> HttpServer::Targets() const {
    std::vector<std::string> targets;
    for (const Seen& s : Log()) targets.push_back(s.target);
    return targets;
}

int HttpServer::Count(const std::string& target) const {
    int n = 0;
    for (const Seen& s : Log()) n += s.target == target;
    return n;
}

std::vector<size_t> HttpServer::PiecesSent() const {
    std::vector<size_t> sent;
    for (const Seen& s : Log()) sent.push_back(s.piecesSent);
    return sent;
}

int HttpServer::Completed(const std::string& target) const {
    int n = 0;
    for (const Seen& s : Log()) n += s.completed && s.target == target;
    return n;
}

int HttpServer::CutOff() const {
    int n = 0;
    for (const Seen& s : Log()) n += s.cutOff;
    return n;
}

// The highest number of requests that were waiting for or receiving their reply at the same
// moment; tunnels are not counted.
int HttpServer::MaxInFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxInFlight_;
}

int HttpServer::FailedHandshakes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failedHandshakes_;
}

void HttpServer::Serve() {
    while (WaitReadable(listener_, stop_)) {
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Threads that ended are joined as others start, so that a long run does not keep them all.
        workers_.remove_if([](Worker& worker) {
            // The flag is set as the thread's last step, so the join that follows hardly waits.
            if (!worker.done) return false;
            worker.thread.join();
            return true;
        });
        if (client < 0) continue;
        int connection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Numbers start at 1, and ReplyFor subtracts one to index the script.
            connection = ++connections_;
        }
        workers_.emplace_back();
        // List elements do not move when others are added or removed, so the thread can keep this
        // pointer. Its element goes only after the thread is joined.
        Worker* worker = &workers_.back();
        worker->thread = std::thread([this, client, connection, worker] {
            Handle(client, connection);
            worker->done = true;
        });
    }
}

// Called with the mutex held, as Answer may change the table. In a script, connection 1 gets the
// first reply and those past the end repeat the last: with two replies, connection 5 gets the
// second. An empty script closes the connection without a byte.
std::shared_ptr<const Reply> HttpServer::ReplyFor(const std::string& target, int connection) {
    if (scripted_) {
        if (script_.empty()) return std::make_shared<const Reply>();
        return script_[std::min(static_cast<size_t>(connection - 1), script_.size() - 1)];
    }
    auto found = table_.find(target);
    if (found != table_.end()) return found->second;
    return std::make_shared<const Reply>(Reply::Bytes(Version() + " 404 Not Found\r\nContent-Type: text/html\r\n"
                                                                  "Content-Length: 21\r\nConnection: close\r\n\r\n"
                                                                  "<p>nothing here</p>\r\n"));
}

// A connection stays open after a framed response unless either side asked to close it.
bool HttpServer::KeepAlive(const std::string& request, const Reply& reply) const {
    std::string response;
    // Joins pieces just until the head is complete, since a split reply may break in the middle of
    // a header.
    for (size_t i = 0; i < reply.pieces.size() && response.find("\r\n\r\n") == std::string::npos; ++i)
        response += reply.pieces[i];
    std::string head = Head(response);
    std::string requestHead = Head(request);
    if (HasHeader(head, "connection: close") || HasHeader(requestHead, "connection: close") ||
        requestHead.find(" http/1.0\r\n") != std::string::npos)
        return false;
    // Without a length or chunks the client can tell the end of the body only by the connection
    // closing.
    return HasHeader(head, "content-length:") || HasHeader(head, "transfer-encoding: chunked");
}

void HttpServer::Handle(int client, int connection) {
    Channel channel(client, certificate_);
    if (certificate_ && !channel.Handshake()) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++failedHandshakes_;
        return;
    }
    std::string buffer;
    std::string request;
    while (channel.ReadRequest(&buffer, &request, stop_)) {
        std::string target = TargetOf(request);
        bool tunnel = tunnels_ && !channel.Secure() && request.compare(0, 8, "CONNECT ") == 0;
        std::shared_ptr<const Reply> reply;
        size_t index;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Other connections append to the log too, so the entry is remembered by index; a
            // reference could dangle when the vector grows.
            index = seen_.size();
            seen_.push_back({request, target, connection});
            if (!tunnel) {
                // Counted before the waits below, so that requests waiting for each other through
                // `gather` can see one another.
                maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
                reply = ReplyFor(target, connection);
            }
        }
        if (tunnel) {
            Relay(client, target);
            return;
        }
        changed_.notify_all();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Holds the reply until that many requests have been in flight at once. The two-second
            // limit lets a client that sends fewer go on, whereas a held target waits until
            // Release or the stop.
            if (reply->gather > 0)
                changed_.wait_for(lock, std::chrono::seconds(2), [&] { return stop_ || maxInFlight_ >= reply->gather; });
            changed_.wait(lock, [&] { return stop_ || held_.count(target) == 0; });
        }
        Pause(reply->delayMs, stop_);
        bool sent = Send(&channel, *reply, index);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --inFlight_;
        }
        changed_.notify_all();
        if (sent && reply->silent) channel.WaitClosed(stop_);
        // A scripted server closes after one reply, so each further reply in the script needs a
        // new connection.
        if (!sent || reply->silent || scripted_ || http10_ || !KeepAlive(request, *reply)) return;
    }
}

// False when the client stopped taking the reply or the server stops.
bool HttpServer::Send(Channel* channel, const Reply& reply, size_t seen) {
    const size_t count = reply.PieceCount();
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) Pause(reply.pauseMs, stop_);
        if (stop_) return false;
        const std::string& piece = reply.pieces[std::min(i, reply.pieces.size() - 1)];
        bool sent = channel->Write(piece.data(), piece.size());
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sent) {
            seen_[seen].cutOff = true;
            return false;
        }
        seen_[seen].piecesSent = i + 1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    seen_[seen].completed = !stop_;
    return !stop_;
}

void HttpServer::Relay(int client, const std::string& target) {
    int port = std::atoi(target.substr(target.rfind(':') + 1).c_str());
    int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    bool connected = port > 0 && connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::string answer = connected ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                   : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    if (send(client, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size()) && connected) {
        char buffer[16384];
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        bool open = true;
        while (open && !stop_) {
            if (poll(fds, 2, 50) <= 0) continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
                // Passes the bytes to the other end of the pair. When either side closes or fails,
                // the whole tunnel ends; the client's descriptor is closed by its Channel.
                open = got > 0 && send(fds[1 - i].fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
            }
        }
    }
    close(upstream);
}

UnacceptingListener::UnacceptingListener() {
    listener_ = ListenOnLoopback(0, &port_);
    if (listener_ < 0) return;
    sockaddr_in address = Loopback(port_);
    // Connect until one connect hangs: the ones before fill the queue.
    for (int i = 0; i < 16 && !hangs_; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            fillers_.push_back(fd);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        // The connect is still unfinished after half a second, so the queue is full. If the loop
        // ends without reaching this, hangs_ stays false.
        if (errno == EINPROGRESS && poll(&p, 1, 500) == 0) {
            hangs_ = true;   // this probe is stuck in SYN_SENT: the next connect will be too
            close(fd);
        } else {
            fillers_.push_back(fd);
        }
    }
}

UnacceptingListener::~UnacceptingListener() {
    // The starter thread may still be creating the server, so it is joined before server_ is
    // touched. The server borrows the listener, which is therefore closed after it.
    stop_ = true;
    if (starter_.joinable()) starter_.join();
    server_.reset();
    for (int fd : fillers_) close(fd);
    if (listener_ >= 0) close(listener_);
}

void UnacceptingListener::AcceptAfter(int delayMs, std::string reply) {
    starter_ = std::thread([this, delayMs, reply] {
        Pause(delayMs, stop_);
        if (stop_) return;
        // Frees the connections that filled the queue. The server may still accept them, but they
        // send no request, so Answered does not count them; the single scripted reply repeats for
        // whichever connection comes later.
        for (int fd : fillers_) close(fd);
        fillers_.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        server_.reset(new HttpServer(listener_, {Reply::Bytes(reply)}));
    });
}

int UnacceptingListener::Answered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return server_ ? static_cast<int>(server_->Requests().size()) : 0;
}

bool ConnectPending(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char remote[32];
    snprintf(remote, sizeof remote, "0100007F:%04X 02", port);   // remote address, then state SYN_SENT
    while (std::getline(table, line))
        if (line.find(remote) != std::string::npos) return true;
    return false;
}

int RefusedPort() {
    // Bound and never listening: connections are refused, and while this process runs no
    // server of a test beside it can be given the port (a port merely freed could be).
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return 0;
    }
    return ntohs(address.sin_port);  // the socket is kept for the process's life
}

// Has no Content-Length, so the body ends where the server closes the connection.
std::string Ok(const std::string& body, const std::string& type) {
    return "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n\r\n" + body;
}

std::string Redirect(const std::string& location) {
    return "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\nmoved";
}

std::string RequestFor(const std::string& path) { return "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"; }

std::string Url(int port, const std::string& target) { return "http://127.0.0.1:" + std::to_string(port) + target; }

}  // namespace testsupport
