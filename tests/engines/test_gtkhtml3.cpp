// The GtkHTML 3 stand-in through its C API, its signals and its test hooks, under X.
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>

#include <functional>
#include <string>
#include <vector>

#include "standin/gtkhtml3.h"
#include "support.h"
#include "tests/support/gstring.h"
#include "tests/support/keys.h"

namespace {

using enginetest::Drain;
using enginetest::RunUntil;

// A 24 by 24 picture encoded once and shared by the tests. Tests compare against its size in bytes
// as well as its width and height.
const std::string kRedPng = enginetest::MakePng(24, 24, 0xd02020);

// A url_requested signal that no answer_ took. The stream stays open until a test or TearDown
// closes it, so an entry must leave pending_ once its stream has been closed elsewhere.
struct Request {
    std::string url;
    GtkHTMLStream* stream;
};

// Puts a GtkHTML in a scrolled window, then records its signals as plain strings in log_, in the
// order they arrive. Tests steer the handlers through answer_ and onLink_, and run the main loop
// with RunUntil or Drain before they look at the results of image requests.
class Html3Test : public ::testing::Test {
protected:
    void SetUp() override {
        // A new widget carries a floating reference. The scrolled window takes it over in
        // gtk_container_add, so the fixture holds plain pointers and frees nothing but the window.
        html_ = GTK_HTML(gtk_html_new());
        scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled_), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        {
            // The viewer adds the widget straight to a scrolled window: it must take adjustments.
            enginetest::WarningCounter counter;
            gtk_container_add(GTK_CONTAINER(scrolled_), GTK_WIDGET(html_));
            // The counter lives just for this block, so it covers the add alone. Warnings and
            // criticals both count, and the last message is printed on failure.
            EXPECT_EQ(counter.warnings() + counter.criticals(), 0) << counter.last();
        }
        // Connected as the viewer does: GtkObject signals, no marshaller.
        GtkObject* object = GTK_OBJECT(html_);
        // The connect call returns a handler id, and 0 means that no handler was connected, for
        // instance because the class has no signal of that name. The fixture itself is the user
        // data, which is how the static handlers get back to the test object.
        EXPECT_NE(
            0u, gtk_signal_connect_full(object, "link_clicked", GTK_SIGNAL_FUNC(OnLink), nullptr, this, nullptr, 0, 0));
        EXPECT_NE(0u,
                  gtk_signal_connect_full(object, "submit", GTK_SIGNAL_FUNC(OnSubmit), nullptr, this, nullptr, 0, 0));
        EXPECT_NE(0u, gtk_signal_connect_full(object, "title_changed", GTK_SIGNAL_FUNC(OnTitle), nullptr, this, nullptr,
                                              0, 0));
        EXPECT_NE(
            0u, gtk_signal_connect_full(object, "url_requested", GTK_SIGNAL_FUNC(OnUrl), nullptr, this, nullptr, 0, 0));
        // The fixed size matters to the scrolling test: its page has to be much taller than the
        // 720 pixels asked for here.
        window_ = enginetest::ShowInWindow(scrolled_, 640, 720);
    }

    void TearDown() override {
        // Streams a test left open are closed, as the viewer always does.
        for (Request& r : pending_) gtk_html_stream_close(r.stream, GTK_HTML_STREAM_ERROR);
        // Destroying the top-level window takes the scrolled window and the GtkHTML with it. A
        // test that destroys window_ itself must therefore put another widget in its place.
        gtk_widget_destroy(window_);
        Drain();
    }

    // The sample page's images: the red square arrives in two chunks, the other fails.
    void AnswerSampleImages() {
        // The first write ends after 10 bytes: the 8-byte PNG signature and two bytes of the first
        // chunk's length. The picture can't be decoded from that piece, so the widget has to join
        // both writes.
        answer_ = [](const std::string& url, GtkHTMLStream* stream) {
            if (url == "images/red.png") {
                gtk_html_stream_write(stream, kRedPng.data(), 10);
                gtk_html_stream_write(stream, kRedPng.data() + 10, kRedPng.size() - 10);
                gtk_html_stream_close(stream, GTK_HTML_STREAM_OK);
            } else {
                gtk_html_stream_close(stream, GTK_HTML_STREAM_ERROR);
            }
            // True tells OnUrl that the stream has been dealt with. Both branches have closed it
            // by now, so it must not reach pending_, where TearDown would close it again.
            return true;
        };
    }

