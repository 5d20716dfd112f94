// The test host's "socket" class, driven through the plug-in's wrappers the way the HTTP
// client drives it: the event bits, read-all, the last error code and the connection's end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "host/plugin.h"
#include "htmlviewer/gtkhtml_viewer.h"
#include "tests/htmlviewer/retrieval/retrieval_fixture.h"
#include "tests/support/http_server.h"

using testhost::Host;
using testhost::StringPool;
using testsupport::HttpServer;
using testsupport::Reply;

#if defined(__SANITIZE_ADDRESS__)
// Memory that runs out gives null, as it does without the sanitizer, so that the paths that
// handle it are the ones tested.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Resident size of this process in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return atol(line.c_str() + 6);
    return 0;
}

// A peer on 127.0.0.1 that answers one connection with bytes as fast as the connection takes
// them, without end (or, with a `total`, that many and then closes).
class EndlessPeer {
public:
    // `start` false: the serving thread waits for Start() (a test that forks first).
    explicit EndlessPeer(size_t total = 0, bool start = true) : total_(total) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
        if (start) Start();
    }
    ~EndlessPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    void Start() { thread_ = std::thread([this] { Run(); }); }
    int Port() const { return port_; }
    size_t Sent() const { return sent_; }
    bool Ended() const { return ended_; }

private:
    void Run() {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && poll(&p, 1, 20) <= 0) {}
        int connection = stop_ ? -1 : accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::string block(1 << 16, 'x');
        while (connection >= 0 && !stop_ && (total_ == 0 || sent_ < total_)) {
            pollfd out{connection, POLLOUT, 0};
            if (poll(&out, 1, 20) <= 0) continue;
            size_t n = total_ == 0 || total_ - sent_ > block.size() ? block.size() : total_ - sent_;
            ssize_t sent = send(connection, block.data(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) break;   // the client went away
            if (sent > 0) sent_ += static_cast<size_t>(sent);
        }
        if (connection >= 0) {
            // Closing with the request unread would reset the connection and lose the tail.
            shutdown(connection, SHUT_WR);
            char sink[4096];
            pollfd in{connection, POLLIN, 0};
            while (!stop_ && poll(&in, 1, 20) >= 0 && recv(connection, sink, sizeof sink, MSG_DONTWAIT) != 0) {}
            close(connection);
        }
        ended_ = true;
    }

    size_t total_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<size_t> sent_{0};
    std::thread thread_;
};

class Sockets : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        object = VORNnewInstance("socket");
        ASSERT_NE(object, nullptr);
        socket = reinterpret_cast<VORNsocketStruct*>(object);
    }
    void TearDown() override {
        if (object) VORNUnlockObject(object);
        EXPECT_EQ(testhost::OpenSockets(), 0u);
        EXPECT_EQ(Host::Get().Strings().Live(), 0u) << Host::Get().LiveReport();
    }

    void Connect(std::string const& host, int port) {
        VORNstringStruct* name = Host::Get().Strings().New(host);
        VORNSocketConnect(socket, name, port);
        Host::Get().Strings().Unlock(name);
    }
    // Polls until an event comes (or 5 s pass); returns the bits.
    long NextEvents() {
        for (int i = 0; i < 1000; ++i) {
            long events = VORNSocketGetEvents(socket, 0);
            if (events) return events;
            VORNSocketPoll(socket);
        }
        return 0;
    }
    std::string TakeAll() {
        VORNstringStruct* chunk = VORNSocketReadAll(socket);
        std::string bytes = StringPool::Bytes(chunk);
        Host::Get().Strings().Unlock(chunk);
        return bytes;
    }
    void Write(std::string const& bytes) {
        VORNstringStruct* s = Host::Get().Strings().New(bytes);
        VORNSocketWrite(socket, s);
        Host::Get().Strings().Unlock(s);
    }

    VORNobjectStruct* object = nullptr;
    VORNsocketStruct* socket = nullptr;
};

TEST_F(Sockets, ReportConnectionDataAndCloseAsTheClientExpects) {
    HttpServer server({Reply::Bytes("reply bytes")});
    Connect("127.0.0.1", server.Port());
    EXPECT_EQ(VORNSocketLastErrorCode(socket, 0), 0);
    EXPECT_EQ(NextEvents(), 1) << "connected, reported once";
    EXPECT_EQ(VORNSocketGetEvents(socket, 0), 0);
    EXPECT_EQ(TakeAll(), "") << "nothing has come yet";

    Write("GET / HTTP/1.0\r\n\r\n");
    std::string received;
    long events = 0;
    while (!(events & 2)) {
        events = NextEvents();
        ASSERT_NE(events, 0) << "no news from the socket";
        if (events & 4) received += TakeAll();
    }
    received += TakeAll();
    EXPECT_EQ(received, "reply bytes");
    EXPECT_EQ(VORNSocketLastErrorCode(socket, 0), 102);
    // once the close was reported: no events, and the error code says why
    VORNSocketPoll(socket);
    EXPECT_EQ(VORNSocketGetEvents(socket, 0), 0);
    EXPECT_EQ(VORNSocketLastErrorCode(socket, 0), 102);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET / HTTP/1.0\r\n\r\n");
}

