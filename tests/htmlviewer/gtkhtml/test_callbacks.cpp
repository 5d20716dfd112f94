// The engine's signals through the control: anchors, links, forms, titles and resources.
// Every test runs with each GtkHTML generation.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"

using testhost::Host;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Ok;
using testsupport::RequestFor;
using testsupport::Url;

namespace gtkhtmltest {
namespace {

using Callbacks = GtkHTMLControl;

TEST_F(Callbacks, AnAnchorLinkScrollsAndLoadsNothing) {
    std::string page = "<p><a href=\"#bottom\">to the end</a></p>";
    for (int i = 0; i < 300; ++i) page += "<p>filler line " + std::to_string(i) + "</p>";
    page += "<p><a name=\"bottom\">the end</a></p>";
    std::string url = "file://" + site_.Write("long.html", page);
    LoadURL(url);
    Settle();
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled_));
    ASSERT_EQ(gtk_adjustment_get_value(vertical), 0.0);

    size_t mark = Mark();
    ASSERT_TRUE(Click("#bottom"));
    EXPECT_TRUE(testhost::RunUntil([&] { return gtk_adjustment_get_value(vertical) > 0.0; }, 5))
        << "the view did not move to the anchor";
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_EQ(Location(), url);
    EXPECT_FALSE(Can("_CanGoBack() as Boolean")) << "no history entry";
}

// Links are percent-decoded before they are resolved; the request line carries the space
// escaped again, as HTTP wants it.
TEST_F(Callbacks, AnEscapedLinkIsDecodedAndResolvedInThePagesDirectory) {
    HttpServer server({Reply::Bytes(Ok("<a href=\"a%20b.html\">spaced</a>")), Reply::Bytes(Ok("<p>a b page</p>"))});
    LoadURL(Url(server.Port(), "/x/index.html"));
    EXPECT_EQ(Since(0), Loaded(Url(server.Port(), "/x/index.html")));
    const size_t clicked = Mark();
    ASSERT_TRUE(Click("a%20b.html"));
    EXPECT_EQ(Since(clicked), Loaded(Url(server.Port(), "/x/a b.html")));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1], RequestFor("/x/a%20b.html"));
    EXPECT_TRUE(Shows(Text(), "a b page")) << Text();
}

TEST_F(Callbacks, AnAbsoluteLinkIsLoadedAsItStands) {
    HttpServer other({Reply::Bytes(Ok("<p>other server</p>"))});
    std::string target = Url(other.Port(), "/o.html?x=1");
    std::string url = "file://" + site_.Write("links.html", "<a href=\"" + target + "\">away</a>");
    LoadURL(url);
    EXPECT_EQ(Since(0), Loaded(url));
    const size_t clicked = Mark();
    ASSERT_TRUE(Click(target));
    EXPECT_EQ(Since(clicked), Loaded(target));
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(other.Requests()[0], RequestFor("/o.html?x=1"));
}

// A link that decodes to line breaks cannot add header lines to the request.
TEST_F(Callbacks, AnEscapedLineBreakInALinkStaysInsideTheRequestLine) {
    HttpServer server({Reply::Bytes(Ok("<a href=\"a%0D%0AX-Injected:%201\">bad</a>")), Reply::Bytes(Ok("<p>x</p>"))});
    LoadURL(Url(server.Port(), "/index.html"));
    EXPECT_EQ(Since(0), Loaded(Url(server.Port(), "/index.html")));
    const size_t clicked = Mark();
    ASSERT_TRUE(Click("a%0D%0AX-Injected:%201"));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1], RequestFor("/a%0D%0AX-Injected:%201"));
    EXPECT_EQ(Since(clicked), Loaded(Url(server.Port(), "/a\r\nX-Injected: 1")));
}