    // A length of -1 means that the text runs up to its terminating zero byte.
    void Load(const std::string& page) { gtk_html_load_from_string(html_, page.c_str(), -1); }

    std::string Text() {
        return testsupport::TakeGString(standin_html3_get_text(html_));
    }

    StandinImageInfo Image(int index) {
        // Cleared first, because a failed lookup is reported with EXPECT_TRUE, which doesn't stop
        // the function: the caller still gets a struct back.
        StandinImageInfo info = {};
        EXPECT_TRUE(standin_html3_get_image(html_, index, &info));
        return info;
    }

    static void OnLink(GtkHTML*, const gchar* url, gpointer self) {
        Html3Test* t = static_cast<Html3Test*>(self);
        // Logged before the hook runs, since onLink_ may load another page and cause further
        // entries.
        t->log_.push_back(std::string("link:") + url);
        if (t->onLink_) t->onLink_(url);
    }
    static void OnSubmit(GtkHTML*, const gchar* method, const gchar* action, const gchar* encoding, gpointer self) {
        // The action is null for a form that has none, and adding a null pointer to a std::string
        // is undefined, so it is logged as "(null)".
        static_cast<Html3Test*>(self)->log_.push_back(std::string("submit:") + method + " " +
                                                      (action ? action : "(null)") + " " + encoding);
    }
    static void OnTitle(GtkHTML*, const gchar* title, gpointer self) {
        static_cast<Html3Test*>(self)->log_.push_back(std::string("title:") + title);
    }
    static void OnUrl(GtkHTML*, const gchar* url, GtkHTMLStream* stream, gpointer self) {
        Html3Test* t = static_cast<Html3Test*>(self);
        t->log_.push_back(std::string("url:") + url);
        // Counts each request, answered or not, before answer_ runs. Tests wait on this number in
        // RunUntil.
        ++t->requests_;
        // With no answer_, or one that returns false, the stream is kept open in pending_ for the
        // test to finish later. An answer_ that returns true has to close the stream itself.
        if (!t->answer_ || !t->answer_(url, stream)) t->pending_.push_back({url, stream});
    }

    GtkHTML* html_ = nullptr;
    GtkWidget* scrolled_ = nullptr;
    GtkWidget* window_ = nullptr;
    std::vector<std::string> log_;
    std::vector<Request> pending_;
    int requests_ = 0;
    std::function<bool(const std::string&, GtkHTMLStream*)> answer_;
    std::function<void(const std::string&)> onLink_;
};

