// The rendering core's pieces without a display: URLs, form encoding, byte sanitizing and
// what a parsed page reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/charset.h"
#include "core/nesting.h"
#include "core/page.h"
#include "core/pagepath.h"
#include "core/url.h"
#include "core/utf8.h"

namespace {

using standin::ResolveUrl;

TEST(Url, ResolvesReferencesAsBrowsersDo) {
    // Each row resolves one reference against one base. A query-only reference keeps the last path
    // segment and replaces the query, while a fragment-only one keeps both. Parameters belong to
    // their segment: in "g;x=1/../y" the ".." removes all of "g;x=1". Above the root of an
    // absolute path extra ".." are dropped, so "../../../g" from /b/c/ gives /g. With a relative
    // base they are kept: from "s/", "../../sub.css" uses one to leave "s" and keeps the other,
    // giving "../sub.css".
    struct Case {
        const char* base;
        const char* reference;
        const char* expected;
    };
    // The normal and abnormal examples of RFC 3986 section 5.4, and the bases the engines see.
    const Case cases[] = {
        {"http://a/b/c/d;p?q", "g:h", "g:h"},
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
        {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..", "http://a/"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
        {"http://127.0.0.1:8080/x/y.html", "z.html", "http://127.0.0.1:8080/x/z.html"},
        {"HTTP://h", "p", "http://h/p"},
        {"file:///home/u/docs/index.html", "img/a.png", "file:///home/u/docs/img/a.png"},
        {"file:///home/u/docs/index.html", "#top", "file:///home/u/docs/index.html#top"},
        {"", "rel/x.html", "rel/x.html"},
        // Relative bases (a sheet as the page names it) keep the ".." that climb above them.
        {"../s/main.css", "sub.css", "../s/sub.css"},
        {"../../s/main.css", "../t/sub.css", "../../t/sub.css"},
        {"s/main.css", "../../sub.css", "../sub.css"},
        {"_static/theme.css?2022.1", "default.css", "_static/default.css"},
        {"/s/main.css", "../../sub.css", "/sub.css"},
    };
    for (const Case& c : cases) {
        // Many rows share a base, so the trace names both inputs; a failure otherwise shows just
        // the two results.
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(ResolveUrl(c.base, c.reference), c.expected);
    }
}

// Checks how the authority is split: the user part before "@" is not in the host, the host keeps
// its letter case, and the brackets around an IPv6 address are removed. Path, query and fragment
// come without losing order, and the "?" and "#" that separate them are not stored.
TEST(Url, ParsesHostPortAndRefusesBadPorts) {
    standin::Url url;
    ASSERT_TRUE(standin::ParseUrl("http://user@Host.example:8080/p/a?q=1#f", url));
    EXPECT_EQ(url.scheme, "http");
    EXPECT_EQ(url.host, "Host.example");
    EXPECT_EQ(url.port, 8080);
    EXPECT_EQ(url.path, "/p/a");
    EXPECT_EQ(url.query, "q=1");
    EXPECT_EQ(url.fragment, "f");
    ASSERT_TRUE(standin::ParseUrl("http://[::1]:81/", url));
    // The colons inside the brackets belong to the address; the port is what follows the closing
    // bracket, here 81.
    EXPECT_EQ(url.host, "::1");
    EXPECT_EQ(url.port, 81);
    // Two ports are above 65535, one has a letter after its digit, and one address lacks its
    // closing bracket. Each must make the whole parse fail, not fall back to a default port.
    for (const char* bad : {"http://h:99999/", "http://h:8x/", "http://[::1/", "http://h:123456/"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(standin::ParseUrl(bad, url));
    }
}

TEST(Url, FormEncodingAndPercentDecoding) {
    // The form rules differ from plain percent encoding: a space becomes "+", and "~" is escaped
    // while "*", "-", "." and "_" stay. Escaping works on bytes, so the two-byte letter gives two
    // escapes, %C3%A9.
    EXPECT_EQ(standin::FormUrlEncode("a b&c=d/\xC3\xA9*-._~\r\n"), "a+b%26c%3Dd%2F%C3%A9*-._%7E%0D%0A");
    EXPECT_EQ(standin::FormUrlEncode(""), "");
    EXPECT_EQ(standin::PercentDecode("a%20b%2Fc"), "a b/c");
    // A "%" without two hex digits after it is kept as text, whether the string ends too soon or
    // the digits are wrong.
    EXPECT_EQ(standin::PercentDecode("100%"), "100%");
    EXPECT_EQ(standin::PercentDecode("%2"), "%2");
    // Decoding goes on after a bad escape: "%zz" is copied through, and the following %41 still
    // becomes "A".
    EXPECT_EQ(standin::PercentDecode("%zz%41"), "%zzA");
}

TEST(Utf8, InvalidSequencesAndControlsBecomeReplacementCharacters) {
    struct Case {
        const char* label;
        std::string in;
        std::string out;
    };
    // U+FFFD in UTF-8. The number of marks matters as much as their presence: a sequence that
    // began well and was cut short becomes one mark, so F0 9F 98 gives one. Bytes that cannot
    // start or continue a valid sequence get one each, so the overlong C0 AF gives two, the
    // surrogate ED A0 80 three and F4 90 80 80 four.
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"valid text unchanged", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"stray continuation bytes",
         "a\x80\xBF"
         "b",
         "a" + r + r + "b"},
        {"truncated at the end", "a\xF0\x9F\x98", "a" + r},
        {"truncated in the middle", "a\xE2\x82z", "a" + r + "z"},
        {"overlong form", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"zero byte kept as a mark", std::string("a\0b", 3), "a" + r + "b"},
        {"controls, but not tab/LF/CR", "\x01\t\n\r\x7F", r + "\t\n\r" + r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The length is passed on its own because one row contains a zero byte, where a C string
        // would end after "a".
        EXPECT_EQ(standin::SanitizeUtf8(c.in.data(), c.in.size()), c.out);
    }
}

TEST(Page, ReportsTitleBaseAndDistinctResourcesInOrder) {
    // The markup mixes what must be reported with what must be left out: a title with line breaks
    // and repeated spaces, a picture and a style sheet named twice, an empty src, and an img with
    // no src at all.
    const std::string html =
        "<html><head><title>  The\n title </title><base href='http://b/'>"
        "<link rel='stylesheet' href='s.css'><link rel='alternate stylesheet' href='t.css'></head>"
        "<body><img src='a.png'><img src='b.png'><img src='a.png'><img src=''><img>"
        "<link rel='StyleSheet' href='s.css'></body></html>";
    auto page = standin::Page::Parse(html.data(), html.size());
    EXPECT_TRUE(page->HasTitle());
    // White space is trimmed at both ends and each inner run becomes a single space.
    EXPECT_EQ(page->Title(), "The title");
    EXPECT_EQ(page->Base(), "http://b/");
    std::vector<std::string> all;
    for (const auto& ref : page->References(true)) all.push_back(ref.src);
    // Repeats are dropped at their second appearance, so the order is that of first mention.
    // Alternate style sheets are listed too, and sources stay as written, not resolved against the
    // base.
    EXPECT_EQ(all, (std::vector<std::string>{"s.css", "t.css", "a.png", "b.png"}));
    // Passing false leaves out the style sheets, so just a.png and b.png remain.
    EXPECT_EQ(page->References(false).size(), 2u);

    auto empty = standin::Page::Parse("", 0);
    EXPECT_EQ(empty->Markup(), "");
    EXPECT_FALSE(empty->HasTitle());
    auto untitled = standin::Page::Parse("<p>x", 4);
    EXPECT_FALSE(untitled->HasTitle());
}

// A title counts once its end tag came: a page cut off inside it has none, even when more
// titles were to follow; an empty one is a title.
TEST(Page, ATitleCutOffBeforeItsEndIsNone) {
    // The flag is kept apart from the text because Title() is empty both for a page without a
    // title and for one whose title is empty; HasTitle() tells the two apart.
    const struct {
        const char* label;
        std::string html;
        bool has;
        const char* title;
    } cases[] = {
        {"cut inside the title", "<html><head><title>Long ti", false, ""},
        {"cut inside the end tag", "<html><head><title>Long title</tit", false, ""},
        {"cut inside a later title's text", "<title>First</title><p>x<title>Sec", true, "First"},
        {"the end tag without the rest of the page", "<title>Whole</title>", true, "Whole"},
        {"an empty title", "<title></title><p>x", true, ""},
        {"an end tag in other case", "<TITLE>Caps</TiTlE>", true, "Caps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto page = standin::Page::Parse(c.html.data(), c.html.size());
        // In the row cut inside its second title, the first is complete and must still be
        // reported, so the unfinished one may neither replace it nor clear it.
        EXPECT_EQ(page->HasTitle(), c.has);
        EXPECT_EQ(page->Title(), c.title);
    }
}

// A page is parsed for its title, base and resources only where its markup has a tag that
// could make one: each of those alone, in any case or spelling the parser takes, is found.
TEST(Page, FindsEachKindOfReferenceAloneInAnySpelling) {
    struct Case {
        const char* label;
        std::string html;
        std::string title, base;
        std::vector<std::string> references;  // stylesheets included
    };
    // Each row but the last two has a single kind of tag, so a spelling missed by the search for
    // such tags cannot be hidden by another tag that causes the parse anyway. The last two hold
    // the opposite: an img tag inside a comment, or "< img" with a space, must produce no
    // reference.
    const Case cases[] = {
        {"a picture in capitals", "<P>x<IMG SRC=a.png>", "", "", {"a.png"}},
        {"a picture as <image>", "<p>x<image src=b.png>", "", "", {"b.png"}},
        {"a title in mixed case", "<TiTlE>The  title</tItLe><p>x", "The title", "", {}},
        {"a base in capitals", "<BASE HREF='http://b/'><p>x", "", "http://b/", {}},
        {"a style sheet in capitals", "<LINK REL=stylesheet HREF=s.css><p>x", "", "", {"s.css"}},
        {"a tag in a comment only", "<p>x<!-- <img src=c.png> --></p>", "", "", {}},
        {"none of them", "<table border=1><tr><td>1 < img</td></tr></table>", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto page = standin::Page::Parse(c.html.data(), c.html.size());
        // Whether a title is expected follows from the text being non-empty, so this table cannot
        // describe an empty title; the test before this one covers it.
        EXPECT_EQ(page->HasTitle(), !c.title.empty());
        EXPECT_EQ(page->Title(), c.title);
        EXPECT_EQ(page->Base(), c.base);
        std::vector<std::string> all;
        for (const auto& ref : page->References(true)) all.push_back(ref.src);
        EXPECT_EQ(all, c.references);
    }
}

// A page with nothing to find is parsed only as far as decides its mode: quirks mode comes
// out as the whole parse has it (the engine before, kept runnable, parses every page whole).
TEST(Page, QuirksModeOfAPageWithNothingToFindIsTheWholeParsesMode) {
    // The quirks column is the expected mode. A comment, white space or a processing instruction
    // before the document type does not matter, but text does, since it ends the place where one
    // may stand. For HTML 4.01 Transitional the system identifier decides: without it the page is
    // in quirks mode, with it not.
    const struct {
        const char* label;
        std::string html;
        bool quirks;
    } cases[] = {
        {"no document type", "<table border=1><tr><td>x</td></tr></table>", true},
        {"the standard one", "<!DOCTYPE html><table><tr><td>x</td></tr></table>", false},
        {"after white space, in lower case", " \n\t<!doctype html><p>x", false},
        {"HTML 4.01 Transitional without a system identifier",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>x", true},
        {"HTML 4.01 Transitional with one",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\"><p>x",
         false},
        {"a '>' inside its identifier ends it", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2>\"><p>x", true},
        {"cut off inside it", "<!DOCTYPE html", true},
        {"text before it", "x<!DOCTYPE html><p>y", true},
        {"a comment before it", "<!-- made by hand --><!DOCTYPE html><p>x", false},
        {"a processing instruction before it", "<?xml version='1.0'?><!DOCTYPE html><p>x", false},
        {"white space only", " \n ", true},
    };
    // The path is a setting outside the page object that Parse reads, so it would carry over into
    // later tests. The destructor puts kAsItIs back however this test is left.
    struct Reset {
        ~Reset() { standin::SetPagePath(standin::PagePath::kAsItIs); }
    } reset;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The path must be set before Parse, and is set again for each row because the previous
        // one ended on kBefore.
        standin::SetPagePath(standin::PagePath::kAsItIs);
        bool shortened = standin::Page::Parse(c.html.data(), c.html.size())->Quirks();
        standin::SetPagePath(standin::PagePath::kBefore);
        bool whole = standin::Page::Parse(c.html.data(), c.html.size())->Quirks();
        // The whole parse is checked against the table first, and the shortened one against the
        // whole parse below, so a failure shows whether the expectation or the shortcut is at
        // odds.
        EXPECT_EQ(whole, c.quirks);
        EXPECT_EQ(shortened, whole);
    }
}

TEST(Charset, ChosenAsBrowsersDoAndDecodedWithoutLoss) {
    // The declared column is the charset given by the transport, empty when there is none. Bytes
    // are held in a std::string because the UTF-16 row contains zero bytes and needs its length of
    // 6 spelled out.
    struct Case {
        const char* label;
        std::string bytes;
        const char* declared;
        const char* charset;
        std::string text;  // the decoded page
    };
    // The rows follow the order of precedence: byte-order mark, then meta, then transport, then
    // UTF-8 if the bytes are valid as such, and Windows-1252 last. An unknown label passes the
    // choice to the next rule. Byte 80 in the first row shows that iso-8859-1 really is read as
    // Windows-1252: it becomes the euro sign, E2 82 AC, where true Latin-1 would have a control
    // character.
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"meta charset, Latin-1 label means 1252", "<meta charset=iso-8859-1>caf\xE9\xA0\x80", "", "windows-1252",
         "<meta charset=iso-8859-1>caf\xC3\xA9\xC2\xA0\xE2\x82\xAC"},
        {"http-equiv in single quotes", "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=KOI8-R'>\xC1", "",
         "koi8-r", "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=KOI8-R'>\xD0\xB0"},
        {"meta beats the transport", "<meta charset=\"windows-1252\">\xE9", "utf-8", "windows-1252",
         "<meta charset=\"windows-1252\">\xC3\xA9"},
        {"byte-order mark beats meta", "\xEF\xBB\xBF<meta charset=iso-8859-1>\xC3\xA9", "", "utf-8",
         "<meta charset=iso-8859-1>\xC3\xA9"},
        {"UTF-16LE by its mark", std::string("\xFF\xFEh\0i\0", 6), "", "utf-16le", "hi"},
        {"transport charset when the page says none", "\xE9t\xE9", "ISO-8859-15", "iso-8859-15", "\xC3\xA9t\xC3\xA9"},
        {"a declared UTF-8 keeps replacing what is invalid", "caf\xE9", "utf-8", "utf-8", "caf" + r},
        {"valid UTF-8 without a declaration", "caf\xC3\xA9", "", "utf-8", "caf\xC3\xA9"},
        {"anything else is Windows-1252", "caf\xE9 \x93q\x94", "", "windows-1252",
         "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"unknown label: the next rule", "<meta charset=no-such-set>\xE9", "", "windows-1252",
         "<meta charset=no-such-set>\xC3\xA9"},
        {"a meta after 1024 bytes is not seen", std::string(1100, ' ') + "<meta charset=koi8-r>\xC1", "",
         "windows-1252", std::string(1100, ' ') + "<meta charset=koi8-r>\xC3\x81"},
        {"meta inside a comment is not a declaration", "<!-- <meta charset=koi8-r> -->\xE9", "", "windows-1252",
         "<!-- <meta charset=koi8-r> -->\xC3\xA9"},
        {"bytes a multi-byte set cannot decode become one mark each", "<meta charset=shift_jis>\x82\xA0\x82", "",
         "shift_jis", "<meta charset=shift_jis>\xE3\x81\x82" + r},
        {"controls replaced after conversion", "<meta charset=windows-1252>a\x01", "", "windows-1252",
         "<meta charset=windows-1252>a" + r},
        {"empty page", "", "", "utf-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Choice and decoding are checked separately, since a wrong charset can still decode plain
        // ASCII correctly. The decoded text keeps the meta tag as it was but loses the byte-order
        // mark.
        EXPECT_EQ(standin::ChooseCharset(c.bytes.data(), c.bytes.size(), c.declared), c.charset);
        EXPECT_EQ(standin::DecodePage(c.bytes.data(), c.bytes.size(), c.declared), c.text);
    }
}

TEST(Nesting, DeepPagesLoseTagsBeyondTheLimitButKeepTheirText) {
    struct Case {
        const char* label;
        std::string html;
        std::string expected;
    };
    // Builds depth opening tags, the inner text and as many closing tags, so input and expected
    // output can differ in depth alone. With a limit of 3, five <b> around "deep" must come out as
    // three, which means the end tags of the two dropped elements go as well.
    auto nested = [](const char* open, const char* close, int depth, const std::string& inner) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        s += inner;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    // Depth counts open elements, not tags: each new <li>, <td> or <p> closes the one before, so
    // long lists stay shallow. In the later rows the fourth element goes. When that is a <style>,
    // its content is no longer raw text, so the <i> tags in it are dropped too. In SVG, <svg>,
    // <style> and the first <i> already make three, so the other two <i> go.
    const Case cases[] = {
        {"within the limit: unchanged", nested("<div>", "</div>", 3, "x"), nested("<div>", "</div>", 3, "x")},
        {"beyond: the tags go, the text stays", nested("<b>", "</b>", 5, "deep") + "after",
         nested("<b>", "</b>", 3, "deep") + "after"},
        {"implied ends do not count as nesting", "<ul><li>1<li>2<li>3<li>4<li>5</ul>",
         "<ul><li>1<li>2<li>3<li>4<li>5</ul>"},
        {"table parts without end tags", "<table><tr><td>a<td>b<tr><td>c</table>",
         "<table><tr><td>a<td>b<tr><td>c</table>"},
        {"paragraphs closed by blocks", "<p>a<p>b<div>c</div><p>d", "<p>a<p>b<div>c</div><p>d"},
        {"raw text is not markup", "<script>if (a<b) x('<div><div><div><div>')</script><i>t</i>",
         "<script>if (a<b) x('<div><div><div><div>')</script><i>t</i>"},
        {"comments and quoted '>' pass through", "<!-- <div><div><div><div> --><a title='>'>x</a>",
         "<!-- <div><div><div><div> --><a title='>'>x</a>"},
        {"void elements add no depth", "<i><i><i><br><img src=x>z</i></i></i>",
         "<i><i><i><br><img src=x>z</i></i></i>"},
        {"a stray less-than is text", "a < b <3 c", "a < b <3 c"},
        {"unclosed tag at the end", "<div><div title='x", "<div><div title='x"},
        // Where this reading and the parser's part, the parser would see elements not counted.
        {"a dropped raw-text element holds markup", "<b><b><b><style><i><i>x", "<b><b><b>x"},
        {"a quote inside a name hides nothing", "<i a'b><i><i><i>x</i></i></i></i> c'>",
         "<i a'b><i><i>x</i></i></i> c'>"},
        {"a comment ends at --!>", "<!-- a --!><i><i><i><i>x-->", "<!-- a --!><i><i><i>x-->"},
        {"style in SVG holds elements", "<svg><style><i><i><i>x", "<svg><style><i>x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The low limit of 3 keeps the rows readable; each one that loses tags has at least a
        // fourth level.
        EXPECT_EQ(standin::LimitNesting(c.html, 3), c.expected);
    }
    // Cut after so many tags, words and white-space characters, never inside a character.
    EXPECT_EQ(standin::LimitNesting("<p>one two  three</p>", 10, 5), "<p>one two ");
    // Five pieces are well under the limit of 100, so the text comes back unchanged. In the case
    // above, the tag, "one", a space, "two" and one space use up the 5, and the second space is
    // already too many.
    EXPECT_EQ(standin::LimitNesting("<p>one two</p>", 10, 100), "<p>one two</p>");
    // A word counts once whatever its length in bytes: the accented word and the space after it
    // make 2, and "x" is cut.
    EXPECT_EQ(standin::LimitNesting("\xC3\xA9t\xC3\xA9 x", 10, 2), "\xC3\xA9t\xC3\xA9 ");
    // The limit is in bytes. Byte 3 falls between the two bytes of the last letter, so the cut
    // moves back to 2; with 4 the letter fits whole.
    EXPECT_EQ(standin::CutAtCharacter("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(standin::CutAtCharacter("ab\xC3\xA9", 4), "ab\xC3\xA9");
}

}  // namespace
