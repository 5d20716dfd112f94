// What a page can reach through the control: the schemes this backend fetches, local files
// whose names hold "#", "?" or "%", file URLs that name another machine, a page's own base,
// and where a form's data go. Every test runs with each GtkHTML generation.
#include <unistd.h>

#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"

using testhost::Host;
using testhost::ObjectPool;
using testsupport::HttpServer;
using testsupport::Ok;
using testsupport::Reply;
using testsupport::RequestFor;
using testsupport::Url;

namespace gtkhtmltest {
namespace {

class Reach : public GtkHTMLControl {
protected:
    // LoadPage with a folder item whose URLPath the host gives as `urlPath`.
    void LoadFolderItem(std::string const& urlPath) {
        VORNobjectStruct* item = Host::Get().Objects().New("FolderItem");
        testhost::Value& value = ObjectPool::Obj(item)->props["URLPath"];
        value.kind = testhost::Value::kString;
        value.s = urlPath;
        LoadPage(item);
        Host::Get().Objects().Unlock(item);
    }
};

// The backend speaks no TLS and no FTP: a URL of any scheme but http and file reaches nobody
// (a listening server on its port must see nothing, least of all the query), whether it is
// loaded, clicked, submitted to, or a picture or style sheet of the page; the load is reported
// as one that fetched nothing and the page stays.
TEST_F(Reach, NoSchemeButHTTPAndFileIsSentInClear) {
    HttpServer listener({Reply::Bytes(Ok("<p>sent in clear</p>"))});
    const std::string at = HostPort(listener.Port());
    const std::string secure = "https://" + at + "/secure?token=s3cret";
    const std::string others[] = {secure, "HTTPS://" + at + "/caps", "ftp://" + at + "/pub/x.html",
                                  "gopher://" + at + "/1", "mailto:" + at};
    std::string page = FilePage("page.html", "<p>the page</p>"
                                             "<img src=\"https://" + at + "/pic.png\">"
                                             "<link rel=\"stylesheet\" href=\"https://" + at + "/style.css\">"
                                             "<a href=\"" + secure + "\">secure</a> <a href=\"mailto:" + at +
                                             "\">mail</a><form action=\"" + secure +
                                             "\"><input type=\"text\" name=\"q\"></form>");
    LoadURL(page);
    Settle();
    for (std::string const& url : others) {
        SCOPED_TRACE(url);
        size_t mark = Mark();
        LoadURL(url);
        EXPECT_EQ(Since(mark), Loaded(url));
        EXPECT_TRUE(Shows(Text(), "the page")) << Text();
    }
    for (std::string const& href : {secure, "mailto:" + at}) {
        SCOPED_TRACE(href);
        LoadURL(page);
        size_t mark = Mark();
        ASSERT_TRUE(Click(href));
        EXPECT_EQ(Since(mark), Loaded(href));
        EXPECT_TRUE(Shows(Text(), "the page")) << Text();
    }
    LoadURL(page);
    size_t mark = Mark();
    ASSERT_TRUE(Submit(0, {{"q", "a"}}));
    if (Generation() == 3) {
        EXPECT_EQ(Since(mark), Loaded("https://" + at + "/secure?q=a"));
    }
    for (StandinImageInfo const& image : Images()) EXPECT_EQ(image.state, STANDIN_IMAGE_BROKEN);
    EXPECT_EQ(listener.Targets(), std::vector<std::string>{});
}

// A <base href> belongs to its page: the local page shown next asks for its pictures where
// it is, not at the server the page before named (which would learn what the user opens).
TEST_F(Reach, ABaseHrefLastsOnlyForItsPage) {
    std::string remotePicture = PngBytes(2, 2);
    std::string localPicture = PngBytes(7, 3);
    HttpServer server;
    server.Page("/page.html", "<head><base href=\"" + Url(server.Port(), "/elsewhere/") +
                                  "\"></head><p>remote</p><img src=\"pic.png\">");
    server.Page("/elsewhere/pic.png", remotePicture, "image/png");
    server.Page("/pic.png", remotePicture, "image/png");   // generation 2 reads no base element
    site_.Write("local/pic.png", localPicture);
    std::string local = FilePage("local/page.html", "<p>local page</p><img src=\"pic.png\">");

    LoadURL(Url(server.Port(), "/page.html"));
    Settle();
    ASSERT_EQ(Images().size(), 1u);
    EXPECT_EQ(Images()[0].bytes, remotePicture.size());
    const size_t asked = server.Targets().size();
    LoadURL(local);
    Settle();
    std::vector<StandinImageInfo> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bytes, localPicture.size());
    EXPECT_EQ(images[0].state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(server.Targets().size(), asked) << "the local page's picture was asked of the server";
}

// A local file may be named with "#", "?" or "%": the host's URLPath and a page's links and
// pictures escape them, and the escape names the file, not a fragment or a query.
TEST_F(Reach, LocalFilesNamedWithHashQuestionMarkOrPercentOpen) {
    struct {
        const char* name;       // of the file
        const char* escaped;    // as a URL writes it
        const char* location;   // the escapes a location keeps: those of "%", "#" and "?"
    } const rows[] = {
        {"C#.html",    "C%23.html",      "C%23.html"},
        {"what?.html", "what%3F.html",   "what%3F.html"},
        {"100%.html",  "100%25.html",    "100%25.html"},
        {"%23.html",   "%2523.html",     "%2523.html"},
        {"a b#c.html", "a%20b%23c.html", "a b%23c.html"},
    };
    std::string png = PngBytes(3, 5);
    site_.Write("names/C#.png", png);
    site_.Write("names/a b.png", png);
    std::string links = "<p>index</p><img src=\"C%23.png\"><img src=\"a%20b.png\">";
    for (const auto& row : rows) {
        site_.Write(std::string("names/") + row.name, std::string("<p>file ") + row.name + "</p>");
        links += std::string("<a href=\"") + row.escaped + "\">" + row.escaped + "</a> ";
    }
    std::string index = FilePage("names/index.html", links);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string url = "file://" + site_.Path() + "/names/" + row.location;
        LoadFolderItem("file://" + site_.Path() + "/names/" + row.escaped);
        EXPECT_EQ(Location(), url);
        EXPECT_TRUE(Shows(Text(), std::string("file ") + row.name)) << Text();

        LoadURL(index);
        Settle();
        ASSERT_EQ(Images().size(), 2u);
        for (StandinImageInfo const& image : Images()) EXPECT_EQ(image.bytes, png.size()) << image.url;
        size_t mark = Mark();
        ASSERT_TRUE(Click(row.escaped));
        EXPECT_EQ(Since(mark), Loaded(url));
        EXPECT_TRUE(Shows(Text(), std::string("file ") + row.name)) << Text();
    }
}

// On a web page the same links ask for the escaped names, and a link's query and fragment
// stay as written: "%26" in a query is data, not a separator.
TEST_F(Reach, AnEscapedHashOrQueryInALinkReachesTheServerEscaped) {
    struct {
        const char* href;
        const char* request;
        const char* location;   // after the server
    } const rows[] = {
        {"C%23.html", "/x/C%23.html", "/x/C%23.html"},
        {"what%3F.html?q=%26", "/x/what%3F.html?q=%26", "/x/what%3F.html?q=%26"},
        {"a%20b.html#p%20q", "/x/a%20b.html", "/x/a b.html#p%20q"},
    };
    std::string links;
    for (const auto& row : rows) links += std::string("<a href=\"") + row.href + "\">" + row.href + "</a> ";
    HttpServer server({Reply::Bytes(Ok(links))});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.href);
        LoadURL(Url(server.Port(), "/x/index.html"));
        size_t mark = Mark();
        ASSERT_TRUE(Click(row.href));
        EXPECT_EQ(server.Requests().back(), RequestFor(row.request));
        EXPECT_EQ(Since(mark), Loaded(Url(server.Port(), row.location)));
    }
}