TEST_F(Html3Test, SamplePageShowsTextEmitsTitleAndOneRequestPerImageFromTheMainLoop) {
    AnswerSampleImages();
    Load(enginetest::ReadFixture("sample.html"));
    // Nothing is emitted inside the load: the real library answers from the main loop.
    EXPECT_TRUE(log_.empty());
    // The requests come from the main loop, so it has to turn until both have arrived. The Drain
    // that follows lets any surplus signal show up, which the exact comparison of log_ would then
    // catch.
    ASSERT_TRUE(RunUntil([&] { return requests_ == 2; }));
    Drain();
    EXPECT_EQ(log_, (std::vector<std::string>{"title:Sample page", "url:images/red.png", "url:images/missing.png"}));
    EXPECT_STREQ(gtk_html_get_title(html_), "Sample page");
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(html_), "GtkHTML");
    EXPECT_TRUE(GTK_IS_LAYOUT(html_));

    std::string text = Text();
    for (const char* shown :
         {"Stand-in sample", "Some bold and italic text, with a link to the next page", "\xE2\x80\xA2 First item\n",
          "preformatted\n  text", "Bottom anchor", "with unknown text", "Query:"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << "missing: " << shown << "\nin: " << text;
    }
    // The title is reported by signal and by gtk_html_get_title, but it must not appear in the
    // body text, and neither may the contents of scripts and styles.
    for (const char* hidden : {"script text", "color: red", "Sample page"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << "shown: " << hidden;

    ASSERT_EQ(standin_html3_get_image_count(html_), 2);
    StandinImageInfo red = Image(0);
    EXPECT_STREQ(red.url, "images/red.png");
    // The sum of the two writes, 10 bytes and the rest, so nothing was lost or counted twice
    // between chunks.
    EXPECT_EQ(red.bytes, kRedPng.size());
    EXPECT_TRUE(red.closed);
    EXPECT_EQ(red.status, GTK_HTML_STREAM_OK);
    EXPECT_EQ(red.state, STANDIN_IMAGE_SHOWN);
    EXPECT_EQ(red.width, 24);
    EXPECT_EQ(red.height, 24);
    StandinImageInfo missing = Image(1);
    EXPECT_TRUE(missing.closed);
    EXPECT_EQ(missing.status, GTK_HTML_STREAM_ERROR);
    EXPECT_EQ(missing.state, STANDIN_IMAGE_BROKEN);

    std::string shot = enginetest::SaveScreenshot(window_, "gtkhtml3-sample");
    EXPECT_FALSE(shot.empty());
}

TEST_F(Html3Test, ImageShowsOnlyOnceItsStreamIsClosedOk) {
    // No answer_ is set, so the three streams wait in pending_ in page order and index i there
    // matches image i.
    Load("<p>before <img src='a.png'> <img src='b.png'> <img src='c.png'> after</p>");
    ASSERT_TRUE(RunUntil([&] { return requests_ == 3; }));
    ASSERT_EQ(pending_.size(), 3u);
    // Written but not closed: still loading.
    gtk_html_stream_write(pending_[0].stream, kRedPng.data(), kRedPng.size());
    EXPECT_EQ(Image(0).state, STANDIN_IMAGE_LOADING);
    // The status is -1 until the stream is closed, which keeps "not closed yet" apart from the
    // real close statuses.
    EXPECT_EQ(Image(0).status, -1);

    struct Case {
        const char* label;
        std::string bytes;
        GtkHTMLStreamStatus status;
        StandinImageState expected;
    };
    // A picture needs both good bytes and an OK close. The second case fails on the bytes, the
    // third on the status although its bytes are those of the first.
    const Case cases[] = {
        {"complete picture, OK", kRedPng, GTK_HTML_STREAM_OK, STANDIN_IMAGE_SHOWN},
        {"bytes that do not decode", "GIF89a but not really", GTK_HTML_STREAM_OK, STANDIN_IMAGE_BROKEN},
        {"error after good bytes", kRedPng, GTK_HTML_STREAM_ERROR, STANDIN_IMAGE_BROKEN},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].label);
        // Image 0 got its bytes before the loop. Writing them again would append a second copy to
        // the same stream.
        if (i > 0) gtk_html_stream_write(pending_[i].stream, cases[i].bytes.data(), cases[i].bytes.size());
        gtk_html_stream_close(pending_[i].stream, cases[i].status);
        Drain();
        StandinImageInfo info = Image(static_cast<int>(i));
        EXPECT_TRUE(info.closed);
        EXPECT_EQ(info.status, cases[i].status);
        EXPECT_EQ(info.state, cases[i].expected);
    }
    // The loop closed all three streams. Left in the list, they would be closed a second time by
    // TearDown.
    pending_.clear();
}

// A widget of our own whose requests are noted in `urls` and answered as failed.
GtkHTML* RecordingRequests(std::vector<std::string>* urls) {
    GtkHTML* html = GTK_HTML(gtk_html_new());
    g_object_ref_sink(html);
    g_signal_connect(html, "url_requested", G_CALLBACK(+[](GtkHTML*, const gchar* url, GtkHTMLStream* stream, gpointer data) {
                         static_cast<std::vector<std::string>*>(data)->push_back(url);
                         gtk_html_stream_close(stream, GTK_HTML_STREAM_ERROR);
                     }),
                     urls);
    return html;
}

