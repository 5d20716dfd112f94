// Page loads through the loaded htmlviewer.so (GtkHTML 3 stand-in, in a window under X)
// from hostile peers: the control raises its loading events, keeps working and leaves
// nothing behind. The plug-in runs with its own limits (30 s of silence ends a read). The
// fetch blocks the user-interface thread, so its CPU use during the wait is printed.
#include <map>

#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"
#include "tests/htmlviewer/hostile/measure.h"
#include "testhost/sockets.h"
#include "tests/support/temp_dir.h"

using hostile::Stopwatch;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Ok;
using testsupport::Url;

namespace gtkhtmltest {
namespace {

class HostileControl : public GtkHTMLControl {
protected:
    // Loads `url` and prints what the load cost this (the user-interface) thread.
    void MeasuredLoad(std::string const& label, std::string const& url) {
        Stopwatch watch;
        LoadURL(url);
        watch.Report(label, "load returned");
        Settle();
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
// included) are shown as the page, up to the first zero byte, and raise the usual events.
TEST_F(HostileControl, GarbageFromThePeerIsShownAndReported) {
    std::string garbage = std::string("<p>noise ahead</p>\x01\x02\xFE\xFF\r\n\x80\x81", 26) + std::string(1, '\0') + "after zero";
    HttpServer server({Reply::Bytes(garbage)});
    std::string url = Url(server.Port(), "/garbage");
    MeasuredLoad("control: garbage", url);
    EXPECT_EQ(Since(0), Loaded(url));
    EXPECT_TRUE(Shows(Text(), "noise ahead")) << Text();
    EXPECT_FALSE(Shows(Text(), "after zero")) << Text();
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
