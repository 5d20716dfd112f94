// What a user sees of a page: pixels of the laid-out page read back from the screen (under the
// test's X server) at places that the fixture's own CSS fixes, selection and copy, a jump to
// an anchor, form controls over their boxes. Through the GtkHTML 3 stand-in's API; the three
// engines share the rendering core.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>

#include "standin/gtkhtml3.h"
#include "support.h"

namespace {

using enginetest::Drain;
using enginetest::RunUntil;

// A request the page has made and nobody has answered yet. The stream stays open until Answer()
// writes and closes it, or TearDown() closes it as failed.
struct Pending {
    std::string url;
    GtkHTMLStream* stream;
};

// Each test gets a fresh widget in a 640 by 480 window. The two static handlers turn signals into
// records: OnUrl() fills pending_, which Answer() consumes, and OnSubmit() fills submits_, which a
// test compares directly.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        html_ = GTK_HTML(gtk_html_new());
        scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled_), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        gtk_container_add(GTK_CONTAINER(scrolled_), GTK_WIDGET(html_));
        // The handlers are static, so the fixture travels as user data. They are connected before
        // any page is loaded, so no request can be missed.
        g_signal_connect(html_, "url_requested", G_CALLBACK(OnUrl), this);
        g_signal_connect(html_, "submit", G_CALLBACK(OnSubmit), this);
        window_ = enginetest::ShowInWindow(scrolled_, 640, 480);
    }

    void TearDown() override {
        // Requests that a test left open are ended as failures while the widget still exists;
        // destroying the window comes after.
        for (Pending& p : pending_) gtk_html_stream_close(p.stream, GTK_HTML_STREAM_ERROR);
        gtk_widget_destroy(window_);
        Drain();
    }

    // The page's own widget: the layout the View draws into, inside the GtkHTML.
    GtkWidget* Page() {
        GList* children = gtk_container_get_children(GTK_CONTAINER(html_));
        GtkWidget* page = children ? GTK_WIDGET(children->data) : nullptr;
        // The list belongs to the caller but the widgets in it do not, so the list alone is freed
        // and the returned pointer is borrowed. An empty container gives null.
        g_list_free(children);
        return page;
    }

    void Load(const std::string& page) {
        // The length is passed explicitly, and the Drain() after it lets the main loop work on the
        // page before the test looks at it.
        gtk_html_load_from_string(html_, page.data(), static_cast<gint>(page.size()));
        Drain();
    }

    // Answers the stream that asked for `url` with `bytes` (an empty string fails it).
    void Answer(const std::string& url, const std::string& bytes) {
        // The request may come later than the load: an imported style sheet is asked for once the
        // sheet naming it has been answered. A timeout here leaves Answer() but not the calling
        // test, which goes on to its own checks.
        ASSERT_TRUE(RunUntil([&] {
            for (const Pending& p : pending_)
                if (p.url == url) return true;
            return false;
        })) << url;
        // An index is used because a write or close that makes the page ask for more would append
        // to pending_ through OnUrl(). That can move the elements but leaves position i the same.
        for (size_t i = 0; i < pending_.size(); ++i) {
            if (pending_[i].url != url) continue;
            if (!bytes.empty()) gtk_html_stream_write(pending_[i].stream, bytes.data(), bytes.size());
            // Empty bytes skip the write and close with an error, which is how a case plays a
            // picture that cannot be fetched.
            gtk_html_stream_close(pending_[i].stream, bytes.empty() ? GTK_HTML_STREAM_ERROR : GTK_HTML_STREAM_OK);
            // The stream is closed now, so its entry must go or TearDown() would close it again.
            // One call answers one entry; a second request for the same url stays for another
            // Answer().
            pending_.erase(pending_.begin() + static_cast<long>(i));
            break;
        }
        Drain();
    }

    // The visible part of the page as the widget draws it, into a pixmap of its own (tests
    // run side by side on one X server, and other windows may cover this one).
    GdkPixbuf* Grab() {
        Drain();
        GtkWidget* page = Page();
        // The null clip asks for the whole widget. The snapshot is a new reference, released below
        // once its pixels have been copied.
        GdkPixmap* pixmap = gtk_widget_get_snapshot(page, nullptr);
        if (!pixmap) return nullptr;
        gint width = 0, height = 0;
        gdk_drawable_get_size(pixmap, &width, &height);
        // With no destination given, a new pixbuf is made, and the caller of Grab() must unref it.
        GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, pixmap, nullptr, 0, 0, 0, 0, width, height);
        g_object_unref(pixmap);
        return shot;
    }

    static void OnUrl(GtkHTML*, const gchar* url, GtkHTMLStream* stream, gpointer self) {
        // The url is copied into a std::string, since the signal's argument need not outlive the
        // handler.
        static_cast<RenderTest*>(self)->pending_.push_back({url, stream});
    }
    static void OnSubmit(GtkHTML*, const gchar* method, const gchar* action, const gchar* data, gpointer self) {
        // One submit becomes one line such as "GET /find q=x", so a test can compare method,
        // action and data together. A null action is written as "(null)", because appending a null
        // pointer to a string is undefined.
        static_cast<RenderTest*>(self)->submits_.push_back(std::string(method) + " " + (action ? action : "(null)") +
                                                           " " + data);
    }

    // The widgets are nested: html_ in scrolled_, and scrolled_ shown in window_. TearDown()
    // therefore destroys window_ alone.
    GtkHTML* html_ = nullptr;
    GtkWidget* scrolled_ = nullptr;
    GtkWidget* window_ = nullptr;
    std::vector<Pending> pending_;
    std::vector<std::string> submits_;
};

// A check of one rectangle of the visible page.
struct Probe {
    enum Kind { Colour, SomeDark, NoDark, SomeColour };
    Kind kind;
    int x, y, width, height;
    guint32 rgb;  // for Colour: every pixel within a small distance of it
};

::testing::AssertionResult Holds(GdkPixbuf* shot, const Probe& probe) {
    int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    if (probe.x + probe.width > gdk_pixbuf_get_width(shot) || probe.y + probe.height > gdk_pixbuf_get_height(shot))
        return ::testing::AssertionFailure() << "probe outside the visible page";
    int dark = 0;
    for (int y = probe.y; y < probe.y + probe.height; ++y) {
        for (int x = probe.x; x < probe.x + probe.width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            int luminance = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
            dark += luminance < 110;
            if (probe.kind != Probe::Colour && probe.kind != Probe::SomeColour) continue;
            int r = (probe.rgb >> 16) & 0xff, g = (probe.rgb >> 8) & 0xff, b = probe.rgb & 0xff;
            bool near = std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
            if (probe.kind == Probe::SomeColour) {
                if (near) return ::testing::AssertionSuccess();
                continue;
            }
            if (!near) {
                char seen[16];
                g_snprintf(seen, sizeof seen, "#%02x%02x%02x", p[0], p[1], p[2]);
                return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << seen;
            }
        }
    }
    if (probe.kind == Probe::SomeColour) return ::testing::AssertionFailure() << "no pixel of that colour in the rectangle";
    if (probe.kind == Probe::SomeDark && dark == 0)
        return ::testing::AssertionFailure() << "no dark pixel (text) in the rectangle";
    if (probe.kind == Probe::NoDark && dark > 0)
        return ::testing::AssertionFailure() << dark << " dark pixels in the rectangle";
    return ::testing::AssertionSuccess();
}