TEST_F(Html3Test, RequestsAreExpandedAgainstABaseOnlyWhenOneIsSet) {
    struct Case {
        const char* label;
        const char* widgetBase;
        std::string page;
        const char* expected;
    };
    const Case cases[] = {
        {"no base: as written", nullptr, "<img src='../img/a.png'>", "../img/a.png"},
        {"widget base", "http://h/d/x.html", "<img src='../img/a.png'>", "http://h/img/a.png"},
        {"base element in the page", nullptr, "<head><base href='http://b/p/'></head><img src='a.png'>",
         "http://b/p/a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> urls;
        GtkHTML* html = RecordingRequests(&urls);
        if (c.widgetBase) gtk_html_set_base(html, c.widgetBase);
        gtk_html_load_from_string(html, c.page.c_str(), -1);
        ASSERT_TRUE(RunUntil([&] { return !urls.empty(); }));
        EXPECT_EQ(urls, std::vector<std::string>{c.expected});
        gtk_widget_destroy(GTK_WIDGET(html));
        g_object_unref(html);
    }
}

// A page's <base href> is that page's: the next page's references are as written again, or
// expanded against the base the application set.
TEST_F(Html3Test, ABaseElementLastsOnlyForItsPage) {
    for (const char* widgetBase : {static_cast<const char*>(nullptr), "http://h/d/x.html"}) {
        SCOPED_TRACE(widgetBase ? widgetBase : "no widget base");
        std::vector<std::string> urls;
        GtkHTML* html = RecordingRequests(&urls);
        if (widgetBase) gtk_html_set_base(html, widgetBase);
        gtk_html_load_from_string(html, "<head><base href='http://b/p/'></head><img src='a.png'>", -1);
        ASSERT_TRUE(RunUntil([&] { return urls.size() == 1; }));
        gtk_html_load_from_string(html, "<img src='../img/b.png'>", -1);
        ASSERT_TRUE(RunUntil([&] { return urls.size() == 2; }));
        EXPECT_EQ(urls[0], "http://b/p/a.png");
        EXPECT_EQ(urls[1], widgetBase ? "http://h/img/b.png" : "../img/b.png");
        gtk_widget_destroy(GTK_WIDGET(html));
        g_object_unref(html);
    }
}

TEST_F(Html3Test, ActivatingALinkEmitsItsHrefAsWritten) {
    AnswerSampleImages();
    Load(
        "<p><a href='next.html#part'>next</a> <a href='#bottom'>down</a> <a href='a%20b.html'><img src='images/red.png'></a></p>"
        "<p><a name='bottom'>end</a></p>");
    ASSERT_TRUE(RunUntil([&] { return requests_ == 1; }));
    Drain();
    // The page has four "a" elements, but the one with just a name is an anchor and not a link.
    // Links count from 0 in page order, so index 1 is "#bottom".
    ASSERT_EQ(standin_html3_get_link_count(html_), 3);
    EXPECT_STREQ(standin_html3_get_link_href(html_, 1), "#bottom");
    EXPECT_TRUE(standin_html3_has_anchor(html_, "bottom"));

    ASSERT_TRUE(standin_html3_click_link(html_, "next.html#part"));
    ASSERT_TRUE(standin_html3_key_activate_link(html_, "#bottom"));
    ASSERT_TRUE(standin_html3_click_link(html_, "a%20b.html"));  // a click on the image of a link
    EXPECT_FALSE(standin_html3_click_link(html_, "nowhere.html"));
    std::vector<std::string> links;
    // log_ also holds the image request, so the link entries are picked out first. The failed
    // click on "nowhere.html" must leave no entry. "%20" stays as written: the href is not decoded
    // on its way to the handler.
    for (const std::string& entry : log_)
        if (entry.compare(0, 5, "link:") == 0) links.push_back(entry);
    EXPECT_EQ(links, (std::vector<std::string>{"link:next.html#part", "link:#bottom", "link:a%20b.html"}));

    // The pointer over a link is a hand.
    GList* children = gtk_container_get_children(GTK_CONTAINER(html_));
    ASSERT_NE(children, nullptr);
    // The GtkHTML is a layout that holds another layout as its child, and the cursor is read from
    // the window of that inner one. Freeing the list leaves the child widget alone.
    GdkWindow* page = gtk_layout_get_bin_window(GTK_LAYOUT(children->data));
    g_list_free(children);
    GdkCursor* cursor = gdk_window_get_cursor(page);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), GDK_HAND2);
}

TEST_F(Html3Test, HandlersMayReplaceThePageInsideTheEmission) {
    // The viewer loads the next page from inside "link_clicked" and "url_requested".
    onLink_ = [this](const std::string&) { Load("<p>second page <img src='two.png'></p>"); };
    // While "one.png" is being answered, the page that asked for it is replaced, and its stream is
    // closed only afterwards. The widget has to accept that late close without touching the new
    // page.
    answer_ = [this](const std::string& url, GtkHTMLStream* stream) {
        if (url == "one.png") Load("<p>third page <img src='three.png'></p>");
        gtk_html_stream_close(stream, GTK_HTML_STREAM_ERROR);
        return true;
    };
    Load("<p><a href='x'>first page</a> <img src='one.png'> <img src='never.png'></p>");
    ASSERT_TRUE(RunUntil([&] { return requests_ >= 2; }));
    Drain();
    // The old page's second image is never asked for once the page was replaced.
    EXPECT_EQ(log_, (std::vector<std::string>{"url:one.png", "url:three.png"}));
    EXPECT_NE(Text().find("third page"), std::string::npos);

    // With no answer_, the request for "two.png" stays in pending_, where the end of the test
    // looks for it. onLink_ is still set, so the click on "x" loads the second page from inside
    // the signal.
    answer_ = nullptr;
    Load("<p><a href='x'>first page</a></p>");
    Drain();
    ASSERT_TRUE(standin_html3_click_link(html_, "x"));
    ASSERT_TRUE(RunUntil([&] { return !pending_.empty(); }));
    EXPECT_NE(Text().find("second page"), std::string::npos);
    EXPECT_EQ(pending_.back().url, "two.png");
}

