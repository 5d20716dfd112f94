// Page loads through the control: locations, reference resolution, cancelling, history,
// page sources and folder items. Every test runs with each GtkHTML generation.
#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include "standin/paths.h"
#include "testhost/sockets.h"

using testhost::Host;
using testhost::ObjectPool;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Ok;
using testsupport::RequestFor;
using testsupport::Url;

namespace gtkhtmltest {
namespace {

using PageLoad = GtkHTMLControl;

// A sheet's @import names a sheet relative to the importing one, whose address may have a
// query (from a file page never part of the file's name); the imported rule hides a line.
TEST_F(PageLoad, AnImportedSheetIsFetchedBesideTheSheetThatImportsIt) {
    struct Case {
        const char* label;
        const char* page;      // path of the page
        const char* link;      // its <link href>
        const char* sheet;     // path of the linked sheet
        const char* imported;  // path of the sheet it imports as "sub.css"
    };
    const Case cases[] = {
        {"a sheet in a folder beside the page's", "/a/p.html", "../s/main.css", "/s/main.css", "/s/sub.css"},
        {"a sheet with a query", "/doc/index.html", "_static/theme.css?2022.1", "/doc/_static/theme.css",
         "/doc/_static/sub.css"},
    };
    const std::string page = "<p class=\"gone\">hidden by the import</p><p>shown</p>";
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const std::string html = "<link rel=\"stylesheet\" href=\"" + std::string(row.link) + "\">" + page;
        const char kImport[] = "@import url(\"sub.css\");";
        const char kHide[] = ".gone { display: none }";
        {
            SCOPED_TRACE("from a file page");
            std::string url = FilePage(row.page + 1, html);
            site_.Write(row.sheet + 1, kImport);
            site_.Write(row.imported + 1, kHide);
            LoadURL(url);
            Settle();
            EXPECT_FALSE(Shows(Text(), "hidden by the import")) << Text();
            EXPECT_TRUE(Shows(Text(), "shown")) << Text();
        }
        {
            SCOPED_TRACE("over HTTP");
            HttpServer server;
            server.Page(row.page, html);
            std::string linked = row.sheet + std::string(strchr(row.link, '?') ? strchr(row.link, '?') : "");
            server.Page(linked, kImport, "text/css");
            server.Page(row.imported, kHide, "text/css");
            LoadURL(Url(server.Port(), row.page));
            Settle();
            EXPECT_EQ(server.Count(row.imported), 1) << ::testing::PrintToString(server.Targets());
            EXPECT_FALSE(Shows(Text(), "hidden by the import")) << Text();
            EXPECT_TRUE(Shows(Text(), "shown")) << Text();
        }
    }
}

// No "://": the text is split as host and path and fetched over HTTP; the page's scheme is
// then empty, so its relative links rebuild locations that start with "://".
TEST_F(PageLoad, AURLWithoutSchemeIsFetchedFromTheHostItNames) {
    HttpServer server({Reply::Bytes(Ok("<p>host only</p><a href=\"b.html\">to b</a>")),
                           Reply::Bytes(Ok("<p>page b</p>"))});
    std::string url = HostPort(server.Port()) + "/a.html";
    LoadURL(url);
    EXPECT_EQ(Since(0), Loaded(url));
    EXPECT_EQ(Location(), url);
    EXPECT_TRUE(Shows(Text(), "host only")) << Text();

    const size_t clicked = Mark();
    ASSERT_TRUE(Click("b.html"));
    std::string rebuilt = "://" + HostPort(server.Port()) + "/b.html";
    EXPECT_EQ(Since(clicked), Loaded(rebuilt));
    EXPECT_EQ(Location(), rebuilt);
    EXPECT_TRUE(Shows(Text(), "page b")) << Text();
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0], RequestFor("/a.html"));
    EXPECT_EQ(server.Requests()[1], RequestFor("/b.html"));
}