// Generation 3 submits the form's data as the query of a GET, whatever the method;
// generation 2 has no form submission.
TEST_F(Callbacks, AFormOnAnHTTPPageIsSentAsAGetQuery) {
    HttpServer server({Reply::Bytes(Ok("<form method=\"post\" action=\"find\"><input type=\"text\" name=\"q\">"
                                           "<input type=\"submit\" value=\"Go\"></form>")),
                           Reply::Bytes(Ok("<p>results</p>"))});
    LoadURL(Url(server.Port(), "/x/index.html"));
    EXPECT_EQ(Since(0), Loaded(Url(server.Port(), "/x/index.html")));
    const size_t submitted = Mark();
    ASSERT_TRUE(Submit(0, {{"q", "a b"}}));
    if (Generation() == 2) {
        EXPECT_EQ(Since(submitted), std::vector<std::string>{});
        EXPECT_EQ(server.Requests().size(), 1u);
        return;
    }
    EXPECT_EQ(Since(submitted), Loaded(Url(server.Port(), "/x/find?q=a+b")));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1], RequestFor("/x/find?q=a+b"));
    EXPECT_TRUE(Shows(Text(), "results")) << Text();
}

// A form of a file page shows its action page: the query is no part of a file's name. With no
// action the form's own page is shown again, its location carrying the query.
TEST_F(Callbacks, AFormOnAFilePageShowsItsActionPage) {
    struct {
        const char* label;
        const char* action;   // null: no action attribute
        const char* shown;    // text of the page that must be shown
        const char* location;
    } const rows[] = {
        {"action beside the form", "answer.html", "answer page", "/home/u/answer.html?q=a"},
        {"action in a subdirectory", "sub/find.html", "found below", "/home/u/sub/find.html?q=a"},
        {"action above", "../up.html", "page above", "/home/up.html?q=a"},
        {"no action", nullptr, "the form itself", "/home/u/form.html?q=a"},
    };
    site_.Write("home/u/answer.html", "<p>answer page</p>");
    site_.Write("home/u/sub/find.html", "<p>found below</p>");
    site_.Write("home/up.html", "<p>page above</p>");
    site_.Write("home/u/?q=a", "<p>a file named after the query</p>");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::string form = std::string("<p>the form itself</p><form") +
                           (row.action ? std::string(" action=\"") + row.action + "\"" : "") +
                           "><input type=\"text\" name=\"q\"><input type=\"submit\" value=\"Go\"></form>";
        std::string url = "file://" + site_.Write("home/u/form.html", form);
        LoadURL(url);
        size_t mark = Mark();
        ASSERT_TRUE(Submit(0, {{"q", "a"}}));
        if (Generation() == 2) {
            EXPECT_EQ(Since(mark), std::vector<std::string>{});
            continue;
        }
        std::string target = "file://" + site_.Path() + row.location;
        EXPECT_EQ(Since(mark), Loaded(target));
        EXPECT_EQ(Location(), target);
        EXPECT_TRUE(Shows(Text(), row.shown)) << Text();
    }
}

TEST_F(Callbacks, ATitleIsReportedByGeneration3Only) {
    std::string url = "file://" + site_.Write("titled.html", "<html><head><title>My Title</title></head>"
                                                             "<body><p>titled</p></body></html>");
    LoadURL(url);
    Settle();
    std::vector<std::string> expected = Loaded(url);
    if (Generation() == 3) expected.push_back("TitleChanged My Title");   // the engine reports it after the load
    EXPECT_EQ(Since(0), expected);
}