// The size fixes the probes of the picture case: as blocks without margins, the second picture
// starts at y = 30, so its probe from y = 34 to 56 lies inside it.
const std::string kRed = enginetest::MakePng(40, 30, 0xff0000);
const std::string kBlue = enginetest::MakePng(40, 30, 0x0000ff);
const std::string kGreenSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='40'><rect width='50' height='40' fill='#00ff00'/></svg>";

// All cases run in one widget, each page replacing the one before, so a case must set its own
// margins and colours.
TEST_F(RenderTest, PagesShowWhatTheirStylesSay) {
    struct Case {
        const char* label;
        std::string page;
        // Order matters: 'b.css' is imported by css/a.css, so it is asked for after that sheet
        // arrives, and as css/b.css, because the name is resolved against the sheet and not the
        // page.
        std::vector<std::pair<std::string, std::string>> answers;  // url, bytes (empty: fails)
        std::vector<Probe> probes;
    };
    // Probes stay a few pixels inside most boxes, away from the edges. In the table, cells are 60
    // wide, so columns are probed at x = 5 to 55 and 65 to 115, and x = 130 is already past the
    // table's 120 pixels.
    const Case cases[] = {
        {"table cells in a grid",
         "<body style='margin:0'><table style='border-spacing:0'>"
         "<tr><td style='width:60px;height:40px;padding:0;background:#ff0000'></td>"
         "<td style='width:60px;height:40px;padding:0;background:#00ff00'></td></tr>"
         "<tr><td style='height:40px;padding:0;background:#0000ff'></td><td style='padding:0;background:#ffff00'></td>"
         "</tr></table>",
         {},
         {{Probe::Colour, 5, 5, 50, 30, 0xff0000},
          {Probe::Colour, 65, 5, 50, 30, 0x00ff00},
          {Probe::Colour, 5, 45, 50, 30, 0x0000ff},
          {Probe::Colour, 65, 45, 50, 30, 0xffff00},
          {Probe::Colour, 130, 5, 100, 70, 0xffffff}}},
        {"a CSS background, and the body's on the whole canvas",
         "<style>body { margin: 0; background: #203040 } div { background: #c08040; height: 50px; margin-left: 100px }"
         "</style><div></div>",
         {},
         {{Probe::Colour, 110, 5, 200, 40, 0xc08040},
          {Probe::Colour, 5, 5, 90, 40, 0x203040},
          {Probe::Colour, 5, 300, 300, 100, 0x203040}}},
        {"a float beside the text",
         "<body style='margin:0'><div style='float:left;width:100px;height:80px;background:#ff00ff'></div>"
         "<p style='margin:0;font-size:40px'>XXXX</p>",
         {},
         {{Probe::Colour, 0, 0, 100, 80, 0xff00ff},
          {Probe::SomeDark, 100, 0, 200, 45, 0},
          {Probe::NoDark, 0, 90, 300, 60, 0}}},
        {"presentational attributes of old pages",
         "<body bgcolor='#336699' style='margin:0'><table cellspacing=0 cellpadding=20 border=0>"
         "<tr><td bgcolor='#ffcc00'><font color='#ffcc00'>.</font></td></tr></table>",
         {},
         {{Probe::Colour, 2, 2, 15, 15, 0xffcc00}, {Probe::Colour, 200, 100, 100, 100, 0x336699}}},
        {"a picture at its box, the next one below it",
         "<style>body { margin: 0 } img { display: block }</style><img src='a.png'><img src='b.png'><p>after</p>",
         {{"a.png", kRed}, {"b.png", kBlue}},
         {{Probe::Colour, 4, 4, 32, 22, 0xff0000},
          {Probe::Colour, 4, 34, 32, 22, 0x0000ff},
          {Probe::NoDark, 50, 0, 100, 60, 0}}},
        {"style sheets linked and imported, asked for as pictures are",
         "<html><head><link rel='stylesheet' href='css/a.css'></head><body style='margin:0'>"
         "<div id='one' style='height:30px'></div><div id='two' style='height:30px'></div>",
         {{"css/a.css", "@import 'b.css'; #one { background: #00ffff }"},
          {"css/b.css", "#two { background: #ff8000 }"}},
         {{Probe::Colour, 5, 5, 300, 20, 0x00ffff}, {Probe::Colour, 5, 35, 300, 20, 0xff8000}}},
        {"an SVG picture",
         "<body style='margin:0'><img src='g.svg' style='display:block'>",
         {{"g.svg", kGreenSvg}},
         {{Probe::Colour, 5, 5, 40, 30, 0x00ff00}, {Probe::Colour, 60, 5, 40, 30, 0xffffff}}},
        {"a broken picture shows its alternative text",
         "<body style='margin:0'><img src='gone.png' alt='WWWW' style='font-size:30px'><br>"
         "<img src='gone.png' alt='' style='margin-top:20px'>",
         {{"gone.png", ""}},
         {{Probe::SomeDark, 0, 0, 120, 40, 0}, {Probe::NoDark, 200, 0, 100, 40, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Load(c.page);
        for (const auto& answer : c.answers) Answer(answer.first, answer.second);
        GdkPixbuf* shot = Grab();
        ASSERT_NE(shot, nullptr);
        // EXPECT lets the remaining probes run after a failure, so one run shows every rectangle
        // that is wrong.
        for (const Probe& probe : c.probes) EXPECT_TRUE(Holds(shot, probe)) << "probe at " << probe.x << "," << probe.y;
        g_object_unref(shot);
        // The case's position in the array names its picture, as in "render-0". This works because
        // c is a reference into the array; with a copy the subtraction would be meaningless.
        enginetest::SaveScreenshot(window_, std::string("render-") + std::to_string(&c - cases));
    }
}

// Every pixel of two pictures of the page the same.
bool SamePixels(GdkPixbuf* a, GdkPixbuf* b) {
    int width = gdk_pixbuf_get_width(a), height = gdk_pixbuf_get_height(a);
    if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b) ||
        gdk_pixbuf_get_n_channels(a) != gdk_pixbuf_get_n_channels(b))
        return false;
    size_t row = static_cast<size_t>(width * gdk_pixbuf_get_n_channels(a));
    for (int y = 0; y < height; ++y)
        if (std::memcmp(gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a),
                        gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b), row) != 0)
            return false;
    return true;
}