// A bare path is no file load: it names no host, so nothing is fetched, yet the load is
// reported and recorded, and the view keeps the page it had.
TEST_F(PageLoad, APathWithoutSchemeFetchesNothingButIsReportedAndRecorded) {
    std::string first = FilePage("first.html", "<p>first page</p>");
    LoadURL(first);
    EXPECT_EQ(Since(0), Loaded(first));
    const size_t bare = Mark();
    LoadURL("/home/u/page.html");
    EXPECT_EQ(Since(bare), Loaded("/home/u/page.html"));
    EXPECT_EQ(testhost::SocketsCreated(), 0u);
    EXPECT_EQ(Location(), "/home/u/page.html");
    EXPECT_TRUE(Shows(Text(), "first page")) << Text();

    ASSERT_TRUE(Can("_CanGoBack() as Boolean"));
    const size_t back = Mark();
    Call("_GoBack()");
    EXPECT_EQ(Since(back), Loaded(first));
}

TEST_F(PageLoad, ARelativeLinkOfAFilePageResolvesInItsDirectory) {
    std::string index = FilePage("docs/index.html", "<a href=\"img/a.html\">a</a>");
    site_.Write("docs/img/a.html", "<p>the file below docs</p>");
    LoadURL(index);
    ASSERT_TRUE(Click("img/a.html"));
    std::string target = "file://" + site_.Path() + "/docs/img/a.html";
    EXPECT_EQ(Since(0), [&] {
        std::vector<std::string> all = Loaded(index);
        for (const std::string& e : Loaded(target)) all.push_back(e);
        return all;
    }());
    EXPECT_EQ(Location(), target);
    EXPECT_TRUE(Shows(Text(), "the file below docs")) << Text();
}

// An HTTP page resolves a relative reference in its own directory too; the rebuilt location
// names the port, which is not 80 here.
TEST_F(PageLoad, ARelativeLinkOfAnHTTPPageResolvesInItsDirectory) {
    HttpServer server({Reply::Bytes(Ok("<a href=\"img/a.html\">a</a>")), Reply::Bytes(Ok("<p>docs img</p>"))});
    std::string index = Url(server.Port(), "/docs/index.html");
    LoadURL(index);
    EXPECT_EQ(Since(0), Loaded(index));
    const size_t clicked = Mark();
    ASSERT_TRUE(Click("img/a.html"));
    std::string target = Url(server.Port(), "/docs/img/a.html");
    EXPECT_EQ(Since(clicked), Loaded(target));
    EXPECT_EQ(Location(), target);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1], RequestFor("/docs/img/a.html"));

    // and a later GoBack/GoForward reaches the same server through that location
    const size_t back = Mark();
    Call("_GoBack()");
    EXPECT_EQ(Since(back), Loaded(index));
    const size_t forward = Mark();
    Call("_GoForward()");
    EXPECT_EQ(Since(forward), Loaded(target));
    ASSERT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(server.Requests()[3], RequestFor("/docs/img/a.html"));
}

TEST_F(PageLoad, TheFileSchemeIsRecognisedInAnyCase) {
    std::string path = site_.Write("caps/page.html", "<p>capital scheme</p><a href=\"next.html\">n</a>");
    site_.Write("caps/next.html", "<p>next in caps</p>");
    LoadURL("FILE://" + path);
    EXPECT_EQ(Since(0), Loaded("FILE://" + path));
    EXPECT_EQ(testhost::SocketsCreated(), 0u);
    EXPECT_TRUE(Shows(Text(), "capital scheme")) << Text();
    const size_t clicked = Mark();
    ASSERT_TRUE(Click("next.html"));
    EXPECT_EQ(Since(clicked), Loaded("FILE://" + site_.Path() + "/caps/next.html"));
    EXPECT_TRUE(Shows(Text(), "next in caps")) << Text();
}