TEST_F(Sockets, FailuresCloseTheSocketWithAReason) {
    struct Case {
        const char* label;
        std::string host;
        int port;
        long error;
    } cases[] = {
        {"refused port", "127.0.0.1", testsupport::RefusedPort(), 102},
        {"unknown host", "no-such-host.invalid", 80, 103},
        {"empty host", "", 80, 103},
        {"port 0", "127.0.0.1", 0, 107},
        {"port 65536", "127.0.0.1", 65536, 107},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        Connect(c.host, c.port);
        EXPECT_EQ(NextEvents(), 2);
        EXPECT_EQ(VORNSocketLastErrorCode(socket, 0), c.error);
        EXPECT_EQ(testhost::OpenSockets(), 0u);
    }
}

TEST_F(Sockets, WritingBeforeTheConnectionIsAnInvalidState) {
    Write("too early");
    EXPECT_EQ(VORNSocketLastErrorCode(socket, 0), 106);
    EXPECT_EQ(VORNSocketGetEvents(socket, 0), 0);
}

// The connection goes with the object's last reference, not before.
TEST_F(Sockets, GivingUpTheObjectClosesTheConnection) {
    HttpServer server({Reply::Silent()});
    Connect("127.0.0.1", server.Port());
    ASSERT_EQ(NextEvents(), 1);
    Write("hello\r\n\r\n");
    for (int i = 0; i < 200 && server.Requests().empty(); ++i) VORNSocketPoll(socket);
    Host::Get().Objects().Lock(object);
    VORNUnlockObject(object);
    EXPECT_EQ(testhost::OpenSockets(), 1u) << "still referenced";
    VORNUnlockObject(object);
    object = nullptr;
    EXPECT_EQ(testhost::OpenSockets(), 0u);
}

// A peer that sends without end while the plug-in takes nothing: the host holds at most its
// limit and the peer is held back; once the plug-in takes the bytes, more come.
TEST_F(Sockets, AnEndlessPeerIsHeldBackWhileNothingIsTaken) {
    EndlessPeer peer;
    long residentBefore = ResidentKiB();
    Connect("127.0.0.1", peer.Port());
    ASSERT_EQ(NextEvents(), 1);
    for (double end = Now() + 1.0; Now() < end;) {
        VORNSocketPoll(socket);
        VORNSocketGetEvents(socket, 0);
    }
    EXPECT_EQ(testhost::MostHeldBytes(), testhost::kSocketHoldLimit) << "the host filled its hold and stopped";
    EXPECT_LT(ResidentKiB() - residentBefore, 3 * static_cast<long>(testhost::kSocketHoldLimit / 1024));
    size_t sentWhileHeld = peer.Sent();
    EXPECT_LT(sentWhileHeld, 64u << 20) << "the kernel's buffers and the hold are all the peer got rid of";

    EXPECT_EQ(TakeAll().size(), testhost::kSocketHoldLimit);
    std::string more;
    for (double end = Now() + 5; more.empty() && Now() < end;) {
        VORNSocketPoll(socket);
        if (VORNSocketGetEvents(socket, 0) & 4) more = TakeAll();
    }
    EXPECT_FALSE(more.empty()) << "taking the held bytes lets the connection flow again";
    EXPECT_FALSE(peer.Ended());
}

