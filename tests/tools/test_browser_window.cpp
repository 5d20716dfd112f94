// The window of plughost view, driven through its own widgets as a user drives it: the
// address entry, links and forms of the page (through the engines' test hooks), Back,
// Forward and Stop; after each step the buttons' sensitivity, the address and the status
// line. Both backends, the loaded htmlviewer.so, the stand-in engines, under X.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "standin/paths.h"
#include "testhost/gtk.h"
#include "testhost/testhost.h"
#include "tests/support/http_server.h"
#include "tests/support/keys.h"
#include "tests/support/temp_dir.h"
#include "tools/browser.h"

using plughost::Browser;
using testhost::Host;
using testsupport::HttpServer;
using testsupport::Reply;

namespace {

const std::string kSite = SAMPLE_SITE;
const char kEllipsis[] = "\xE2\x80\xA6";

std::string FileURL(const std::string& relative) { return "file://" + kSite + "/" + relative; }

// The engine's test hooks, found by the type of the widget it made.
struct Hooks {
    gboolean (*click)(void*, const char*) = nullptr;
    gboolean (*setField)(void*, int, const char*, const char*) = nullptr;
    gboolean (*submit)(void*, int, const char*) = nullptr;
    gboolean (*clickText)(void*, const char*, int) = nullptr;
    gboolean (*focusField)(void*, int, const char*) = nullptr;
    gchar* (*selection)(void*) = nullptr;               // GtkHTML: the text selected
    gchar* (*runScript)(void*, const char*) = nullptr;  // Gecko: a script in the page

    bool Resolve(GtkWidget* engine) {
        const std::string type = G_OBJECT_TYPE_NAME(engine);
        const char* file = type == "GtkHTML" ? STANDIN_GTKHTML3_FILE : type == "HtmlView" ? STANDIN_GTKHTML2_FILE : STANDIN_GECKO_FILE;
        const std::string prefix = type == "GtkHTML" ? "standin_html3_" : type == "HtmlView" ? "standin_html2_" : "standin_moz_";
        void* library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
        if (!library) return false;
        click = reinterpret_cast<decltype(click)>(dlsym(library, (prefix + "click_link").c_str()));
        setField = reinterpret_cast<decltype(setField)>(dlsym(library, (prefix + "set_field").c_str()));
        submit = reinterpret_cast<decltype(submit)>(dlsym(library, (prefix + "submit_form").c_str()));
        clickText = reinterpret_cast<decltype(clickText)>(dlsym(library, (prefix + "click_text").c_str()));
        focusField = reinterpret_cast<decltype(focusField)>(dlsym(library, (prefix + "focus_field").c_str()));
        selection = reinterpret_cast<decltype(selection)>(dlsym(library, (prefix + "get_selection").c_str()));
        runScript = reinterpret_cast<decltype(runScript)>(dlsym(library, (prefix + "run_script").c_str()));
        dlclose(library);
        return click && setField && submit && clickText && focusField && (selection || runScript);
    }
    // The text the page has selected.
    std::string Selected(void* engine) const {
        gchar* text = selection ? selection(engine) : runScript(engine, "getSelection().toString()");
        const std::string selected = text ? text : "";
        g_free(text);
        return selected;
    }
};

struct Backend {
    const char* name;
    int kind;
};
void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

class BrowserWindow : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testhost::InitGtk(&error)) << error;
        Host::Get().Reset();
        ASSERT_NE(Host::Get().Plugins().Load(HTMLVIEWER_PATH, &error), nullptr) << error;
        browser_ = Browser::Create(GetParam().kind, 640, 480, &error);
        ASSERT_NE(browser_, nullptr) << error;
        ASSERT_TRUE(browser_->Available()) << "the engine did not load (LD_LIBRARY_PATH)";
        ASSERT_TRUE(hooks_.Resolve(browser_->EngineWidget())) << G_OBJECT_TYPE_NAME(browser_->EngineWidget());
        g_signal_connect(browser_->StatusLine(), "notify::label", G_CALLBACK(&RecordStatus), &statuses_);
        testhost::RunUntilIdle(50, 5);
    }
    void TearDown() override {
        delete browser_;
        testhost::RunUntilIdle(50, 5);
    }

    static void RecordStatus(GObject* label, GParamSpec*, gpointer list) {
        static_cast<std::vector<std::string>*>(list)->push_back(gtk_label_get_text(GTK_LABEL(label)));
    }

    // Lets the step's loads end and the main loop go quiet.
    void Settle(int loadsEnded) {
        EXPECT_TRUE(testhost::RunUntil([&] { return browser_->LoadsEnded() >= loadsEnded; }, 20))
            << "the load did not end";
        testhost::RunUntilIdle(100, 10);
    }

    bool Sensitive(GtkWidget* w) { return GTK_WIDGET_SENSITIVE(w); }
    // A key as X delivers it: to the window, which hands it to the widget with the focus.
    void Press(guint keyval, guint modifiers = 0) {
        testsupport::SendKey(browser_->Window()->window, GDK_KEY_PRESS, keyval, modifiers);
        testhost::RunUntilIdle(100, 5);
    }
    GtkWidget* Focus() { return gtk_window_get_focus(GTK_WINDOW(browser_->Window())); }
    bool PageHasFocus() {
        GtkWidget* focus = Focus();
        GtkWidget* engine = browser_->EngineWidget();
        return focus && (focus == engine || gtk_widget_is_ancestor(focus, engine));
    }
    // How far down the page is scrolled, in pixels.
    double ScrolledDown() {
        if (GetParam().kind == plughost::kGeckoBackend) {
            void* library = dlopen(STANDIN_GECKO_FILE, RTLD_NOW | RTLD_NOLOAD);
            auto run = reinterpret_cast<char* (*)(void*, const char*)>(dlsym(library, "standin_moz_run_script"));
            dlclose(library);
            char* y = run ? run(browser_->EngineWidget(), "String(window.scrollY)") : nullptr;
            double value = y ? atof(y) : -1;
            g_free(y);
            return value;
        }
        GtkWidget* scrolled = static_cast<GtkWidget*>(testhost::ControlPool::Inst(browser_->Instance())->widget);
        return gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)));
    }
    std::string Address() { return gtk_entry_get_text(GTK_ENTRY(browser_->Address())); }
    void Type(const std::string& text) {
        gtk_entry_set_text(GTK_ENTRY(browser_->Address()), text.c_str());
        gtk_widget_activate(browser_->Address());
    }

    Browser* browser_ = nullptr;
    Hooks hooks_;
    std::vector<std::string> statuses_;
};