// A page that ends inside its title (its file is cut there, its server closed there, or sent
// less than it announced) reports no title: the engine names one at its end tag. The load is
// one as any other.
TEST_F(Callbacks, ATitleWhoseEndDidNotComeIsNotReported) {
    const std::string cut = "<html><head><title>Long ti";
    HttpServer server(HttpServer::Http10());
    server.Respond("/closed.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + cut);
    server.Respond("/short.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 600\r\n\r\n" + cut);
    server.Respond("/whole.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Long title</title>");
    const struct {
        const char* label;
        std::string url;
        const char* title;  // reported by generation 3; nullptr: none
    } rows[] = {
        {"a file", FilePage("cut.html", cut), nullptr},
        {"an answer that ends there", server.Url("/closed.html"), nullptr},
        {"an answer short of its length", server.Url("/short.html"), nullptr},
        {"the title's end, and nothing more", server.Url("/whole.html"), "Long title"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const size_t mark = Mark();
        LoadURL(row.url);
        Settle();
        std::vector<std::string> expected = Loaded(row.url);
        if (Generation() == 3 && row.title) expected.push_back(std::string("TitleChanged ") + row.title);
        EXPECT_EQ(Since(mark), expected);
    }
}

// Resources are fetched for the engine without events: a found one is delivered whole and
// closed as complete, a missing one closed as failed (generation 2 has no failure status:
// nothing is written).
TEST_F(Callbacks, ResourcesAreDeliveredOrClosedAsFailed) {
    std::string png = PngBytes(5, 7);
    std::string remote = PngBytes(2, 2);
    HttpServer server({Reply::Bytes(Ok(remote, "image/png"))});
    site_.Write("res/ok.png", png);
    std::string url = "file://" + site_.Write("res/page.html", "<p>images</p><img src=\"ok.png\"><img src=\"missing.png\">"
                                                               "<img src=\"" + Url(server.Port(), "/r.png") + "\">");
    LoadURL(url);
    Settle();
    EXPECT_EQ(Since(0), Loaded(url));
    EXPECT_EQ(Location(), url);

    std::vector<StandinImageInfo> images = Images();
    ASSERT_EQ(images.size(), 3u);
    int failed = Generation() == 3 ? 1 : 0;
    struct {
        const char* url;
        size_t bytes;
        int status;
        StandinImageState state;
    } expected[] = {
        {"ok.png", png.size(), 0, STANDIN_IMAGE_SHOWN},
        {"missing.png", 0, failed, STANDIN_IMAGE_BROKEN},
        {nullptr, remote.size(), 0, STANDIN_IMAGE_SHOWN},
    };
    std::string remoteUrl = Url(server.Port(), "/r.png");
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(images[i].url, expected[i].url ? expected[i].url : remoteUrl.c_str());
        EXPECT_TRUE(images[i].closed);
        EXPECT_EQ(images[i].bytes, expected[i].bytes);
        EXPECT_EQ(images[i].status, expected[i].status);
        EXPECT_EQ(images[i].state, expected[i].state);
    }
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], RequestFor("/r.png"));
}

// An image request that is redirected leaves the page where it is.
TEST_F(Callbacks, ARedirectedResourceMovesNothing) {
    std::string png = PngBytes(3, 3);
    HttpServer server({Reply::Bytes(Ok("<p>page</p><img src=\"old.png\"><a href=\"rel.html\">r</a>")),
                           Reply::Bytes("HTTP/1.0 301 Moved\r\nLocation: /new.png\r\n\r\n"),
                           Reply::Bytes(Ok(png, "image/png")), Reply::Bytes(Ok("<p>relative</p>"))});
    std::string url = Url(server.Port(), "/dir/page.html");
    LoadURL(url);
    Settle();
    EXPECT_EQ(Location(), url);
    std::vector<StandinImageInfo> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bytes, png.size());
    ASSERT_TRUE(Click("rel.html"));
    EXPECT_EQ(Since(0), [&] {
        std::vector<std::string> all = Loaded(url);
        for (const std::string& e : Loaded(Url(server.Port(), "/dir/rel.html"))) all.push_back(e);
        return all;
    }());
    ASSERT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(server.Requests()[1], RequestFor("/dir/old.png"));
    EXPECT_EQ(server.Requests()[2], RequestFor("/new.png"));
}

// A real page from python3's http.server: its text shown, each distinct image asked for
// once and delivered complete.
TEST_F(Callbacks, APageWithSeveralImagesFromAStockServer) {
    std::map<std::string, std::string> images = {
        {"a.png", PngBytes(10, 10)}, {"b.png", PngBytes(20, 5)}, {"sub/c.png", PngBytes(3, 30)}};
    for (const auto& image : images) site_.Write("www/" + image.first, image.second);
    site_.Write("www/index.html", "<html><head><title>Stock</title></head><body><h1>Served by python</h1>"
                                  "<p>three pictures</p><img src=\"a.png\"><img src=\"/b.png\"><img src=\"sub/c.png\">"
                                  "<img src=\"a.png\"></body></html>");
    testsupport::StockServer server(site_.Path() + "/www");
    ASSERT_NE(server.Port(), 0) << server.Error();

    std::string url = Url(server.Port(), "/index.html");
    LoadURL(url);
    Settle();
    std::vector<std::string> events = Loaded(url);
    if (Generation() == 3) events.push_back("TitleChanged Stock");
    EXPECT_EQ(Since(0), events);
    EXPECT_TRUE(Shows(Text(), "Served by python")) << Text();
    EXPECT_TRUE(Shows(Text(), "three pictures")) << Text();

    std::vector<StandinImageInfo> shown = Images();
    ASSERT_EQ(shown.size(), 3u) << "one request per distinct image";
    for (const StandinImageInfo& info : shown) {
        SCOPED_TRACE(info.url);
        std::string name = info.url[0] == '/' ? info.url + 1 : info.url;
        ASSERT_TRUE(images.count(name));
        EXPECT_EQ(info.bytes, images[name].size());
        EXPECT_TRUE(info.closed);
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.state, STANDIN_IMAGE_SHOWN);
    }
    std::vector<std::string> requests = server.RequestLines();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"GET /a.png HTTP/1.0", "GET /b.png HTTP/1.0", "GET /index.html HTTP/1.0",
                                                  "GET /sub/c.png HTTP/1.0"}));
}

