#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace enginetest {

namespace {

int Listen(int &port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // an ephemeral port
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        close(fd);
        throw std::runtime_error("bind/listen");
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Poll in short steps so the thread notices the stop request.
bool WaitReadable(int fd, const std::atomic<bool> &stop) {
    while (!stop) {
        pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, 50);
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
    }
    return false;
}

}  // namespace

HttpServer::HttpServer() {
    listener_ = Listen(port_);
    thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
}

std::string HttpServer::url(const std::string &target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

void HttpServer::respond(const std::string &target, const std::string &raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_[target] = raw;
}

void HttpServer::page(const std::string &target, const std::string &body, const std::string &type) {
    respond(target, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

std::vector<std::string> HttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void HttpServer::serve() {
    while (WaitReadable(listener_, stop_)) {
        int client = accept(listener_, nullptr, nullptr);
        if (client >= 0) {
            handle(client);
            close(client);
        }
    }
}

void HttpServer::handle(int client) {
    std::string request;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    size_t wanted = 0;
    // Bounded: a request of more than 1 MiB is not one of ours.
    while (request.size() < (1u << 20)) {
        if (headEnd != std::string::npos && request.size() >= wanted)
            break;
        if (!WaitReadable(client, stop_))
            return;
        ssize_t got = read(client, buffer, sizeof buffer);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<size_t>(got));
        if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
            size_t length = 0;
            size_t at = request.find("Content-Length:");
            if (at != std::string::npos && at < headEnd)
                length = std::strtoul(request.c_str() + at + 15, nullptr, 10);
            wanted = headEnd + 4 + length;
        }
    }
    std::string target;
    size_t first = request.find(' ');
    if (first != std::string::npos)
        target = request.substr(first + 1, request.find(' ', first + 1) - first - 1);
    std::string response;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        auto found = responses_.find(target);
        response = found != responses_.end()
                       ? found->second
                       : "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 21\r\n"
                         "Connection: close\r\n\r\n<p>nothing here</p>\r\n";
    }
    size_t sent = 0;
    while (sent < response.size()) {
        ssize_t n = write(client, response.data() + sent, response.size() - sent);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
}

SilentServer::SilentServer() {
    listener_ = Listen(port_);
}

SilentServer::~SilentServer() {
    close(listener_);
}

}  // namespace enginetest