TEST_F(PageLoad, ACancelledLoadChangesOnlyTheLocationAndTheHistoryPosition) {
    std::string p = FilePage("p.html", "<p>page P</p>");
    std::string q = FilePage("q.html", "<p>page Q</p>");
    std::string r = FilePage("r.html", "<p>page R</p>");
    LoadURL(p);
    LoadURL(q);
    gEventLog.cancelURLs = {p, r};

    size_t mark = Mark();
    LoadURL(r);
    EXPECT_EQ(Since(mark), std::vector<std::string>{"CancelLoad " + r});
    EXPECT_EQ(Location(), r);
    EXPECT_TRUE(Shows(Text(), "page Q")) << Text();
    EXPECT_TRUE(Can("_CanGoBack() as Boolean"));
    EXPECT_FALSE(Can("_CanGoForward() as Boolean")) << "the refused page was not recorded";

    mark = Mark();
    Call("_GoBack()");
    EXPECT_EQ(Since(mark), std::vector<std::string>{"CancelLoad " + p});
    EXPECT_EQ(Location(), p);
    EXPECT_TRUE(Shows(Text(), "page Q")) << "the page did not change";
    EXPECT_FALSE(Can("_CanGoBack() as Boolean")) << "the position moved all the same";
    EXPECT_TRUE(Can("_CanGoForward() as Boolean"));
}

TEST_F(PageLoad, LoadingAfterGoingBackDropsThePagesAhead) {
    std::string p = FilePage("p.html", "<p>page P</p>");
    std::string q = FilePage("q.html", "<p>page Q</p>");
    std::string r = FilePage("r.html", "<p>page R</p>");
    std::string s = FilePage("s.html", "<p>page S</p>");
    LoadURL(p);
    EXPECT_FALSE(Can("_CanGoBack() as Boolean")) << "one entry";
    EXPECT_FALSE(Can("_CanGoForward() as Boolean"));
    LoadURL(q);
    LoadURL(r);
    EXPECT_TRUE(Can("_CanGoBack() as Boolean"));
    EXPECT_FALSE(Can("_CanGoForward() as Boolean"));

    size_t mark = Mark();
    Call("_GoBack()");
    Call("_GoBack()");
    std::vector<std::string> back = Loaded(q);
    for (const std::string& e : Loaded(p)) back.push_back(e);
    EXPECT_EQ(Since(mark), back);
    EXPECT_TRUE(Shows(Text(), "page P")) << Text();
    EXPECT_FALSE(Can("_CanGoBack() as Boolean"));
    EXPECT_TRUE(Can("_CanGoForward() as Boolean"));

    LoadURL(s);   // the history becomes P, S
    EXPECT_FALSE(Can("_CanGoForward() as Boolean"));
    EXPECT_TRUE(Can("_CanGoBack() as Boolean"));
    mark = Mark();
    Call("_GoForward()");   // nothing ahead: no load
    EXPECT_TRUE(Since(mark).empty());
    Call("_GoBack()");
    EXPECT_EQ(Since(mark), Loaded(p));
    EXPECT_FALSE(Can("_CanGoBack() as Boolean"));
    mark = Mark();
    Call("_GoBack()");   // nothing behind: no load
    EXPECT_TRUE(Since(mark).empty());
    Call("_GoForward()");
    EXPECT_EQ(Since(mark), Loaded(s));
    EXPECT_TRUE(Shows(Text(), "page S")) << Text();
    // going forward moved along the history without adding to it: P is right behind
    mark = Mark();
    Call("_GoBack()");
    EXPECT_EQ(Since(mark), Loaded(p));
    EXPECT_FALSE(Can("_CanGoBack() as Boolean"));
}

TEST_F(PageLoad, LoadingTheSamePageAgainAddsAnEntry) {
    std::string p = FilePage("p.html", "<p>page P</p>");
    LoadURL(p);
    LoadURL(p);
    std::vector<std::string> twice = Loaded(p);
    for (const std::string& event : Loaded(p)) twice.push_back(event);
    EXPECT_EQ(Since(0), twice);
    EXPECT_TRUE(Can("_CanGoBack() as Boolean"));
    const size_t back = Mark();
    Call("_GoBack()");
    EXPECT_EQ(Since(back), Loaded(p));
    EXPECT_FALSE(Can("_CanGoBack() as Boolean"));
    EXPECT_TRUE(Can("_CanGoForward() as Boolean"));
}