// A page that came over the web, with or without a scheme in its URL, leads to no local
// file: neither its links nor its pictures open one.
TEST_F(Reach, AWebPageWithoutASchemeOpensNoLocalFile) {
    std::string secret = site_.Write("secret.html", "<p>private page</p>");
    std::string png = site_.Write("secret.png", PngBytes(4, 4));
    HttpServer server({Reply::Bytes(Ok("<p>remote</p><a href=\"file://" + secret + "\">s</a><img src=\"file://" + png +
                                       "\">"))});
    for (std::string const& url : {HostPort(server.Port()) + "/p", Url(server.Port(), "/p")}) {
        SCOPED_TRACE(url);
        LoadURL(url);
        Settle();
        ASSERT_TRUE(Shows(Text(), "remote")) << Text();
        ASSERT_EQ(Images().size(), 1u);
        EXPECT_EQ(Images()[0].state, STANDIN_IMAGE_BROKEN);
        size_t mark = Mark();
        ASSERT_TRUE(Click("file://" + secret));
        EXPECT_EQ(Since(mark), std::vector<std::string>{});
        EXPECT_TRUE(Shows(Text(), "remote")) << Text();
    }
}

// A file URL that names a host names another machine's file: "//g/x.html" on a local page
// and "file://g/x.html" open nothing, not "g/x.html" below the working directory; the host
// "localhost" is this machine.
TEST_F(Reach, AFileURLWithAHostOpensOnlyForLocalhost) {
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    site_.Write("cwd/g/x.html", "<p>below the working directory</p>");
    std::string local = site_.Write("cwd/local.html", "<p>this machine</p>");
    ASSERT_EQ(chdir((site_.Path() + "/cwd").c_str()), 0);
    std::string page = FilePage("page.html", "<p>the page</p><a href=\"//g/x.html\">other host</a>"
                                             "<a href=\"//localhost" + local + "\">localhost</a>");
    LoadURL(page);
    size_t mark = Mark();
    ASSERT_TRUE(Click("//g/x.html"));
    EXPECT_EQ(Since(mark), Loaded("file://g/x.html"));
    EXPECT_TRUE(Shows(Text(), "the page")) << Text();
    for (std::string const& url : {std::string("file://g/x.html"), std::string("FILE://G/x.html")}) {
        SCOPED_TRACE(url);
        LoadURL(url);
        EXPECT_TRUE(Shows(Text(), "the page")) << Text();
    }
    mark = Mark();
    ASSERT_TRUE(Click("//localhost" + local));
    EXPECT_EQ(Since(mark), Loaded("file://localhost" + local));
    EXPECT_TRUE(Shows(Text(), "this machine")) << Text();
    LoadURL(page);
    LoadURL("file://LocalHost" + local);
    EXPECT_TRUE(Shows(Text(), "this machine")) << Text();
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
}