// The steps that showed Back and Forward one page behind: a link, Back, a form, Back,
// Forward. After each the buttons say what the history holds and the status says Done.
TEST_P(BrowserWindow, ButtonsFollowTheHistoryAfterEveryStep) {
    void* html = browser_->EngineWidget();
    struct Step {
        const char* label;
        std::function<void()> act;
        bool back, forward;
        std::string address;   // what the entry shows after it (its start)
    } const steps[] = {
        {"the sample site typed as a path", [&] { Type(kSite + "/index.html"); }, false, false, FileURL("index.html")},
        {"a link", [&] { ASSERT_TRUE(hooks_.click(html, "pages/about.html")); }, true, false, FileURL("pages/about.html")},
        {"Back", [&] { gtk_button_clicked(GTK_BUTTON(browser_->BackButton())); }, false, true, FileURL("index.html")},
        {"the form",
         [&] {
             ASSERT_TRUE(hooks_.setField(html, 0, "name", "Grace"));
             ASSERT_TRUE(hooks_.submit(html, 0, nullptr));
         },
         true, false, FileURL("pages/result.html?name=Grace")},
        {"Back again", [&] { gtk_button_clicked(GTK_BUTTON(browser_->BackButton())); }, false, true, FileURL("index.html")},
        {"Forward", [&] { gtk_button_clicked(GTK_BUTTON(browser_->ForwardButton())); }, true, false,
         FileURL("pages/result.html?name=Grace")},
    };
    int loads = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        statuses_.clear();
        step.act();
        Settle(++loads);
        EXPECT_EQ(Sensitive(browser_->BackButton()), step.back);
        EXPECT_EQ(Sensitive(browser_->ForwardButton()), step.forward);
        EXPECT_FALSE(Sensitive(browser_->StopButton())) << "nothing is loading";
        EXPECT_EQ(Address().compare(0, step.address.size(), step.address), 0) << Address();
        EXPECT_EQ(browser_->StatusText(), "Done");
        // The link that a click moved the pointer onto may be shown first.
        auto loading = std::find_if(statuses_.begin(), statuses_.end(),
                                    [](const std::string& s) { return s.compare(0, 8, "Loading ") == 0; });
        ASSERT_NE(loading, statuses_.end()) << (statuses_.empty() ? "no status" : statuses_.front());
        EXPECT_NE(loading->find(kEllipsis), std::string::npos) << *loading;
        for (auto before = statuses_.begin(); before != loading; ++before)
            EXPECT_NE(before->find("about.html"), std::string::npos) << *before;
    }
}