// A long page with an anchor far down.
std::string LongPage(std::string const& anchor) {
    std::string page = "<p>top of the long page</p>";
    for (int i = 0; i < 300; ++i) page += "<p>filler line " + std::to_string(i) + "</p>";
    return page + "<p><a name=\"" + anchor + "\">the part</a></p><p>after the part</p>";
}

// A fragment names a place in the page: it is never asked of a server nor part of a file's
// name; the page is fetched without it and shown scrolled to the anchor, and the location
// and the history keep it.
TEST_F(Callbacks, AFragmentIsShownScrolledToAndKeptInTheLocation) {
    std::string file = "file://" + site_.Write("doc/page.html", LongPage("part"));
    site_.Write("doc/start.html", "<a href=\"page.html#part\">to the part</a>");
    HttpServer server({Reply::Bytes(Ok(LongPage("part")))});
    std::string http = Url(server.Port(), "/doc/page.html");
    HttpServer linking({Reply::Bytes(Ok("<a href=\"" + http + "#part\">to the part</a>"))});
    struct {
        const char* label;
        std::string start;   // a page to click from; empty: load the target directly
        std::string target;  // with its fragment
    } const rows[] = {
        {"file URL loaded", "", file + "#part"},
        {"HTTP URL loaded", "", http + "#part"},
        {"link page.html#part on a file page", "file://" + site_.Path() + "/doc/start.html", file + "#part"},
        {"link to an HTTP page with a fragment", Url(linking.Port(), "/start.html"), http + "#part"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        LoadURL("file://" + site_.Write("blank.html", "<p>blank</p>"));
        size_t asked = server.Requests().size();
        size_t mark = Mark();
        if (row.start.empty()) {
            LoadURL(row.target);
        } else {
            LoadURL(row.start);
            mark = Mark();
            ASSERT_TRUE(Click(row.start.find("file:") == 0 ? "page.html#part" : http + "#part"));
        }
        EXPECT_EQ(Since(mark), Loaded(row.target));
        EXPECT_EQ(Location(), row.target);
        EXPECT_TRUE(Shows(Text(), "after the part")) << Text();
        EXPECT_TRUE(testhost::RunUntil([&] { return ScrollTop() > 0.0; }, 5)) << "the view did not move to the part";
        if (row.target.find("http:") == 0) {
            ASSERT_EQ(server.Requests().size(), asked + 1);
            EXPECT_EQ(server.Requests().back(), RequestFor("/doc/page.html"));
        }
        // the history keeps the fragment: back and forward again lands on the part
        Call("_GoBack()");
        Settle();
        mark = Mark();
        Call("_GoForward()");
        EXPECT_EQ(Since(mark), Loaded(row.target));
        EXPECT_TRUE(testhost::RunUntil([&] { return ScrollTop() > 0.0; }, 5));
    }
}

// A page that did not come from a file cannot make the viewer read one: its file links do
// nothing, its file images are refused, and a server's redirect to a file leads nowhere.
// The host's own calls, and a file page, may open files.
TEST_F(Callbacks, ThePagesOfTheWebCannotReachLocalFiles) {
    std::string secret = site_.Write("secret/notes.html", "<p>private notes</p>");
    std::string png = PngBytes(4, 4);
    std::string secretImage = site_.Write("secret/photo.png", png);
    HttpServer redirecting({Reply::Bytes("HTTP/1.0 302 Found\r\nLocation: file://" + secret + "\r\n\r\n")});
    std::string remote = "<p>remote page</p><a href=\"file://" + secret + "\">notes</a>"
                         "<a href=\"FILE://" + secret + "\">caps</a>"
                         "<img src=\"file://" + secretImage + "\">"
                         "<form action=\"file://" + secret + "\"><input type=\"text\" name=\"q\">"
                         "<input type=\"submit\" value=\"Go\"></form>";
    HttpServer server({Reply::Bytes(Ok(remote))});
    std::string page = Url(server.Port(), "/remote.html");
    LoadURL(page);
    Settle();

    std::vector<StandinImageInfo> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bytes, 0u);
    EXPECT_TRUE(images[0].closed);
    EXPECT_EQ(images[0].status, Generation() == 3 ? 1 : 0);
    EXPECT_EQ(images[0].state, STANDIN_IMAGE_BROKEN);

    for (std::string const& href : {"file://" + secret, "FILE://" + secret}) {
        SCOPED_TRACE(href);
        size_t mark = Mark();
        ASSERT_TRUE(Click(href));
        EXPECT_TRUE(Since(mark).empty());
        EXPECT_EQ(Location(), page);
        EXPECT_FALSE(Shows(Text(), "private notes")) << Text();
    }
    size_t mark = Mark();
    ASSERT_TRUE(Submit(0, {{"q", "x"}}));
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_FALSE(Shows(Text(), "private notes")) << Text();

    // the redirect: reported with the URL asked for, the page stays, and the history too
    std::string moved = Url(redirecting.Port(), "/moved");
    mark = Mark();
    LoadURL(moved);
    EXPECT_EQ(Since(mark), Loaded(moved));
    EXPECT_EQ(Location(), moved);
    EXPECT_TRUE(Shows(Text(), "remote page")) << Text();
    Call("_GoBack()");
    Call("_GoForward()");
    EXPECT_EQ(Location(), moved);
    EXPECT_FALSE(Shows(Text(), "private notes")) << Text();

    // the host itself may open the file, and from it a file page reaches both worlds
    LoadURL("file://" + secret);
    EXPECT_TRUE(Shows(Text(), "private notes")) << Text();
}

