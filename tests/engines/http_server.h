// A small HTTP server on 127.0.0.1 for the Gecko stand-in's tests: scripted responses per
// request target, every request recorded with its connection. Each connection has its own
// thread (so a client's parallel requests overlap here too) and stays open for the next
// request while responses are framed; with a certificate the server speaks TLS. Stops in
// its destructor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;

namespace enginetest {

struct Reply {
    std::string raw;       // the exact bytes sent back
    size_t piece = 0;      // sent in pieces of this many bytes (0: all at once)
    int pauseMs = 0;       // between the pieces
    int delayMs = 0;       // before the first byte
    // Held until this many requests have been in progress at one time (at most 2 s), then
    // delayMs more.
    int gather = 0;
};

class HttpServer {
public:
    HttpServer();
    // TLS with this certificate and key (PEM files).
    HttpServer(const std::string &certFile, const std::string &keyFile);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    int port() const { return port_; }
    std::string url(const std::string &target) const;

    // The reply for a request target ("/a?b", or an absolute URL when acting as a proxy);
    // unknown targets get a 404.
    void reply(const std::string &target, const Reply &reply);
    void respond(const std::string &target, const std::string &raw);
    // A 200 response with Content-Type and Content-Length.
    void page(const std::string &target, const std::string &body, const std::string &type = "text/html");
    // Answers CONNECT as a proxy does, with a tunnel to that port on 127.0.0.1 (whatever host
    // the request names: these tests reach no other address).
    void tunnel(bool allow) { tunnels_ = allow; }

    struct Seen {
        std::string request;   // request line, headers and body
        std::string target;
        int connection;        // 1 for the first connection accepted, and so on
    };
    std::vector<Seen> seen() const;
    // Each request as received: request line, headers and body.
    std::vector<std::string> requests() const;
    int count(const std::string &target) const;
    // Responses to `target` sent to the last byte.
    int completed(const std::string &target) const;
    // Responses the client closed the connection on before their last byte.
    int cutOff() const;
    // The most requests that were in progress (received, not yet answered) at one time.
    int maxInFlight() const;
    // TLS connections whose handshake failed (the client refused the certificate).
    int failedHandshakes() const;

private:
    void start();
    void serve();
    void handle(int client, int connection);
    bool keepAlive(const std::string &request, const std::string &response) const;
    void relay(int client, const std::string &target);

    GTlsCertificate *certificate_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> tunnels_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Reply> replies_;
    std::vector<Seen> seen_;
    std::map<std::string, int> completed_;
    int cutOff_ = 0;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
    int failedHandshakes_ = 0;
    int connections_ = 0;
    std::thread thread_;
    std::vector<std::thread> workers_;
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

// A port on 127.0.0.1 where a connection is never completed: the listener's queue is kept
// full, so the handshakes of further clients go unanswered (for connect time-outs).
class BlackHole {
public:
    BlackHole();
    ~BlackHole();
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace enginetest
