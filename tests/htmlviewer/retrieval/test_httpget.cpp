// The HTTP/1.0 client against real servers on 127.0.0.1, through the test host's sockets.

#include "htmlviewer/gtkhtml_viewer.h"
#include "htmlviewer/retrieval.h"
#include "tests/htmlviewer/retrieval/retrieval_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/stock_server.h"
#include "tests/support/temp_dir.h"

using testsupport::HttpServer;
using testsupport::ReadFile;
using testsupport::Reply;
using testsupport::Ok;
using testsupport::Redirect;
using testsupport::RequestFor;
using testsupport::Url;

namespace {

const char kLoopback[] = "127.0.0.1";

class HTTPGetTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        SetHTTPReadIdleLimit(0);   // the plug-in's own
    }
    void TearDown() override { SetHTTPReadIdleLimit(0); }

    // Fetches and checks that the fetch gave back everything it took from the host.
    std::string Get(std::string const& host, std::string const& path, long port, HTMLViewerUsingGtkHTML* viewer = nullptr) {
        testhost::Host::Balance before = testhost::Host::Get().Snapshot();
        string body = HTMLViewerUsingGtkHTML::HTTPGet(Str(host), Str(path), port, viewer);
        EXPECT_TRUE(testhost::BalancedSince(before));
        EXPECT_EQ(testhost::OpenSockets(), 0u) << "a connection left open";
        return Bytes(body);
    }
};