// A FIFO or a device named by a page is no file to read: the image fails at once instead of
// blocking the window for ever.
TEST_F(Callbacks, AnImageThatIsAFIFOOrADeviceIsRefused) {
    std::string fifo = site_.Path() + "/pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string png = PngBytes(3, 3);
    site_.Write("real.png", png);
    ASSERT_EQ(symlink(fifo.c_str(), (site_.Path() + "/link-to-pipe.png").c_str()), 0);
    std::string url = "file://" + site_.Write("devices.html", "<p>devices</p><img src=\"pipe.png\">"
                                                                "<img src=\"link-to-pipe.png\"><img src=\"/dev/zero\">"
                                                                "<img src=\"/dev/null\"><img src=\"real.png\">");
    LoadURL(url);
    Settle();
    EXPECT_EQ(Since(0), Loaded(url));
    std::vector<StandinImageInfo> images = Images();
    ASSERT_EQ(images.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(images[i].url);
        EXPECT_TRUE(images[i].closed);
        EXPECT_EQ(images[i].bytes, 0u);
        EXPECT_EQ(images[i].status, Generation() == 3 ? 1 : 0);
        EXPECT_EQ(images[i].state, STANDIN_IMAGE_BROKEN);
    }
    EXPECT_EQ(images[4].bytes, png.size());
    EXPECT_EQ(images[4].state, STANDIN_IMAGE_SHOWN);
}

