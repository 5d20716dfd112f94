// The HTTP client against peers on 127.0.0.1 that misbehave: silent, slow, huge, cut off,
// talking garbage, redirecting forever or to nowhere, and a listener that never accepts.
// Every fetch must end with the empty result or the bytes that came, and give back every
// host string, object and connection. The client runs with the plug-in's own limits
// (retrieval.h: kHTTPConnectTimeout to connect, kHTTPReadIdleLimit of silence while reading,
// kHTTPResponseLimit a response) unless a test says otherwise.
// What each wait cost the calling thread is printed.
#include <unistd.h>

#include <atomic>
#include <thread>

#include "htmlviewer/gtkhtml_viewer.h"
#include "htmlviewer/retrieval.h"
#include "tests/htmlviewer/hostile/measure.h"
#include "tests/htmlviewer/retrieval/retrieval_fixture.h"
#include "tests/support/http_server.h"

using namespace std::string_literals;
using hostile::Stopwatch;
using testsupport::ConnectPending;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::UnacceptingListener;
using testsupport::Ok;
using testsupport::Redirect;
using testsupport::Url;

namespace {

const char kLoopback[] = "127.0.0.1";

// Reproducible noise.
std::string Noise(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

uint64_t Fnv1a(char const* bytes, size_t n) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return h;
}

std::string Described(std::string const& result) {
    return result.empty() ? "empty" : std::to_string(result.size()) + " bytes";
}

class HostilePeer : public HostTest {
protected:
    string Fetch(std::string const& host, std::string const& path, long port) {
        testhost::Host::Balance before = testhost::Host::Get().Snapshot();
        string body = HTMLViewerUsingGtkHTML::HTTPGet(Str(host), Str(path), port, nullptr);
        EXPECT_TRUE(testhost::BalancedSince(before));
        EXPECT_EQ(testhost::OpenSockets(), 0u) << "a connection left open";
        return body;
    }
    // Fetches from the loopback, printing what the wait cost this thread.
    std::string Measured(std::string const& label, int port, std::string const& path = "/") {
        Stopwatch watch;
        std::string result = Bytes(Fetch(kLoopback, path, port));
        watch.Report(label, Described(result));
        return result;
    }
};

// Accepts the connection and reads the request, then sends nothing and keeps the connection
// open: the client gives up after kHTTPReadIdleLimit of silence.
TEST_F(HostilePeer, APeerThatNeverAnswersEndsEmptyAfterTheIdleLimit) {
    HttpServer server({Reply::Silent()});
    EXPECT_EQ(Measured("never answers", server.Port()), "");
    EXPECT_EQ(server.Requests().size(), 1u);
}

// One byte every five seconds, 35 s in all: each byte starts the idle limit again, so the
// body arrives whole once the peer closes.
TEST_F(HostilePeer, APeerThatSendsAByteEveryFewSecondsIsReadToTheEnd) {
    Reply slow{{"HTTP/1.0 200 OK\r\n\r\n", "s", "l", "o", "w", "e", "s", "t"}};
    slow.pauseMs = 5000;
    static_assert(5 < kHTTPReadIdleLimit && 8 * 5 < kHTTPFetchTimeLimit, "the pauses and the whole must fit the limits");
    HttpServer server({slow});
    EXPECT_EQ(Measured("a byte every 5 s", server.Port()), "slowest");
}

// A response of exactly the limit comes back byte for byte (compared by length and checksum);
// one byte more fails the fetch.
TEST_F(HostilePeer, AResponseUpToTheLimitIsDeliveredWholeAndOneByteMoreFails) {
    const std::string header = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
    struct Row {
        const char* label;
        size_t responseSize;
        bool delivered;
    } const rows[] = {
        {"a response of the limit", kHTTPResponseLimit, true},
        {"one byte over the limit", kHTTPResponseLimit + 1, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.label);
        const size_t bodySize = row.responseSize - header.size();
        uint64_t expectedSum;
        std::vector<Reply> replies;
        {
            std::string response = header + Noise(bodySize, 0x9E3779B9u);
            expectedSum = Fnv1a(response.data() + header.size(), bodySize);
            replies.push_back(Reply::Bytes(std::move(response)));
        }
        HttpServer server(std::move(replies));

        // The peak resident size from here on is the client's doing.
        hostile::ResidentPeak resident;
        Stopwatch watch;
        string body = Fetch(kLoopback, "/big", server.Port());
        watch.Report(row.label, body.Length() ? std::to_string(body.Length()) + " bytes" : "empty");
        printf("[hostile] %s: resident %ld MiB before, peak %ld MiB during the fetch (+%ld MiB)\n", row.label,
               resident.BeforeMiB(), resident.PeakMiB(), resident.ExtraMiB());
        RecordProperty(std::string(row.label) + ".peak_extra_MiB", static_cast<int>(resident.ExtraMiB()));

        EXPECT_EQ(body.Length(), row.delivered ? bodySize : 0u);
        if (row.delivered) {
            EXPECT_EQ(Fnv1a(body.CString(), body.Length()), expectedSum);
        }
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// The peer closes before the header is complete: what came is the response, returned whole,
// and a "Location:" in an unfinished header is not followed.
TEST_F(HostilePeer, APeerThatClosesMidHeaderGivesWhatItSent) {
    const std::string cuts[] = {
        "HTT",
        "HTTP/1.0 200 OK\r\nContent-Ty",
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r",
        "HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n",
    };
    for (std::string const& cut : cuts) {
        SCOPED_TRACE(Shown(cut));
        HttpServer server({Reply::Bytes(cut), Reply::Bytes(Ok("must not be asked"))});
        EXPECT_EQ(Shown(Measured("closes mid-header after " + std::to_string(cut.size()) + " bytes", server.Port())),
                  Shown(cut));
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// Whatever the peer sends in place of HTTP has a defined result: with no blank line the
// bytes are the content; after the first blank line, what follows; a "Location:" whose
// target names no reachable server, the empty result.
TEST_F(HostilePeer, GarbageInsteadOfHTTPHasADefinedResult) {
    std::string noise = Noise(64 * 1024, 7);
    for (size_t at; (at = noise.find("\r\n\r\n")) != std::string::npos;) noise[at] = 'x';
    std::string lineFeeds(1 << 20, '\n');
    struct Case {
        const char* label;
        std::string response;
        std::string result;
    } cases[] = {
        {"binary noise", noise, noise},
        {"noise, blank line, noise", noise + "\r\n\r\n" + noise, noise},
        {"one endless header line", std::string(1 << 20, 'A'), std::string(1 << 20, 'A')},
        {"a million empty header lines", lineFeeds + "\r\n\r\nend", "end"},
        {"zero and high bytes in the header", "HTTP/1.0 200\0\xFF\r\nX\0: \x80\r\n\r\nbody"s, "body"},
        {"Location with an endless port", Redirect("http://127.0.0.1:99999999999999999999/"), ""},
        {"Location with port 0", Redirect("http://127.0.0.1:0/"), ""},
        {"Location naming no host", Redirect("://"), ""},
        {"Location of noise with no host", Redirect("\xFF\x01://\0:1"s), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HttpServer server({Reply::Bytes(c.response)});
        std::string got = Measured(std::string("garbage: ") + c.label, server.Port());
        EXPECT_EQ(got.size(), c.result.size());
        EXPECT_TRUE(got == c.result) << Shown(got.substr(0, 80));
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// Every request redirects again: the first request and ten followed, then the empty result.
TEST_F(HostilePeer, ARedirectLoopEndsEmptyAfterTenRedirects) {
    HttpServer loop({Reply::Bytes(Redirect("/loop"))});
    EXPECT_EQ(Measured("redirect loop", loop.Port(), "/loop"), "");
    EXPECT_EQ(loop.Requests().size(), 11u);
}

TEST_F(HostilePeer, ARedirectToARefusingPortEndsEmpty) {
    int refused = testsupport::RefusedPort();
    ASSERT_NE(refused, 0);
    HttpServer server({Reply::Bytes(Redirect(Url(refused, "/gone")))});
    EXPECT_EQ(Measured("redirect to a refusing port", server.Port()), "");
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(testhost::SocketsCreated(), 2u);
}

TEST_F(HostilePeer, AListenerThatNeverAcceptsEndsEmptyAfterTheConnectTimeout) {
    UnacceptingListener listener;
    ASSERT_NE(listener.Port(), 0);
    ASSERT_TRUE(listener.Hangs()) << "could not make a connect hang on 127.0.0.1";
    ASSERT_FALSE(ConnectPending(listener.Port()));

    // Watch the kernel's table while the fetch waits: its connect must be the one pending.
    std::atomic<bool> fetching{true}, sawPending{false};
    std::thread watcher([&] {
        while (fetching) {
            if (ConnectPending(listener.Port())) sawPending = true;
            usleep(100 * 1000);
        }
    });
    std::string result = Measured("listener never accepts", listener.Port());
    fetching = false;
    watcher.join();
    EXPECT_EQ(result, "");
    EXPECT_TRUE(sawPending) << "the fetch's connect was not left waiting";
    EXPECT_FALSE(ConnectPending(listener.Port())) << "the waiting connect outlived the fetch";
}

// A connect that the peer answers only after a few seconds (its first SYN dropped, the one
// the kernel sends again accepted) is still within the kHTTPConnectTimeout the client waits.
TEST_F(HostilePeer, AConnectionMadeAfterAFewSecondsIsWaitedFor) {
    UnacceptingListener listener;
    ASSERT_NE(listener.Port(), 0);
    ASSERT_TRUE(listener.Hangs()) << "could not make a connect hang on 127.0.0.1";
    listener.AcceptAfter(1500, Ok("late but here"));
    EXPECT_EQ(Measured("listener accepts after 1.5 s", listener.Port()), "late but here");
    EXPECT_EQ(listener.Answered(), 1);
}

// A response that cannot be gathered (the allocation fails; a small limit stands in for it)
// ends the fetch at once, empty, however long the peer would go on sending: the client
// stops reading and lets the connection go.
TEST_F(HostilePeer, AResponseThatCannotGrowEndsTheReadAtOnce) {
    SetHTTPResponseLimit(64 * 1024);
    Reply endless{{"HTTP/1.0 200 OK\r\n\r\n"}};
    for (int i = 0; i < 200; ++i) endless.pieces.push_back(std::string(16 * 1024, 'x'));
    endless.pauseMs = 20;
    endless.silent = true;
    HttpServer server({endless});
    std::string result = Measured("response over the limit", server.Port());
    SetHTTPResponseLimit(0);
    EXPECT_EQ(result, "");
    ASSERT_EQ(server.PiecesSent().size(), 1u);
    EXPECT_LT(server.PiecesSent()[0], endless.pieces.size()) << "the client read on after the response could not grow";
    // and a response within the limit is whole
    HttpServer fits({Reply::Bytes(Ok(std::string(60 * 1024, 'y')))});
    SetHTTPResponseLimit(64 * 1024);
    EXPECT_EQ(Measured("response within the limit", fits.Port()).size(), 60u * 1024);
    SetHTTPResponseLimit(0);
}

// However often the peer sends, a fetch ends at its time limit (2 s here, kHTTPFetchTimeLimit
// in the plug-in): the peer is not read to its end.
TEST_F(HostilePeer, AFetchEndsAtItsTimeLimitHoweverOftenThePeerSends) {
    SetHTTPFetchTimeLimit(2.0);
    Reply trickle = Reply::Repeated("HTTP/1.0 200 OK\r\n\r\n", "x", 40, 250);
    HttpServer server({trickle});
    std::string result = Measured("a byte every 250 ms for 10 s", server.Port());
    SetHTTPFetchTimeLimit(0);
    EXPECT_EQ(result, "");
    ASSERT_EQ(server.Log().size(), 1u);
    EXPECT_LT(server.Log()[0].piecesSent, trickle.PieceCount()) << "the peer was read to its end";
}

// The time limit (6 s here) holds for the fetch with its redirects: two hops that each fit in
// it alone (2.5 s and 4.5 s at least) do not fit together.
TEST_F(HostilePeer, TheFetchTimeLimitCoversItsRedirects) {
    SetHTTPFetchTimeLimit(6.0);
    Reply trickle = Reply::Repeated("HTTP/1.0 200 OK\r\n\r\n", "x", 10, 250);
    HttpServer target({trickle});
    Reply late = Reply::Bytes(Redirect(Url(target.Port(), "/")));
    late.delayMs = 4500;
    HttpServer redirecting({late});
    EXPECT_EQ(Measured("the redirect's target alone", target.Port()), std::string(10, 'x'));
    EXPECT_EQ(Measured("a late redirect to it", redirecting.Port()), "");
    SetHTTPFetchTimeLimit(0);
    EXPECT_EQ(redirecting.Requests().size(), 1u);
    EXPECT_EQ(target.Requests().size(), 2u);
}

// A server that ran out of time (silent, or never accepting the connection) is kept in the
// list the fetch is given, and the next fetch from it fails without a connection; one that
// refused is asked again, and other servers are asked as usual.
TEST_F(HostilePeer, AServerThatRanOutOfTimeIsNotAskedAgain) {
    SetHTTPReadIdleLimit(1.0);
    SetHTTPFetchTimeLimit(2.0);
    HttpServer silent({Reply::Silent()});
    UnacceptingListener listener;
    ASSERT_TRUE(listener.Hangs()) << "could not make a connect hang on 127.0.0.1";
    HttpServer good({Reply::Bytes(Ok("here"))});
    struct Row {
        const char* label;
        int port;
        bool timesOut;
    } const rows[] = {
        {"a silent server", silent.Port(), true},
        {"a connection never accepted", listener.Port(), true},
        {"a refused port", testsupport::RefusedPort(), false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_NE(row.port, 0);
        HTMLViewerUsingGtkHTML::TimedOutServers timedOut;
        testhost::Host::Get().Reset();
        string first = HTMLViewerUsingGtkHTML::HTTPGet(Str(kLoopback), Str("/"), row.port, nullptr, &timedOut);
        EXPECT_EQ(first.Length(), 0u);
        EXPECT_EQ(timedOut.Has(Str(kLoopback), row.port), row.timesOut);
        EXPECT_FALSE(timedOut.Has(Str(kLoopback), good.Port()));
        EXPECT_EQ(testhost::SocketsCreated(), 1u);

        Stopwatch watch;
        string again = HTMLViewerUsingGtkHTML::HTTPGet(Str(kLoopback), Str("/"), row.port, nullptr, &timedOut);
        watch.Report(std::string("asked again: ") + row.label, again.Length() ? "bytes" : "empty");
        EXPECT_EQ(again.Length(), 0u);
        EXPECT_EQ(testhost::SocketsCreated(), row.timesOut ? 1u : 2u);
        EXPECT_EQ(Bytes(HTMLViewerUsingGtkHTML::HTTPGet(Str(kLoopback), Str("/"), good.Port(), nullptr, &timedOut)),
                  "here");
    }
    EXPECT_EQ(silent.Requests().size(), 1u);
    SetHTTPReadIdleLimit(0);
    SetHTTPFetchTimeLimit(0);
}

}  // namespace