// Generation 3 shows the source with its references resolved in the base item's directory;
// generation 2 ignores the call. Neither raises events or moves the location.
TEST_F(PageLoad, APageSourceShowsOnlyWithGeneration3) {
    std::string p = FilePage("p.html", "<p>page P</p>");
    std::string png = PngBytes(4, 3);
    site_.Write("src/img/a.png", png);
    site_.Write("src/next.html", "<p>beside the source</p>");
    LoadURL(p);
    size_t mark = Mark();

    VORNobjectStruct* base = Host::Get().Objects().NewFolderItem(site_.Path() + "/src");
    LoadSource("<p>from source</p><img src=\"img/a.png\"><a href=\"next.html\">next</a>", base);
    Host::Get().Objects().Unlock(base);
    Settle();
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_EQ(Location(), p);
    if (Generation() == 2) {
        EXPECT_TRUE(Shows(Text(), "page P")) << Text();
        return;
    }
    EXPECT_TRUE(Shows(Text(), "from source")) << Text();
    std::vector<StandinImageInfo> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].status, 0);
    EXPECT_EQ(images[0].bytes, png.size());
    EXPECT_EQ(images[0].state, STANDIN_IMAGE_SHOWN);

    ASSERT_TRUE(Click("next.html"));
    EXPECT_EQ(Since(mark), Loaded("file://" + site_.Path() + "/src/next.html"));
    EXPECT_TRUE(Shows(Text(), "beside the source")) << Text();
}

// A page source is a local page whatever was shown before it: its references are files
// below the base item, not resources of the server of the page before.
TEST_F(PageLoad, APageSourceIsALocalPageAfterAnHTTPPage) {
    if (Generation() == 2) return;   // generation 2 does not show sources
    HttpServer server({Reply::Bytes(Ok("<p>remote page</p>")), Reply::Bytes(Ok("not an image"))});
    std::string png = PngBytes(6, 2);
    site_.Write("src/img/a.png", png);
    site_.Write("src/next.html", "<p>beside the source</p>");
    LoadURL(Url(server.Port(), "/remote/page.html"));
    VORNobjectStruct* base = Host::Get().Objects().NewFolderItem(site_.Path() + "/src");
    LoadSource("<p>from source</p><img src=\"img/a.png\"><a href=\"next.html\">next</a>", base);
    Host::Get().Objects().Unlock(base);
    Settle();
    std::vector<StandinImageInfo> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bytes, png.size());
    EXPECT_EQ(images[0].state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(server.Requests().size(), 1u) << "the image was asked of the server";

    // Its links are local files too, named without the server of the page before.
    const size_t mark = Mark();
    ASSERT_TRUE(Click("next.html"));
    EXPECT_EQ(Since(mark), Loaded("file://" + site_.Path() + "/src/next.html"));
    EXPECT_TRUE(Shows(Text(), "beside the source")) << Text();
}

TEST_F(PageLoad, AnEmptySourceIsAnEmptyPage) {
    std::string p = FilePage("p.html", "<p>page P</p>");
    LoadURL(p);
    EXPECT_EQ(Since(0), Loaded(p));
    const size_t empty = Mark();
    VORNobjectStruct* base = Host::Get().Objects().NewFolderItem(site_.Path());
    LoadSource(nullptr, base);
    Host::Get().Objects().Unlock(base);
    Settle();
    EXPECT_EQ(Since(empty), std::vector<std::string>{});
    EXPECT_EQ(Shows(Text(), "page P"), Generation() == 2) << Text();
}

// Generation 3 is handed text up to its first zero byte; generation 2 gets every byte.
TEST_F(PageLoad, AZeroByteCutsThePageOnlyForGeneration3) {
    HttpServer server({Reply::Bytes(Ok(std::string("<p>before the zero</p>\0<p>after the zero</p>", 44)))});
    LoadURL(Url(server.Port(), "/zero.html"));
    EXPECT_EQ(Since(0), Loaded(Url(server.Port(), "/zero.html")));
    EXPECT_TRUE(Shows(Text(), "before the zero")) << Text();
    EXPECT_EQ(Shows(Text(), "after the zero"), Generation() == 2) << Text();
}

