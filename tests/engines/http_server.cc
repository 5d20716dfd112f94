/*
 * Serves scripted replies over loopback sockets, plain or TLS, and records what clients asked for
 * and how each reply ended. One thread accepts connections and gives each its own worker, which
 * loops over reading a request, looking up the reply and sending it, until the connection must
 * close. The script, the log and the counters are shared under one mutex, and a condition variable
 * lets workers wait for each other's requests. Stopping rests on an atomic flag that the waits
 * check in short steps. Two smaller servers hold a listening socket and never accept from it.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace enginetest {

namespace {

// Returns a listening descriptor that the caller must close, and puts the port into the reference.
// Throws when no socket can be had, with nothing left open.
int Listen(int &port, int backlog = 64) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // an ephemeral port
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        throw std::runtime_error("bind/listen");
    }
    // The kernel chose the port in bind, so it has to be read back from the socket.
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Poll in short steps so the thread notices the stop request.
bool WaitReadable(int fd, const std::atomic<bool> &stop) {
    while (!stop) {
        pollfd p = {fd, POLLIN, 0};
        // A timeout gives 0 and goes round again, so a stop is noticed within about 50 ms. A
        // hang-up also counts as ready, and the read that follows then reports the end.
        int ready = poll(&p, 1, 50);
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
    }
    return false;
}

// Sleeps in steps of at most 10 ms to notice a stop, so 25 ms takes three steps and ends near 30.
// Zero returns at once.
void Pause(int ms, const std::atomic<bool> &stop) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
}

// Changes ASCII letters only, whatever the locale, and keeps the length, so an offset found in the
// result also fits the original text.
std::string Lower(std::string s) {
    for (char &c : s)
        c = g_ascii_tolower(c);
    return s;
}

// One client connection, plain or TLS.
class Channel {
public:
    Channel(int fd, GTlsCertificate *certificate) : fd_(fd) {
        if (!certificate)
            return;
        // On success the GSocket owns the descriptor. On failure tls_ stays null and owned_ true,
        // so the handshake reports false and the destructor closes the descriptor itself.
        GSocket *socket = g_socket_new_from_fd(fd, nullptr);
        if (!socket)
            return;
        // Bounds every blocking step, so a client that stalls a handshake cannot hang the test.
        g_socket_set_timeout(socket, 5);
        // Each layer holds a reference to the one beneath it, so the local references can be
        // dropped as soon as the next layer exists.
        GSocketConnection *plain = g_socket_connection_factory_create_connection(socket);
        g_object_unref(socket);
        tls_ = G_IO_STREAM(g_tls_server_connection_new(G_IO_STREAM(plain), certificate, nullptr));
        g_object_unref(plain);
        owned_ = false;  // the GSocket closes the descriptor
    }
    ~Channel() {
        if (tls_) {
            g_io_stream_close(tls_, nullptr, nullptr);
            g_object_unref(tls_);
        }
        if (owned_)
            close(fd_);
    }
    bool secure() const { return tls_ != nullptr; }
    bool handshake() { return tls_ && g_tls_connection_handshake(G_TLS_CONNECTION(tls_), nullptr, nullptr); }

    bool waitReadable(const std::atomic<bool> &stop) {
        // The TLS layer may already hold decrypted bytes that poll on the descriptor would not
        // show, so it is asked first; otherwise a request that has arrived could wait for more
        // traffic.
        if (tls_ && g_pollable_input_stream_is_readable(G_POLLABLE_INPUT_STREAM(g_io_stream_get_input_stream(tls_))))
            return true;
        return WaitReadable(fd_, stop);
    }
    // Both paths give a positive count for data, 0 for the end and a negative value for an error,
    // so callers need one test for all.
    long read(char *buffer, size_t size) {
        if (tls_)
            return g_input_stream_read(g_io_stream_get_input_stream(tls_), buffer, size, nullptr, nullptr);
        return recv(fd_, buffer, size, 0);
    }
    bool write(const char *data, size_t size) {
        if (tls_)
            return g_output_stream_write_all(g_io_stream_get_output_stream(tls_), data, size, nullptr, nullptr, nullptr);
        while (size > 0) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return, where SIGPIPE would end the test process.
            ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    bool owned_ = true;
    GIOStream *tls_ = nullptr;
};

}  // namespace

HttpServer::HttpServer() {
    start();
}

HttpServer::HttpServer(const std::string &certFile, const std::string &keyFile) {
    GError *error = nullptr;
    certificate_ = g_tls_certificate_new_from_files(certFile.c_str(), keyFile.c_str(), &error);
    if (!certificate_) {
        std::string why = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("certificate: " + why);
    }
    // The certificate must be in place before the thread starts, as the workers read it without
    // the lock.
    start();
}

void HttpServer::start() {
    // The socket listens before the constructor returns, so a client may connect at once, even if
    // the thread has yet to run.
    listener_ = Listen(port_);
    thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
    stop_ = true;
    changed_.notify_all();
    // The accepting thread is joined first, because it is the one that adds to workers_; after
    // that the list can be walked without the lock. The listener is closed only once no thread
    // uses it.
    thread_.join();
    for (std::thread &worker : workers_)
        worker.join();
    close(listener_);
    if (certificate_)
        g_object_unref(certificate_);
}

std::string HttpServer::url(const std::string &target) const {
    return std::string(certificate_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + target;
}

void HttpServer::reply(const std::string &target, const Reply &reply) {
    // Can be called while the server runs. It replaces the target's earlier reply, but a request
    // already being answered goes on with its own copy.
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[target] = reply;
}

void HttpServer::respond(const std::string &target, const std::string &raw) {
    // Timing fields keep their defaults, so this also clears a delay or a gather set for the
    // target before.
    Reply r;
    r.raw = raw;
    reply(target, r);
}

void HttpServer::page(const std::string &target, const std::string &body, const std::string &type) {
    // The Content-Length is also what makes keepAlive hold the connection open afterwards.
    respond(target, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body);
}

std::vector<HttpServer::Seen> HttpServer::seen() const {
    // Gives a copy, so the caller can walk it while workers append. requests and count go through
    // here and must not lock as well: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

std::vector<std::string> HttpServer::requests() const {
    std::vector<std::string> texts;
    for (const Seen &s : seen())
        texts.push_back(s.request);
    return texts;
}

int HttpServer::count(const std::string &target) const {
    int n = 0;
    for (const Seen &s : seen())
        n += s.target == target;
    return n;
}

int HttpServer::completed(const std::string &target) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // find is used because operator[] would add an entry, which a const method cannot do.
    auto found = completed_.find(target);
    return found == completed_.end() ? 0 : found->second;
}

int HttpServer::cutOff() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cutOff_;
}

int HttpServer::maxInFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxInFlight_;
}

int HttpServer::failedHandshakes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failedHandshakes_;
}

void HttpServer::serve() {
    while (WaitReadable(listener_, stop_)) {
        int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        // The new worker may start before this lock is released; it then waits at its first use of
        // the shared state.
        std::lock_guard<std::mutex> lock(mutex_);
        int connection = ++connections_;
        workers_.emplace_back([this, client, connection] { handle(client, connection); });
    }
}

// A connection stays open after a framed response unless either side asked to close it.
bool HttpServer::keepAlive(const std::string &request, const std::string &response) const {
    // Only the heads are searched, so body text cannot pass for a header. The leading line break
    // ties each match to the start of a header line.
    std::string head = Lower(response.substr(0, response.find("\r\n\r\n")));
    std::string requestHead = Lower(request.substr(0, request.find("\r\n\r\n")));
    if (head.find("\r\nconnection: close") != std::string::npos ||
        requestHead.find("\r\nconnection: close") != std::string::npos ||
        requestHead.find(" http/1.0\r\n") != std::string::npos)
        return false;
    // Without a length or chunks the client knows the end of the body only by the close, so the
    // connection must not stay open.
    return head.find("\r\ncontent-length:") != std::string::npos ||
           head.find("\r\ntransfer-encoding: chunked") != std::string::npos;
}

void HttpServer::handle(int client, int connection) {
    // Closes the client's descriptor on every way out of this method.
    Channel channel(client, certificate_);
    // Done in the worker, so a slow handshake does not hold up the accepting of other connections.
    if (certificate_ && !channel.handshake()) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++failedHandshakes_;
        return;
    }
    // Lives across requests: bytes read beyond one request are the start of the next.
    std::string buffer;
    char chunk[4096];
    while (!stop_) {
        // One request: the head, then as many body bytes as it announces. Bounded: a request
        // of more than 1 MiB is not one of ours.
        size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > (1u << 20) || !channel.waitReadable(stop_))
                return;
            long got = channel.read(chunk, sizeof chunk);
            if (got <= 0)
                return;
            buffer.append(chunk, static_cast<size_t>(got));
        }
        size_t length = 0;
        size_t at = Lower(buffer.substr(0, headEnd)).find("\r\ncontent-length:");
        // The name with its line break and colon is 17 characters, so the number starts there;
        // strtoul skips the blanks before it. A request without the header has no body.
        if (at != std::string::npos)
            length = std::strtoul(buffer.c_str() + at + 17, nullptr, 10);
        // A head of 80 bytes and a length of 12 want 80 + 4 + 12 = 96 bytes. The limit is applied
        // before the sum, so a huge length cannot overflow it.
        size_t wanted = headEnd + 4 + std::min<size_t>(length, 1u << 20);
        while (buffer.size() < wanted) {
            if (!channel.waitReadable(stop_))
                return;
            long got = channel.read(chunk, sizeof chunk);
            if (got <= 0)
                return;
            buffer.append(chunk, static_cast<size_t>(got));
        }
        std::string request = buffer.substr(0, wanted);
        buffer.erase(0, wanted);
        std::string target;
        // In "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so four bytes from 4 are taken:
        // "/a?b". A request without a space has an empty target.
        size_t first = request.find(' ');
        if (first != std::string::npos)
            target = request.substr(first + 1, request.find(' ', first + 1) - first - 1);

        if (tunnels_ && !channel.secure() && request.compare(0, 8, "CONNECT ") == 0) {
            {
                // A tunnel is logged before it opens, but it does not enter the in-progress or
                // completed counts.
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back({request, target, connection});
            }
            relay(client, target);
            return;
        }
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({request, target, connection});
            // The increment comes first so that the peak includes this request. The reply is
            // copied under the same lock, which leaves the slow sending below free of it.
            maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
            auto found = replies_.find(target);
            if (found != replies_.end())
                reply = found->second;
            else
                reply.raw = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 21\r\n"
                            "Connection: close\r\n\r\n<p>nothing here</p>\r\n";
        }
        changed_.notify_all();
        if (reply.gather > 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waits on the peak, which never falls, and not on the current number, which may drop
            // again before a waiter wakes. With gather 3 the third request releases the first two.
            // After the time limit the reply is sent all the same.
            changed_.wait_for(lock, std::chrono::seconds(2), [&] { return stop_ || maxInFlight_ >= reply.gather; });
        }
        Pause(reply.delayMs, stop_);
        bool sent = true;
        size_t piece = reply.piece ? reply.piece : reply.raw.size();
        // Ten bytes in pieces of 4 go out as 4, 4 and 2. An empty reply has a step of 0, but the
        // loop body then never runs and the reply counts as sent.
        for (size_t offset = 0; sent && offset < reply.raw.size() && !stop_; offset += piece) {
            if (offset)
                Pause(reply.pauseMs, stop_);
            sent = channel.write(reply.raw.data() + offset, std::min(piece, reply.raw.size() - offset));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --inFlight_;
            // A reply interrupted by the stop while its writes still succeeded counts neither as
            // completed nor as cut off.
            if (sent && !stop_)
                ++completed_[target];
            else if (!sent)
                ++cutOff_;
        }
        changed_.notify_all();
        if (!sent || !keepAlive(request, reply.raw))
            return;
    }
}

void HttpServer::relay(int client, const std::string &target) {
    // The port is what follows the last colon: "host:8443" gives 8443. Text that is no number
    // gives 0, which is answered with 502.
    int port = std::atoi(target.substr(target.rfind(':') + 1).c_str());
    int upstream = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool connected = port > 0 && connect(upstream, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    std::string answer = connected ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                   : "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    // The 200 answer has no body, so what follows its blank line already belongs to the tunnel.
    if (send(client, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size()) && connected) {
        char buffer[16384];
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        bool open = true;
        while (open && !stop_) {
            if (poll(fds, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
                // Passes what one side sent to the other, 1 - i being the opposite index. The end
                // of either side, or a send that falls short, ends the whole tunnel.
                open = got > 0 && send(fds[1 - i].fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
            }
        }
    }
    close(upstream);
}

SilentServer::SilentServer() {
    // accept is never called: the kernel completes handshakes into the queue by itself, so clients
    // connect, send and hear nothing.
    listener_ = Listen(port_);
}

SilentServer::~SilentServer() {
    close(listener_);
}

BlackHole::BlackHole() {
    listener_ = Listen(port_, 0);
    // With a backlog of 0 the queue holds one connection; two make sure it is full. Further
    // handshakes are dropped by the kernel and the clients keep waiting.
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because the connection that finds the queue full would otherwise hang this
        // constructor. For the same reason the result of connect is not checked: it is normally
        // still in progress.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        fillers_.push_back(fd);
    }
    usleep(100 * 1000);  // let the fillers' handshakes complete
}

BlackHole::~BlackHole() {
    for (int fd : fillers_)
        close(fd);
    close(listener_);
}

}  // namespace enginetest