TEST_F(HTTPGetTest, SendsExactlyOneMinimalRequestAndReturnsTheBody) {
    HttpServer server({Reply::Bytes(Ok("<p>hello</p>"))});
    EXPECT_EQ(Get(kLoopback, "/a b?x=1#top", server.Port()), "<p>hello</p>");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Shown(server.Requests()[0]), Shown("GET /a%20b?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(testhost::SocketsCreated(), 1u);
}

// Status lines and headers other than "Location:" do not matter: what follows the first
// blank line is the content, whatever the status.
TEST_F(HTTPGetTest, ReturnsWhatFollowsTheHeaderWhateverTheStatus) {
    struct Case {
        const char* label;
        std::string response;
        std::string body;
    } cases[] = {
        {"404 page", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<h1>Not here</h1>", "<h1>Not here</h1>"},
        {"500 page", "HTTP/1.1 500 Oops\r\n\r\nbroken", "broken"},
        {"Content-Location is no redirect", "HTTP/1.0 200 OK\r\nContent-Location: /elsewhere\r\n\r\nstay", "stay"},
        {"X-Location is no redirect", "HTTP/1.0 200 OK\r\nX-Location: http://127.0.0.1:1/\r\n\r\nstay", "stay"},
        {"only the first blank line ends the header", "HTTP/1.0 200 OK\r\n\r\nLocation: /x\r\n\r\nrest",
         "Location: /x\r\n\r\nrest"},
        {"header without body", "HTTP/1.0 204 No Content\r\n\r\n", ""},
        {"no header end: whole response", "HTTP/1.0 200 OK\nContent-Type: text/html\n\n<p>lf only</p>",
         "HTTP/1.0 200 OK\nContent-Type: text/html\n\n<p>lf only</p>"},
        {"no header at all", "just bytes", "just bytes"},
        {"closed at once", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HttpServer server({Reply::Bytes(c.response)});
        EXPECT_EQ(Shown(Get(kLoopback, "/page", server.Port())), Shown(c.body));
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// A response whose header says how long its body is ends there: a peer that keeps the
// connection open after it does not hold the fetch for the idle limit (kHTTPReadIdleLimit), and what
// it sends beyond that end is no part of it. A length that is no plain number, two that
// differ, or a Transfer-Encoding leave the body to end with the connection, as without one.
TEST_F(HTTPGetTest, ALengthInTheHeaderEndsTheResponse) {
    auto held = [](Reply reply) {
        reply.silent = true;
        return reply;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* label;
        std::vector<Reply> script;
        std::string body;
    } const cases[] = {
        {"the length, then held open", {held(Reply::Bytes(ok + "Content-Length: 5\r\n\r\nhello"))}, "hello"},
        {"any case, blanks around", {held(Reply::Bytes(ok + "content-LENGTH: \t5 \r\n\r\nhello"))}, "hello"},
        {"a line ended by a line feed alone", {held(Reply::Bytes(ok + "Content-Length: 5\n\r\n\r\nhello"))}, "hello"},
        {"more than it says", {held(Reply::Bytes(ok + "Content-Length: 5\r\n\r\nhello, and more"))}, "hello"},
        {"in pieces of 3 bytes",
         {held(Reply::Split(ok + "Content-Length: 11\r\n\r\nhello world", 3, 5))},
         "hello world"},
        {"length 0", {held(Reply::Bytes(ok + "Content-Length: 0\r\n\r\n"))}, ""},
        {"the same length twice",
         {held(Reply::Bytes(ok + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello"))},
         "hello"},
        {"a redirect with a length",
         {held(Reply::Bytes("HTTP/1.1 302 Found\r\nLocation: /there\r\nContent-Length: 5\r\n\r\nmoved")),
          held(Reply::Bytes(ok + "Content-Length: 5\r\n\r\nthere"))},
         "there"},
        // the peer closes: everything up to then
        {"lengths that differ",
         {Reply::Bytes(ok + "Content-Length: 3\r\nContent-Length: 5\r\n\r\nhello world")},
         "hello world"},
        {"a Transfer-Encoding",
         {Reply::Bytes(ok + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n5\r\nhello\r\n0\r\n\r\n")},
         "5\r\nhello\r\n0\r\n\r\n"},
        {"no number", {Reply::Bytes(ok + "Content-Length: 5x\r\n\r\nhello world")}, "hello world"},
        {"a sign", {Reply::Bytes(ok + "Content-Length: +5\r\n\r\nhello world")}, "hello world"},
        {"no value", {Reply::Bytes(ok + "Content-Length:\r\n\r\nhello world")}, "hello world"},
        {"another header's name", {Reply::Bytes(ok + "X-Content-Length: 5\r\n\r\nhello world")}, "hello world"},
        {"in the body only",
         {Reply::Bytes(ok + "\r\nContent-Length: 5\r\n\r\nhello world")},
         "Content-Length: 5\r\n\r\nhello world"},
        {"more than comes", {Reply::Bytes(ok + "Content-Length: 100\r\n\r\nshort")}, "short"},
        {"more than any size", {Reply::Bytes(ok + "Content-Length: 99999999999999999999999\r\n\r\nshort")}, "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HttpServer server(c.script);
        struct timespec start, end;
        clock_gettime(CLOCK_MONOTONIC, &start);
        EXPECT_EQ(Shown(Get(kLoopback, "/page", server.Port())), Shown(c.body));
        clock_gettime(CLOCK_MONOTONIC, &end);
        EXPECT_LT(static_cast<double>(end.tv_sec - start.tv_sec), 15.0) << "the fetch waited for the idle limit";
        EXPECT_EQ(server.Requests().size(), c.script.size());
    }
}

TEST_F(HTTPGetTest, DeliversBinaryBodiesByteForByte) {
    std::string body;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) body += static_cast<char>(b);
    body += std::string("\r\n\r\n\0\0Location: /x\r\n", 19);
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 3);

    for (std::string const* b : {&body, &large}) {
        SCOPED_TRACE(b->size());
        HttpServer server({Reply::Bytes("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + *b)});
        std::string got = Get(kLoopback, "/image.png", server.Port());
        EXPECT_EQ(got.size(), b->size());
        EXPECT_TRUE(got == *b);
    }
}

TEST_F(HTTPGetTest, FollowsAnAbsoluteLocationToAnotherServer) {
    HttpServer target({Reply::Bytes(Ok("the target"))});
    HttpServer first({Reply::Bytes(Redirect(Url(target.Port(), "/x?y=1")))});
    EXPECT_EQ(Get(kLoopback, "/start", first.Port()), "the target");
    ASSERT_EQ(first.Requests().size(), 1u);
    EXPECT_EQ(first.Requests()[0], RequestFor("/start"));
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(target.Requests()[0], RequestFor("/x?y=1"));
}

// Which header lines count as the redirect: only a line that starts with "Location:" in any
// case, wherever it stands among the headers, with blanks around the target removed.
TEST_F(HTTPGetTest, FollowsOnlyLinesThatStartWithLocation) {
    struct Case {
        const char* label;
        std::string header;   // %s stands for the target URL
    } cases[] = {
        {"302", "HTTP/1.0 302 Found\r\nLocation: %s\r\nContent-Type: text/html\r\n\r\nmoved"},
        {"lower case", "HTTP/1.0 301 Moved\r\nlocation: %s\r\n\r\nmoved"},
        {"upper case, no space", "HTTP/1.0 301 Moved\r\nLOCATION:%s\r\n\r\nmoved"},
        {"tabs and spaces around", "HTTP/1.0 303 See Other\r\nLocation: \t %s \t\r\n\r\n"},
        {"last header line", "HTTP/1.0 302 Found\r\nServer: scripted\r\nLocation: %s\r\n\r\nmoved"},
        {"only header line", "Location: %s\r\n\r\nmoved"},
        {"200 with Location", "HTTP/1.0 200 OK\r\nLocation: %s\r\n\r\nnot this"},
        {"after Content-Location", "HTTP/1.0 200 OK\r\nContent-Location: /no\r\nLocation: %s\r\n\r\nnot this"},
        {"first of two", "HTTP/1.0 302 Found\r\nLocation: %s\r\nLocation: http://127.0.0.1:1/no\r\n\r\n"},
        // header bytes are not UTF-8: a lead byte before the line end must not hide the next line
        {"after a Latin-1 header", "HTTP/1.0 302 Found\r\nX-Name: caf\xE9\r\nLocation: %s\r\n\r\nmoved"},
        {"after a stray lead byte", "HTTP/1.0 302 Found\r\nX-Bytes: \xF0\r\nLocation: %s\r\n\r\nmoved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HttpServer target({Reply::Bytes(Ok("arrived"))});
        std::string header = c.header;
        header.replace(header.find("%s"), 2, Url(target.Port(), "/t"));
        HttpServer first({Reply::Bytes(header)});
        EXPECT_EQ(Get(kLoopback, "/", first.Port()), "arrived");
        ASSERT_EQ(target.Requests().size(), 1u);
        EXPECT_EQ(target.Requests()[0], RequestFor("/t"));
    }
}

// A target without "://" stays on the server that sent it.
TEST_F(HTTPGetTest, ResolvesARelativeLocationOnTheSameServer) {
    struct Case {
        const char* requestPath;
        const char* location;
        const char* followedPath;
    } cases[] = {
        {"/dir/page.html", "/new", "/new"},
        {"/dir/page.html", "/new/x.html?q=1", "/new/x.html?q=1"},
        {"/dir/page.html", "rel.html", "/dir/rel.html"},
        {"/dir/sub/", "x", "/dir/sub/x"},
        {"/dir/page?u=/x/y", "other", "/dir/other"},
        {"/", "a.html", "/a.html"},
        {"/top", "b", "/b"},
        // resolved as any reference: dot segments, a query alone, a "://" inside a query
        {"/dir/sub/page.html", "../up.html", "/dir/up.html"},
        {"/dir/page.html", "../../../x", "/x"},
        {"/dir/page.html?a=1", "?b=2", "/dir/page.html?b=2"},
        {"/dir/page.html", "/x?u=http://elsewhere/y", "/x?u=http://elsewhere/y"},
        {"/dir/page.html", "next.html#part", "/dir/next.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.requestPath) + " -> " + c.location);
        HttpServer server({Reply::Bytes(Redirect(c.location)), Reply::Bytes(Ok("relative target"))});
        EXPECT_EQ(Get(kLoopback, c.requestPath, server.Port()), "relative target");
        ASSERT_EQ(server.Requests().size(), 2u);
        EXPECT_EQ(server.Requests()[0], RequestFor(c.requestPath));
        EXPECT_EQ(server.Requests()[1], RequestFor(c.followedPath));
    }
}

// A target that starts with "//" names a server and keeps the scheme.
TEST_F(HTTPGetTest, FollowsALocationThatNamesOnlyTheServer) {
    HttpServer target({Reply::Bytes(Ok("by authority"))});
    HttpServer first({Reply::Bytes(Redirect("//127.0.0.1:" + std::to_string(target.Port()) + "/a/./b/../c"))});
    EXPECT_EQ(Get(kLoopback, "/start", first.Port()), "by authority");
    ASSERT_EQ(target.Requests().size(), 1u);
    EXPECT_EQ(target.Requests()[0], RequestFor("/a/c"));
}

TEST_F(HTTPGetTest, FollowsTenRedirectsInAChainButNotAnEleventh) {
    std::vector<Reply> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back(Reply::Bytes(Redirect("/hop" + std::to_string(i))));
    ten.push_back(Reply::Bytes(Ok("end of chain")));
    {
        HttpServer server(ten);
        EXPECT_EQ(Get(kLoopback, "/hop0", server.Port()), "end of chain");
        ASSERT_EQ(server.Requests().size(), 11u);
        EXPECT_EQ(server.Requests()[10], RequestFor("/hop10"));
    }
    {
        HttpServer loop({Reply::Bytes(Redirect("/loop"))});   // every request redirects again
        EXPECT_EQ(Get(kLoopback, "/loop", loop.Port()), "");
        EXPECT_EQ(loop.Requests().size(), 11u);   // the first request and ten followed
    }
}

TEST_F(HTTPGetTest, AnEmptyLocationEndsTheFetchEmpty) {
    HttpServer server({Reply::Bytes("HTTP/1.0 302 Found\r\nLocation:   \r\n\r\nmoved")});
    EXPECT_EQ(Get(kLoopback, "/", server.Port()), "");
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Bytes that HTTP does not allow raw in a request path are percent-encoded, escapes already
// there are kept, and the fragment is never sent.
TEST_F(HTTPGetTest, SendsThePathWithoutFragmentAndWithWhatHTTPForbidsEscaped) {
    struct Case {
        std::string path;
        std::string sent;
    } cases[] = {
        {"/a\r\nX-Injected: 1", "/a%0D%0AX-Injected:%201"},
        {std::string("/nul\0byte", 9), "/nul%00byte"},
        {"/tab\there\x7F\x1F", "/tab%09here%7F%1F"},
        {"/caf\xC3\xA9 %41", "/caf%C3%A9%20%41"},
        {"/100%", "/100%25"},
        {"/50%-off/%4", "/50%25-off/%254"},
        {"/%7e%7E?q=%zz", "/%7e%7E?q=%25zz"},
        {"/page.html#part", "/page.html"},
        {"/find?q=1#top#more", "/find?q=1"},
        {"/#", "/"},
        {"/a?b=c&d=/e:f@g!$'()*+,;=~", "/a?b=c&d=/e:f@g!$'()*+,;=~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.path));
        HttpServer server({Reply::Bytes(Ok("fine"))});
        EXPECT_EQ(Get(kLoopback, c.path, server.Port()), "fine");
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(Shown(server.Requests()[0]), Shown(RequestFor(c.sent)));
    }
}

// A target with a control byte in it would carry the byte into the location, the events and
// the history: such a redirect fails, and nothing more is asked for.
TEST_F(HTTPGetTest, ARedirectWithAControlByteInItsTargetFails) {
    const std::string targets[] = {"/next\x0B" "evil", "/a\tb", "/del\x7F", "http://127.0.0.1:%d/x\x01y",
                                   std::string("/nul\0", 5), "/esc\x1B[2J"};
    for (std::string target : targets) {
        SCOPED_TRACE(Shown(target));
        HttpServer server({Reply::Bytes(Ok("must not be asked"))});
        size_t port = target.find("%d");
        if (port != std::string::npos) target.replace(port, 2, std::to_string(server.Port()));
        HttpServer first({Reply::Bytes("HTTP/1.0 302 Found\r\nLocation: " + target + "\r\n\r\n")});
        EXPECT_EQ(Get(kLoopback, "/", first.Port()), "");
        EXPECT_EQ(first.Requests().size(), 1u);
        EXPECT_TRUE(server.Requests().empty());
    }
}

TEST_F(HTTPGetTest, RefusesHostNamesThatCannotGoIntoTheRequest) {
    const std::string names[] = {"", "127.0.0.1\r\nX-Injected: 1", "127.0.0.1 ", " 127.0.0.1", std::string("127.0.0.1\0x", 11),
                                 "127.0.0.1\x7F"};
    HttpServer server({Reply::Bytes(Ok("should not be asked"))});
    for (std::string const& name : names) {
        SCOPED_TRACE(Shown(name));
        EXPECT_EQ(Get(name, "/", server.Port()), "");
    }
    EXPECT_EQ(testhost::SocketsCreated(), 0u);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HTTPGetTest, ARefusedPortGivesTheEmptyResult) {
    int port = testsupport::RefusedPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(Get(kLoopback, "/", port), "");
    EXPECT_EQ(testhost::SocketsCreated(), 1u);
}

TEST_F(HTTPGetTest, AHostNameThatDoesNotResolveGivesTheEmptyResult) {
    EXPECT_EQ(Get("no-such-host.invalid", "/", 80), "");
}

TEST_F(HTTPGetTest, AHostWithoutSocketsGivesTheEmptyResult) {
    testhost::SetSocketCreationFails(true);
    HttpServer server({Reply::Bytes(Ok("unreachable"))});
    EXPECT_EQ(Get(kLoopback, "/", server.Port()), "");
    EXPECT_TRUE(server.Requests().empty());
}

// The silent peer is given a short idle limit; the plug-in itself keeps kHTTPReadIdleLimit.
TEST_F(HTTPGetTest, APeerThatFallsSilentEndsTheFetchEmpty) {
    SetHTTPReadIdleLimit(1.0);
    Reply headerThenSilence{{"HTTP/1.0 200 OK\r\n\r\npartial"}};
    headerThenSilence.silent = true;
    for (Reply const& reply : {Reply::Silent(), headerThenSilence}) {
        SCOPED_TRACE(reply.pieces.size());
        HttpServer server({reply});
        EXPECT_EQ(Get(kLoopback, "/slow", server.Port()), "");
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// Pauses shorter than the idle limit are waited out: each arrival starts the limit again.
TEST_F(HTTPGetTest, APeerThatSendsSlowlyIsReadToTheEnd) {
    SetHTTPReadIdleLimit(1.0);
    Reply slow{{"HTTP/1.0 200 OK\r\n", "\r\nfirst ", "second ", "third ", "fourth"}};
    slow.pauseMs = 300;
    HttpServer server({slow});
    EXPECT_EQ(Get(kLoopback, "/slow", server.Port()), "first second third fourth");
}

// Page loads hand the viewer in: a followed redirect moves its location to where the page
// really came from, and its scheme, host and port once a body arrived.
class HTTPGetViewerTest : public HTTPGetTest {
protected:
    void SetUp() override {
        HTTPGetTest::SetUp();
        testhost::Host::Get().Names().SetRuntime(false);   // no engine: the viewer's state alone
        viewer = new HTMLViewerUsingGtkHTML(nullptr);
        viewer->scheme = string("file");
        viewer->host = string("before");
        viewer->port = 1234;
        viewer->location = VORNBuildString("file:///before.html", 19);
    }
    void TearDown() override {
        delete viewer;
        EXPECT_EQ(testhost::Host::Get().Strings().Live(), 0u) << testhost::Host::Get().LiveReport();
        HTTPGetTest::TearDown();
    }
    // The location is the host string the viewer built, with the label VORNBuildString gives.
    ::testing::AssertionResult LocationIs(std::string const& url) const {
        return testhost::HostStringIs(viewer->location, url, testhost::kDefaultEncoding);
    }
    void ExpectPageState(std::string const& scheme, std::string const& host, int32_t port) const {
        EXPECT_EQ(Bytes(viewer->scheme), scheme);
        EXPECT_EQ(Bytes(viewer->host), host);
        EXPECT_EQ(viewer->port, port);
    }

    HTMLViewerUsingGtkHTML* viewer = nullptr;
};

TEST_F(HTTPGetViewerTest, WithoutARedirectNothingChanges) {
    HttpServer server({Reply::Bytes(Ok("plain"))});
    EXPECT_EQ(Get(kLoopback, "/p", server.Port(), viewer), "plain");
    EXPECT_TRUE(LocationIs("file:///before.html"));
    ExpectPageState("file", "before", 1234);
}

TEST_F(HTTPGetViewerTest, ARelativeRedirectGivesTheRebuiltLocation) {
    HttpServer server({Reply::Bytes(Redirect("x/y.html")), Reply::Bytes(Ok("there"))});
    EXPECT_EQ(Get(kLoopback, "/d/p.html", server.Port(), viewer), "there");
    EXPECT_TRUE(LocationIs(Url(server.Port(), "/d/x/y.html")));
    ExpectPageState("http", kLoopback, server.Port());
}

TEST_F(HTTPGetViewerTest, AnAbsoluteRedirectGivesItsTargetText) {
    HttpServer target({Reply::Bytes(Redirect("/final")), Reply::Bytes(Ok("final"))});
    std::string absolute = "HTTP://127.0.0.1:" + std::to_string(target.Port()) + "/first";
    HttpServer server({Reply::Bytes(Redirect(absolute))});
    EXPECT_EQ(Get(kLoopback, "/", server.Port(), viewer), "final");
    // the relative hop after the absolute one keeps that hop's scheme
    EXPECT_TRUE(LocationIs("HTTP://127.0.0.1:" + std::to_string(target.Port()) + "/final"));
    ExpectPageState("HTTP", kLoopback, target.Port());
}

// The location moves only with a body fetched over http: a chain that ends in nothing, or
// at a target of another scheme, leaves the viewer as it was.
TEST_F(HTTPGetViewerTest, ARedirectThatDeliversNothingMovesNothing) {
    int refused = testsupport::RefusedPort();
    HttpServer elsewhere({Reply::Bytes(Ok("must not be asked"))});
    HttpServer empty({Reply::Bytes("HTTP/1.0 200 OK\r\n\r\n")});
    const std::string targets[] = {
        Url(refused, "/gone"),
        Url(empty.Port(), "/empty"),
        "https://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/secure",
        "file:///etc/passwd",
        "FILE:///etc/hostname",
        "ftp://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/pub",
        // 2^32 above the port that answers: taken modulo 2^32 it would reach it
        "http://127.0.0.1:" + std::to_string(4294967296ull + static_cast<unsigned>(elsewhere.Port())) + "/wrapped",
        "http://127.0.0.1:0/",
    };
    for (std::string const& target : targets) {
        SCOPED_TRACE(target);
        HttpServer server({Reply::Bytes(Redirect(target))});
        EXPECT_EQ(Get(kLoopback, "/", server.Port(), viewer), "");
        EXPECT_TRUE(LocationIs("file:///before.html"));
        ExpectPageState("file", "before", 1234);
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(HTTPGetViewerTest, AResourceFetchWithoutViewerChangesNothing) {
    HttpServer server({Reply::Bytes(Redirect("/moved")), Reply::Bytes(Ok("image"))});
    EXPECT_EQ(Get(kLoopback, "/img.png", server.Port(), nullptr), "image");
    EXPECT_TRUE(LocationIs("file:///before.html"));
    ExpectPageState("file", "before", 1234);
}

// An ordinary server: python3's http.server answering the client's HTTP/1.0 requests.
TEST_F(HTTPGetTest, FetchesPagesAndImagesFromAStockServer) {
    testsupport::TempDir site;
    ASSERT_FALSE(site.Path().empty());
    site.Write("index.html", "<html><body><p>Stock page</p><img src=\"img/a.png\"></body></html>");
    std::string image;
    for (int i = 0; i < 5000; ++i) image += static_cast<char>(i * 31);
    site.Write("img/a.png", image);
    site.Write("dir/index.html", "directory index");

    testsupport::StockServer server(site.Path());
    ASSERT_NE(server.Port(), 0) << server.Error();
    EXPECT_EQ(Get(kLoopback, "/index.html", server.Port()), ReadFile(site.Path() + "/index.html"));
    EXPECT_TRUE(Get(kLoopback, "/img/a.png", server.Port()) == image);
    // the server answers '/dir' with a redirect to '/dir/' that it names by path alone
    EXPECT_EQ(Get(kLoopback, "/dir", server.Port()), "directory index");
    EXPECT_NE(Get(kLoopback, "/missing.html", server.Port()).find("404"), std::string::npos);

    std::vector<std::string> expected = {"GET /index.html HTTP/1.0", "GET /img/a.png HTTP/1.0", "GET /dir HTTP/1.0",
                                         "GET /dir/ HTTP/1.0", "GET /missing.html HTTP/1.0"};
    EXPECT_EQ(server.RequestLines(), expected);
}

}  // namespace