// A table's border and cellpadding attributes reach every cell of that table and of no other
// (a table in a cell has its own), over the user agent's sheet and under the author's rules;
// the page comes out as it did when every cell parsed them itself.
TEST_F(RenderTest, ATablesBorderAndPaddingReachEachOfItsCellsAndNoOthers) {
    const std::string div = "<div style='width:40px;height:20px'></div>";
    const std::string blue = "<div style='width:40px;height:20px;background:#0000ff'></div>";
    const std::string cells = "<td>" + div + "</td><td>" + div + "</td><td>" + div + "</td>";
    const std::string page =
        "<style>body { margin: 0 } td, th { background: #ffff00 } td.red { border-top-color: #ff0000 }</style>"
        // a: borders, no padding (the user agent's sheet gives cells 1px)
        "<table border=1 cellspacing=0 cellpadding=0><tr>" + cells + "</tr>"
        "<tr><th>" + div + "</th><td class=red>" + div + "</td><td>" + div + "</td></tr></table>"
        // b: none of either, after a table that has both
        "<table border=0 cellspacing=0 cellpadding=0><tr>" + cells + "</tr><tr>" + cells + "</tr></table>"
        // c: a wider border, and padding
        "<table border=3 cellspacing=0 cellpadding=5><tr><td>" + blue + "</td></tr></table>"
        // d: a table without borders in a cell of one with them
        "<table border=1 cellspacing=0 cellpadding=0><tr><td><table border=0 cellspacing=0 cellpadding=0><tr><td>" +
        div + "</td><td>" + div + "</td></tr></table></td></tr></table>";
    const guint32 yellow = 0xffff00, lit = 0x4c4c4c, shaded = 0xb3b3b3;  // gray, inset
    std::vector<Probe> probes;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            int x = 1 + 42 * c, y = 1 + 22 * r;  // a: 1px table border, cells 1 + 40 + 1
            probes.push_back({Probe::Colour, x + 2, y, 38, 1, r == 1 && c == 1 ? 0x990000u : lit});
            probes.push_back({Probe::Colour, x, y + 2, 1, 18, lit});
            probes.push_back({Probe::Colour, x + 2, y + 21, 38, 1, shaded});
            probes.push_back({Probe::Colour, x + 41, y + 2, 1, 18, shaded});
            probes.push_back({Probe::Colour, x + 1, y + 1, 40, 20, yellow});
            probes.push_back({Probe::Colour, 40 * c, 46 + 20 * r, 40, 20, yellow});  // b
        }
    }
    // c at y 86: a 3px table border, the cell's 1px border, 5px of padding, the blue box.
    probes.push_back({Probe::Colour, 6, 89, 46, 1, lit});
    probes.push_back({Probe::Colour, 4, 90, 50, 5, yellow});
    probes.push_back({Probe::Colour, 9, 95, 40, 20, 0x0000ff});
    // d at y 124: the outer cell's border, then the inner cells without any.
    probes.push_back({Probe::Colour, 3, 125, 78, 1, lit});
    probes.push_back({Probe::Colour, 2, 126, 80, 20, yellow});

    struct PagePath {
        ~PagePath() { standin_html3_set_page_path(0); }
    } reset;
    GdkPixbuf* shots[2] = {};
    for (int path : {0, 1}) {
        SCOPED_TRACE(path == 0 ? "each table's hints shared by its cells" : "parsed again by every cell");
        standin_html3_set_page_path(path);
        Load(page);
        shots[path] = Grab();
        ASSERT_NE(shots[path], nullptr);
        for (const Probe& probe : probes)
            EXPECT_TRUE(Holds(shots[path], probe)) << "probe at " << probe.x << "," << probe.y;
    }
    EXPECT_TRUE(SamePixels(shots[0], shots[1]));
    enginetest::SaveScreenshot(window_, "render-table-hints");
    for (GdkPixbuf* shot : shots) g_object_unref(shot);
}

TEST_F(RenderTest, KeysScrollAndANarrowerWindowWrapsAgain) {
    std::string page = "<body style='margin:0'>";
    for (int i = 0; i < 200; ++i)
        page += "<p>line " + std::to_string(i) + " of a page that is long enough to scroll and wide enough to wrap</p>";
    Load(page);
    GtkWidget* view = Page();
    gtk_widget_grab_focus(view);
    auto press = [&](guint keyval) {
        GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
        // gdk_event_free() drops a reference to the event's window, so the event must be given one
        // of its own.
        key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
        key->key.keyval = keyval;
        // The event is handed straight to the widget, so the test does not depend on which window
        // the X server has given the keyboard.
        gtk_widget_event(view, key);
        gdk_event_free(key);
        Drain();
        return enginetest::ScrollPosition(scrolled_);
    };
    struct Step {
        guint key;
        std::function<bool(double before, double after)> moved;
        const char* what;
    };
    // The steps build on each other: Up needs the distance that Down and Page Down have covered,
    // and Home needs the jump made by End. The 300 pixels are to be seen against a window 480
    // high.
    const Step steps[] = {
        {GDK_KEY_Down, [](double b, double a) { return a > b; }, "Down scrolls down"},
        {GDK_KEY_Page_Down, [](double b, double a) { return a - b > 300; }, "Page Down by most of a page"},
        {GDK_KEY_space, [](double b, double a) { return a - b > 300; }, "Space as Page Down"},
        {GDK_KEY_Up, [](double b, double a) { return a < b; }, "Up scrolls up"},
        {GDK_KEY_End, [](double, double a) { return a > 5000; }, "End to the bottom"},
        {GDK_KEY_Home, [](double, double a) { return a == 0; }, "Home to the top"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The position is read in its own statement, before press() moves it; the order in which
        // function arguments are evaluated is not fixed.
        double before = enginetest::ScrollPosition(scrolled_);
        EXPECT_TRUE(step.moved(before, press(step.key))) << before;
    }

    // Both wide and narrow hold page heights, one measured in the wide window and one in the
    // narrow. The variable width receives the layout's width.
    guint width = 0, wide = 0, narrow = 0;
    gtk_layout_get_size(GTK_LAYOUT(view), &width, &wide);
    gtk_window_resize(GTK_WINDOW(window_), 320, 480);
    // A resize takes effect later, through the main loop, so the layout's own width is watched
    // until it has shrunk.
    ASSERT_TRUE(RunUntil([&] {
        gtk_layout_get_size(GTK_LAYOUT(view), &width, &narrow);
        return width < 400;
    }));
    Drain();
    // The height is read again after the loop has drained, since the width may change before the
    // new height is final.
    gtk_layout_get_size(GTK_LAYOUT(view), &width, &narrow);
    // Over 200 paragraphs, 1000 pixels is 5 per paragraph, far less than one extra line each would
    // add.
    EXPECT_GT(narrow, wide + 1000) << "the lines did not wrap again";
}

TEST_F(RenderTest, TheLinkUnderThePointerIsReported) {
    std::vector<std::string> hovered;
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast; it
    // works because nothing is captured.
    g_signal_connect(html_, "on_url", G_CALLBACK(+[](GtkHTML*, const gchar* url, gpointer data) {
                         static_cast<std::vector<std::string>*>(data)->push_back(url ? url : "(null)");
                     }),
                     &hovered);
    Load(
        "<body style='margin:0'><p style='margin:0;font-size:20px'><a href='a.html'>first</a> plain "
        "<a href='b.html'>second</a></p>");
    // Mouse events for a GtkLayout's content belong to its bin window, whose coordinates are those
    // of the page and not of the visible part.
    GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(Page()));
    auto move = [&](int x, int y) {
        GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
        event->motion.window = GDK_WINDOW(g_object_ref(bin));
        event->motion.x = x;
        event->motion.y = y;
        event->motion.device = gdk_device_get_core_pointer();
        gtk_main_do_event(event);
        gdk_event_free(event);
    };
    move(5, 10);    // on "first"
    move(10, 12);   // still on it: nothing new
    move(70, 10);   // on "plain"
    move(300, 10);  // past the end of the line
    // Four moves give two reports: the link's address on entering it and null on leaving it.
    // Moving within the same link, or from no link to no link, adds nothing.
    EXPECT_EQ(hovered, (std::vector<std::string>{"a.html", "(null)"}));
}