// A page long enough to scroll, with a place far down it and a link to the sample site.
std::string LongPage() {
    std::string page = "<html><head><title>long</title></head><body><p><a href=\"" + FileURL("index.html") + "\">away</a></p>";
    for (int i = 0; i < 120; ++i) page += "<p>Paragraph " + std::to_string(i) + " of a long page.</p>";
    page += "<h2 id=\"end\">The end</h2>";
    for (int i = 0; i < 40; ++i) page += "<p>After the end " + std::to_string(i) + ".</p>";
    return page + "</body></html>";
}

// The keys a browser user reaches for: Ctrl+L to the address, the page takes the keys once
// the load asked for there came (Page Down, Space scroll it), Alt+Left and Alt+Right go back
// and forward. A load that failed leaves the focus in the entry.
TEST_P(BrowserWindow, TheKeysOfABrowserWindow) {
    testsupport::TempDir dir("plughost-keys");
    const std::string page = dir.Write("long.html", LongPage());
    GtkWidget* entry = browser_->Address();
    gtk_window_present(GTK_WINDOW(browser_->Window()));
    testhost::RunUntilIdle(200, 5);
    int loads = 0;

    gtk_widget_grab_focus(entry);
    Type(page);
    Settle(++loads);
    EXPECT_EQ(browser_->StatusText(), "Done");
    EXPECT_TRUE(PageHasFocus()) << "the focus is on " << (Focus() ? G_OBJECT_TYPE_NAME(Focus()) : "nothing");
    EXPECT_EQ(ScrolledDown(), 0);
    Press(GDK_Page_Down);
    testhost::RunUntil([&] { return ScrolledDown() > 0; }, 5);
    const double afterPageDown = ScrolledDown();
    EXPECT_GT(afterPageDown, 100) << "Page Down";
    Press(GDK_space);
    testhost::RunUntil([&] { return ScrolledDown() > afterPageDown; }, 5);
    EXPECT_GT(ScrolledDown(), afterPageDown + 100) << "Space";

    Press(GDK_l, GDK_CONTROL_MASK);
    EXPECT_EQ(Focus(), entry) << "Ctrl+L from the page";
    gint start = -1, end = -1;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, static_cast<gint>(g_utf8_strlen(Address().c_str(), -1))) << "the whole address is selected";

    ASSERT_TRUE(hooks_.click(browser_->EngineWidget(), FileURL("index.html").c_str()));
    Settle(++loads);
    EXPECT_EQ(Address(), FileURL("index.html"));
    Press(GDK_Left, GDK_MOD1_MASK);
    Settle(++loads);
    EXPECT_EQ(Address(), "file://" + page) << "Alt+Left";
    EXPECT_TRUE(Sensitive(browser_->ForwardButton()));
    Press(GDK_Right, GDK_MOD1_MASK);
    Settle(++loads);
    EXPECT_EQ(Address(), FileURL("index.html")) << "Alt+Right";
    Press(GDK_Right, GDK_MOD1_MASK);
    testhost::RunUntilIdle(100, 5);
    EXPECT_EQ(browser_->LoadsEnded(), loads) << "no page to go forward to: nothing happens";

    Press(GDK_l, GDK_CONTROL_MASK);
    Type(kSite + "/missing.html");
    testhost::RunUntilIdle(100, 5);
    EXPECT_EQ(Focus(), entry) << "what was typed is to be mended";
}

// A page opened at a place in it, and a "#name" link: the address names the place.
TEST_P(BrowserWindow, TheAddressNamesThePlaceInThePage) {
    testsupport::TempDir dir("plughost-place");
    const std::string page = dir.Write("long.html", LongPage());
    Type(page + "#end");
    Settle(1);
    EXPECT_EQ(browser_->StatusText(), "Done");
    EXPECT_EQ(Address(), "file://" + page + "#end");
    testhost::RunUntil([&] { return ScrolledDown() > 0; }, 5);
    EXPECT_GT(ScrolledDown(), 1000) << "opened at the place";

    Type(FileURL("index.html"));
    Settle(2);
    ASSERT_TRUE(hooks_.click(browser_->EngineWidget(), "#details"));
    testhost::RunUntilIdle(200, 10);
    EXPECT_EQ(Address(), FileURL("index.html#details"));
}

