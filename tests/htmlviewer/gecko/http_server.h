// A small HTTP/1.0 server on an ephemeral 127.0.0.1 port, on its own thread, serving pages
// from a table; it records the paths asked for.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace geckotest {

class HttpServer {
public:
    // Starts listening; port() is 0 when the socket could not be set up.
    explicit HttpServer(std::map<std::string, std::string> pages);
    ~HttpServer();

    int port() const { return port_; }
    std::string URL(const std::string& path) const;
    std::vector<std::string> Requests();
    // Answers for `path` wait until Release() (or the server stops): a load that stays open.
    void Hold(const std::string& path);
    void Release();

private:
    void Serve();
    void Answer(int client);

    std::map<std::string, std::string> pages_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::string held_;
    std::thread thread_;
};

}  // namespace geckotest
