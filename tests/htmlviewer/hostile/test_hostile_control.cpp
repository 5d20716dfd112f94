// Page loads through the loaded htmlviewer.so (each GtkHTML stand-in, in a window under X)
// from hostile peers: the control raises its loading events, keeps working and leaves
// nothing behind. The plug-in runs with its own limits (retrieval.h: kHTTPReadIdleLimit of
// silence ends a read, kHTTPFetchTimeLimit a fetch, kHTTPResponseLimit is the most a
// response holds), on a clock that some tests run ten times faster. The
// fetch blocks the user-interface thread, so its CPU use during the wait is printed.
#include <map>

#include "htmlviewer/retrieval.h"
#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"
#include "tests/htmlviewer/hostile/fast_clock.h"
#include "tests/htmlviewer/hostile/measure.h"
#include "testhost/gtk.h"
#include "testhost/sockets.h"
#include "tests/support/temp_dir.h"

using hostile::FastClock;
using hostile::Stopwatch;
using testsupport::HttpServer;
using testsupport::Ok;
using testsupport::Reply;
using testsupport::Url;

namespace gtkhtmltest {
namespace {

// A generous bound on what must finish: far below what an unbounded wait would take, far
// above what the bounded one needs.
const double kFinishesWithinSeconds = 60.0;

// A 200 response that says its length, after which the peer keeps the connection open.
Reply Held(std::string const& body, std::string const& type = "text/html") {
    Reply reply = Reply::Bytes("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    reply.silent = true;
    return reply;
}

class HostileControl : public GtkHTMLControl {
protected:
    // Loads `url` and prints what the load cost this (the user-interface) thread.
    void MeasuredLoad(std::string const& label, std::string const& url) {
        Stopwatch watch;
        LoadURL(url);
        watch.Report(label, "load returned");
        Settle();
    }
    // Loads `url` and runs the loop until every resource the page asked for is closed; the
    // seconds that took, printed.
    double LoadWithResources(std::string const& label, std::string const& url) {
        Stopwatch watch;
        LoadURL(url);
        bool closed = testhost::RunUntil(
            [this] {
                for (StandinImageInfo const& image : Images())
                    if (!image.closed) return false;
                return true;
            },
            2 * kFinishesWithinSeconds);
        watch.Report(label, closed ? "every resource closed" : "resources still open");
        Settle();
        return watch.Wall();
    }
};

// A silent peer: the load waits out the idle limit, reports its end, and the view keeps the
// page it had; the control then loads the next page as usual.
TEST_F(HostileControl, ASilentPeerEndsTheLoadAndTheControlCarriesOn) {
    HttpServer good({Reply::Bytes(Ok("<p>before</p>")), Reply::Bytes(Ok("<p>after</p>"))});
    HttpServer silent({Reply::Silent()});
    LoadURL(Url(good.Port(), "/before"));
    Settle();
    ASSERT_TRUE(Shows(Text(), "before")) << Text();

    std::string url = Url(silent.Port(), "/never");
    MeasuredLoad("control: never answers", url);
    EXPECT_EQ(Since(3), Loaded(url));
    EXPECT_EQ(Location(), url);
    EXPECT_TRUE(Shows(Text(), "before")) << Text();
    EXPECT_EQ(silent.Requests().size(), 1u);
    EXPECT_EQ(testhost::OpenSockets(), 0u);

    LoadURL(Url(good.Port(), "/after"));
    Settle();
    EXPECT_TRUE(Shows(Text(), "after")) << Text();
    EXPECT_EQ(Since(6), Loaded(Url(good.Port(), "/after")));
}

// Bytes that are no HTTP and no HTML (cut off before any header end, zero and high bytes
// included) are shown as the page, generation 3 up to the first zero byte, and raise the usual events.
TEST_F(HostileControl, GarbageFromThePeerIsShownAndReported) {
    std::string garbage = std::string("<p>noise ahead</p>\x01\x02\xFE\xFF\r\n\x80\x81", 26) + std::string(1, '\0') + "after zero";
    HttpServer server({Reply::Bytes(garbage)});
    std::string url = Url(server.Port(), "/garbage");
    MeasuredLoad("control: garbage", url);
    EXPECT_EQ(Since(0), Loaded(url));
    EXPECT_TRUE(Shows(Text(), "noise ahead")) << Text();
    // generation 3 takes the page up to its first zero byte, generation 2 whole
    EXPECT_EQ(Shows(Text(), "after zero"), Generation() == 2) << Text();
}

// A peer that sends a whole response, as long as its header says, and then keeps the
// connection open: the page and its picture are shown at once, not after the idle limit.
TEST_F(HostileControl, AResponseAsLongAsItsHeaderSaysIsCompleteThoughThePeerHoldsOn) {
    std::string png = PngBytes(4, 6);
    HttpServer server({Held("<p>held open</p><img src=\"/a.png\">"), Held(png, "image/png")});
    std::string url = Url(server.Port(), "/page");
    double seconds = LoadWithResources("control: complete responses, connection held", url);
    EXPECT_LT(seconds, 20.0) << "the load waited for the idle limit";
    EXPECT_EQ(Since(0), Loaded(url));
    EXPECT_TRUE(Shows(Text(), "held open")) << Text();
    std::vector<StandinImageInfo> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(images[0].bytes, png.size());
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(testhost::OpenSockets(), 0u);
}

// A page whose body never ends: the read stops at the response limit, the load ends as a
// failed one does (the old page stays), and memory stays far below what a 32-bit process
// has. The peer offers 3 GiB.
TEST_F(HostileControl, AnEndlessPageFailsItsLoadAtTheResponseLimit) {
    HttpServer good({Reply::Bytes(Ok("<p>before</p>"))});
    Reply endless = Reply::Repeated("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>endless",
                                    std::string(1u << 20, 'x'), 3072);
    HttpServer server({endless});
    LoadURL(Url(good.Port(), "/before"));
    Settle();
    ASSERT_TRUE(Shows(Text(), "before")) << Text();

    std::string url = Url(server.Port(), "/endless");
    const size_t mark = Mark();
    hostile::ResidentPeak resident;
    MeasuredLoad("control: endless page", url);
    long extraMiB = resident.ExtraMiB();
    printf("[hostile] endless page: peak %ld MiB above the resident size before the load\n", extraMiB);
    RecordProperty("endless page.peak_extra_MiB", static_cast<int>(extraMiB));

    EXPECT_EQ(Since(mark), Loaded(url));
    EXPECT_TRUE(Shows(Text(), "before")) << Text();
    EXPECT_LT(extraMiB, 512) << "the response grew past its limit";
    ASSERT_EQ(server.Log().size(), 1u);
    EXPECT_LT(server.Log()[0].piecesSent, endless.PieceCount()) << "the page was read on past the limit";
    EXPECT_EQ(testhost::OpenSockets(), 0u);
}

// Pictures from one server that does not answer (silent, or a byte every 20 s, below the
// idle limit, for 90 s): the first runs out of time (the idle limit, or the fetch's) and
// the page's later pictures from that server fail at once, while another server's picture
// still comes. The next page asks that server again. On a clock ten times faster.
TEST_F(HostileControl, AServerThatRanOutOfTimeIsNotAskedAgainForThePage) {
    ASSERT_TRUE(FastClock::InEffect());
    FastClock fast(10);
    Reply trickle = Reply::Repeated("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n", "x", 45, 2000);
    // On the plug-in's clock: each pause within the idle limit, all of them beyond a fetch's.
    static_assert(2 * 10 < kHTTPReadIdleLimit && 45 * 2 * 10 > kHTTPFetchTimeLimit, "the trickle misses its limits");
    struct Row {
        const char* label;
        Reply reply;
    } const rows[] = {
        {"seven silent pictures", Reply::Silent()},
        {"seven pictures sent a byte every 20 s", trickle},
    };
    std::string png = PngBytes(3, 3);
    for (Row const& row : rows) {
        SCOPED_TRACE(row.label);
        HttpServer slow({row.reply});
        HttpServer good({Reply::Bytes(Ok(png, "image/png"))});
        std::string page = "<p>pictures</p>";
        for (int i = 0; i < 7; ++i) page += "<img src=\"" + Url(slow.Port(), "/p" + std::to_string(i) + ".png") + "\">";
        page += "<img src=\"" + Url(good.Port(), "/good.png") + "\">";
        std::string url = "file://" + site_.Write("pictures.html", page);

        for (int load = 1; load <= 2; ++load) {
            SCOPED_TRACE(load);
            double seconds = LoadWithResources(std::string("control: ") + row.label, url);
            EXPECT_LT(seconds, kFinishesWithinSeconds);
            EXPECT_TRUE(Shows(Text(), "pictures")) << Text();
            std::vector<StandinImageInfo> images = Images();
            ASSERT_EQ(images.size(), 8u);
            for (int i = 0; i < 7; ++i) {
                SCOPED_TRACE(i);
                EXPECT_TRUE(images[i].closed);
                EXPECT_EQ(images[i].state, STANDIN_IMAGE_BROKEN);
            }
            EXPECT_EQ(images[7].state, STANDIN_IMAGE_SHOWN);
            EXPECT_EQ(slow.Requests().size(), static_cast<size_t>(load)) << "one request a page";
            EXPECT_EQ(good.Requests().size(), static_cast<size_t>(load));
        }
        EXPECT_EQ(testhost::OpenSockets(), 0u);
    }
}

// A page that trickles, a byte every 20 s for 90 s: the load ends at the fetch's limit, as a
// failed one, and the old page stays. On a clock ten times faster.
TEST_F(HostileControl, ATricklingPageEndsItsLoadAtTheFetchLimit) {
    ASSERT_TRUE(FastClock::InEffect());
    HttpServer good({Reply::Bytes(Ok("<p>before</p>"))});
    HttpServer trickling({Reply::Repeated("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n", "<b>x</b>", 45, 2000)});
    LoadURL(Url(good.Port(), "/before"));
    Settle();
    ASSERT_TRUE(Shows(Text(), "before")) << Text();

    FastClock fast(10);
    std::string url = Url(trickling.Port(), "/slow");
    const size_t mark = Mark();
    Stopwatch watch;
    MeasuredLoad("control: trickling page", url);
    EXPECT_LT(watch.Wall(), kFinishesWithinSeconds);
    EXPECT_EQ(Since(mark), Loaded(url));
    EXPECT_TRUE(Shows(Text(), "before")) << Text();
    EXPECT_EQ(trickling.Requests().size(), 1u);
    EXPECT_EQ(testhost::OpenSockets(), 0u);
}

// Style sheets that import each other in a circle, from a server and from files: the load
// ends, every sheet applies once and the page shows.
TEST_F(HostileControl, StyleSheetsImportingEachOtherInACircleEnd) {
    const std::map<std::string, std::string> files = {
        {"page.html", "<link rel=stylesheet href=a.css><link rel=stylesheet href=self.css>"
                      "<p class=a>shown a</p><p class=b>shown b</p><p class=s>shown self</p><p>after</p>"},
        {"a.css", "@import 'b.css';\n.a { display: none }\n"},
        {"b.css", "@import url(a.css);\n.b { display: none }\n"},
        {"self.css", "@import \"self.css\";\n.s { display: none }\n"},
    };
    HttpServer server;
    testsupport::TempDir site("hostile-sheets");
    for (const auto& file : files) {
        server.Page("/" + file.first, file.second, file.first == "page.html" ? "text/html" : "text/css");
        site.Write(file.first, file.second);
    }
    const std::string urls[] = {Url(server.Port(), "/page.html"), "file://" + site.Join("page.html")};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        MeasuredLoad("control: sheets importing each other", url);
        std::string text = Text();
        EXPECT_TRUE(Shows(text, "after")) << text;
        for (const char* hidden : {"shown a", "shown b", "shown self"}) EXPECT_FALSE(Shows(text, hidden)) << text;
    }
}

}  // namespace
}  // namespace gtkhtmltest
