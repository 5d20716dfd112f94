// The test host's "socket" class, driven through the plug-in's wrappers the way the HTTP
// client drives it: the event bits, read-all, the last error code and the connection's end.
#include "host/plugin.h"
#include "tests/htmlviewer/retrieval/retrieval_fixture.h"
#include "tests/htmlviewer/retrieval/servers.h"

using testhost::Host;
using testservers::Reply;
using testservers::ScriptedServer;

namespace {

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
        EXPECT_EQ(Host::Get().LiveStrings(), 0u) << Host::Get().LiveReport();
    }

    void Connect(std::string const& host, int port) {
        VORNstringStruct* name = Host::Get().NewString(host);
        VORNSocketConnect(socket, name, port);
        Host::Get().Unlock(name);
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
        std::string bytes = Host::Bytes(chunk);
        Host::Get().Unlock(chunk);
        return bytes;
    }
    void Write(std::string const& bytes) {
        VORNstringStruct* s = Host::Get().NewString(bytes);
        VORNSocketWrite(socket, s);
        Host::Get().Unlock(s);
    }

    VORNobjectStruct* object = nullptr;
    VORNsocketStruct* socket = nullptr;
};

TEST_F(Sockets, ReportConnectionDataAndCloseAsTheClientExpects) {
    ScriptedServer server({Reply::Bytes("reply bytes")});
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
        {"refused port", "127.0.0.1", testservers::RefusedPort(), 102},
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
    ScriptedServer server({Reply::Silent()});
    Connect("127.0.0.1", server.Port());
    ASSERT_EQ(NextEvents(), 1);
    Write("hello\r\n\r\n");
    for (int i = 0; i < 200 && server.Requests().empty(); ++i) VORNSocketPoll(socket);
    Host::Get().LockObject(object);
    VORNUnlockObject(object);
    EXPECT_EQ(testhost::OpenSockets(), 1u) << "still referenced";
    VORNUnlockObject(object);
    object = nullptr;
    EXPECT_EQ(testhost::OpenSockets(), 0u);
}

}  // namespace