TEST_F(RenderTest, CharsetDeclaredInThePageIsDecoded) {
    Load(
        "<html><head><meta http-equiv='Content-Type' content='text/html; charset=ISO-8859-1'></head>"
        "<body><p>caf\xE9 cr\xE8me\xA0"
        "br\xFBl\xE9"
        "e</p></body></html>");
    gchar* text = standin_html3_get_text(html_);
    // Each Latin-1 byte becomes two bytes of UTF-8, E9 turning into C3 A9, and the no-break space
    // A0 stays one as C2 A0. The literals are split because a hex escape swallows following
    // letters such as b or e.
    EXPECT_STREQ(text,
                 "caf\xC3\xA9 cr\xC3\xA8me\xC2\xA0"
                 "br\xC3\xBBl\xC3\xA9"
                 "e\n\n");
    g_free(text);
}

TEST_F(RenderTest, JumpToAnchorPutsTheTargetAtTheTop) {
    Load(
        "<body style='margin:0'><div style='height:2000px'>tall</div><h2 id='part' style='margin:0'>Part</h2>"
        "<div style='height:2000px'></div><p><a name='named'>named</a></p><div style='height:900px'></div>");
    EXPECT_TRUE(gtk_html_jump_to_anchor(html_, "part"));
    Drain();
    // The heading starts at exactly 2000, as the div above it has that height and the margins are
    // zero. The filler below leaves enough page to scroll it right to the top.
    EXPECT_EQ(enginetest::ScrollPosition(scrolled_), 2000.0);
    GdkPixbuf* shot = Grab();
    // The heading's text is at the top of the window now.
    EXPECT_TRUE(Holds(shot, {Probe::SomeDark, 0, 0, 200, 30, 0}));
    g_object_unref(shot);
    EXPECT_TRUE(gtk_html_jump_to_anchor(html_, "named"));
    Drain();
    // The two tall divs alone make 4000 and the heading adds more. This target is found by the
    // name of a link, the first by an id.
    EXPECT_GT(enginetest::ScrollPosition(scrolled_), 4000.0);
    EXPECT_FALSE(gtk_html_jump_to_anchor(html_, "nowhere"));
}

// A sheet, the sheet it imports and a picture arriving after the jump all push the target
// down: the jump holds through each layout they bring, unless the user scrolled meanwhile.
TEST_F(RenderTest, AnAnchorJumpHoldsUntilTheUserScrolls) {
    struct Case {
        const char* label;
        bool userScrolls;  // before the sheet arrives
        double expected;   // where the view ends up
    };
    const Case cases[] = {
        {"the target stays at the top", false, 1000 + 500 + 200},
        {"a scroll of the user's is kept", true, 120},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        Load("<html><head><link rel='stylesheet' href='main.css'></head><body style='margin:0'>"
             "<div class='a'></div><div class='b'></div>"
             "<img src='late.png' style='display:block'><h2 id='target' style='margin:0'>Target</h2>"
             "<div style='height:4000px'></div></body></html>");
        ASSERT_TRUE(gtk_html_jump_to_anchor(html_, "target"));
        Drain();
        if (row.userScrolls)
            gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled_)), 120);
        Answer("main.css", "@import 'sub.css';\n.a { height: 1000px }");
        Answer("sub.css", ".b { height: 500px }");
        Answer("late.png", enginetest::MakePng(40, 200, 0x0000ff));
        EXPECT_NEAR(enginetest::ScrollPosition(scrolled_), row.expected, 4);
    }
}

// An imported sheet is named relative to the sheet that imports it, query or none; the rule
// it holds paints the page.
TEST_F(RenderTest, ImportsResolveAgainstTheImportingSheet) {
    struct Case {
        const char* label;
        const char* base;  // of the widget, or none
        const char* link;
        const char* linkUrl;    // what the engine asks for
        const char* importUrl;  // and for the sheet the linked one imports
    };
    const Case cases[] = {
        {"a sheet in a folder beside the page's", nullptr, "../s/main.css", "../s/main.css", "../s/sub.css"},
        {"the same from an absolute base", "http://127.0.0.1:9/a/p.html", "../s/main.css",
         "http://127.0.0.1:9/s/main.css", "http://127.0.0.1:9/s/sub.css"},
        {"a sheet with a query", nullptr, "_static/theme.css?2022.1", "_static/theme.css?2022.1",
         "_static/sub.css"},
        {"a query from an absolute base", "http://127.0.0.1:9/doc/index.html", "_static/theme.css?2022.1",
         "http://127.0.0.1:9/doc/_static/theme.css?2022.1", "http://127.0.0.1:9/doc/_static/sub.css"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        gtk_html_set_base(html_, row.base);
        Load(std::string("<html><head><link rel='stylesheet' href='") + row.link +
             "'></head><body style='margin:0'><p>text</p></body></html>");
        Answer(row.linkUrl, "@import url(\"sub.css\");");
        Answer(row.importUrl, "body { background: #00ff00 }");
        GdkPixbuf* shot = Grab();
        EXPECT_TRUE(Holds(shot, {Probe::Colour, 300, 100, 50, 50, 0x00ff00}));
        g_object_unref(shot);
    }
}

// A <style> and a linked sheet, both read while the page's scroll bar shows, see one width:
// the viewport's, scroll bar included (the window is 640 wide, the bar some 18 of it).
TEST_F(RenderTest, MediaQueriesSeeTheViewportWithItsScrollBar) {
    const char kRules[] = "@media (min-width: 636px) { #%s { background: #00ff00 } }"
                          "@media (max-width: 635px) { #%s { background: #ff0000 } }";
    gchar* inline_ = g_strdup_printf(kRules, "s", "s");
    gchar* linked = g_strdup_printf(kRules, "l", "l");
    Load(std::string("<html><head><style>") + inline_ +
         "</style><link rel='stylesheet' href='m.css'></head><body style='margin:0'>"
         "<div id='s' style='height:50px'></div><div id='l' style='height:50px'></div>"
         "<div style='height:3000px'></div></body></html>");
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_visible(gtk_scrolled_window_get_vscrollbar(
                                   GTK_SCROLLED_WINDOW(scrolled_))) != FALSE; }));
    Answer("m.css", linked);
    g_free(inline_);
    g_free(linked);
    GdkPixbuf* shot = Grab();
    EXPECT_TRUE(Holds(shot, {Probe::Colour, 10, 10, 100, 30, 0x00ff00})) << "the <style>";
    EXPECT_TRUE(Holds(shot, {Probe::Colour, 10, 60, 100, 30, 0x00ff00})) << "the linked sheet";
    g_object_unref(shot);
    // A narrower window chooses the other rules of both.
    gtk_window_resize(GTK_WINDOW(window_), 600, 480);
    ASSERT_TRUE(RunUntil([&] {
        GtkAllocation allocation;
        gtk_widget_get_allocation(scrolled_, &allocation);
        return allocation.width == 600;
    }));
    shot = Grab();
    EXPECT_TRUE(Holds(shot, {Probe::Colour, 10, 10, 100, 30, 0xff0000})) << "the <style>";
    EXPECT_TRUE(Holds(shot, {Probe::Colour, 10, 60, 100, 30, 0xff0000})) << "the linked sheet";
    g_object_unref(shot);
}

