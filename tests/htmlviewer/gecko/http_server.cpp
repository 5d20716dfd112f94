/*
 * Serves fixed pages to loopback clients from a thread of its own, one connection at a time. The
 * constructor takes a free port and starts the thread; Serve accepts a client, and Answer reads
 * its request, notes the path, waits while that path is held and replies from the page table. The
 * mutex covers the request list and the held path, which the caller's thread and the serving
 * thread share. The page table does not change after construction and needs no lock.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace geckotest {

HttpServer::HttpServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return;
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back the choice, which URL
    // then uses.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&HttpServer::Serve, this);
}

HttpServer::~HttpServer() {
    stop_ = true;
    // Joined before the listener is closed, because Serve polls and accepts on it until it
    // returns. The thread is not joinable when the socket setup failed.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

std::string HttpServer::URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> HttpServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Polls so that the destructor's stop request is seen without a connection arriving.
void HttpServer::Serve() {
    while (!stop_) {
        pollfd p = {listener_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int client = accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        Answer(client);
        close(client);
    }
}

void HttpServer::Hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = path;
}

void HttpServer::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.clear();
}

void HttpServer::Answer(int client) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd p = {client, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return;
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
    }
    // "GET /path HTTP/1.x"
    size_t start = request.find(' ');
    // For "GET /a HTTP/1.0" start is 3 and end is 6, so the path is the 2 characters from index 4.
    // A line without two spaces gives an empty path.
    size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    std::string path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
    {
        // Recorded ahead of the wait below, so a caller can see that a held request has arrived.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(path);
    }
    // Locks afresh for each look, so Release can take the mutex between two of them.
    auto held = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return !held_.empty() && held_ == path;
    };
    while (held() && !stop_) usleep(5000);
    auto page = pages_.find(path);
    std::string response;
    if (page == pages_.end()) {
        response = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot found";
    } else {
        response = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                   std::to_string(page->second.size()) + "\r\n\r\n" + page->second;
    }
    size_t sent = 0;
    while (sent < response.size()) {
        // send may take part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer into an
        // error instead of a SIGPIPE that would end the process.
        ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace geckotest