// What the address entry takes: what the command line takes. What it cannot load is said in
// the status line and loads nothing.
TEST_P(BrowserWindow, TheAddressEntryTakesPathsHomeAndHostNames) {
    HttpServer server({Reply::Bytes("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>served</title>hello")});
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", (kSite + "/pages").c_str(), 1);
    struct Row {
        const char* label;
        std::string typed;
        std::string address;   // "" when nothing loads
        std::string status;
    } const rows[] = {
        {"a bare path", kSite + "/pages/about.html", FileURL("pages/about.html"), "Done"},
        {"a path under ~", "~/gallery.html", FileURL("pages/gallery.html"), "Done"},
        {"a file: URL", FileURL("index.html"), FileURL("index.html"), "Done"},
        {"a host name and port", "localhost:" + std::to_string(server.Port()) + "/x.html",
         "http://localhost:" + std::to_string(server.Port()) + "/x.html", "Done"},
        {"a missing file", kSite + "/missing.html", "", "Cannot load " + kSite + "/missing.html: no such file: " + kSite + "/missing.html"},
        {"a folder", kSite + "/pages/", "", "Cannot load " + kSite + "/pages/: " + kSite + "/pages/ is a folder, not a page"},
        {"a scheme it cannot fetch", "ftp://127.0.0.1/x", "", "Cannot load ftp://127.0.0.1/x: cannot fetch ftp: URLs"},
    };
    int loads = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Type(row.typed);
        if (!row.address.empty()) Settle(++loads);
        testhost::RunUntilIdle(50, 5);
        EXPECT_EQ(browser_->LoadsEnded(), loads);
        if (!row.address.empty()) {
            EXPECT_EQ(Address(), row.address);
        }
        EXPECT_EQ(browser_->StatusText().compare(0, row.status.size(), row.status), 0) << browser_->StatusText();
    }
    setenv("HOME", home.c_str(), 1);
}

// What the server did, as far as this host can know it: the GtkHTML backend's connections go
// through this host's sockets, where the code and the redirects show; the Gecko backend says
// only that nothing came.
TEST_P(BrowserWindow, TheStatusSaysWhatTheServerAnswered) {
    const bool gecko = GetParam().kind == plughost::kGeckoBackend;
    HttpServer notFound({Reply::Bytes("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>no such page</p>")});
    HttpServer mute({Reply::Bytes("")});
    HttpServer moved({Reply::Bytes("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(notFound.Port()) +
                                       "/gone.html\r\n\r\n")});
    HttpServer endless({Reply::Repeated("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>endless",
                                        std::string(1u << 20, 'x'), 3072)});
    HttpServer redirects(HttpServer::Http10());
    redirects.Respond("/loop", testsupport::Redirect("/loop"));
    redirects.Respond("/to-a-file", testsupport::Redirect(FileURL("index.html")));
    const std::string https = "https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/";
    redirects.Respond("/to-https", testsupport::Redirect(https));
    for (int i = 0; i < 40; ++i) redirects.Respond("/next" + std::to_string(i), testsupport::Redirect("/next" + std::to_string(i + 1)));
    // A 3xx without a target is the page itself, as it came.
    redirects.Respond("/moved-nowhere", "HTTP/1.0 301 Moved Permanently\r\nContent-Type: text/html\r\n\r\n<p>moved</p>");
    const std::string nothing = ": nothing came from the server (the Gecko backend does not say why";
    struct Row {
        const char* label;
        std::string url;
        std::string status;   // a status from ":" on follows "Cannot show URL"; {N}: the redirects sent
        bool gtkhtmlOnly = false;  // the Gecko engine reads what it is sent, as browsers do
    } const rows[] = {
        {"a redirect is followed to what answers", testsupport::Url(moved.Port(), "/page.html"),
         gecko ? "Done" : "Done (HTTP 404 Not Found)"},
        {"an error page is a page", testsupport::Url(notFound.Port(), "/page.html"), gecko ? "Done" : "Done (HTTP 404 Not Found)"},
        {"a server that closes without a word", testsupport::Url(mute.Port(), "/page.html"),
         gecko ? nothing : ": the server answered nothing"},
        {"a refused port", testsupport::Url(testsupport::RefusedPort(), "/page.html"),
         gecko ? nothing : ": cannot connect to 127.0.0.1:"},
        {"a redirect loop", redirects.Url("/loop"),
         gecko ? nothing : ": the server's redirects go round in a loop (back to /loop after "},
        {"redirects without end", redirects.Url("/next0"),
         gecko ? nothing : ": the server redirected {N} times, the last time to /next{N}, and the GtkHTML backend went no further"},
        {"a redirect to a local file", redirects.Url("/to-a-file"),
         gecko ? nothing : ": the server redirected to " + FileURL("index.html") + ", a local file, which a page from the network may not open"},
        {"a redirect to https", redirects.Url("/to-https"),
         gecko ? nothing : ": the server redirected to " + https + ", and the GtkHTML backend follows redirects to http URLs only"},
        {"a 3xx without a target", redirects.Url("/moved-nowhere"), gecko ? "Done" : "Done (HTTP 301 Moved Permanently)"},
        {"a host name that does not resolve", "http://nowhere.invalid/", gecko ? nothing : ": cannot resolve nowhere.invalid"},
        {"a user name the GtkHTML backend does not take", "http://user:pw@127.0.0.1:" + std::to_string(notFound.Port()) + "/",
         gecko ? "Done" : ": no connection was made (the GtkHTML backend connects to a host name or an IPv4 address"},
        {"a page without end", testsupport::Url(endless.Port(), "/page.html"), ": the page is larger than 64 MiB", true},
    };
    int loads = 0;
    for (const Row& row : rows) {
        if (gecko && row.gtkhtmlOnly) continue;
        SCOPED_TRACE(row.label);
        Type(row.url);
        Settle(++loads);
        std::string expected = row.status[0] == ':' ? "Cannot show " + row.url + row.status : row.status;
        const std::vector<std::string> targets = redirects.Targets();
        const std::string sent = std::to_string(std::count_if(targets.begin(), targets.end(), [](const std::string& t) {
            return t.compare(0, 5, "/next") == 0;
        }));
        for (size_t at; (at = expected.find("{N}")) != std::string::npos;) expected.replace(at, 3, sent);
        EXPECT_EQ(browser_->StatusText().compare(0, expected.size(), expected), 0) << browser_->StatusText();
        if (expected.compare(0, 4, "Done") != 0) {
            EXPECT_EQ(Address(), row.url) << "the entry keeps what was asked for";
        }
    }
}

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Timed {
    double at;
    std::string text;
};

