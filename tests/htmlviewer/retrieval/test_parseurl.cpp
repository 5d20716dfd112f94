#include "htmlviewer/gtkhtml_viewer.h"
#include "tests/htmlviewer/retrieval/retrieval_fixture.h"

namespace {

struct ParseCase {
    const char* url;
    const char* scheme;
    const char* host;
    const char* path;
    long port;
};

const ParseCase kParseCases[] = {
    // url                                scheme   host       path                 port
    {"http://server/index.html",          "http",  "server",  "/index.html",         80},
    {"http://server",                     "http",  "server",  "/",                   80},
    {"http://server:8080/a/b?x=1#f",      "http",  "server",  "/a/b?x=1#f",        8080},
    {"http://server:/x",                  "http",  "server",  "/x",                   0},
    {"http://server: 81/x",               "http",  "server",  "/x",                  81},
    {"http://server:-5/",                 "http",  "server",  "/",                   -5},
    {"http://h/p:1",                      "http",  "h",       "/p:1",                80},
    {"HTTP://Server/",                    "HTTP",  "Server",  "/",                   80},
    {"ftp://files/pub",                   "ftp",   "files",   "/pub",                80},
    {"http://a/x?u=http://b/y",           "http",  "a",       "/x?u=http://b/y",     80},
    {"file:///home/u/p.html",             "file",  "",        "/home/u/p.html",      80},
    {"FILE:////tmp/x",                    "FILE",  "",        "/tmp/x",              80},
    {"file://localhost/home/u/p.html",    "file",  "",        "localhost/home/u/p.html", 80},
    {"file://",                           "file",  "",        "/",                   80},
    {"file:///",                          "file",  "",        "/",                   80},
    {"://server/x",                       "",      "server",  "/x",                  80},
    {"server/page",                       "",      "server",  "/page",               80},
    {"server:81",                         "",      "server",  "/",                   81},
    {"/home/u/p.html",                    "",      "",        "/home/u/p.html",      80},
    {"file:relative",                     "",      "file",    "/",                    0},
    {"",                                  "",      "",        "/",                   80},
    // user name and password: the user name is taken for the host, the password for the port
    {"http://user:secret@host/x",         "http",  "user",    "/x",                   0},
    {"http://user:8080@host/x",           "http",  "user",    "/x",                8080},
    // the port is read only up to its first non-digit
    {"http://h:12ab/",                    "http",  "h",       "/",                   12},
    {"http://h:99999/",                   "http",  "h",       "/",                99999},
    // a number too large for any port stays too large instead of wrapping round to one
    {"http://h:4295009723/",              "http",  "h",       "/",           0x7FFFFFFF},
    {"http://h:99999999999999999999/x",   "http",  "h",       "/x",          0x7FFFFFFF},
    {"http://h:-4294967216/",             "http",  "h",       "/",          -0x7FFFFFFF},
};

TEST(ParseURL, SplitsEveryFormIntoSchemeHostPathAndPort) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(std::string("url '") + c.url + "'");
        string scheme("stale"), host("stale"), path("stale");
        long port = -12345;
        HTMLViewerUsingGtkHTML::ParseURL(string(c.url), &scheme, &host, &path, &port);
        EXPECT_EQ(Bytes(scheme), c.scheme);
        EXPECT_EQ(Bytes(host), c.host);
        EXPECT_EQ(Bytes(path), c.path);
        EXPECT_EQ(port, c.port);
    }
}

// The pieces are bytes of the input: case and non-ASCII bytes come through untouched.
TEST(ParseURL, KeepsTheBytesOfTheInput) {
    string scheme, host, path;
    long port = 0;
    HTMLViewerUsingGtkHTML::ParseURL(Str("HtTp://H\xC3\xA9te/\xFF%41 b"), &scheme, &host, &path, &port);
    EXPECT_EQ(Bytes(scheme), "HtTp");
    EXPECT_EQ(Bytes(host), "H\xC3\xA9te");
    EXPECT_EQ(Bytes(path), "/\xFF%41 b");
    EXPECT_EQ(port, 80);
}

}  // namespace
