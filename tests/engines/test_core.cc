// The rendering core's pieces without a display: URLs, form encoding, byte sanitizing and
// what a parsed page reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/page.h"
#include "core/url.h"
#include "core/utf8.h"

namespace {

using standin::ResolveUrl;

TEST(Url, ResolvesReferencesAsBrowsersDo) {
    struct Case {
        const char *base;
        const char *reference;
        const char *expected;
    };
    // The normal and abnormal examples of RFC 3986 section 5.4, and the bases the engines see.
    const Case cases[] = {
        {"http://a/b/c/d;p?q", "g:h",           "g:h"},
        {"http://a/b/c/d;p?q", "g",             "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g",           "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/",            "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g",            "http://a/g"},
        {"http://a/b/c/d;p?q", "//g",           "http://g"},
        {"http://a/b/c/d;p?q", "?y",            "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y",           "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s",            "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g#s",           "http://a/b/c/g#s"},
        {"http://a/b/c/d;p?q", "",              "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", ".",             "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..",            "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g",          "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..",         "http://a/"},
        {"http://a/b/c/d;p?q", "../../../g",    "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g",          "http://a/g"},
        {"http://a/b/c/d;p?q", "g.",            "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", "g;x=1/../y",    "http://a/b/c/y"},
        {"http://127.0.0.1:8080/x/y.html", "z.html", "http://127.0.0.1:8080/x/z.html"},
        {"HTTP://h", "p",                       "http://h/p"},
        {"file:///home/u/docs/index.html", "img/a.png", "file:///home/u/docs/img/a.png"},
        {"file:///home/u/docs/index.html", "#top",      "file:///home/u/docs/index.html#top"},
        {"",                   "rel/x.html",    "rel/x.html"},
    };
    for (const Case &c : cases) {
        // All rows share one assertion, so the trace is what names the failing pair.
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(ResolveUrl(c.base, c.reference), c.expected);
    }
}

// The parts come back without their delimiters: user info is left out of the host, the query has
// no "?", the fragment no "#", and an IPv6 host loses its brackets. The letter case of the host is
// kept.
TEST(Url, ParsesHostPortAndRefusesBadPorts) {
    standin::Url url;
    ASSERT_TRUE(standin::ParseUrl("http://user@Host.example:8080/p/a?q=1#f", url));
    EXPECT_EQ(url.scheme, "http");
    EXPECT_EQ(url.host, "Host.example");
    EXPECT_EQ(url.port, 8080);
    EXPECT_EQ(url.path, "/p/a");
    EXPECT_EQ(url.query, "q=1");
    EXPECT_EQ(url.fragment, "f");
    // The same object is parsed into again, so the earlier host and port must be overwritten.
    ASSERT_TRUE(standin::ParseUrl("http://[::1]:81/", url));
    EXPECT_EQ(url.host, "::1");
    EXPECT_EQ(url.port, 81);
    // In turn: a port above 65535, a port with a letter in it, an IPv6 bracket that is not closed,
    // and a six-digit port.
    for (const char *bad : {"http://h:99999/", "http://h:8x/", "http://[::1/", "http://h:123456/"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(standin::ParseUrl(bad, url));
    }
}

TEST(Url, FormEncodingAndPercentDecoding) {
    // A space becomes "+", and the two bytes of the accented letter are escaped one by one. "*",
    // "-", "." and "_" stay literal while "~" does not.
    EXPECT_EQ(standin::FormUrlEncode("a b&c=d/\xC3\xA9*-._~\r\n"), "a+b%26c%3Dd%2F%C3%A9*-._%7E%0D%0A");
    EXPECT_EQ(standin::FormUrlEncode(""), "");
    EXPECT_EQ(standin::PercentDecode("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(standin::PercentDecode("100%"), "100%");
    EXPECT_EQ(standin::PercentDecode("%2"), "%2");
    // A malformed escape is copied through and decoding goes on after it, so "%zz" stays and "%41"
    // still becomes "A".
    EXPECT_EQ(standin::PercentDecode("%zz%41"), "%zzA");
}

// The rows pin down how many marks a bad sequence yields. F0 9F 98 is a good start that was cut
// short, so it gives one mark; in ED A0 80 the second byte cannot follow the first, so the three
// bytes give three marks.
TEST(Utf8, InvalidSequencesAndControlsBecomeReplacementCharacters) {
    struct Case {
        const char *label;
        std::string in;
        std::string out;
    };
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"valid text unchanged",       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"stray continuation bytes",   "a\x80\xBF" "b",                 "a" + r + r + "b"},
        {"truncated at the end",       "a\xF0\x9F\x98",                 "a" + r},
        {"truncated in the middle",    "a\xE2\x82z",                    "a" + r + "z"},
        {"overlong form",              "\xC0\xAF",                      r + r},
        {"surrogate",                  "\xED\xA0\x80",                  r + r + r},
        {"beyond U+10FFFF",            "\xF4\x90\x80\x80",              r + r + r + r},
        {"zero byte kept as a mark",   std::string("a\0b", 3),         "a" + r + "b"},
        {"controls, but not tab/LF/CR", "\x01\t\n\r\x7F",               r + "\t\n\r" + r},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The length is passed explicitly so that a zero byte inside the input does not end it.
        EXPECT_EQ(standin::SanitizeUtf8(c.in.data(), c.in.size()), c.out);
    }
}

// White space in the title is trimmed and folded. A source named twice is listed once, at its
// first place, and an img with an empty or absent src is left out.
TEST(Page, ReportsTitleBaseAndDistinctResourcesInOrder) {
    const std::string html =
        "<html><head><title>  The\n title </title><base href='http://b/'>"
        "<link rel='stylesheet' href='s.css'><link rel='alternate stylesheet' href='t.css'></head>"
        "<body><img src='a.png'><img src='b.png'><img src='a.png'><img src=''><img>"
        "<link rel='StyleSheet' href='s.css'></body></html>";
    auto page = standin::Page::Parse(html.data(), html.size());
    EXPECT_TRUE(page->hasTitle());
    EXPECT_EQ(page->title(), "The title");
    EXPECT_EQ(page->base(), "http://b/");
    std::vector<std::string> all;
    for (const auto &ref : page->references(true))
        all.push_back(ref.src);
    EXPECT_EQ(all, (std::vector<std::string>{"s.css", "t.css", "a.png", "b.png"}));
    // Without style sheets just the two distinct pictures remain.
    EXPECT_EQ(page->references(false).size(), 2u);

    auto empty = standin::Page::Parse("", 0);
    EXPECT_EQ(empty->markup(), "");
    EXPECT_FALSE(empty->hasTitle());
    // Four bytes is the exact length of the markup, with no terminator counted.
    auto untitled = standin::Page::Parse("<p>x", 4);
    EXPECT_FALSE(untitled->hasTitle());
}

}  // namespace
