// Page loads through the loaded htmlviewer.so (GtkHTML 3 stand-in, in a window under X)
// from hostile peers: the control raises its loading events, keeps working and leaves
// nothing behind. The plug-in runs with its own limits (30 s of silence ends a read). The
// fetch blocks the user-interface thread, so its CPU use during the wait is printed.
#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"
#include "tests/htmlviewer/hostile/measure.h"
#include "testhost/sockets.h"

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

}  // namespace
}  // namespace gtkhtmltest