gboolean RecordExpose(GtkWidget* label, GdkEventExpose*, gpointer list) {
    static_cast<std::vector<Timed>*>(list)->push_back({Now(), gtk_label_get_text(GTK_LABEL(label))});
    return FALSE;
}

void RecordSet(GObject* label, GParamSpec*, gpointer list) {
    static_cast<std::vector<Timed>*>(list)->push_back({Now(), gtk_label_get_text(GTK_LABEL(label))});
}

// "Loading URL…" is on the screen while the page is fetched, also when the fetch blocks the
// window (the GtkHTML backend): the status line is drawn before the fetch starts. The server
// holds the page back for a second.
TEST_P(BrowserWindow, TheLoadingStatusIsDrawnBeforeTheFetch) {
    Reply late;
    late.pieces = {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n", "<p>late</p>"};
    late.pauseMs = 1000;
    HttpServer server({late});
    std::vector<Timed> drawn, set;
    g_signal_connect(browser_->StatusLine(), "expose-event", G_CALLBACK(&RecordExpose), &drawn);
    g_signal_connect(browser_->StatusLine(), "notify::label", G_CALLBACK(&RecordSet), &set);
    Type("http://127.0.0.1:" + std::to_string(server.Port()) + "/late.html");
    Settle(1);
    double loadingDrawn = -1, done = -1;
    for (const Timed& t : drawn)
        if (loadingDrawn < 0 && t.text.compare(0, 8, "Loading ") == 0) loadingDrawn = t.at;
    for (const Timed& t : set)
        if (t.text == "Done") done = t.at;
    ASSERT_GT(loadingDrawn, 0) << "the loading status was never drawn";
    ASSERT_GT(done, 0) << browser_->StatusText();
    EXPECT_LT(loadingDrawn, done - 0.5) << "drawn only once the page had come";
}

// A load under way: the entry shows the page being loaded, the status says so, Stop is lit;
// Stop ends it. Only the Gecko backend loads without blocking the window.
TEST_P(BrowserWindow, StopEndsALoadUnderWay) {
    if (GetParam().kind != plughost::kGeckoBackend) {
        // The GtkHTML backend has finished before a click could reach Stop: Stop stays grey.
        Type(FileURL("index.html"));
        Settle(1);
        EXPECT_FALSE(Sensitive(browser_->StopButton()));
        gtk_button_clicked(GTK_BUTTON(browser_->StopButton()));
        testhost::RunUntilIdle(50, 5);
        EXPECT_EQ(browser_->StatusText(), "Done");
        return;
    }
    HttpServer silent({Reply::Silent()});
    Type(FileURL("index.html"));
    Settle(1);
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/slow.html";
    Type(url);
    testhost::RunUntilIdle(200, 5);
    EXPECT_TRUE(browser_->Loading());
    EXPECT_EQ(Address(), url) << "not the page still on screen";
    EXPECT_EQ(browser_->StatusText(), "Loading " + url + kEllipsis);
    EXPECT_TRUE(Sensitive(browser_->StopButton()));
    gtk_button_clicked(GTK_BUTTON(browser_->StopButton()));
    Settle(2);
    EXPECT_EQ(browser_->StatusText(), "Stopped");
    EXPECT_FALSE(Sensitive(browser_->StopButton()));
    EXPECT_TRUE(Sensitive(browser_->BackButton()) == false) << "the stopped page is not in the history";
}

// A page stopped half-way stays as far as it came, with its title, both where the page's
// text ends before the title and where the title came first; a title cut off by Stop is not
// shown: the window names the page by its address. Only the Gecko backend loads while the
// window goes on.
TEST_P(BrowserWindow, StopKeepsWhatThePageHadDrawn) {
    if (GetParam().kind != plughost::kGeckoBackend) GTEST_SKIP() << "the GtkHTML backend has finished before Stop";
    void* library = dlopen(STANDIN_GECKO_FILE, RTLD_NOW | RTLD_NOLOAD);
    auto text = reinterpret_cast<char* (*)(void*)>(dlsym(library, "standin_moz_get_text"));
    auto run = reinterpret_cast<char* (*)(void*, const char*)>(dlsym(library, "standin_moz_run_script"));
    dlclose(library);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(run, nullptr);
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
    const std::string filler = "<p>" + std::string(2000, 'x') + "</p>";
    const std::string untitled = "{URL} - plughost";
    struct Row {
        const char* label;
        std::string sent;    // before the server falls silent
        const char* drawn;   // text the page shows by then ("": none)
        std::string title;   // the window's after Stop; {URL}: the page's address
    } const rows[] = {
        {"a whole title", "<html><head><title>Whole</title></head><body><p>drawn part</p>" + filler, "drawn part",
         "Whole - plughost"},
        {"the title after the text", "<html><body><p>drawn part</p>" + filler + "<title>Late</title>" + filler,
         "drawn part", "Late - plughost"},
        {"a title cut off after the text", "<html><body><p>drawn part</p>" + filler + "<title>Long ti", "drawn part",
         untitled},
        {"a title cut off in the head", "<html><head><title>Long ti" + std::string(1000, 't'), "", untitled},
    };
    int loads = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Reply half;
        half.pieces = {head + row.sent};
        half.silent = true;
        HttpServer server({half});
        Type(FileURL("index.html"));
        Settle(++loads);
        const std::string url = server.Url("/half.html");
        Type(url);
        // Until the page shown is the one that is coming.
        testhost::RunUntil(
            [&] {
                char* location = run(browser_->EngineWidget(), "location.href");
                char* shown = text(browser_->EngineWidget());
                const bool there = location && location == url && shown && strstr(shown, row.drawn);
                g_free(location);
                g_free(shown);
                return there;
            },
            10);
        testhost::RunUntilIdle(300, 5);
        ASSERT_TRUE(browser_->Loading());
        gtk_button_clicked(GTK_BUTTON(browser_->StopButton()));
        Settle(++loads);
        testhost::RunUntilIdle(300, 5);
        EXPECT_EQ(browser_->StatusText(), "Stopped");
        char* shown = text(browser_->EngineWidget());
        EXPECT_NE(shown ? strstr(shown, row.drawn) : nullptr, nullptr) << (shown ? shown : "(no text)");
        g_free(shown);
        std::string title = row.title;
        if (title.compare(0, 5, "{URL}") == 0) title.replace(0, 5, url);
        EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(browser_->Window()))), title);
    }
}