// A client that takes everything as it comes moves a quarter of a GiB through the host with
// the host's memory bounded; closing the socket ends the peer's sending.
TEST_F(Sockets, AnEndlessPeerFlowsThroughInBoundedMemory) {
    EndlessPeer peer;
    long residentBefore = ResidentKiB();
    Connect("127.0.0.1", peer.Port());
    ASSERT_EQ(NextEvents(), 1);
    size_t taken = 0;
    for (double end = Now() + 60; taken < (256u << 20) && Now() < end;) {
        VORNSocketPoll(socket);
        if (VORNSocketGetEvents(socket, 0) & 4) {
            VORNstringStruct* chunk = VORNSocketReadAll(socket);
            ASSERT_NE(chunk, nullptr);
            taken += chunk->Length();
            Host::Get().Strings().Unlock(chunk);
        }
    }
    EXPECT_GE(taken, 256u << 20);
    EXPECT_LE(testhost::MostHeldBytes(), testhost::kSocketHoldLimit);
    // Released chunks stay allocated in the test host, so the bound is on what it keeps
    // besides the chunks' text.
    long grownKiB = ResidentKiB() - residentBefore - static_cast<long>(taken / 1024);
    EXPECT_LT(grownKiB, 64 * 1024) << "grew " << grownKiB << " KiB besides the chunks";
    VORNSocketClose(socket);
    for (double end = Now() + 10; !peer.Ended() && Now() < end;) usleep(10000);
    EXPECT_TRUE(peer.Ended()) << "the peer's sending ends with the connection";
}

// The plug-in's HTTP client reads a response larger than the hold through it, byte for byte.
TEST_F(Sockets, TheHTTPClientReadsAResponseLargerThanTheHold) {
    const size_t kTotal = 8 * testhost::kSocketHoldLimit;
    EndlessPeer peer(kTotal);
    string body = HTMLViewerUsingGtkHTML::HTTPGet(Str("127.0.0.1"), Str("/"), peer.Port(), nullptr);
    EXPECT_EQ(body.Length(), kTotal) << "no header end: the whole response is the content";
    EXPECT_LE(testhost::MostHeldBytes(), testhost::kSocketHoldLimit);
    EXPECT_EQ(testhost::OpenSockets(), 0u);
}

// The plug-in's own HTTP client against a peer that never stops, in a process whose memory is
// capped: the client's buffer gives up at the cap, and whatever the client then does (read on
// and drop the bytes, or end the fetch empty), nothing crashes and the host holds no more than
// its limit. The run is ended after a while if the fetch has not ended by then.
TEST_F(Sockets, TheHTTPClientAgainstAnEndlessPeerDoesNotCrash) {
    EndlessPeer peer(0, false);
    pid_t child = fork();
    if (child == 0) {
        rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        long pages = 0;
        { std::ifstream("/proc/self/statm") >> pages; }
        limit.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (384u << 20);
        setrlimit(RLIMIT_AS, &limit);
        Host::Get().SetKeepReleased(false);   // as plughost runs
        string body = HTMLViewerUsingGtkHTML::HTTPGet(Str("127.0.0.1"), Str("/"), peer.Port(), nullptr);
        _exit(body.Length() == 0 && testhost::MostHeldBytes() <= testhost::kSocketHoldLimit ? 0 : 3);
    }
    ASSERT_GT(child, 0);
    peer.Start();
    int status = 0;
    bool ended = false;
    for (double end = Now() + 10; !ended && Now() < end;) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(50000);
    }
    if (!ended) {
        printf("[sockets] the client still reads after 10 s (%zu MiB sent); ended here\n", peer.Sent() >> 20);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "it was still running, not crashed";
        EXPECT_GT(peer.Sent(), 0u);
    } else {
        EXPECT_TRUE(WIFEXITED(status)) << "a crash or an abort: signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "the fetch ended empty, the hold within its limit";
    }
}

// The host reports what each connection met, for a front end to tell its user.
TEST_F(Sockets, EachConnectionIsRecordedWithItsHead) {
    HttpServer server({Reply::Bytes("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\nnothing here")});
    Connect("127.0.0.1", server.Port());
    ASSERT_EQ(NextEvents(), 1);
    Write("GET / HTTP/1.0\r\n\r\n");
    // Waiting bytes are reported until they are taken, and only then is the socket polled
    // again for the close.
    while (!(NextEvents() & 2)) TakeAll();
    TakeAll();
    Connect("127.0.0.1", testsupport::RefusedPort());
    NextEvents();
    Connect("127.0.0.1", 0);
    const std::vector<testhost::ConnectionRecord>& records = testhost::Connections();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].host, "127.0.0.1");
    EXPECT_EQ(records[0].port, server.Port());
    EXPECT_TRUE(records[0].connected);
    EXPECT_EQ(records[0].received, 63u);
    EXPECT_EQ(records[0].head, "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n") << "the head without the body";
    EXPECT_EQ(records[0].connectError, 0);
    EXPECT_FALSE(records[1].connected);
    EXPECT_EQ(records[1].connectError, 102) << "refused";
    EXPECT_EQ(records[1].received, 0u);
    EXPECT_EQ(records[2].connectError, 107) << "no such port";
}

}  // namespace
