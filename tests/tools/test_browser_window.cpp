// The window of plughost view, driven through its own widgets as a user drives it: the
// address entry, links and forms of the page (through the engines' test hooks), Back,
// Forward and Stop; after each step the buttons' sensitivity, the address and the status
// line. Both backends, the loaded htmlviewer.so, the stand-in engines, under X.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "standin/paths.h"
#include "testhost/gtk.h"
#include "testhost/testhost.h"
#include "tests/support/http_server.h"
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

    bool Resolve(GtkWidget* engine) {
        const std::string type = G_OBJECT_TYPE_NAME(engine);
        const char* file = type == "GtkHTML" ? STANDIN_GTKHTML3_FILE : type == "HtmlView" ? STANDIN_GTKHTML2_FILE : STANDIN_GECKO_FILE;
        const std::string prefix = type == "GtkHTML" ? "standin_html3_" : type == "HtmlView" ? "standin_html2_" : "standin_moz_";
        void* library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
        if (!library) return false;
        click = reinterpret_cast<decltype(click)>(dlsym(library, (prefix + "click_link").c_str()));
        setField = reinterpret_cast<decltype(setField)>(dlsym(library, (prefix + "set_field").c_str()));
        submit = reinterpret_cast<decltype(submit)>(dlsym(library, (prefix + "submit_form").c_str()));
        dlclose(library);
        return click && setField && submit;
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

// What the server did, as far as this host can know it.
TEST_P(BrowserWindow, TheStatusSaysWhatTheServerAnswered) {
    const bool gecko = GetParam().kind == plughost::kGeckoBackend;
    HttpServer notFound({Reply::Bytes("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>no such page</p>")});
    HttpServer mute({Reply::Bytes("")});
    HttpServer moved({Reply::Bytes("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(notFound.Port()) +
                                       "/gone.html\r\n\r\n")});
    HttpServer endless({Reply::Repeated("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>endless",
                                        std::string(1u << 20, 'x'), 3072)});
    struct Row {
        const char* label;
        int port;
        std::string status;
        bool gtkhtmlOnly = false;  // the Gecko engine reads what it is sent, as browsers do
    } const rows[] = {
        {"a redirect is followed to what answers", moved.Port(), gecko ? "Done" : "Done (HTTP 404 Not Found)"},
        // Only the GtkHTML backend fetches through this host's sockets, where the code shows.
        {"an error page is a page", notFound.Port(), gecko ? "Done" : "Done (HTTP 404 Not Found)"},
        {"a server that closes without a word", mute.Port(),
         gecko ? ": nothing came from the server" : ": the server answered nothing"},
        {"a refused port", testsupport::RefusedPort(),
         gecko ? ": nothing came from the server" : ": cannot connect to 127.0.0.1:"},
        {"a page without end", endless.Port(), ": the page is larger than 64 MiB", true},
    };
    int loads = 0;
    for (const Row& row : rows) {
        if (gecko && row.gtkhtmlOnly) continue;
        SCOPED_TRACE(row.label);
        const std::string url = "http://127.0.0.1:" + std::to_string(row.port) + "/page.html";
        Type(url);
        Settle(++loads);
        const std::string expected = row.status[0] == ':' ? "Cannot show " + url + row.status : row.status;
        EXPECT_EQ(browser_->StatusText().compare(0, expected.size(), expected), 0) << browser_->StatusText();
        if (row.port != moved.Port()) {
            EXPECT_EQ(Address(), url) << "the entry keeps what was asked for";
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
    g_signal_emit_by_name(engine, "on_url", "pages/about.html");
    EXPECT_EQ(browser_->StatusText(), "pages/about.html");
    g_signal_emit_by_name(engine, "on_url", "#details");
    EXPECT_EQ(browser_->StatusText(), "#details");
    g_signal_emit_by_name(engine, "on_url", nullptr);
    EXPECT_EQ(browser_->StatusText(), "Done");
    g_signal_emit_by_name(engine, "on_url", nullptr);
    EXPECT_EQ(browser_->StatusText(), "Done") << "leaving twice changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Backends, BrowserWindow,
                         ::testing::Values(Backend{"gtkhtml", plughost::kGtkHTMLBackend}, Backend{"gecko", plughost::kGeckoBackend}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