// A redirect moves the page: events, location, history and the next relative link all name
// the server that delivered it.
TEST_F(PageLoad, ARedirectedLoadReportsWhereThePageCameFrom) {
    HttpServer target({Reply::Bytes(Ok("<p>final page</p><a href=\"next.html\">n</a>")), Reply::Bytes(Ok("<p>next</p>")),
                           Reply::Bytes(Ok("<p>final again</p>"))});
    std::string final = Url(target.Port(), "/docs/final.html");
    HttpServer first({Reply::Bytes("HTTP/1.0 302 Found\r\nLocation: " + final + "\r\n\r\n")});
    std::string start = Url(first.Port(), "/start");

    LoadURL(start);
    EXPECT_EQ(Since(0), (std::vector<std::string>{"CancelLoad " + start, "DocumentBegin " + start,
                                                  "DocumentComplete " + final}));
    EXPECT_EQ(Location(), final);
    const size_t clicked = Mark();
    ASSERT_TRUE(Click("next.html"));
    EXPECT_EQ(Since(clicked), Loaded(Url(target.Port(), "/docs/next.html")));
    const size_t back = Mark();
    Call("_GoBack()");
    EXPECT_EQ(Since(back), Loaded(final));
    EXPECT_EQ(first.Requests().size(), 1u);
    ASSERT_EQ(target.Requests().size(), 3u);
    EXPECT_EQ(target.Requests()[1], RequestFor("/docs/next.html"));
    EXPECT_EQ(target.Requests()[2], RequestFor("/docs/final.html"));
}