TEST_F(RenderTest, FormControlsSitAtTheirBoxesAndSubmitTheirValues) {
    Load(
        "<body style='margin:0'><div style='margin:50px 0 0 100px'><form action='/find'>"
        "<input name='q' value='first'><select name='s'><option>a<option selected>b</select><br>"
        "<select name='m' multiple><option value='1' selected>one<option value='2'>two<option value='3' selected>"
        "three</select></form></div>");
    GtkWidget *entry = nullptr, *combo = nullptr, *listBox = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(Page()));
    for (GList* l = children; l; l = l->next) {
        GtkWidget* child = GTK_WIDGET(l->data);
        if (GTK_IS_ENTRY(child))
            entry = child;
        else if (GTK_IS_COMBO_BOX(child))
            combo = child;
        else if (GTK_IS_SCROLLED_WINDOW(child))
            listBox = child;
    }
    g_list_free(children);
    ASSERT_TRUE(entry && combo && listBox);
    GtkAllocation box, next, below;
    gtk_widget_get_allocation(entry, &box);
    gtk_widget_get_allocation(combo, &next);
    gtk_widget_get_allocation(listBox, &below);
    // The first line starts at the div's corner; the two controls stand side by side, the
    // lines of text in them on its baseline (their middles level); the list box starts the
    // next line.
    EXPECT_EQ(box.x, 100);
    EXPECT_EQ(std::min(box.y, next.y), 50);
    EXPECT_EQ(next.x, box.x + box.width);
    EXPECT_NEAR(next.y + next.height / 2.0, box.y + box.height / 2.0, 1);
    EXPECT_EQ(below.x, 100);
    EXPECT_GE(below.y, box.y + box.height);

    gtk_entry_set_text(GTK_ENTRY(entry), "typed here");
    gtk_widget_activate(entry);  // Enter in the field
    EXPECT_EQ(submits_, std::vector<std::string>{"GET /find q=typed+here&s=b&m=1&m=3"});
}

// An image button sends the point of it that was clicked, as its name's x and y.
TEST_F(RenderTest, AnImageButtonSendsThePointClicked) {
    Load("<form action='/s'><input name='q' value='a'><input type='image' name='pic' alt='Go' src='go.png'></form>");
    GtkWidget* button = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(Page()));
    for (GList* l = children; l; l = l->next)
        if (GTK_IS_BUTTON(l->data)) button = GTK_WIDGET(l->data);
    g_list_free(children);
    ASSERT_NE(button, nullptr);
    GdkWindow* input = GTK_BUTTON(button)->event_window;
    ASSERT_NE(input, nullptr);
    // The pointer comes in, then presses and lets go.
    GdkEvent* enter = gdk_event_new(GDK_ENTER_NOTIFY);
    enter->crossing.window = GDK_WINDOW(g_object_ref(input));
    enter->crossing.send_event = TRUE;
    enter->crossing.x = 7;
    enter->crossing.y = 5;
    enter->crossing.mode = GDK_CROSSING_NORMAL;
    enter->crossing.detail = GDK_NOTIFY_ANCESTOR;
    gtk_main_do_event(enter);
    gdk_event_free(enter);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(input));
        event->button.send_event = TRUE;
        event->button.button = 1;
        event->button.x = 7;
        event->button.y = 5;
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        event->button.device = gdk_device_get_core_pointer();
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    Drain();
    const int border = static_cast<int>(gtk_container_get_border_width(GTK_CONTAINER(button)));
    EXPECT_EQ(submits_, std::vector<std::string>{"GET /s q=a&pic.x=" + std::to_string(7 + border) +
                                                 "&pic.y=" + std::to_string(5 + border)});
}

TEST_F(RenderTest, DraggingSelectsTextThatCtrlCCopies) {
    Load(
        "<body style='margin:0'><p style='margin:0;font-size:20px'>alpha beta gamma</p>"
        "<p style='margin:0;font-size:20px'>delta</p><p style='margin:0;font-size:20px'>untouched</p>");
    GtkWidget* page = Page();
    GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(page));
    auto send = [&](GdkEventType type, int x, int y) {
        GdkEvent* event = gdk_event_new(type);
        event->any.window = GDK_WINDOW(g_object_ref(bin));
        event->any.send_event = TRUE;
        // Motion and button events keep their coordinates in different members of the event union,
        // so the type decides which one is filled.
        if (type == GDK_MOTION_NOTIFY) {
            event->motion.x = x;
            event->motion.y = y;
            // Motion must say that button 1 is held down, as it would in a real drag.
            event->motion.state = GDK_BUTTON1_MASK;
            event->motion.device = gdk_device_get_core_pointer();
        } else {
            event->button.x = x;
            event->button.y = y;
            event->button.button = 1;
            event->button.device = gdk_device_get_core_pointer();
        }
        gtk_main_do_event(event);
        gdk_event_free(event);
    };
    // From inside "alpha" to inside "delta" on the line below.
    send(GDK_BUTTON_PRESS, 3, 10);
    send(GDK_MOTION_NOTIFY, 20, 20);
    send(GDK_MOTION_NOTIFY, 10, 33);
    send(GDK_BUTTON_RELEASE, 10, 33);
    Drain();
    GdkPixbuf* shot = Grab();
    // The selection is drawn over the words it holds (blue on white), not over the last line.
    auto tinted = [shot](int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 150; ++x) {
                const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                                  x * gdk_pixbuf_get_n_channels(shot);
                // White, grey and black have equal blue and red, so they are not counted; a pixel
                // must be clearly bluer than it is red.
                count += p[2] > p[0] + 30;
            }
        return count;
    };
    EXPECT_GT(tinted(0, 40), 200);
    // These rows lie in the third paragraph, which the drag never reached.
    EXPECT_EQ(tinted(50, 70), 0);
    g_object_unref(shot);

    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(bin));
    key->key.keyval = GDK_KEY_c;
    key->key.state = GDK_CONTROL_MASK;
    gtk_widget_grab_focus(page);
    gtk_widget_event(page, key);
    gdk_event_free(key);
    // This runs the main loop until the text arrives and returns a new string, or null if there is
    // none; both the comparison and g_free() accept null.
    gchar* copied = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    // The drag began at x = 3 and ended at x = 10, both inside words, yet whole words are expected
    // at both ends, with one newline between the paragraphs.
    EXPECT_STREQ(copied, "alpha beta gamma\ndelta");
    g_free(copied);
}