// The window is named by the page's title, or, for a page without one, by its address, not by
// the page before's. A title whose end did not come is none with the GtkHTML backend, whose
// engine names a title at its end tag; the Gecko engine takes the end of the page, wherever
// the connection ended it, as the end of its title (only Stop cuts a title off there: see
// StopKeepsWhatThePageHadDrawn).
TEST_P(BrowserWindow, TheWindowIsNamedByTheTitleOrTheAddress) {
    const bool gecko = GetParam().kind == plughost::kGeckoBackend;
    testsupport::TempDir dir("plughost-titles");
    const std::string titled =
        dir.Write("titled.html", "<html><head><title>Before</title></head><body>x</body></html>");
    const std::string cut = "<html><head><title>Long ti";
    HttpServer server(HttpServer::Http10());  // each answer ends with its connection
    server.Respond("/closed.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + cut);
    server.Respond("/short.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 600\r\n\r\n" + cut);
    server.Respond("/whole.html", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Served</title><p>x</p>");
    const std::string untitled = "{URL} - plughost";
    struct Row {
        const char* label;
        std::string url;
        std::string title;  // {URL}: the page's address
    } const rows[] = {
        {"a title", "file://" + dir.Write("whole.html", "<title>Whole</title><p>x</p>"), "Whole - plughost"},
        {"no title", "file://" + dir.Write("none.html", "<p>no title here</p>"), untitled},
        {"a file that ends inside its title", "file://" + dir.Write("cut.html", cut),
         gecko ? "Long ti - plughost" : untitled},
        {"a title served", server.Url("/whole.html"), "Served - plughost"},
        {"an answer that ends inside its title", server.Url("/closed.html"), gecko ? "Long ti - plughost" : untitled},
        {"an answer cut short of its length inside its title", server.Url("/short.html"),
         gecko ? "Long ti - plughost" : untitled},
    };
    int loads = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Type(titled);
        Settle(++loads);
        EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(browser_->Window()))), "Before - plughost");
        Type(row.url);
        Settle(++loads);
        std::string title = row.title;
        if (title.compare(0, 5, "{URL}") == 0) title.replace(0, 5, row.url);
        EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(browser_->Window()))), title) << browser_->StatusText();
    }
}