// The sample site served from a subdirectory by a stock server: every image and link of
// its pages, the relative ones with "../" too, reach the pages below that directory, and
// nothing is asked that the server does not have.
TEST_F(Callbacks, TheSampleSiteWorksFromASubdirectoryOfAStockServer) {
    std::filesystem::path root = site_.Path() + "/www/docs/sample";
    std::filesystem::create_directories(root);
    std::filesystem::copy(SAMPLE_SITE, root, std::filesystem::copy_options::recursive);
    testsupport::StockServer server(site_.Path() + "/www");
    ASSERT_NE(server.Port(), 0) << server.Error();

    auto allShown = [&](size_t count) {
        std::vector<StandinImageInfo> images = Images();
        EXPECT_EQ(images.size(), count);
        for (const StandinImageInfo& info : images) {
            SCOPED_TRACE(info.url);
            EXPECT_EQ(info.status, 0);
            EXPECT_EQ(info.state, STANDIN_IMAGE_SHOWN);
        }
    };
    std::string index = Url(server.Port(), "/docs/sample/index.html");
    LoadURL(index);
    Settle();
    EXPECT_TRUE(Shows(Text(), "The HTML viewer control")) << Text();
    allShown(2);
    ASSERT_TRUE(Click("pages/about.html"));
    EXPECT_EQ(Location(), Url(server.Port(), "/docs/sample/pages/about.html"));
    allShown(1);
    ASSERT_TRUE(Click("gallery.html"));
    allShown(3);
    ASSERT_TRUE(Click("../index.html"));
    EXPECT_EQ(Location(), index);
    ASSERT_TRUE(Click("#details"));
    EXPECT_TRUE(testhost::RunUntil([&] { return ScrollTop() > 0.0; }, 5));
    if (Generation() == 3) {
        ASSERT_TRUE(Submit(0, {}));
        EXPECT_EQ(Location().rfind(Url(server.Port(), "/docs/sample/pages/result.html?"), 0), 0u) << Location();
        EXPECT_FALSE(Shows(Text(), "404")) << Text();
    }
    for (std::string const& line : server.RequestLines()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind("GET /docs/sample/", 0), 0u);
        EXPECT_EQ(line.find(".."), std::string::npos);
    }
    std::string log;
    for (std::string const& line : server.RequestLines()) log += line + "\n";
    EXPECT_NE(log.find("GET /docs/sample/images/photo.png"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /docs/sample/images/logo.png"), std::string::npos) << log;
}

// The sample site's own form, submitted from its file: page, shows the result page.
TEST_F(Callbacks, TheSampleSitesFormWorksFromAFile) {
    if (Generation() == 2) return;   // generation 2 has no form submission
    std::filesystem::path root = site_.Path() + "/sample";
    std::filesystem::create_directories(root);
    std::filesystem::copy(SAMPLE_SITE, root, std::filesystem::copy_options::recursive);
    LoadURL("file://" + root.string() + "/index.html");
    std::string result = testsupport::ReadFile(root.string() + "/pages/result.html");
    ASSERT_TRUE(Submit(0, {}));
    std::string expectedStart = "file://" + root.string() + "/pages/result.html?name=Ada";
    EXPECT_EQ(Location().rfind(expectedStart, 0), 0u) << Location();
    std::string title = result.substr(result.find("<h1>") + 4);
    title = title.substr(0, title.find("</h1>"));
    EXPECT_TRUE(Shows(Text(), title)) << Text();
}

// A host that tells of a closed connection only through the error code: the read ends there
// and the page is shown.
TEST_F(Callbacks, AConnectionClosedOnlyByItsErrorCodeEndsTheRead) {
    gClosedOnlyByErrorCode = true;
    std::string png = PngBytes(2, 5);
    HttpServer server({Reply::Bytes(Ok("<p>told by the code</p><img src=\"i.png\">")),
                           Reply::Bytes(Ok(png, "image/png"))});
    std::string url = Url(server.Port(), "/page.html");
    LoadURL(url);
    Settle();
    EXPECT_EQ(Since(0), Loaded(url));
    EXPECT_TRUE(Shows(Text(), "told by the code")) << Text();
    std::vector<StandinImageInfo> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bytes, png.size());
}

// Once the viewer is gone its widget may live on in the host's window: the engine's
// signals find no viewer and do nothing.
TEST_F(Callbacks, SignalsAfterTheViewerIsGoneDoNothing) {
    std::string url = "file://" + site_.Write("p.html", "<p><a href=\"q.html\">q</a></p>");
    site_.Write("q.html", "<p>page q</p>");
    LoadURL(url);
    Settle();
    GtkWidget* window = testhost::WindowOf(instance_);
    ASSERT_NE(window, nullptr);
    Host::Get().Controls().DestroyInstance(instance_);
    instance_ = nullptr;

    size_t mark = Mark();
    ASSERT_TRUE(engine_.click_link(html_, "q.html"));
    testhost::RunUntilIdle(30, 5);
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_FALSE(Shows(Text(), "page q")) << Text();
    gtk_widget_destroy(window);
}

}  // namespace
}  // namespace gtkhtmltest