// The height of the page (the layout's), as the widget lays it out.
int PageHeight(GtkWidget* page) {
    guint width = 0, height = 0;
    gtk_layout_get_size(GTK_LAYOUT(page), &width, &height);
    return static_cast<int>(height);
}

// Pages are as tall as a current browser makes them: the heights below are the browser's for
// the same page at this width, with the fonts the defaults resolve to installed (Liberation,
// DejaVu Sans Mono). Each case fails on a fault that made documentation pages a fifth taller.
TEST_F(RenderTest, PagesAreAsTallAsInBrowsers) {
    const char kStrict[] = "<!DOCTYPE html>";
    const std::string tenLines = "a<br>b<br>c<br>d<br>e<br>f<br>g<br>h<br>i<br>j";
    const std::string tenPreLines = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj";
    struct Case {
        const char* label;
        std::string page;
        int height;
    };
    const Case cases[] = {
        {"serif is Times New Roman's metrics (18 px a line), not DejaVu's (19)",
         kStrict + std::string("<body style='margin:0'><p style='margin:0'>") + tenLines, 180},
        {"a family the system lacks gives way to the next, Arial's metrics",
         kStrict + std::string("<body style='margin:0;font-family:Verdana, Arial, sans-serif'><p style='margin:0'>") +
             tenLines,
         180},
        {"monospace alone is 13 px", kStrict + std::string("<body style='margin:0'><pre style='margin:0'>") + tenPreLines,
         150},
        {"and sizes relative to it start from 13 px",
         kStrict + std::string("<body style='margin:0'><div style='font-size:1.2em'><pre style='margin:0;font-size:90%'>") +
             tenPreLines,
         160},
        {"monospace named twice is 16 px",
         kStrict + std::string("<body style='margin:0'><pre style='margin:0;font-family:monospace,monospace'>") +
             tenPreLines,
         190},
        {"a size in pixels is kept for monospace",
         kStrict + std::string("<body style='margin:0'><div style='font-size:20px'><pre style='margin:0'>a\nb\nc\nd\ne"),
         120},
        {"a heading's margin collapses through its parents once",
         kStrict + std::string("<body><div><div><h2>x</h2></div></div>"), 67},
        {"a block with a bottom border still collapses with the next",
         kStrict + std::string("<body style='margin:0'><div style='border-bottom:1px solid'><p>a</p></div><p>b</p>"), 101},
        {"a first child with a top border gives its margin to its parent",
         kStrict + std::string("<body style='margin:0'><div><p style='border-top:1px solid'>a</p></div>"), 51},
        {"margins collapse through empty blocks",
         kStrict + std::string("<body style='margin:0'><p>a</p><p></p><div></div><p>b</p>"), 84},
        {"a list inside a list has no margins",
         kStrict + std::string("<body style='margin:0'><dl><dt>a</dt><dd>b<dl><dt>c</dt></dl></dd></dl>"), 86},
        {"headings spaced as browsers space them",
         kStrict + std::string("<body style='margin:0'><h1>a</h1><h2>b</h2><h3>c</h3><h4>d</h4><h5>e</h5><h6>f</h6>"),
         288},
        {"a line height in em is inherited as a length",
         kStrict + std::string("<body style='margin:0;line-height:1.2em'><h1 style='margin:0'>a<br>b<br>c<br>d</h1>"), 77},
        {"the newline after <pre><b> is kept",
         kStrict + std::string("<body style='margin:0'><pre style='margin:0'><b>\na\nb</b></pre>"), 45},
        {"a line break makes an empty line after another",
         kStrict + std::string("<body style='margin:0'><p style='margin:0'>a<br><br>b</p>"), 54},
        {"and before the first text", kStrict + std::string("<body style='margin:0'><p style='margin:0'><br>a</p>"), 36},
        {"but none after the last", kStrict + std::string("<body style='margin:0'><p style='margin:0'>a<br></p>"), 18},
        {"a margin is no part of what there is to scroll to",
         kStrict + std::string("<body style='margin:0'><div style='height:100px'><p style='margin:0 0 300px'>a</p></div>"),
         100},
        {"a line of an empty inline block has its height",
         kStrict + std::string("<body style='margin:0'><div><a name=x style='display:inline-block'></a>"
                               "<h3 style='margin:10px 0'>t</h3></div><p style='margin:0'>after</p>"),
         78},
        {"quirks mode: the same line has none",
         "<html><body style='margin:0'><div><a name=x style='display:inline-block'></a>"
         "<h3 style='margin:10px 0'>t</h3></div><p style='margin:0'>after</p>",
         60},
        {"quirks mode: preformatted text first and last in the body keeps no margins",
         "<html><body style='margin:0'><pre>a\nb</pre>", 30},
        {"table cells and rows have no margins",
         kStrict + std::string("<body style='margin:0'><table cellspacing=0 cellpadding=0><tr><td style='margin:10px'>a"
                               "</td></tr><tr style='margin:10px'><td>b</td></tr></table>"),
         36},
        {"a table of 100 % goes below a float",
         kStrict + std::string("<body style='margin:0'><div style='float:left;width:100px;height:50px'></div>"
                               "<table width='100%' cellspacing=0 cellpadding=0><tr><td>a</td></tr></table>"),
         68},
        {"quirks mode: the body drops a first heading's margin",
         "<html><body style='margin:0'><h2>x</h2><p style='margin:0'>y</p>", 65},
        {"quirks mode is also HTML 4.01 Transitional without a system identifier",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><body style='margin:0'><h2>x</h2>"
         "<p style='margin:0'>y</p>",
         65},
        {"and HTML 4.0 Transitional, with one or not",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" \"http://www.w3.org/TR/REC-html40/loose.dtd\">"
         "<body style='margin:0'><h2>x</h2><p style='margin:0'>y</p>",
         65},
        {"and HTML 3.2", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\"><body style='margin:0'><h2>x</h2>"
                        "<p style='margin:0'>y</p>",
         65},
        {"but not 4.01 Transitional with one",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"
         "<body style='margin:0'><h2>x</h2><p style='margin:0'>y</p>",
         85},
        {"quirks mode: a cell drops its first and last paragraph's margins",
         "<html><body style='margin:0'><table cellspacing=0 cellpadding=0><tr><td><p>a</p><p>b</p></td></tr></table>", 52},
        {"quirks mode: a table starts again from the medium font",
         "<html><body style='margin:0'><div style='font-size:32px'><table cellspacing=0 cellpadding=0><tr><td>"
         "a<br>b<br>c<br>d</td></tr></table></div>",
         72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Load(c.page);
        EXPECT_NEAR(PageHeight(Page()), c.height, 1);
    }
}

// Text is as wide as a browser makes it: where a marker after ten M's starts (the browser's
// places for the same fonts).
TEST_F(RenderTest, TextIsAsWideAsInBrowsers) {
    struct Case {
        const char* font;
        int x;
    };
    const Case cases[] = {
        {"font-family:inherit", 142},           // Times New Roman's metrics
        {"font-family:sans-serif", 133},        // Arial's
        {"font-family:Verdana, Arial", 133},    // Verdana is not there: Arial, not a stand-in for Verdana
        {"font-family:monospace", 78},          // 13 px
        {"font-family:monospace, monospace", 96},
        {"font-family:\"Courier New\"", 96},  // Courier New's metrics
        {"font-family:NoSuchFamily", 142},      // none there: the standard font
        // The shorthand's family, quoted or not, names the same fonts.
        {"font:16px 'Courier New'", 96},
        {"font:16px Courier New, monospace", 96},
        {"font:bold 16px \"Courier New\"", 96},
        {"font:16px NoSuch Family", 142},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        Load(std::string("<!DOCTYPE html><style>div { ") + c.font + " }</style><body style='margin:0'><div>MMMMMMMMMM<span style='display:inline-block;width:10px;height:10px;background:#ff0000'></span></div>");
        GdkPixbuf* shot = Grab();
        ASSERT_NE(shot, nullptr);
        int first = -1;
        for (int y = 0; y < 30 && first < 0; ++y)
            for (int x = 0; x < 300; ++x) {
                const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                                  x * gdk_pixbuf_get_n_channels(shot);
                if (p[0] > 240 && p[1] < 20 && p[2] < 20) {
                    first = x;
                    break;
                }
            }
        g_object_unref(shot);
        EXPECT_NEAR(first, c.x, 2);
    }
}

// What old pages rely on, seen in the pixels: link colours of the body, tables centred by
// <center> with their text at the left in quirks mode, <col> widths.
TEST_F(RenderTest, OldPagesShowTheirPresentationalQuirks) {
    struct Case {
        const char* label;
        std::string page;
        std::vector<Probe> probes;
    };
    const char kCentred[] =
        "<body style='margin:0'><center><table width='75%' cellspacing=0 cellpadding=0 bgcolor='#ff0000'>"
        "<tr><td style='height:40px'></td></tr></table></center>";
    const char kText[] = "<body style='margin:0'><center><table width='75%' cellspacing=0 cellpadding=0>"
                         "<tr><td style='font-size:30px'>MMMM</td></tr></table></center>";
    const Case cases[] = {
        {"the body's link colour",
         "<body link='#00c000' style='margin:0'><p style='margin:0;font-size:40px'><a href='x.html'>MMMM</a> plain</p>",
         {{Probe::SomeColour, 0, 0, 120, 45, 0x00c000}}},
        {"a table of 75 % in <center> stands in the middle",
         kCentred,
         {{Probe::Colour, 0, 0, 75, 40, 0xffffff},
          {Probe::Colour, 85, 0, 470, 40, 0xff0000},
          {Probe::Colour, 565, 0, 75, 40, 0xffffff}}},
        {"so does one in a block aligned to the centre",
         "<body style='margin:0'><div align='center'><table width='50%' cellspacing=0 bgcolor='#ff0000'>"
         "<tr><td style='height:40px'></td></tr></table></div>",
         {{Probe::Colour, 0, 0, 155, 40, 0xffffff}, {Probe::Colour, 165, 0, 310, 40, 0xff0000}}},
        {"quirks mode: its text starts at the left of the cell",
         std::string("<html>") + kText,
         {{Probe::SomeDark, 80, 0, 60, 40, 0}, {Probe::NoDark, 300, 0, 260, 40, 0}}},
        {"a current page: its text is centred as the table is",
         std::string("<!DOCTYPE html>") + kText,
         {{Probe::NoDark, 80, 0, 150, 40, 0}, {Probe::SomeDark, 250, 0, 140, 40, 0}}},
        {"a <col> width sets its column",
         "<body style='margin:0'><table width='100%' cellspacing=0 cellpadding=0><colgroup><col width='300'><col>"
         "</colgroup><tr><td bgcolor='#ff0000' style='height:30px'></td><td bgcolor='#0000ff'></td></tr></table>",
         {{Probe::Colour, 0, 0, 295, 30, 0xff0000}, {Probe::Colour, 305, 0, 330, 30, 0x0000ff}}},
        {"and a <col span> several",
         "<body style='margin:0'><table cellspacing=0 cellpadding=0><col span=2 width='100'><col width='200'>"
         "<tr><td bgcolor='#ff0000' style='height:30px'></td><td bgcolor='#00ff00'></td><td bgcolor='#0000ff'></td>"
         "</tr></table>",
         {{Probe::Colour, 0, 0, 95, 30, 0xff0000},
          {Probe::Colour, 105, 0, 90, 30, 0x00ff00},
          {Probe::Colour, 205, 0, 190, 30, 0x0000ff},
          {Probe::Colour, 405, 0, 200, 30, 0xffffff}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Load(c.page);
        GdkPixbuf* shot = Grab();
        ASSERT_NE(shot, nullptr);
        for (const Probe& probe : c.probes) EXPECT_TRUE(Holds(shot, probe)) << "probe at " << probe.x << "," << probe.y;
        g_object_unref(shot);
    }
}

// Old pages laid out in tables of 100 % inside one another fit the window, at two widths,
// as in browsers (a table of a set width was taken for as wide as its columns unbounded).
TEST_F(RenderTest, TablesOfASetWidthFitTheWindow) {
    const std::string text(400, 'x');
    std::string words;
    for (int i = 0; i < 80; ++i) words += "word ";
    const std::string pages[] = {
        "<table width='100%'><tr><td><table width='100%' cellspacing=0><tr><td width='200'>menu</td><td>"
        "<table width='100%'><tr><td>" + words + "</td></tr></table></td></tr></table></td></tr></table>",
        "<table border=0 width='100%' cellpadding=5><tr><td width=120>a</td><td width=180>b</td><td>"
        "<table width='90%' align=center><tr><td><table width='100%'><tr><td align=center>" + words +
        "</td></tr></table></td></tr></table></td></tr></table>",
    };
    for (int width : {640, 1000}) {
        gtk_window_resize(GTK_WINDOW(window_), width, 480);
        for (const std::string& page : pages) {
            SCOPED_TRACE(std::to_string(width) + " " + page.substr(0, 60));
            Load(page);
            ASSERT_TRUE(RunUntil([&] {
                GtkAllocation allocation;
                gtk_widget_get_allocation(Page(), &allocation);
                return allocation.width > width - 40;
            }));
            Drain();
            GtkAllocation allocation;
            gtk_widget_get_allocation(Page(), &allocation);
            guint layoutWidth = 0, layoutHeight = 0;
            gtk_layout_get_size(GTK_LAYOUT(Page()), &layoutWidth, &layoutHeight);
            EXPECT_LE(static_cast<int>(layoutWidth), allocation.width);
        }
    }
}

// Form controls: one that is hidden or transparent is not shown, though its box is kept;
// a field stands with its line of text on the baseline of the text beside it.
TEST_F(RenderTest, FormControlsAreShownAsTheirStylesSay) {
    Load("<body style='margin:0'><p style='margin:0;font-size:20px'>MMM <input value='seen'></p>"
         "<p style='visibility:hidden'><input value='hidden'></p><div style='opacity:0'><input value='clear'></div>"
         "<p style='opacity:0.5'><input value='half'></p>");
    std::vector<GtkWidget*> shown;
    GList* children = gtk_container_get_children(GTK_CONTAINER(Page()));
    for (GList* l = children; l; l = l->next)
        if (GTK_IS_ENTRY(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) shown.push_back(GTK_WIDGET(l->data));
    g_list_free(children);
    ASSERT_EQ(shown.size(), 2u) << "only the field seen and the half transparent one";
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(shown[0])), "seen");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(shown[1])), "half");

    // The baseline of "MMM": the lowest row of its dark pixels.
    GdkPixbuf* shot = Grab();
    ASSERT_NE(shot, nullptr);
    int baseline = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x) {
            const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                              x * gdk_pixbuf_get_n_channels(shot);
            if ((p[0] * 3 + p[1] * 6 + p[2]) / 10 < 110) baseline = y;
        }
    g_object_unref(shot);
    GtkAllocation field;
    gtk_widget_get_allocation(shown[0], &field);
    ASSERT_GT(baseline, 0);
    // Not standing on the baseline with its bottom: the field reaches below it as its own
    // text's descent and padding do, and its middle is near the text's.
    EXPECT_GE(field.y + field.height - baseline, 4);
    EXPECT_LT(field.y, baseline - 8);
}

