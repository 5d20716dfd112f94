// The GtkHTML 2 stand-in: documents streamed in, shown by a view, and the document's signals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "standin/gtkhtml2.h"
#include "support.h"
#include "tests/support/gstring.h"

namespace {

using enginetest::Drain;
using enginetest::RunUntil;

// Made during static initialisation, before GTK is up; gdk-pixbuf needs no display for this.
const std::string kRedPng = enginetest::MakePng(24, 24, 0xd02020);
const char kViewerKey[] = "HTMLViewer";

// Puts a view in a scrolled window and records what its documents emit. Signals end in static
// callbacks that find the fixture through the document and add a line to log_, so tests can
// compare the exact order of requests, links and submits. Documents and unanswered streams are
// kept in lists until TearDown.
class Html2Test : public ::testing::Test {
protected:
    void SetUp() override {
        view_ = HTML_VIEW(html_view_new());
        scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled_), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        // GTK warns when a widget that cannot scroll by itself is added directly to a scrolled
        // window, so silence here shows that the view supports scrolling.
        enginetest::WarningCounter counter;
        gtk_container_add(GTK_CONTAINER(scrolled_), GTK_WIDGET(view_));
        EXPECT_EQ(counter.warnings() + counter.criticals(), 0) << counter.last();
        window_ = enginetest::ShowInWindow(scrolled_, 640, 720);
    }

    void TearDown() override {
        // Streams no test has answered are closed first, while the view and the documents still
        // exist.
        for (HtmlStream* stream : pending_) html_stream_close(stream);
        gtk_widget_destroy(window_);
        Drain();
        // These are the creator's references; they go last, after the window and its view are
        // gone.
        for (HtmlDocument* document : documents_) g_object_unref(document);
    }

    // A document wired as the viewer wires one: the owner under an object-data key, the two
    // signals connected with no user data.
    HtmlDocument* NewDocument() {
        HtmlDocument* document = html_document_new();
        documents_.push_back(document);
        g_object_set_data(G_OBJECT(document), kViewerKey, this);
        g_signal_connect_data(document, "request_url", G_CALLBACK(OnRequest), nullptr, nullptr, GConnectFlags(0));
        g_signal_connect_data(document, "link_clicked", G_CALLBACK(OnLink), nullptr, nullptr, GConnectFlags(0));
        g_signal_connect_data(document, "submit", G_CALLBACK(OnSubmit), nullptr, nullptr, GConnectFlags(0));
        return document;
    }

    // Feeds a whole page in one write and leaves the document unshown. Requests reach OnRequest
    // during these calls, so answer_ must be set beforehand if it is to reply. The caller gets a
    // borrowed pointer, as the fixture holds the reference.
    HtmlDocument* Stream(const std::string& page) {
        HtmlDocument* document = NewDocument();
        EXPECT_TRUE(html_document_open_stream(document, "text/html"));
        html_document_write_stream(document, page.data(), static_cast<gint>(page.size()));
        html_document_close_stream(document);
        return document;
    }

    // The requests have been made by the time the view gets the document; Drain then lets layout
    // and drawing finish.
    HtmlDocument* Show(const std::string& page) {
        HtmlDocument* document = Stream(page);
        html_view_set_document(view_, document);
        Drain();
        return document;
    }

    std::string Text() {
        return testsupport::TakeGString(standin_html2_get_text(view_));
    }

    // Starts zeroed, so if the lookup fails the test goes on with empty fields rather than random
    // ones.
    StandinImageInfo Image(int index) {
        StandinImageInfo info = {};
        EXPECT_TRUE(standin_html2_get_image(view_, index, &info));
        return info;
    }

    // The signals are connected without user data, which leaves the object-data key as the way
    // back to the fixture.
    static Html2Test* Owner(HtmlDocument* document) {
        return static_cast<Html2Test*>(g_object_get_data(G_OBJECT(document), kViewerKey));
    }
    // Logs the request, then offers the stream to answer_. Returning true means the handler has
    // dealt with the stream, closing included; otherwise it is kept open in pending_ for the test
    // or TearDown to close.
    static void OnRequest(HtmlDocument* document, const gchar* url, HtmlStream* stream, gpointer) {
        Html2Test* t = Owner(document);
        t->log_.push_back(std::string("url:") + url);
        if (t->answer_ && t->answer_(url, stream)) return;
        t->pending_.push_back(stream);
    }
    static void OnLink(HtmlDocument* document, const gchar* url, gpointer) {
        Html2Test* t = Owner(document);
        t->log_.push_back(std::string("link:") + url);
        // Called after logging, so anything the hook sets off is recorded behind the click that
        // caused it.
        if (t->onLink_) t->onLink_(url);
    }
    static void OnSubmit(HtmlDocument* document, const gchar* method, const gchar* action, const gchar* data,
                         gpointer) {
        // A form may have no action; a null pointer cannot be added to a string, so it is logged
        // as "(null)".
        Owner(document)->log_.push_back(std::string("submit:") + method + " " + (action ? action : "(null)") + " " +
                                        data);
    }

