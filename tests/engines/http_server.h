// A small HTTP server on 127.0.0.1 for the Gecko stand-in's tests: canned responses per
// request target, every request recorded. Runs on its own thread and stops in its destructor.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    int port() const { return port_; }
    std::string url(const std::string &target) const;

    // The exact bytes sent back for a request target ("/a?b"); unknown targets get a 404.
    void respond(const std::string &target, const std::string &raw);
    // A 200 response with Content-Type and Content-Length.
    void page(const std::string &target, const std::string &body, const std::string &type = "text/html");

    // Each request as received: request line, headers and body.
    std::vector<std::string> requests() const;

private:
    void serve();
    void handle(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> responses_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A socket on 127.0.0.1 that accepts connections but never answers (for interrupted loads).
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
};

}  // namespace enginetest
