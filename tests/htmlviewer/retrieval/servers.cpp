#include "tests/htmlviewer/retrieval/servers.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace testservers {

namespace {

// The port in the zeroed address is 0, so the kernel picks a free one and getsockname reads it
// back. On failure the result is -1 and *port is left as it was.
int ListenOnLoopback(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Waits up to `ms` for fd to become readable; false on time-out.
bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

}  // namespace

ScriptedServer::ScriptedServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
    listener_ = ListenOnLoopback(&port_);
    if (listener_ >= 0) thread_ = std::thread([this] { Run(); });
}

// The thread polls and accepts on listener_, so it must be joined before the descriptor is closed.
ScriptedServer::~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

std::vector<std::string> ScriptedServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<size_t> ScriptedServer::PiecesSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return piecesSent_;
}

void ScriptedServer::Run() {
    size_t served = 0;
    while (!stop_) {
        if (!WaitReadable(listener_, 20)) continue;
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // The last reply repeats: with two replies, connections 0, 1, 2 and 3 get replies 0, 1, 1
        // and 1. The conditional yields a copy, which the reference keeps alive through Serve.
        Reply const& reply = replies_.empty() ? Reply() : replies_[served < replies_.size() ? served : replies_.size() - 1];
        ++served;
        Serve(connection, reply);
        close(connection);
    }
}

void ScriptedServer::Serve(int connection, Reply const& reply) {
    // Read the request up to its blank line (or until the client stops sending).
    std::string request;
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (request.find("\r\n\r\n") == std::string::npos && !stop_ && std::chrono::steady_clock::now() < deadline) {
        if (!WaitReadable(connection, 20)) continue;
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    {
        // Recorded before anything is sent, so a client that has received bytes finds its request
        // listed. Both lists grow together, so one index names the same connection in each; an
        // incomplete or empty request counts too.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        piecesSent_.push_back(0);
    }
    for (size_t i = 0; i < reply.pieces.size() && !stop_; ++i) {
        // Five pieces with a 600 ms pause take at least 2.4 s, as the first goes out at once.
        if (i > 0 && reply.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
        std::string const& piece = reply.pieces[i];
        size_t sent = 0;
        while (sent < piece.size()) {
            // MSG_NOSIGNAL makes a connection closed by the client an error here; otherwise
            // SIGPIPE could end the test process.
            ssize_t n = send(connection, piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts pieces handed whole to the kernel, not those the client has read: a send failing
        // in the third piece leaves 2.
        piecesSent_.back() = i + 1;
    }
    if (!reply.silent) return;
    // Keep the connection open, sending nothing, until the client gives up.
    while (!stop_) {
        if (!WaitReadable(connection, 20)) continue;
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
    }
}

int RefusedPort() {
    int port = 0;
    int fd = ListenOnLoopback(&port);
    if (fd < 0) return 0;
    close(fd);   // nothing listens there any more: connections are refused
    return port;
}

StockServer::StockServer(std::string const& directory) {
    char logTemplate[] = "/tmp/stockserver-log-XXXXXX";
    int logFd = mkstemp(logTemplate);
    if (logFd < 0) {
        error_ = "cannot make the log file";
        return;
    }
    logPath_ = logTemplate;
    int out[2];
    if (pipe(out) != 0) {
        close(logFd);
        error_ = "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(logFd, 2);
        close(out[0]);
        close(out[1]);
        close(logFd);
        // With -u the banner reaches the pipe unbuffered. execlp returns only on failure, and
        // _exit then skips the exit handlers and stdio buffers inherited from the test.
        execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
               directory.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this write end, a child that died early would not show as end of file
    // below.
    close(out[1]);
    close(logFd);
    if (pid_ < 0) {
        close(out[0]);
        error_ = "fork failed";
        return;
    }
    // It announces 'Serving HTTP on 127.0.0.1 port N (...)' once it listens.
    std::string banner;
    // The 10 s limit applies to each byte, not to the whole banner.
    char c;
    while (banner.find('\n') == std::string::npos && WaitReadable(out[0], 10000) && read(out[0], &c, 1) == 1) banner += c;
    close(out[0]);
    size_t at = banner.find(" port ");
    if (at != std::string::npos) port_ = atoi(banner.c_str() + at + 6);
    if (port_ == 0) error_ = "python3 http.server did not start: '" + banner + "'";
}

StockServer::~StockServer() {
    // After a failed fork pid_ is -1, and kill would take that as every process it may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (!logPath_.empty()) unlink(logPath_.c_str());
}

std::vector<std::string> StockServer::RequestLines() const {
    // Log lines look like: 127.0.0.1 - - [date] "GET /x HTTP/1.0" 200 -
    std::vector<std::string> lines;
    std::ifstream log(logPath_);
    std::string line;
    while (std::getline(log, line)) {
        size_t open = line.find('"');
        // A missing first quote carries npos over, so lines without a quoted request are skipped.
        size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) lines.push_back(line.substr(open + 1, close - open - 1));
    }
    return lines;
}

}  // namespace testservers
