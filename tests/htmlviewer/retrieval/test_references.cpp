// Reference resolution on the pieces the GtkHTML backend keeps of its page, with the
// examples of RFC 3986 section 5.4, and the location rebuilt from the result.
#include "htmlviewer/gtkhtml_viewer.h"
#include "htmlviewer/references.h"
#include "tests/htmlviewer/retrieval/retrieval_fixture.h"

namespace {

// Base 'http://a/b/c/d;p?q' as the viewer keeps it: the path with its query.
const char kBasePath[] = "/b/c/d;p?q";

// One row pairs a reference with the text that merging it into kBasePath must give. Both are C
// strings, so a row cannot hold a zero byte inside its text.
struct MergeCase {
    const char* reference;
    const char* path;   // path, query and fragment of the result
};

// For '../g' the base gives up its query and last segment, leaving '/b/c/', the two dots remove
// 'c/', and 'g' lands at '/b/g'. An empty reference and '?y' keep the last segment 'd;p', while
// '%2e%2e' stays an ordinary name because escapes are not decoded before the dots are looked at.
const MergeCase kMergeCases[] = {
    // RFC 3986 5.4.1, normal examples (those without scheme or authority)
    {"g",             "/b/c/g"},
    {"./g",           "/b/c/g"},
    {"g/",            "/b/c/g/"},
    {"/g",            "/g"},
    {"?y",            "/b/c/d;p?y"},
    {"g?y",           "/b/c/g?y"},
    {"#s",            "/b/c/d;p?q#s"},
    {"g#s",           "/b/c/g#s"},
    {"g?y#s",         "/b/c/g?y#s"},
    {";x",            "/b/c/;x"},
    {"g;x",           "/b/c/g;x"},
    {"g;x?y#s",       "/b/c/g;x?y#s"},
    {"",              "/b/c/d;p?q"},
    {".",             "/b/c/"},
    {"./",            "/b/c/"},
    {"..",            "/b/"},
    {"../",           "/b/"},
    {"../g",          "/b/g"},
    {"../..",         "/"},
    {"../../",        "/"},
    {"../../g",       "/g"},
    // 5.4.2, abnormal examples: never above the root, dots inside names and queries kept
    {"../../../g",    "/g"},
    {"../../../../g", "/g"},
    {"/./g",          "/g"},
    {"/../g",         "/g"},
    {"g.",            "/b/c/g."},
    {".g",            "/b/c/.g"},
    {"g..",           "/b/c/g.."},
    {"..g",           "/b/c/..g"},
    {"./../g",        "/b/g"},
    {"./g/.",         "/b/c/g/"},
    {"g/./h",         "/b/c/g/h"},
    {"g/../h",        "/b/c/h"},
    {"g;x=1/./y",     "/b/c/g;x=1/y"},
    {"g;x=1/../y",    "/b/c/y"},
    {"g?y/./x",       "/b/c/g?y/./x"},
    {"g?y/../x",      "/b/c/g?y/../x"},
    {"g#s/./x",       "/b/c/g#s/./x"},
    {"g#s/../x",      "/b/c/g#s/../x"},
    // what pages write
    {"/",             "/"},
    {"a b.html",      "/b/c/a b.html"},
    {"%2e%2e/x",      "/b/c/%2e%2e/x"},
};

TEST(References, MergeAsRFC3986Says) {
    for (const MergeCase& c : kMergeCases) {
        // The rows share one expectation, so the trace is what tells which reference failed.
        SCOPED_TRACE(std::string("reference '") + c.reference + "'");
        EXPECT_EQ(Bytes(MergeReference(string(kBasePath), Str(c.reference))), c.path);
    }
}

// A slash after '?' or '#' is no directory boundary: '/a/b?u=/x/y' has the directory '/a', so 'c'
// becomes '/a/c'. An empty base still yields a leading slash, and a base that starts without one
// keeps its first segment, as 'localhost/x/p.html' with '../y' shows.
TEST(References, OtherBasesAndTheirDirectories) {
    struct {
        const char* base;
        const char* reference;
        const char* path;
        // The closing slash is left off: '/docs/' gives '/docs', and '/index.html', '/' and an
        // empty base all give an empty text.
        const char* directory;   // of the base
    } const cases[] = {
        {"/index.html",          "a.html",   "/a.html",             ""},
        {"/index.html",          "../a",     "/a",                  ""},
        {"/",                    "x/y",      "/x/y",                ""},
        {"/docs/",               "x",        "/docs/x",             "/docs"},
        {"/a/b?u=/x/y",          "c",        "/a/c",                "/a"},
        {"/a/b#f/g",             "c",        "/a/c",                "/a"},
        {"/home/u/form.html",    "?q=a",     "/home/u/form.html?q=a", "/home/u"},
        {"/src/",                "img/a.png", "/src/img/a.png",     "/src"},
        {"localhost/x/p.html",   "../y",     "localhost/y",         "localhost/x"},
        {"",                     "a",        "/a",                  ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(Bytes(MergeReference(Str(c.base), Str(c.reference))), c.path);
        EXPECT_EQ(Bytes(DirectoryOf(Str(c.base))), c.directory);
    }
}

// A scheme starts with an ASCII letter and goes on with letters, digits, '+', '-' or '.' up to the
// colon. '1a:b' fails on its digit, 'a b:c' on the blank and 'a/b:c' on the slash before the
// colon, while 'x:' passes with nothing behind it.
TEST(References, OnlyASchemeBeforeTheFirstColonMakesAReferenceAbsolute) {
    struct {
        const char* reference;
        bool absolute;
    } const cases[] = {
        {"http://h/x", true},    {"FILE:///etc/passwd", true}, {"mailto:a@b", true}, {"a+b-c.d:x", true},
        {"x:", true},            {"page.html", false},         {"a/b:c", false},     {"?x=http://h/", false},
        {"#top", false},         {"1a:b", false},              {":x", false},        {"a b:c", false},
        {"//h/x", false},        {"", false},                  {"\xC3\xA9:x", false}, {"page.html#a:b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(HasScheme(Str(c.reference)), c.absolute);
    }
    // a first segment with a colon cannot start a relative reference
    struct {
        const char* reference;
        // True when a colon comes before the first '/', '?' or '#', whatever precedes it. This is
        // wider than HasScheme: '1a:b' and ':x' have no scheme but count here, and './a:b' does
        // not.
        bool colon;
    } const segments[] = {
        {"http://h/x", true}, {"://server/x", true}, {"1a:b", true},        {"a b:c", true},
        {":x", true},         {"a/b:c", false},      {"?x=http://h/", false}, {"#a:b", false},
        {"page.html", false}, {"", false},           {"/x:y", false},       {"./a:b", false},
    };
    for (const auto& c : segments) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(ColonInFirstSegment(Str(c.reference)), c.colon);
    }
}

// The first '#' decides before any '?' is considered: '/a?q=1#f#g' splits into '/a?q=1' and 'f#g',
// and in '/a#f?q' the question mark belongs to the fragment.
TEST(References, FragmentsAndQueriesAreSplitOffAtTheirFirstMark) {
    struct {
        const char* text;
        const char* withoutFragment;
        // Given without its mark, so a text ending in '#' and one with no '#' both give an empty
        // fragment.
        const char* fragment;
        // Neither query nor fragment remains: '/a?' loses its mark here, though WithoutFragment
        // keeps it.
        const char* path;
    } const cases[] = {
        {"/a/b.html",            "/a/b.html",      "",          "/a/b.html"},
        {"/a/b.html#part",       "/a/b.html",      "part",      "/a/b.html"},
        {"/a?q=1#f#g",           "/a?q=1",         "f#g",       "/a"},
        {"/a#f?q",               "/a",             "f?q",       "/a"},
        {"/a?",                  "/a?",            "",          "/a"},
        {"#",                    "",               "",          ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Bytes(WithoutFragment(Str(c.text))), c.withoutFragment);
        EXPECT_EQ(Bytes(FragmentOf(Str(c.text))), c.fragment);
        EXPECT_EQ(Bytes(PathPart(Str(c.text))), c.path);
    }
}

// A rebuilt location names the port only when it is not the default one.
TEST(References, RebuiltLocationsNameOnlyAPortThatIsNotTheDefault) {
    struct {
        const char* scheme;
        const char* host;
        const char* path;
        // For http, 80 is left out and 8080 is written. A file location shows no port at all, so
        // 1234 disappears.
        long port;
        const char* location;
    } const cases[] = {
        {"http", "h", "/a", 80, "http://h/a"},
        {"http", "h", "/a", 8080, "http://h:8080/a"},
        {"HTTP", "h", "/a?q#f", 81, "HTTP://h:81/a?q#f"},
        {"file", "", "/tmp/x", 1234, "file:///tmp/x"},
        {"", "h", "/b", 80, "://h/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // LocationOf is a static member, so no viewer has to be created. It keeps the scheme's
        // letter case, and an empty scheme still leaves '://' in front of the host.
        EXPECT_EQ(Bytes(HTMLViewerUsingGtkHTML::LocationOf(Str(c.scheme), Str(c.host), Str(c.path), c.port)), c.location);
    }
}

}  // namespace