// A form's data replace the action's query and go before its fragment, where the server
// sees them and the page then jumps to. With no data at all the query is still there, empty.
TEST_F(Reach, AFormsDataGoBeforeTheActionsFragment) {
    if (Generation() == 2) return;   // generation 2 submits no forms
    struct {
        const char* action;
        const char* request;
        const char* location;
    } const rows[] = {
        {"find#res", "/x/find?q=a", "/x/find?q=a#res"},
        {"find?old=1#res", "/x/find?q=a", "/x/find?q=a#res"},
        {"find?old=1", "/x/find?q=a", "/x/find?q=a"},
        {"#res", "/x/index.html?q=a", "/x/index.html?q=a#res"},
    };
    HttpServer server;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        server.Page("/x/index.html", std::string("<form action=\"") + row.action +
                                         "\"><input type=\"text\" name=\"q\"></form>");
        server.Page(row.request, "<p>results</p>");
        LoadURL(Url(server.Port(), "/x/index.html"));
        size_t mark = Mark();
        ASSERT_TRUE(Submit(0, {{"q", "a"}}));
        EXPECT_EQ(server.Targets().back(), row.request);
        EXPECT_EQ(Since(mark), Loaded(Url(server.Port(), row.location)));
        EXPECT_TRUE(Shows(Text(), "results")) << Text();
    }
    // The engine passes no data: still a query, empty.
    server.Page("/x/find?", "<p>empty query</p>");
    LoadURL(Url(server.Port(), "/x/index.html"));
    size_t mark = Mark();
    g_signal_emit_by_name(html_, "submit", "get", "find", nullptr);
    Settle();
    EXPECT_EQ(server.Targets().back(), "/x/find?");
    EXPECT_EQ(Since(mark), Loaded(Url(server.Port(), "/x/find?")));
}

}  // namespace
}  // namespace gtkhtmltest
