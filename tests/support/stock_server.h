// python3's stock http.server on 127.0.0.1 serving a directory, as its own process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// python3 -m http.server on 127.0.0.1 serving `directory`, with its request log kept.
class StockServer {
public:
    explicit StockServer(const std::string& directory);
    ~StockServer();
    StockServer(const StockServer&) = delete;
    StockServer& operator=(const StockServer&) = delete;

    // 0 when the server did not start (python3 missing, ...); `Error()` says why.
    int Port() const { return port_; }
    const std::string& Error() const { return error_; }
    // The request lines it logged so far ('GET /img/a.png HTTP/1.0'), in order.
    std::vector<std::string> RequestLines() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
    std::string error_;
};

}  // namespace testsupport
