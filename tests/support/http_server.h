// The HTTP peers of the tests, all on 127.0.0.1: a scripted server, a listener that never
// accepts, and a port where nothing listens.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;

namespace testsupport {

// What one request gets.
struct Reply {
    std::vector<std::string> pieces;   // the bytes sent back, piece after piece, pauseMs apart
    int pauseMs = 0;
    int delayMs = 0;                   // before the first byte
    // Held until this many requests have been in progress at one time (at most 2 s), then
    // delayMs more.
    int gather = 0;
    bool silent = false;               // after the pieces, send nothing and wait for the client to close
    size_t repeatLast = 0;             // the last piece goes out this many times more: a long body held once

    static Reply Bytes(std::string bytes);
    // `bytes` in pieces of `size` bytes (0: all at once).
    static Reply Split(const std::string& bytes, size_t size, int pauseMs);
    static Reply Silent();
    // `head`, then `piece` sent `times` times, pauseMs apart.
    static Reply Repeated(std::string head, std::string piece, size_t times, int pauseMs = 0);
    // The pieces this reply sends in all.
    size_t PieceCount() const { return pieces.size() + (pieces.empty() ? 0 : repeatLast); }
};

// An HTTP server on an ephemeral port of 127.0.0.1. Each connection has its own thread, so a
// client's parallel requests overlap here too. It answers either from a script, connection i
// getting script[i] (connections past the end get its last entry again) and one request a
// connection; or from a table of request targets, unknown targets getting a 404. Every
// request is recorded with its connection. Stops in its destructor, which joins every thread.
class HttpServer {
public:
    struct Options {
        // As an HTTP/1.0 server: one request a connection, closed after its reply, and Page()
        // and the 404 say HTTP/1.0. Otherwise a connection stays open for the next request
        // after a framed reply unless either side asked to close it.
        bool http10 = false;
        // TLS with this certificate and key (PEM files).
        std::string certFile, keyFile;
    };
    static Options Http10();
    static Options Tls(const std::string& certFile, const std::string& keyFile);

    // Answers from the table (empty at first). Throws when it cannot listen or read the
    // certificate.
    HttpServer();
    explicit HttpServer(const Options& options);
    // Answers from `script`.
    explicit HttpServer(std::vector<Reply> script);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& target) const;

    // The reply for a request target ("/a?b", or an absolute URL when acting as a proxy).
    void Answer(const std::string& target, Reply reply);
    void Respond(const std::string& target, std::string raw);
    // A 200 response with Content-Type and Content-Length.
    void Page(const std::string& target, const std::string& body, const std::string& type = "text/html");
    // Replies to `target` wait until Release() (or the server stops): a load that stays open.
    void Hold(const std::string& target);
    void Release();
    // Answers CONNECT as a proxy does, with a tunnel to that port on 127.0.0.1 (whatever host
    // the request names: these tests reach no other address).
    void Tunnel(bool allow) { tunnels_ = allow; }

    struct Seen {
        std::string request;     // request line, headers and body
        std::string target;
        int connection = 0;      // 1 for the first connection accepted, and so on
        size_t piecesSent = 0;   // pieces of the reply that went out
        bool completed = false;  // the reply went out to its last byte
        bool cutOff = false;     // the client closed the connection before the last byte
    };
    // Every request received, in order.
    std::vector<Seen> Log() const;
    // Each request as received: request line, headers and body.
    std::vector<std::string> Requests() const;
    std::vector<std::string> Targets() const;
    int Count(const std::string& target) const;
    // For each request, how many pieces of its reply went out before the client stopped
    // taking them (all of them when it read to the end).
    std::vector<size_t> PiecesSent() const;
    // Replies to `target` sent to the last byte.
    int Completed(const std::string& target) const;
    // Replies the client closed the connection on before their last byte.
    int CutOff() const;
    // The most requests that were in progress (received, not yet answered) at one time.
    int MaxInFlight() const;
    // TLS connections whose handshake failed (the client refused the certificate).
    int FailedHandshakes() const;

private:
    friend class UnacceptingListener;
    class Channel;
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    // Serves `script` on a socket that listens already and stays its owner's.
    HttpServer(int listener, std::vector<Reply> script);
    void Script(std::vector<Reply> script);
    void Start(const Options& options);
    void Run();
    void Serve();
    void Handle(int client, int connection);
    std::shared_ptr<const Reply> ReplyFor(const std::string& target, int connection);
    bool Send(Channel* channel, const Reply& reply, size_t seen);
    bool KeepAlive(const std::string& request, const Reply& reply) const;
    void Relay(int client, const std::string& target);
    std::string Version() const { return http10_ ? "HTTP/1.0" : "HTTP/1.1"; }

    std::vector<std::shared_ptr<const Reply>> script_;
    bool scripted_ = false;
    bool http10_ = false;
    GTlsCertificate* certificate_ = nullptr;
    int listener_ = -1;
    bool ownsListener_ = true;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> tunnels_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<const Reply>> table_;
    std::set<std::string> held_;
    std::vector<Seen> seen_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
    int failedHandshakes_ = 0;
    int connections_ = 0;
    std::thread thread_;
    std::list<Worker> workers_;   // only the accepting thread touches it while it runs
};

// A listening socket on 127.0.0.1 whose accept queue is full and that never accepts: the
// kernel drops every further SYN, so a connect neither completes nor fails.
class UnacceptingListener {
public:
    UnacceptingListener();
    ~UnacceptingListener();
    UnacceptingListener(const UnacceptingListener&) = delete;
    UnacceptingListener& operator=(const UnacceptingListener&) = delete;

    int Port() const { return port_; }
    // Whether a probe's connect was left waiting, as the next one will be.
    bool Hangs() const { return hangs_; }
    // After `delayMs` the queue is emptied and every connection from then on is answered
    // with `reply` once its request came: a connect that was left waiting goes through when
    // the kernel sends its SYN again.
    void AcceptAfter(int delayMs, std::string reply);
    // Requests answered since AcceptAfter.
    int Answered() const;

private:
    int listener_ = -1;
    int port_ = 0;
    bool hangs_ = false;
    std::vector<int> fillers_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::unique_ptr<HttpServer> server_;
    std::thread starter_;
};

// True when the kernel lists a connection to `port` on 127.0.0.1 still waiting for its SYN
// to be answered.
bool ConnectPending(int port);

// A port on 127.0.0.1 where nothing listens: connections are refused. 0 when none was found.
int RefusedPort();

// What scripted peers send and what the viewer asks, as HTTP/1.0 writes it.
// A 200 response without a length: the body ends with the connection.
std::string Ok(const std::string& body, const std::string& type = "text/html");
// A 302 to `location`, with the body "moved".
std::string Redirect(const std::string& location);
// The viewer's request for `path` on 127.0.0.1.
std::string RequestFor(const std::string& path);
// http://127.0.0.1:port followed by `target`.
std::string Url(int port, const std::string& target);

}  // namespace testsupport