    HtmlView* view_ = nullptr;
    GtkWidget* scrolled_ = nullptr;
    GtkWidget* window_ = nullptr;
    std::vector<HtmlDocument*> documents_;
    std::vector<HtmlStream*> pending_;
    std::vector<std::string> log_;
    std::function<bool(const std::string&, HtmlStream*)> answer_;
    std::function<void(const std::string&)> onLink_;
};

// Follows one page the whole way: written in two pieces, its resources answered at once, then
// shown, inspected and saved as a picture.
TEST_F(Html2Test, SampleDocumentRequestsEachResourceOnceWhileStreamedAndShowsInTheView) {
    answer_ = [](const std::string& url, HtmlStream* stream) {
        if (url == "images/red.png") html_stream_write(stream, kRedPng.data(), static_cast<guint>(kRedPng.size()));
        html_stream_close(stream);  // the missing one: closed with nothing written
        return true;
    };
    std::string page = enginetest::ReadFixture("sample.html");
    HtmlDocument* document = NewDocument();
    ASSERT_TRUE(html_document_open_stream(document, "text/html"));
    // Splitting at byte 100 checks that the page is put together again across writes.
    html_document_write_stream(document, page.data(), 100);
    html_document_write_stream(document, page.data() + 100, static_cast<gint>(page.size() - 100));
    // Writing alone asks for nothing here; the requests appear with the close.
    EXPECT_TRUE(log_.empty());
    html_document_close_stream(document);
    // Asked for inside the stream calls, before the document is shown anywhere.
    EXPECT_EQ(log_, (std::vector<std::string>{"url:images/red.png", "url:images/missing.png"}));
    EXPECT_STREQ(standin_html2_document_get_title(document), "Sample page");
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(view_), "HtmlView");
    EXPECT_TRUE(GTK_IS_LAYOUT(view_));
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(document), "HtmlDocument");
    // The document is a plain GObject and not a GtkObject, so it has no floating reference and its
    // creator owns it from the start.
    EXPECT_FALSE(GTK_IS_OBJECT(document));

    html_view_set_document(view_, document);
    Drain();
    EXPECT_EQ(standin_html2_view_get_document(view_), document);
    std::string text = Text();
    // The preformatted entry includes a line break and two spaces, which must survive in the text.
    for (const char* shown : {"Stand-in sample", "First item", "preformatted\n  text", "Bottom anchor"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    EXPECT_EQ(text.find("script text"), std::string::npos);

    ASSERT_EQ(standin_html2_get_image_count(view_), 2);
    StandinImageInfo red = Image(0);
    EXPECT_STREQ(red.url, "images/red.png");
    EXPECT_TRUE(red.closed);
    EXPECT_EQ(red.state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(red.width, 24);
    StandinImageInfo missing = Image(1);
    // A stream closed without any bytes still counts as answered, and its picture is shown as
    // broken rather than loading.
    EXPECT_TRUE(missing.closed);
    EXPECT_EQ(missing.bytes, 0u);
    EXPECT_EQ(missing.state, STANDIN_IMAGE_BROKEN);

    EXPECT_FALSE(enginetest::SaveScreenshot(window_, "gtkhtml2-sample").empty());
}

// A document whose stream ends inside its title has none: "title_changed" is not emitted.
TEST_F(Html2Test, ATitleIsNamedOnlyOnceItsEndCame) {
    const struct {
        const char* page;
        const char* title;  // nullptr: none
    } cases[] = {
        {"<html><head><title>Whole</title></head><p>x</p>", "Whole"},
        {"<html><head><title>Long ti", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        std::vector<std::string> titles;
        HtmlDocument* document = NewDocument();
        g_signal_connect(document, "title_changed", G_CALLBACK(+[](HtmlDocument*, const gchar* title, gpointer list) {
                             static_cast<std::vector<std::string>*>(list)->push_back(title);
                         }),
                         &titles);
        ASSERT_TRUE(html_document_open_stream(document, "text/html"));
        html_document_write_stream(document, c.page, static_cast<gint>(strlen(c.page)));
        html_document_close_stream(document);
        EXPECT_EQ(titles, c.title ? std::vector<std::string>{c.title} : std::vector<std::string>{});
        EXPECT_STREQ(standin_html2_document_get_title(document), c.title);
    }
}

TEST_F(Html2Test, StyleSheetsAreRequestedAndStreamsMayFinishAfterTheDocumentIsShown) {
    HtmlDocument* document =
        Show("<head><link rel='Stylesheet' href='s.css'><link rel='icon' href='i.ico'></head><p><img src='a.png'></p>");
    // The rel value matches whatever its case, the icon link is ignored, and requests follow
    // document order.
    EXPECT_EQ(log_, (std::vector<std::string>{"url:s.css", "url:a.png"}));
    ASSERT_EQ(pending_.size(), 2u);
    // The index runs over all requested resources, so the style sheet is number 0 and the picture
    // number 1.
    EXPECT_FALSE(Image(0).is_image);
    EXPECT_EQ(Image(1).state, STANDIN_IMAGE_LOADING);
    html_stream_write(pending_[1], kRedPng.data(), static_cast<guint>(kRedPng.size()));
    // The complete picture has arrived, yet the state changes only on close, since more bytes
    // could still follow.
    EXPECT_EQ(Image(1).state, STANDIN_IMAGE_LOADING);
    html_stream_close(pending_[1]);
    html_stream_close(pending_[0]);
    // Both were closed by hand; left in the list, they would be closed a second time in TearDown.
    pending_.clear();
    Drain();
    EXPECT_EQ(Image(1).state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(standin_html2_view_get_document(view_), document);
}

// The type must be text/html as a whole, in any letter case; even a parameter after it makes the
// call return FALSE.
TEST_F(Html2Test, OpenStreamAcceptsOnlyHtml) {
    struct Case {
        const char* mime;
        gboolean expected;
    };
    const Case cases[] = {{"text/html", TRUE}, {"TEXT/HTML", TRUE}, {"text/plain", FALSE}, {"text/html; x", FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        HtmlDocument* document = NewDocument();
        EXPECT_EQ(html_document_open_stream(document, c.mime), c.expected);
    }
}

// Refused calls must log a critical each and leave the document usable, which the later successful
// writes show.
TEST_F(Html2Test, WriteStreamTakesTheBytesAsGivenAndRefusesBadCalls) {
    HtmlDocument* document = NewDocument();
    {
        // Each counter lives in its own block so that the previous log handler is back before the
        // next one is installed.
        enginetest::WarningCounter counter;
        html_document_write_stream(document, "<p>early</p>", -1);  // not opened
        EXPECT_EQ(counter.criticals(), 1);
    }
    ASSERT_TRUE(html_document_open_stream(document, "text/html"));
    {
        enginetest::WarningCounter counter;
        html_document_write_stream(document, nullptr, 4);
        html_document_write_stream(document, "x", 0);
        EXPECT_EQ(counter.criticals(), 2);
    }
    // Six bytes: "<p>a", the zero and "b". Without the explicit length the literal would end at
    // the zero.
    const std::string withZero("<p>a\0b", 6);
    html_document_write_stream(document, withZero.data(), static_cast<gint>(withZero.size()));
    // A length of -1 stands for text up to its terminating zero. It continues the word begun by
    // the write before, giving "b c".
    html_document_write_stream(document, " c</p>", -1);
    html_document_close_stream(document);
    html_view_set_document(view_, document);
    Drain();
    // A zero byte does not end the page.
    EXPECT_EQ(Text(),
              "a\xEF\xBF\xBD"
              "b c\n\n");
    enginetest::WarningCounter counter;
    html_document_close_stream(document);  // already closed
    EXPECT_EQ(counter.criticals(), 1);
}

TEST_F(Html2Test, LinksAreEmittedOnTheDocumentAndMayReplaceIt) {
    // As the viewer does: a click loads a new document into the same view.
    onLink_ = [this](const std::string& url) {
        // Runs inside the old document's own signal, so the view drops that document while it is
        // still emitting; the fixture's reference keeps it alive.
        if (url == "next.html") html_view_set_document(view_, Stream("<p>the next page <a href='#back'>back</a></p>"));
    };
    Show("<p><a href='next.html'>next</a> <a href='#part'>part</a> <a href='../x%20y.html'>up</a></p>");
    // The link that replaces the page comes last, because the other two exist only in the first
    // document. URLs are reported as written, neither resolved nor decoded.
    ASSERT_TRUE(standin_html2_click_link(view_, "../x%20y.html"));
    ASSERT_TRUE(standin_html2_key_activate_link(view_, "#part"));
    ASSERT_TRUE(standin_html2_click_link(view_, "next.html"));
    Drain();
    EXPECT_EQ(log_, (std::vector<std::string>{"link:../x%20y.html", "link:#part", "link:next.html"}));
    EXPECT_NE(Text().find("the next page"), std::string::npos);
    // Shows that the replacement document is wired up and its links work too.
    ASSERT_TRUE(standin_html2_click_link(view_, "#back"));
    EXPECT_EQ(log_.back(), "link:#back");
}

// The method is reported in upper case although the form has it in lower case, the action stays
// relative, and "x&y" is encoded as x%26y so it cannot be taken for a second field. The unnamed
// submit button adds nothing.
TEST_F(Html2Test, SubmitIsEmittedOnTheDocument) {
    Show("<form action='find' method='post'><input name='q' value='a b'><input type='submit'></form>");
    ASSERT_TRUE(standin_html2_set_field(view_, 0, "q", "x&y"));
    ASSERT_TRUE(standin_html2_submit_form(view_, 0, nullptr));
    EXPECT_EQ(log_, (std::vector<std::string>{"submit:POST find q=x%26y"}));
}

// Counts start at 1 for the creator. Showing a document adds one, showing it again must not add
// another, and replacing or clearing it gives that one back. A missed release would leak
// documents, and an extra one would free a document its creator still uses.
TEST_F(Html2Test, TheViewHoldsItsOwnReferenceToWhatItShows) {
    HtmlDocument* first = Stream("<p>first</p>");
    HtmlDocument* second = Stream("<p>second</p>");
    EXPECT_EQ(G_OBJECT(first)->ref_count, 1u);
    html_view_set_document(view_, first);
    EXPECT_EQ(G_OBJECT(first)->ref_count, 2u);
    html_view_set_document(view_, first);  // the same one: nothing happens
    EXPECT_EQ(G_OBJECT(first)->ref_count, 2u);
    html_view_set_document(view_, second);
    EXPECT_EQ(G_OBJECT(first)->ref_count, 1u);
    EXPECT_EQ(G_OBJECT(second)->ref_count, 2u);
    Drain();
    EXPECT_EQ(Text(), "second\n\n");
    // Null empties the view, which then reports no text.
    html_view_set_document(view_, nullptr);
    EXPECT_EQ(G_OBJECT(second)->ref_count, 1u);
    EXPECT_EQ(Text(), "");
}

// The jump is requested while the shown page lacks the anchor and must be remembered, not dropped.
// The 150 filler paragraphs push the anchor far enough down for the scroll to pass 1000 pixels.
TEST_F(Html2Test, JumpToAnchorWaitsForADocumentThatHasIt) {
    std::string page;
    for (int i = 0; i < 150; ++i) page += "<p>filler " + std::to_string(i) + "</p>";
    page += "<p><a name='end'>the end</a></p>";
    Show("<p>no anchors here</p>");
    html_view_jump_to_anchor(view_, "end");
    Drain();
    EXPECT_EQ(enginetest::ScrollPosition(scrolled_), 0.0);
    Show(page);
    // Waits on the condition, as the jump need not be finished when Show returns.
    ASSERT_TRUE(RunUntil([&] { return enginetest::ScrollPosition(scrolled_) > 1000.0; }));
}

// The callbacks receive the test's record through the data pointer, so the total bytes and number
// of closes can be checked after the stream is gone.
TEST_F(Html2Test, CloseRunsTheCallbackAndDropsTheCreatorsReference) {
    struct Seen {
        std::string bytes;
        int closes = 0;
    } seen;
    HtmlStream* stream = html_stream_new([](HtmlStream*, const gchar* buffer, guint size,
                                            gpointer data) { static_cast<Seen*>(data)->bytes.append(buffer, size); },
                                         [](HtmlStream*, gpointer data) { static_cast<Seen*>(data)->closes++; }, &seen);
    gpointer alive = stream;
    // GObject sets this pointer to null when the stream is destroyed, which makes its end visible
    // without touching freed memory.
    g_object_add_weak_pointer(G_OBJECT(stream), &alive);
    html_stream_write(stream, "ab", 2);
    {
        enginetest::WarningCounter counter;
        html_stream_write(stream, "x", 0);
        // Neither the empty write nor the null stream may reach the callback, hence "abc" with no
        // "x" below.
        html_stream_write(nullptr, "x", 1);
        EXPECT_EQ(counter.criticals(), 2);
    }
    html_stream_write(stream, "c", 1);
    html_stream_close(stream);
    EXPECT_EQ(seen.bytes, "abc");
    EXPECT_EQ(seen.closes, 1);
    // The close released the one reference held since creation, so the stream must not be used
    // after it.
    EXPECT_EQ(alive, nullptr);
}

}  // namespace
