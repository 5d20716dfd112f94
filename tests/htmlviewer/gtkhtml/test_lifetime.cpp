// Handlers that act on their own control while it raises an event: one that destroys the
// control (as the host does when a handler closes its window) and one that starts another
// load. Every test runs with each GtkHTML generation; the sanitizer build sees any use of the
// deleted viewer or of a released string.
#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"

using testhost::Host;
using testhost::StringPool;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Ok;
using testsupport::Url;

namespace gtkhtmltest {
namespace {

enum class Act { kDestroy, kLoad };

// What the acting handler does, on which event, once.
struct Acting {
    std::string event;   // "CancelLoad", "DocumentBegin" or "DocumentComplete"
    Act act;
    std::string url;     // to load
    bool done = false;
    bool urlAliveAfter = true;   // the handler's string still held after its act
    std::string urlAfter;
    VORNcontrolInstanceStruct** instance = nullptr;
};
Acting gActing;

void ActOn(const char* event, VORNcontrolInstanceStruct* instance, VORNstringStruct* url) {
    gEventLog.events.push_back(std::string(event) + " " + Show(url));
    if (gActing.done || gActing.event != event) return;
    gActing.done = true;
    if (gActing.act == Act::kDestroy) {
        testhost::CloseWindow(instance);
        Host::Get().Controls().DestroyInstance(instance);
        *gActing.instance = nullptr;
    } else {
        controltest::LoadURL(instance, gActing.url);
    }
    gActing.urlAliveAfter = StringPool::Refs(url) > 0;
    if (gActing.urlAliveAfter) gActing.urlAfter = StringPool::Bytes(url);
}

unsigned int OnCancel(VORNcontrolInstanceStruct* i, VORNstringStruct* url) {
    ActOn("CancelLoad", i, url);
    return 0;
}
void OnBegin(VORNcontrolInstanceStruct* i, VORNstringStruct* url) { ActOn("DocumentBegin", i, url); }
void OnComplete(VORNcontrolInstanceStruct* i, VORNstringStruct* url) { ActOn("DocumentComplete", i, url); }

class Lifetime : public GtkHTMLControl {
protected:
    void SetUp() override {
        GtkHTMLControl::SetUp();
        gActing = Acting();
        AttachActing();
    }
    void AttachActing() {
        ASSERT_TRUE(Host::Get().Controls().AttachHandler(instance_, "CancelLoad( URL as String ) as Boolean",
                                              reinterpret_cast<void*>(&OnCancel)));
        ASSERT_TRUE(Host::Get().Controls().AttachHandler(instance_, "DocumentBegin(url as String)", reinterpret_cast<void*>(&OnBegin)));
        ASSERT_TRUE(Host::Get().Controls().AttachHandler(instance_, "DocumentComplete(url as String )",
                                              reinterpret_cast<void*>(&OnComplete)));
    }
};

// The control goes in the middle of a load: the load ends there, touching nothing of it,
// and nothing the host lent is kept (the fixture checks the balance).
TEST_F(Lifetime, AHandlerMayDestroyItsControl) {
    HttpServer server({Reply::Bytes(Ok("<p>remote</p><a href=\"next.html\">next</a>"))});
    std::string file = "file://" + site_.Write("p.html", "<p>local</p><a href=\"q.html\">q</a>");
    site_.Write("q.html", "<p>q</p>");
    struct {
        const char* event;
        bool byLink;   // the load comes from a click on the page, inside the engine's signal
        std::string url;
        size_t events;   // raised before the control went
    } const rows[] = {
        {"CancelLoad", false, file, 1},
        {"DocumentBegin", false, file, 2},
        {"DocumentComplete", false, file, 3},
        {"CancelLoad", false, Url(server.Port(), "/a.html"), 1},
        {"DocumentBegin", false, Url(server.Port(), "/a.html"), 2},
        {"DocumentComplete", false, Url(server.Port(), "/a.html"), 3},
        {"CancelLoad", true, Url(server.Port(), "/next.html"), 1},
        {"DocumentBegin", true, Url(server.Port(), "/next.html"), 2},
        {"DocumentComplete", true, Url(server.Port(), "/next.html"), 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.event) + " " + row.url + (row.byLink ? " by a link" : ""));
        if (!instance_) {
            OpenViewer();
            AttachActing();
        }
        if (row.byLink) LoadURL(Url(server.Port(), "/index.html"));
        gActing = Acting();
        gActing.event = row.event;
        gActing.act = Act::kDestroy;
        gActing.instance = &instance_;
        size_t mark = Mark();
        if (row.byLink) {
            // As GTK's own event dispatch does, the widget is held while its click is handled.
            GtkWidget* clicked = GTK_WIDGET(g_object_ref(html_));
            EXPECT_TRUE(Click("next.html"));
            g_object_unref(clicked);
        } else {
            LoadURL(row.url);
        }
        Settle();
        EXPECT_TRUE(gActing.done);
        EXPECT_EQ(instance_, nullptr);
        EXPECT_EQ(Since(mark).size(), row.events);
        EXPECT_TRUE(gActing.urlAliveAfter) << "the handler's string was released under it";
        EXPECT_EQ(gActing.urlAfter, row.url);
    }
}

// A handler that loads another page takes the control over: its load runs whole, the one
// that raised the event goes no further, and the string the handler was given stays valid.
TEST_F(Lifetime, AHandlerMayLoadAnotherPage) {
    HttpServer server({Reply::Bytes(Ok("<p>first page</p>")), Reply::Bytes(Ok("<p>second page</p>"))});
    std::string first = "file://" + site_.Write("first.html", "<p>first page</p>");
    std::string second = "file://" + site_.Write("second.html", "<p>second page</p>");
    std::string start = "file://" + site_.Write("start.html", "<p>start page</p>");
    auto events = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct {
        const char* event;
        std::vector<std::string> expected;
        bool firstInHistory;   // behind the second page
    } const rows[] = {
        {"CancelLoad", events({{"CancelLoad " + first}, Loaded(second)}), false},
        {"DocumentBegin", events({{"CancelLoad " + first, "DocumentBegin " + first}, Loaded(second)}), false},
        {"DocumentComplete", events({Loaded(first), Loaded(second)}), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        gActing = Acting();
        LoadURL(start);
        gActing.event = row.event;
        gActing.act = Act::kLoad;
        gActing.url = second;
        size_t mark = Mark();
        LoadURL(first);
        Settle();
        EXPECT_EQ(Since(mark), row.expected);
        EXPECT_EQ(Location(), second);
        EXPECT_TRUE(Shows(Text(), "second page")) << Text();
        EXPECT_TRUE(gActing.urlAliveAfter) << "the handler's string was released under it";
        EXPECT_EQ(gActing.urlAfter, first);

        // the history: the second page last, the first behind it only if it was shown
        EXPECT_FALSE(Can("_CanGoForward() as Boolean"));
        mark = Mark();
        Call("_GoBack()");
        EXPECT_EQ(Since(mark), Loaded(row.firstInHistory ? first : start));
    }
}

}  // namespace
}  // namespace gtkhtmltest