// The link under the pointer, as the engine reports it; leaving the link brings the load's
// status back.
TEST_P(BrowserWindow, TheLinkUnderThePointerShowsInTheStatusLine) {
    const bool gecko = GetParam().kind == plughost::kGeckoBackend;
    GType type = G_OBJECT_TYPE(browser_->EngineWidget());
    if (gecko) {
        void* library = dlopen(STANDIN_GECKO_FILE, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        auto message = reinterpret_cast<char* (*)(GtkWidget*)>(dlsym(library, "gtk_moz_embed_get_link_message"));
        dlclose(library);
        ASSERT_TRUE(g_signal_lookup("link_message", type) && message) << "the engine reports no link";
        Type(FileURL("index.html"));
        Settle(1);
        g_signal_emit_by_name(browser_->EngineWidget(), "link_message");
        char* text = message(browser_->EngineWidget());
        const std::string expected = text && *text ? text : "Done";
        free(text);
        EXPECT_EQ(browser_->StatusText(), expected) << "the status shows what the engine says is under the pointer";
        return;
    }
    ASSERT_NE(g_signal_lookup("on_url", type), 0u) << "the engine reports no link";
    GtkWidget* engine = browser_->EngineWidget();
    Type(FileURL("index.html"));
    Settle(1);
    // The engine gives the reference as the page wrote it; the status line, where it leads.
    const struct {
        const char* written;
        std::string shown;
    } links[] = {
        {"pages/about.html", FileURL("pages/about.html")},
        {"#details", FileURL("index.html#details")},
        {"?q=1", FileURL("index.html?q=1")},
        {"pages/../images/./logo.png", FileURL("images/logo.png")},
        {"../../../../../../../../../../x.html", "file:///x.html"},
        {"/images/dot.png", "file:///images/dot.png"},
        {"http://example.org/a/b", "http://example.org/a/b"},
        {"//example.org/x", "file://example.org/x"},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.written);
        g_signal_emit_by_name(engine, "on_url", link.written);
        EXPECT_EQ(browser_->StatusText(), link.shown);
    }
    g_signal_emit_by_name(engine, "on_url", nullptr);
    EXPECT_EQ(browser_->StatusText(), "Done");
    g_signal_emit_by_name(engine, "on_url", nullptr);
    EXPECT_EQ(browser_->StatusText(), "Done") << "leaving twice changes nothing";
}

// A double click selects the word under the pointer, a triple click its paragraph, whichever
// engine draws the page. The Gecko engine lets its selection go when another program takes
// the X server's primary selection (as tests beside this one do): a click whose selection
// went so is tried again, and its page says how many clicks in a row it saw.
TEST_P(BrowserWindow, ADoubleClickSelectsAWord) {
    testsupport::TempDir dir("plughost-words");
    const std::string page =
        dir.Write("words.html",
                  "<html><head><meta charset=\"utf-8\"></head><body><p>Hello, world! Say caf\xC3\xA9 now.</p>"
                  "<p>x<b>bold</b>er second line</p></body></html>");
    Type(page);
    Settle(1);
    const struct {
        const char* at;  // the click is on the first character of this
        int clicks;
        const char* selected;
    } rows[] = {
        {"ello", 2, "Hello"},
        {"rld", 2, "world"},
        {"f\xC3\xA9", 2, "caf\xC3\xA9"},
        {"old", 2, "xbolder"},
        {"second", 3, "xbolder second line"},
    };
    void* engine = browser_->EngineWidget();
    auto script = [&](const char* text) {
        gchar* result = hooks_.runScript(engine, text);
        const std::string answer = result ? result : "";
        g_free(result);
        return answer;
    };
    const bool gecko = hooks_.runScript != nullptr;
    if (gecko)
        script("window.presses = []; document.addEventListener('mousedown', e => presses.push(e.detail), true); 1");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        auto selected = [&] {
            std::string text = hooks_.Selected(engine);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            return text;
        };
        std::string seen;
        for (int attempt = 0; attempt < 3 && seen != row.selected; ++attempt) {
            if (gecko) script("presses = []; 1");
            ASSERT_TRUE(hooks_.clickText(engine, row.at, row.clicks));
            // The Gecko engine's process selects after the call, a triple click a word first.
            testhost::RunUntil([&] { return (seen = selected()) == row.selected; }, 5);
            if (!seen.empty()) break;  // a wrong selection: no second try
        }
        EXPECT_EQ(seen, row.selected);
        if (gecko) {
            EXPECT_EQ(script("presses.join(' ')"), row.clicks == 2 ? "1 2" : "1 2 3") << "the clicks the page saw";
        }
    }
}

