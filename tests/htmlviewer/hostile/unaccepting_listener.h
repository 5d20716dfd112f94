// A listening socket on 127.0.0.1 that never accepts, for connect time-outs.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

// A listening socket whose accept queue is full and that never accepts: the kernel drops
// every further SYN, so a connect neither completes nor fails.
class UnacceptingListener {
public:
    UnacceptingListener() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 0) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Connect until one connect hangs: the ones before fill the queue.
        for (int i = 0; i < 16 && !hangs_; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) return;
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                fillers_.push_back(fd);
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            if (errno == EINPROGRESS && poll(&p, 1, 500) == 0) {
                hangs_ = true;   // this probe is stuck in SYN_SENT: the next connect will be too
                close(fd);
            } else {
                fillers_.push_back(fd);
            }
        }
    }
    ~UnacceptingListener() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        for (int fd : fillers_) close(fd);
        if (listener_ >= 0) close(listener_);
    }
    int Port() const { return port_; }
    bool Hangs() const { return hangs_; }

    // After `delayMs` the queue is emptied and every connection from then on is answered
    // with `reply` once its request came: a connect that was left waiting goes through when
    // the kernel sends its SYN again.
    void AcceptAfter(int delayMs, std::string reply) {
        server_ = std::thread([this, delayMs, reply] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            for (int fd : fillers_) close(fd);
            fillers_.clear();
            while (!stop_) {
                pollfd p{listener_, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                int connection = accept(listener_, nullptr, nullptr);
                if (connection < 0) continue;
                std::string request;
                char buffer[4096];
                while (request.find("\r\n\r\n") == std::string::npos) {
                    pollfd c{connection, POLLIN, 0};
                    if (poll(&c, 1, 3000) <= 0) break;
                    ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                    if (n <= 0) break;
                    request.append(buffer, static_cast<size_t>(n));
                }
                if (!request.empty()) {
                    ++answered_;
                    send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
                close(connection);
            }
        });
    }
    int Answered() const { return answered_; }

private:
    int listener_ = -1;
    int port_ = 0;
    bool hangs_ = false;
    std::vector<int> fillers_;
    std::thread server_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
};

// True when the kernel lists a connection to `port` on 127.0.0.1 still waiting for its
// SYN to be answered.
inline bool ConnectPending(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char remote[32];
    snprintf(remote, sizeof remote, "0100007F:%04X 02", port);   // remote address, then state SYN_SENT
    while (std::getline(table, line))
        if (line.find(remote) != std::string::npos) return true;
    return false;
}

}  // namespace hostile