// A redirect moves the page only when its chain ends with a body fetched over http: one that
// ends in nothing, or at another scheme, is reported with the URL asked for, the view keeps
// its page, and the page's links still lead from where they did.
TEST_F(PageLoad, ARedirectThatDeliversNothingLeavesThePage) {
    HttpServer elsewhere({Reply::Bytes(Ok("<p>must not be shown</p>"))});
    HttpServer empty({Reply::Bytes("HTTP/1.0 200 OK\r\n\r\n")});
    int refused = testsupport::RefusedPort();
    ASSERT_NE(refused, 0);
    std::string secret = site_.Write("secret.html", "<p>private page</p>");
    const std::string targets[] = {
        Url(refused, "/gone.html"),
        Url(empty.Port(), "/empty.html"),
        "https://" + HostPort(elsewhere.Port()) + "/secure.html",
        "file://" + secret,
        "ftp://" + HostPort(elsewhere.Port()) + "/pub/x.html",
    };
    std::string page = FilePage("a/page.html", "<p>the page</p><a href=\"n.html\">n</a>");
    site_.Write("a/n.html", "<p>next to the page</p>");
    for (std::string const& target : targets) {
        SCOPED_TRACE(target);
        HttpServer redirecting({Reply::Bytes("HTTP/1.0 302 Found\r\nLocation: " + target + "\r\n\r\n")});
        std::string start = Url(redirecting.Port(), "/start");
        LoadURL(page);
        size_t mark = Mark();
        LoadURL(start);
        EXPECT_EQ(Since(mark), Loaded(start));
        EXPECT_EQ(Location(), start);
        EXPECT_TRUE(Shows(Text(), "the page")) << Text();
        Call("_GoBack()");
        mark = Mark();
        Call("_GoForward()");
        EXPECT_EQ(Since(mark), Loaded(start)) << "the history holds the URL asked for";
        mark = Mark();
        ASSERT_TRUE(Click("n.html"));
        EXPECT_EQ(Since(mark), Loaded("file://" + site_.Path() + "/a/n.html"));
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
}

// Generation 2 shows every page in a document of its own; the view holds the one it shows,
// and a page no longer shown is let go instead of being kept for the life of the viewer.
TEST_F(PageLoad, APageNoLongerShownIsLetGo) {
    if (Generation() == 3) return;   // one widget for every page: nothing to let go
    typedef void* (*DocumentOfView)(void*);
    void* library = dlopen(STANDIN_GTKHTML2_FILE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    DocumentOfView documentOf = reinterpret_cast<DocumentOfView>(dlsym(library, "standin_html2_view_get_document"));
    dlclose(library);
    ASSERT_NE(documentOf, nullptr);

    LoadURL(FilePage("one.html", "<p>page one</p>"));
    gpointer first = documentOf(html_);
    ASSERT_NE(first, nullptr);
    g_object_add_weak_pointer(G_OBJECT(first), &first);
    LoadURL(FilePage("two.html", "<p>page two</p>"));
    EXPECT_EQ(first, nullptr) << "the first page's document is still alive";
    if (first) g_object_remove_weak_pointer(G_OBJECT(first), &first);
    EXPECT_NE(documentOf(html_), nullptr);
    EXPECT_TRUE(Shows(Text(), "page two")) << Text();
}

// The page on screen stays what references resolve against until another page is shown: a
// load that is refused or fetches nothing moves neither its directory nor its server.
TEST_F(PageLoad, ALoadThatShowsNothingLeavesThePageAsTheBase) {
    HttpServer server({Reply::Bytes(Ok("<p>remote base</p><a href=\"n.html\">n</a>"))});
    HttpServer empty({Reply::Bytes("HTTP/1.0 200 OK\r\n\r\n")});
    int refused = testsupport::RefusedPort();
    ASSERT_NE(refused, 0);
    std::string filePage = FilePage("a/page.html", "<p>file base</p><a href=\"n.html\">n</a>");
    site_.Write("a/n.html", "<p>next to the file base</p>");
    site_.Write("b/n.html", "<p>next to the refused page</p>");
    std::string httpPage = Url(server.Port(), "/d/page.html");
    struct {
        const char* label;
        std::string base;       // the page shown
        std::string other;      // the load that shows nothing
        bool cancelled;
        std::string next;       // where the link leads afterwards
    } const rows[] = {
        {"file page, refused file load", filePage, "file://" + site_.Path() + "/b/page.html", true,
         "file://" + site_.Path() + "/a/n.html"},
        {"file page, missing file", filePage, "file://" + site_.Path() + "/b/missing.html", false,
         "file://" + site_.Path() + "/a/n.html"},
        {"file page, missing file at the root", filePage, "file:///no-such-page-at-the-root.html", false,
         "file://" + site_.Path() + "/a/n.html"},
        {"file page, refused port", filePage, Url(refused, "/x/y.html"), false, "file://" + site_.Path() + "/a/n.html"},
        {"HTTP page, refused port", httpPage, Url(refused, "/x/y.html"), false, Url(server.Port(), "/d/n.html")},
        {"HTTP page, empty answer", httpPage, Url(empty.Port(), "/x/y.html"), false, Url(server.Port(), "/d/n.html")},
        {"HTTP page, another name refused", httpPage, "http://localhost:" + std::to_string(refused) + "/x/y.html", false,
         Url(server.Port(), "/d/n.html")},
        {"HTTP page, refused file load", httpPage, "file://" + site_.Path() + "/b/page.html", true,
         Url(server.Port(), "/d/n.html")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        gEventLog.cancelURLs.clear();
        LoadURL(row.base);
        if (row.cancelled) gEventLog.cancelURLs = {row.other};
        LoadURL(row.other);
        EXPECT_EQ(Location(), row.other);
        size_t mark = Mark();
        ASSERT_TRUE(Click("n.html"));
        EXPECT_EQ(Since(mark), Loaded(row.next));
    }
    EXPECT_TRUE(access("/no-such-page-at-the-root.html", F_OK) != 0);
}

// A link leads where RFC 3986 says, from a page in a subdirectory with a query; what a
// reference cannot reach (above the root) stays at the root.
TEST_F(PageLoad, LinksOfAnHTTPPageResolveAgainstThePage) {
    HttpServer other({Reply::Bytes(Ok("<p>other</p>"))});
    const std::string otherHost = "//" + HostPort(other.Port());
    struct {
        std::string href;
        std::string request;   // the path asked for, as sent
        std::string location;  // after the server: empty for the page's own
        bool otherServer;
    } const rows[] = {
        {"/", "/", "", false},
        {"page.html", "/docs/guide/page.html", "", false},
        {"../images/x.png", "/docs/images/x.png", "", false},
        {"../../../../up.html", "/up.html", "", false},
        {"./a/./b/../c.html", "/docs/guide/a/c.html", "", false},
        {"sub/", "/docs/guide/sub/", "", false},
        {"?q=2", "/docs/guide/index.html?q=2", "", false},
        {"page.html?a=b/../c", "/docs/guide/page.html?a=b/../c", "", false},
        {"/top/./x/../y.html", "/top/y.html", "", false},
        {otherHost + "/o/../other.html", "/other.html", "", true},
        {"a b.html", "/docs/guide/a%20b.html", "/docs/guide/a b.html", false},
        {"1a:b.html", "/docs/guide/1a:b.html", "", false},   // no scheme starts with a digit
    };
    std::string links;
    for (const auto& row : rows) links += "<a href=\"" + row.href + "\">" + row.href + "</a> ";
    HttpServer server({Reply::Bytes(Ok(links))});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.href);
        LoadURL(Url(server.Port(), "/docs/guide/index.html?x=1"));
        size_t mark = Mark();
        size_t asked = (row.otherServer ? other : server).Requests().size();
        ASSERT_TRUE(Click(row.href));
        HttpServer& to = row.otherServer ? other : server;
        ASSERT_EQ(to.Requests().size(), asked + 1);
        EXPECT_EQ(to.Requests().back(), RequestFor(row.request));
        std::string path = row.location.empty() ? row.request : row.location;
        EXPECT_EQ(Since(mark), Loaded(Url(to.Port(), path)));
    }
}

// What a load reaches when its URL names a port no server can have, or a redirect carries
// control bytes: nothing; the load is reported with the URL asked for and the page stays.
TEST_F(PageLoad, AnImpossiblePortOrARedirectWithControlBytesReachesNothing) {
    HttpServer target({Reply::Bytes(Ok("<p>must not be shown</p>"))});
    std::string wrapped = "http://127.0.0.1:" + std::to_string(4294967296ull + static_cast<unsigned>(target.Port())) + "/";
    HttpServer control({Reply::Bytes("HTTP/1.0 302 Found\r\nLocation: " + Url(target.Port(), "/a\x01" "b") +
                                         "\r\n\r\n")});
    std::string redirecting = Url(control.Port(), "/moved");
    std::string first = FilePage("first.html", "<p>first page</p>");
    LoadURL(first);
    for (std::string const& url : {wrapped, std::string("http://127.0.0.1:65536/"), redirecting}) {
        SCOPED_TRACE(url);
        size_t mark = Mark();
        LoadURL(url);
        EXPECT_EQ(Since(mark), Loaded(url));
        EXPECT_EQ(Location(), url);
        EXPECT_TRUE(Shows(Text(), "first page")) << Text();
    }
    EXPECT_TRUE(target.Requests().empty());
    EXPECT_EQ(control.Requests().size(), 1u);
}

TEST_F(PageLoad, AFolderItemIsLoadedFromItsDecodedURLPath) {
    site_.Write("with space/a b.html", "<p>spaced file</p>");
    VORNobjectStruct* item = Host::Get().Objects().New("FolderItem");
    testhost::Value& urlPath = ObjectPool::Obj(item)->props["URLPath"];
    urlPath.kind = testhost::Value::kString;
    urlPath.s = "file://" + site_.Path() + "/with%20space/a%20b.html";
    LoadPage(item);
    Host::Get().Objects().Unlock(item);
    std::string decoded = "file://" + site_.Path() + "/with space/a b.html";
    EXPECT_EQ(Since(0), Loaded(decoded));
    EXPECT_EQ(Location(), decoded);
    EXPECT_TRUE(Shows(Text(), "spaced file")) << Text();
}

// The history leads back from a web page to the local page that led to it: going back is
// the user's step, not the web page's.
TEST_F(PageLoad, BackFromAWebPageReachesTheLocalPageBefore) {
    HttpServer server({Reply::Bytes(Ok("<p>remote page</p>"))});
    std::string local = FilePage("start.html", "<p>local start</p><a href=\"" + Url(server.Port(), "/r.html") + "\">r</a>");
    LoadURL(local);
    ASSERT_TRUE(Click(Url(server.Port(), "/r.html")));
    ASSERT_TRUE(Shows(Text(), "remote page")) << Text();
    size_t mark = Mark();
    Call("_GoBack()");
    EXPECT_EQ(Since(mark), Loaded(local));
    EXPECT_TRUE(Shows(Text(), "local start")) << Text();
}

// The fragment asked for is where the page opens, also when a redirect brought it from
// elsewhere without one.
TEST_F(PageLoad, ARedirectedLoadJumpsToTheFragmentAskedFor) {
    std::string page = "<p>top</p>";
    for (int i = 0; i < 300; ++i) page += "<p>filler line " + std::to_string(i) + "</p>";
    page += "<p><a name=\"end\">the end</a></p>";
    HttpServer target({Reply::Bytes(Ok(page))});
    HttpServer first({Reply::Bytes("HTTP/1.0 302 Found\r\nLocation: " + Url(target.Port(), "/long.html") + "\r\n\r\n")});
    LoadURL(Url(first.Port(), "/start#end"));
    EXPECT_TRUE(testhost::RunUntil([&] { return ScrollTop() > 0.0; }, 5)) << "the view did not move to the fragment";
}

TEST_F(PageLoad, ANilFolderItemRaisesNilObjectException) {
    LoadPage(nullptr);
    EXPECT_TRUE(gEventLog.events.empty());
    ASSERT_EQ(Host::Get().Objects().raised.size(), 1u);
    EXPECT_TRUE(Host::Get().Objects().IsA(Host::Get().Objects().raised[0], "NilObjectException"));
    EXPECT_EQ(Location(), "<nil>");
}

TEST_F(PageLoad, ANewViewerHasNoLocationAndNoHistory) {
    // The host shows the control's own widget; the engine's view inside is the viewer's to show.
    EXPECT_TRUE(gtk_widget_get_visible(html_)) << "Open() did not show the engine's widget";
    EXPECT_TRUE(gtk_widget_get_mapped(html_));
    // Scroll bars come when the page needs them, across as down.
    GtkPolicyType across = GTK_POLICY_NEVER, down = GTK_POLICY_NEVER;
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(scrolled_), &across, &down);
    EXPECT_EQ(across, GTK_POLICY_AUTOMATIC);
    EXPECT_EQ(down, GTK_POLICY_AUTOMATIC);
    // Mouse and keys are the engine widget's: the control leaves them to it.
    EXPECT_EQ((controltest::CallSlot<unsigned char, int, int, int>(instance_, 3, 10, 10, 0)), 0);
    EXPECT_EQ((controltest::CallSlot<unsigned char, int, int, int>(instance_, 8, 'a', 0, 0)), 0);
    EXPECT_EQ((controltest::CallSlot<unsigned char, int, int, int>(instance_, 8, 13, 36, 1)), 0);
    EXPECT_EQ(Location(), "<nil>");
    EXPECT_FALSE(Can("_CanGoBack() as Boolean"));
    EXPECT_FALSE(Can("_CanGoForward() as Boolean"));
    Call("_GoBack()");
    Call("_GoForward()");
    Call("Cancel()");
    EXPECT_TRUE(gEventLog.events.empty());
}

}  // namespace
}  // namespace gtkhtmltest