// A double click selects the word under the pointer as browsers segment text: letters and
// digits with the marks inside a word ("don't", "3.14", "snake_case"), in any script, across
// the elements of the word; or the one sign under it. A triple click selects the paragraph,
// up to a line break. The selection is drawn over what it holds and goes to the primary
// selection, as a middle click pastes it.
TEST_F(RenderTest, DoubleAndTripleClicksSelectAWordAndAParagraph) {
    struct Case {
        const char* label;
        std::string body;  // one line of text; plain text is also measured against the drawing
        const char* at;    // the click is on the first character of this
        int clicks;
        const char* selected;
    };
    const Case cases[] = {
        {"a word between spaces", "alpha beta gamma", "beta", 2, "beta"},
        {"a word before a comma", "Hello, world!", "ello", 2, "Hello"},
        {"the comma itself", "Hello, world!", ",", 2, ","},
        {"the last word, not its full stop", "Hello, world!", "rld", 2, "world"},
        {"letters outside ASCII", "say na\xC3\xAFve caf\xC3\xA9 now", "f\xC3\xA9", 2, "caf\xC3\xA9"},
        {"another script", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",
         "\xD0\xB8\xD1\x80", 2, "\xD0\xBC\xD0\xB8\xD1\x80"},
        {"an apostrophe inside a word", "don't stop", "on", 2, "don't"},
        {"a decimal number", "pi is 3.14 or so", "14", 2, "3.14"},
        {"an underscore joins", "a snake_case name", "case", 2, "snake_case"},
        {"a hyphen parts", "well-known", "known", 2, "known"},
        {"a word across elements", "x<b>bold</b>er y", "old", 2, "xbolder"},
        {"a link's word ends at its element's text", "see <i>this</i> now", "his", 2, "this"},
        {"three clicks: the paragraph", "<p style='margin:0'>first para line</p><p style='margin:0'>second one</p>",
         "para", 3, "first para line"},
        {"three clicks: up to the break", "top line<br>next line here", "next", 3, "next line here"},
    };
    GtkClipboard* primary = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Load("<body style=\"margin:0;font-family:DejaVu Sans;font-size:20px\">" + c.body);
        // The primary selection is the X server's, and the tests beside this one may take
        // it meanwhile: the text read counts when this process owned it before and after.
        bool owned = false;
        std::string copied;
        for (int attempt = 0; attempt < 5 && !owned; ++attempt) {
            gtk_clipboard_set_text(primary, "(nothing)", -1);
            ASSERT_TRUE(standin_html3_click_text(html_, c.at, c.clicks));
            Drain();
            owned = gdk_selection_owner_get(GDK_SELECTION_PRIMARY) != nullptr;
            gchar* text = gtk_clipboard_wait_for_text(primary);
            copied = text ? text : "";
            g_free(text);
            owned = owned && gdk_selection_owner_get(GDK_SELECTION_PRIMARY) != nullptr;
        }
        ASSERT_TRUE(owned) << "other clients kept taking the primary selection";
        EXPECT_EQ(copied, c.selected);
        gchar* selected = standin_html3_get_selection(html_);
        EXPECT_STREQ(selected, c.selected);
        g_free(selected);
        if (c.body.find('<') != std::string::npos) continue;
        // The tint spans the selected text where the line draws it.
        const size_t at = c.body.find(c.selected);
        PangoLayout* layout = gtk_widget_create_pango_layout(Page(), nullptr);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, 20 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        auto width = [layout](const std::string& text) {
            int w = 0;
            pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
            pango_layout_get_pixel_size(layout, &w, nullptr);
            return text.empty() ? 0 : w;
        };
        const int left = width(c.body.substr(0, at)), right = width(c.body.substr(0, at + strlen(c.selected)));
        g_object_unref(layout);
        GdkPixbuf* shot = Grab();
        ASSERT_NE(shot, nullptr);
        int first = -1, last = -1;
        for (int x = 0; x < 400; ++x)
            for (int y = 2; y < 20; ++y) {
                const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                                  x * gdk_pixbuf_get_n_channels(shot);
                if (p[2] <= p[0] + 30) continue;
                if (first < 0) first = x;
                last = x;
                break;
            }
        g_object_unref(shot);
        EXPECT_NEAR(first, left, 2) << "where the tint starts";
        EXPECT_NEAR(last + 1, right, 2) << "where the tint ends";
    }
}

}  // namespace
