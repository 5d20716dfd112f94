/*
 * Starts python3's http.server as a child and learns its port from the banner it prints into a
 * pipe. Its standard error goes to a temporary log, which RequestLines() reads afresh on each
 * call. The destructor ends and reaps the child, then removes the log.
 */
#include "tests/support/stock_server.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace testsupport {

namespace {

// Waits up to `ms` for fd to become readable; false on time-out.
bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

}  // namespace

StockServer::StockServer(const std::string& directory) {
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
        // Port 0 lets the kernel pick a free port, and -u keeps the banner from sitting in a
        // buffer.
        execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
               directory.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this the read below would see no end of file when the child exits early.
    close(out[1]);
    close(logFd);
    if (pid_ < 0) {
        close(out[0]);
        error_ = "fork failed";
        return;
    }
    // It announces 'Serving HTTP on 127.0.0.1 port N (...)' once it listens.
    std::string banner;
    // The 10 s limit starts again with each byte.
    char c;
    while (banner.find('\n') == std::string::npos && Readable(out[0], 10000) && read(out[0], &c, 1) == 1) banner += c;
    close(out[0]);
    size_t at = banner.find(" port ");
    // Skips the six characters of " port "; from "8123 (" atoi takes 8123.
    if (at != std::string::npos) port_ = atoi(banner.c_str() + at + 6);
    if (port_ == 0) error_ = "python3 http.server did not start: '" + banner + "'";
}

StockServer::~StockServer() {
    // pid_ stays -1 when no child was started, and kill(-1) would signal every process it may.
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
        // A line without two quotes gives npos and is skipped.
        size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) lines.push_back(line.substr(open + 1, close - open - 1));
    }
    return lines;
}

}  // namespace testsupport