TEST_F(Html3Test, SubmittingAFormEmitsMethodActionAndEncodedData) {
    // An empty form stands for the sample page, which the loop edits first. A null button submits
    // without naming one, and expected is the complete log entry that OnSubmit writes.
    struct Case {
        const char* label;
        std::string form;
        const char* button;
        const char* expected;
    };
    // Spaces become "+", and other special bytes are written as %XX: "s=cret" gives "s%3Dcret",
    // and a line break in the text area gives "%0D%0A". In the fourth case the nameless input, the
    // disabled "d" and the unchecked "c" drop out, leaving the selected option s=2, the checked
    // radio r=b and the pressed button b=pressed. "PoStal" counts as POST because just the start
    // of the method is compared, without regard to case.
    const Case cases[] = {
        {"sample form, edited", "", "go",
         "submit:POST /search q=caf%C3%A9+%26+more&pw=s%3Dcret&lang=en&fuzzy=on&notes=two%0D%0Alines&go=Search"},
        {"no method, no action", "<form><input name='a' value='1 2'><input type='submit'></form>", nullptr,
         "submit:GET (null) a=1+2"},
        {"method starting with post",
         "<form method='PoStal' action='x?y'><input type='hidden' name='h' value='v'>"
         "<input type='submit' value='Send'></form>",
         nullptr, "submit:POST x?y h=v"},
        {"unnamed and disabled controls left out",
         "<form method='get' action='s'><input value='anon'><input name='d' value='1' disabled>"
         "<input type='checkbox' name='c'><select name='s'><option>one<option value='2' selected>two</select>"
         "<input type='radio' name='r' value='a'><input type='radio' name='r' value='b' checked>"
         "<button name='b' value='pressed'>Go</button></form>",
         "b", "submit:GET s s=2&r=b&b=pressed"},
        {"no submit button: like Enter in a field", "<form action='t'><input name='k' value='v'></form>", nullptr,
         "submit:GET t k=v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one widget and one log, so entries from the case before must go or the
        // comparison below would see two submits.
        log_.clear();
        if (c.form.empty()) {
            Load(enginetest::ReadFixture("sample.html"));
            ASSERT_TRUE(standin_html3_set_field(html_, 0, "q", "caf\xC3\xA9 & more"));
            ASSERT_TRUE(standin_html3_set_field(html_, 0, "pw", "s=cret"));
            // An unchecked box sends nothing, so "exact" is absent from the expected data, while
            // "fuzzy" is sent as "on".
            ASSERT_TRUE(standin_html3_set_checked(html_, 0, "exact", nullptr, FALSE));
            ASSERT_TRUE(standin_html3_set_checked(html_, 0, "fuzzy", nullptr, TRUE));
            EXPECT_FALSE(standin_html3_set_field(html_, 0, "lang", "fr"));  // hidden: not for the user
        } else {
            Load(c.form);
        }
        // Forms can be counted and submitted right after the load, without turning the main loop,
        // unlike image requests.
        ASSERT_EQ(standin_html3_get_form_count(html_), 1);
        ASSERT_TRUE(standin_html3_submit_form(html_, 0, c.button));
        std::vector<std::string> submits;
        for (const std::string& entry : log_)
            if (entry.compare(0, 7, "submit:") == 0) submits.push_back(entry);
        EXPECT_EQ(submits, std::vector<std::string>{c.expected});
    }
    // Forms count from 0 and the last page loaded has one, so index 1 is out of range and must be
    // refused.
    EXPECT_FALSE(standin_html3_submit_form(html_, 1, nullptr));
}

// "title_changed" names a title once its end tag came, as GtkHTML does: a page that ends
// inside its title (the rest never came) has none, and gtk_html_get_title says so.
TEST_F(Html3Test, ATitleIsNamedOnlyOnceItsEndCame) {
    const struct {
        const char* label;
        const char* page;
        const char* title;  // nullptr: none
    } cases[] = {
        {"a whole title", "<html><head><title>Whole</title></head><p>x</p>", "Whole"},
        {"cut off inside it", "<html><head><title>Long ti", nullptr},
        {"cut off inside its end tag", "<html><head><title>Long title</ti", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Load("<title>Before</title><p>the page before</p>");
        Drain();
        log_.clear();
        Load(c.page);
        Drain();
        std::vector<std::string> titles;
        for (const std::string& entry : log_)
            if (entry.compare(0, 6, "title:") == 0) titles.push_back(entry);
        EXPECT_EQ(titles,
                  c.title ? std::vector<std::string>{std::string("title:") + c.title} : std::vector<std::string>{});
        const char* title = gtk_html_get_title(html_);
        EXPECT_STREQ(title, c.title);
    }
}

// Enter in a field submits its form as the HTML standard's implicit submission does: through
// the form's default button (its first submit button), whose name and value go with the data;
// not at all when that button is disabled; and in a form without one only when no second
// field would take Enter too. The key goes to the window, to the field that has the focus.
TEST_F(Html3Test, EnterInAFieldSubmitsThroughTheFormsDefaultButton) {
    struct Case {
        const char* label;
        std::string form;
        const char* field;     // where Enter is pressed
        const char* expected;  // nullptr: nothing is submitted
    };
    const Case cases[] = {
        {"the first of two submit buttons",
         "<form action='s'><input name='q' value='a'><input type='submit' name='first' value='One'>"
         "<input type='submit' name='second' value='Two'></form>",
         "q", "submit:GET s q=a&first=One"},
        {"a button element, submit by default",
         "<form action='s'><input name='q' value='a'><button name='b' value='v'>Go</button></form>", "q",
         "submit:GET s q=a&b=v"},
        {"the button in tree order among the fields",
         "<form action='s'><input name='a' value='1'><input type='submit' name='go' value='Go'>"
         "<input name='b' value='2'></form>",
         "b", "submit:GET s a=1&go=Go&b=2"},
        {"a reset and a plain button are no default button",
         "<form action='s'><input name='q' value='a'><input type='reset'><button type='button' name='n'>n</button>"
         "<input type='submit' name='go' value='G'></form>",
         "q", "submit:GET s q=a&go=G"},
        {"a disabled default button: nothing, though a later one is enabled",
         "<form action='s'><input name='q'><input type='submit' name='x' disabled><input type='submit' name='y'></form>",
         "q", nullptr},
        {"an image button: the point it was pressed at",
         "<form action='s'><input name='q' value='a'><input type='image' name='pic' alt='Go' src='go.png'></form>", "q",
         "submit:GET s q=a&pic.x=0&pic.y=0"},
        {"an image button without a name",
         "<form action='s'><input name='q' value='a'><input type='image' alt='Go' src='go.png'></form>", "q",
         "submit:GET s q=a&x=0&y=0"},
        {"no button and one text field among fields that take no Enter",
         "<form action='s'><input name='q' value='z'><input type='checkbox' name='c' checked>"
         "<input type='hidden' name='h' value='1'><textarea name='t'>x</textarea>"
         "<select name='s'><option>o</select></form>",
         "q", "submit:GET s q=z&c=on&h=1&t=x&s=o"},
        {"no button, a text and a password field",
         "<form action='s'><input name='u'><input type='password' name='p'></form>", "p", nullptr},
        {"no button, a search and a number field: both take Enter",
         "<form action='s'><input type='search' name='a'><input type='number' name='b'></form>", "a", nullptr},
        {"no button, a type this engine does not know is a text field",
         "<form action='s'><input name='a'><input type='tel' name='b'></form>", "a", nullptr},
        {"no button, a disabled second field still counts",
         "<form action='s'><input name='a'><input name='b' disabled></form>", "a", nullptr},
    };
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(html_));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Load(c.form);
        Drain();
        log_.clear();
        ASSERT_TRUE(standin_html3_focus_field(html_, 0, c.field));
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
            testsupport::SendKey(toplevel->window, type, GDK_KEY_Return);
        Drain();
        std::vector<std::string> submits;
        for (const std::string& entry : log_)
            if (entry.compare(0, 7, "submit:") == 0) submits.push_back(entry);
        EXPECT_EQ(submits, c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
    }
    Load("<form><input name='q'></form><input name='outside'>");
    Drain();
    EXPECT_FALSE(standin_html3_focus_field(html_, 0, "outside")) << "not a field of the form";
    EXPECT_FALSE(standin_html3_focus_field(html_, 1, "q")) << "no second form";
}

TEST_F(Html3Test, JumpToAnchorScrollsToNamedAndIdAnchors) {
    std::string page = "<p><a href='#far'>top</a></p>";
    // Enough paragraphs to push the heading more than 1000 pixels down, the threshold tested
    // below.
    for (int i = 0; i < 150; ++i) page += "<p>filler line " + std::to_string(i) + "</p>";
    page += "<h2 id='far'>far heading</h2><p><a name='farther'>x</a></p>";
    // Room below the anchors. Scrolling stops at the end of the page, so without these lines both
    // jumps could end at the same position and the second would not be seen to move further.
    for (int i = 0; i < 20; ++i) page += "<p>more " + std::to_string(i) + "</p>";
    Load(page);
    Drain();
    EXPECT_EQ(enginetest::ScrollPosition(scrolled_), 0.0);
    EXPECT_FALSE(gtk_html_jump_to_anchor(html_, "nowhere"));
    EXPECT_TRUE(gtk_html_jump_to_anchor(html_, "far"));
    // The position is polled while the main loop turns, because the jump may be carried out after
    // the call has returned.
    ASSERT_TRUE(RunUntil([&] { return enginetest::ScrollPosition(scrolled_) > 1000.0; }));
    double far = enginetest::ScrollPosition(scrolled_);
    EXPECT_TRUE(gtk_html_jump_to_anchor(html_, "farther"));
    ASSERT_TRUE(RunUntil([&] { return enginetest::ScrollPosition(scrolled_) > far; }));
}

TEST_F(Html3Test, BadInputShowsWhatItCanAndNeverCrashes) {
    struct Case {
        const char* label;
        std::string bytes;
        int length;
        const char* expected;
    };
    // The length is given explicitly, since a string built from the literal alone would end at the
    // zero byte.
    const std::string zeroInside("a\0b", 3);
    // A length of 6 leaves "<p>abc" of "<p>abcdef</p>", hence "abc". In the first case the bytes
    // E9, 93 and 94 are not valid UTF-8 and are read as an accented e and two curly quotes. The
    // cut-off sequence E2 82 becomes a single U+FFFD, whereas each control character gets its own.
    // The expected text for the zero byte is split in two literals because "b" is a hex digit and
    // would otherwise be read as part of the escape.
    const Case cases[] = {
        {"not UTF-8: Windows-1252", "<p>caf\xE9 \x93q\x94 end</p>", -1, "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D end"},
        {"declared, invalid replaced", "<meta charset=utf-8><p>x\xE2\x82", -1, "x\xEF\xBF\xBD"},
        {"zero byte with a length", zeroInside, 3,
         "a\xEF\xBF\xBD"
         "b"},
        {"length cuts the text", "<p>abcdef</p>", 6, "abc"},
        {"unclosed and misnested", "<p><b>bold <i>both</b> italic</p><ul><li>one<li>two", -1,
         "bold both italic\n\n\xE2\x80\xA2 one\n\xE2\x80\xA2 two"},
        {"empty page", "", -1, ""},
        {"not HTML at all", "just words", -1, "just words"},
        {"control characters", "<p>a\x01\x02z</p>", -1, "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"scripts and styles", "<script>x()</script><style>p{}</style><p>shown <blink>inner</blink></p>", -1,
         "shown inner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gtk_html_load_from_string(html_, c.bytes.data(), c.length);
        Drain();
        // Line breaks at the end are stripped before comparing, so the cases needn't say how a
        // last block ends. Those inside the text still count, as in the list case.
        std::string text = Text();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(Html3Test, StreamCallsWithBadArgumentsWarnAndDoNothing) {
    Load("<img src='a.png'>");
    ASSERT_TRUE(RunUntil([&] { return pending_.size() == 1; }));
    GtkHTMLStream* stream = pending_[0].stream;
    // Created after the load and the request, so it counts just the four calls below.
    enginetest::WarningCounter counter;
    gtk_html_stream_write(nullptr, "x", 1);
    gtk_html_stream_write(stream, nullptr, 1);
    gtk_html_stream_write(stream, "x", 0);
    gtk_html_stream_close(nullptr, GTK_HTML_STREAM_OK);
    // One critical for each call: a null stream, a null buffer, a size of 0, and a close of a null
    // stream. The checks that follow show that the real stream took no bytes and is still open, so
    // TearDown can close it normally.
    EXPECT_EQ(counter.criticals(), 4);
    EXPECT_EQ(Image(0).bytes, 0u);
    EXPECT_FALSE(Image(0).closed);
}

TEST_F(Html3Test, StreamsMadeByTheCallerRunTheirCallbacksAndAreFreedOnClose) {
    struct Seen {
        std::string bytes;
        int closes = 0;
        GtkHTMLStreamStatus status = GTK_HTML_STREAM_OK;
    } seen;
    // The callbacks are C function pointers and can't capture, so they reach the results through
    // the user data. "seen" must outlive the stream, which it does as the stream is closed within
    // this function.
    GtkHTMLStream* stream = gtk_html_stream_new(
        html_, nullptr,
        [](GtkHTMLStream*, const gchar* buffer, size_t size, gpointer data) {
            static_cast<Seen*>(data)->bytes.append(buffer, size);
        },
        [](GtkHTMLStream*, GtkHTMLStreamStatus status, gpointer data) {
            static_cast<Seen*>(data)->closes++;
            static_cast<Seen*>(data)->status = status;
        },
        &seen);
    gtk_html_stream_write(stream, "abc", 3);
    gtk_html_stream_write(stream, "de", 2);
    gtk_html_stream_close(stream, GTK_HTML_STREAM_ERROR);
    // Checked without turning the main loop: the callbacks run inside the write and close calls.
    // The two writes arrive in order, "abc" and then "de".
    EXPECT_EQ(seen.bytes, "abcde");
    EXPECT_EQ(seen.closes, 1);
    EXPECT_EQ(seen.status, GTK_HTML_STREAM_ERROR);
}

TEST_F(Html3Test, DestroyingTheWidgetWithStreamsOpenIsSafe) {
    Load("<img src='a.png'><img src='b.png'>");
    ASSERT_TRUE(RunUntil([&] { return pending_.size() == 2; }));
    gtk_widget_destroy(window_);
    // TearDown destroys window_, and the old one is gone, so an empty window takes its place. From
    // here on html_ and scrolled_ must not be used.
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    Drain();
    // The viewer may still finish a request after the page went away.
    gtk_html_stream_write(pending_[0].stream, kRedPng.data(), kRedPng.size());
    gtk_html_stream_close(pending_[0].stream, GTK_HTML_STREAM_OK);
    gtk_html_stream_close(pending_[1].stream, GTK_HTML_STREAM_ERROR);
    // Both streams were closed above, after their widget had gone. The list is emptied so that
    // TearDown doesn't close them again.
    pending_.clear();
}

}  // namespace

namespace {

// Counts the text fields made and those finalized (their data go only then, not at destroy).
struct EntryCensus {
    EntryCensus() {
        hook_ = g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, &OnShow, this, nullptr);
    }
    ~EntryCensus() { g_signal_remove_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), hook_); }
    static gboolean OnShow(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        EntryCensus* self = static_cast<EntryCensus*>(data);
        GObject* widget = G_OBJECT(g_value_get_object(&values[0]));
        if (GTK_IS_ENTRY(widget) && !g_object_get_data(widget, "census")) {
            ++self->made;
            g_object_set_data_full(widget, "census", self, [](gpointer census) { ++static_cast<EntryCensus*>(census)->gone; });
        }
        return TRUE;
    }
    gulong hook_;
    int made = 0;
    int gone = 0;
};

}  // namespace

// A page of many fields shows only those near the view; those it never showed go with the
// page as those it did.
TEST_F(Html3Test, FormFieldsNeverShownAreFreedWithTheirPage) {
    EntryCensus census;
    std::string page = "<form>";
    for (int i = 0; i < 600; ++i) page += "<p><input name=f" + std::to_string(i) + "></p>";
    gtk_html_load_from_string(html_, (page + "</form>").c_str(), -1);
    Drain();
    ASSERT_EQ(census.made, 600);
    gtk_html_load_from_string(html_, "<p>another page</p>", -1);
    Drain();
    EXPECT_EQ(census.gone, census.made);
}