// Enter in a field of the page submits its form through the form's default button, whose
// name and value go with the rest, as the HTML standard has it: from a file: page and over
// HTTP to a server that records what came, with either backend.
TEST_P(BrowserWindow, EnterInAFieldSendsTheDefaultButton) {
    HttpServer server;
    const std::string twoButtons =
        "<form action='/find'><input name='q' value='typed'>"
        "<input type='submit' name='go' value='Find'><input type='submit' name='other' value='No'></form>";
    struct Row {
        const char* label;
        std::string page;   // served as /form.html; empty: the sample site's own form, from its file
        const char* field;  // where Enter is pressed
        std::string sent;   // the query that comes; empty: nothing is submitted
    } const rows[] = {
        {"the sample site's form", "", "name", "name=Ada&secret=&news=yes&note=A+few+words&from=index&go=Send"},
        {"the first of two buttons", twoButtons, "q", "q=typed&go=Find"},
        {"a button element",
         "<form action='/find'><input name='q' value='x'><button name='b' value='v'>Go</button></form>", "q",
         "q=x&b=v"},
        {"no button, one field",
         "<form action='/find'><input name='q' value='x'><input type='checkbox' name='c'></form>", "q", "q=x"},
        {"no button, two fields", "<form action='/find'><input name='q' value='x'><input name='r'></form>", "q", ""},
        {"a disabled default button",
         "<form action='/find'><input name='q'><input type='submit' name='no' disabled><input type='submit' name='yes'></form>",
         "q", ""},
    };
    // The window has the keyboard: the Gecko backend's page takes keys through its socket
    // only then.
    gtk_window_present(GTK_WINDOW(browser_->Window()));
    testhost::RunUntilIdle(200, 5);
    int loads = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const bool file = row.page.empty();
        if (!file) server.Page("/form.html", "<html><body>" + row.page + "</body></html>");
        Type(file ? FileURL("index.html") : server.Url("/form.html"));
        Settle(++loads);
        const size_t requests = server.Targets().size();
        ASSERT_TRUE(hooks_.focusField(browser_->EngineWidget(), 0, row.field));
        if (hooks_.runScript) {
            // The X focus is the server's: a test beside this one may have taken it.
            EXPECT_TRUE(testhost::RunUntil(
                [&] {
                    gtk_window_present(GTK_WINDOW(browser_->Window()));
                    gchar* focused = hooks_.runScript(browser_->EngineWidget(), "document.hasFocus()");
                    const bool has = focused && strcmp(focused, "true") == 0;
                    g_free(focused);
                    return has;
                },
                10))
                << "the page never got the keyboard";
        }
        Press(GDK_Return);
        if (row.sent.empty()) {
            testhost::RunUntilIdle(500, 5);
            EXPECT_EQ(browser_->LoadsEnded(), loads) << "nothing was loaded";
            EXPECT_EQ(server.Targets().size(), requests) << server.Targets().back();
            continue;
        }
        Settle(++loads);
        if (file) {
            EXPECT_EQ(Address(), FileURL("pages/result.html?" + row.sent));
        } else {
            ASSERT_EQ(server.Targets().size(), requests + 1);
            EXPECT_EQ(server.Targets().back(), "/find?" + row.sent);
            EXPECT_EQ(Address(), server.Url("/find?" + row.sent));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BrowserWindow,
                         ::testing::Values(Backend{"gtkhtml", plughost::kGtkHTMLBackend}, Backend{"gecko", plughost::kGeckoBackend}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
