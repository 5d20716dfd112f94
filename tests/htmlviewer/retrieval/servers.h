// HTTP peers on 127.0.0.1 for the retrieval and viewer tests: a scripted server that answers
// each connection from a list and records what it received, and python3's stock
// http.server serving a directory.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testservers {

// What one connection gets once its request has been read.
struct Reply {
    std::vector<std::string> pieces;   // sent in order, pauseMs apart
    int pauseMs = 0;
    bool silent = false;               // after the pieces, send nothing and wait for the client to close

    static Reply Bytes(std::string bytes) { return Reply{{std::move(bytes)}}; }
    static Reply Silent() {
        Reply r;
        r.silent = true;
        return r;
    }
};

// Connection i gets replies[i]; connections past the list get its last entry again.
// Connections are served one after another, in the order they arrive.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<Reply> replies);
    ~ScriptedServer();
    ScriptedServer(ScriptedServer const&) = delete;
    ScriptedServer& operator=(ScriptedServer const&) = delete;

    int Port() const { return port_; }
    // The bytes of each request received (up to and including the blank line), in order.
    std::vector<std::string> Requests() const;
    // For each connection served, how many pieces of its reply went out before the client
    // stopped taking them (all of them when it read to the end).
    std::vector<size_t> PiecesSent() const;

private:
    void Run();
    void Serve(int connection, Reply const& reply);

    std::vector<Reply> replies_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<size_t> piecesSent_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int RefusedPort();

// python3 -m http.server on 127.0.0.1 serving `directory`, with its request log kept.
class StockServer {
public:
    explicit StockServer(std::string const& directory);
    ~StockServer();
    StockServer(StockServer const&) = delete;
    StockServer& operator=(StockServer const&) = delete;

    // 0 when the server did not start (python3 missing, ...); `Error()` says why.
    int Port() const { return port_; }
    std::string const& Error() const { return error_; }
    // The request lines it logged so far ('GET /img/a.png HTTP/1.0'), in order.
    std::vector<std::string> RequestLines() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
    std::string error_;
};

}  // namespace testservers
