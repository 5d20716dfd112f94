// The Gecko backend through the control, with the Gecko stand-in in a real window: pages
// loaded by the engine come back as the control's events.
#include <limits.h>

#include "gecko_fixture.h"
#include "htmlviewer/viewer.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

using namespace controltest;
using namespace geckotest;
using testhost::Host;
using testhost::ControlPool;
using testsupport::HttpServer;
using testsupport::ReadFile;

namespace {

// The events of one load as the control raises them: CancelLoad and DocumentBegin first,
// DocumentComplete last, the title in between, and every progress report with the
// location. `begin` is what DocumentBegin carries: the location before the load.
::testing::AssertionResult IsLoad(const std::vector<std::string>& events, const std::string& url,
                                  const std::string& begin, const std::string& title) {
    // Each mismatch returns through here, so the message ends with the complete event list and
    // shows what came in place of the expected event.
    auto failure = [&](const std::string& why) {
        ::testing::AssertionResult r = ::testing::AssertionFailure();
        r << why << "; events:";
        for (const std::string& e : events) r << "\n  " << e;
        return r;
    };
    // Keeps [0], [1] and back() separate entries. A list of exactly four still fails further down,
    // because the one entry in between cannot be both the title and a progress report.
    if (events.size() < 4) return failure("too few events");
    if (events[0] != "CancelLoad " + url) return failure("the engine asks first");
    if (events[1] != "DocumentBegin " + begin) return failure("then the load begins");
    if (events.back() != "DocumentComplete " + url) return failure("the load completes last");
    int titles = 0, progress = 0;
    // Walks only the entries between the two opening events and the closing one: with six events
    // it looks at 2, 3 and 4. Titles and progress reports may come in any order among themselves.
    for (size_t i = 2; i + 1 < events.size(); ++i) {
        if (events[i] == "TitleChanged " + title) {
            ++titles;
        } else if (events[i].rfind("Progress " + url + " ", 0) == 0) {
            // A search limited to position 0 is a prefix test. The space after the URL keeps a
            // longer URL that starts the same way from matching, and the percentage itself is left
            // open here.
            ++progress;
        } else {
            return failure("unexpected event " + events[i]);
        }
    }
    if (titles != 1) return failure("one TitleChanged");
    if (progress < 1) return failure("progress is reported");
    // Looked for anywhere in the list, not as the last report, so a further report after 100 is
    // accepted.
    if (std::find(events.begin(), events.end(), "Progress " + url + " 100") == events.end())
        return failure("a page of known length reaches 100");
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(GeckoControl, OpenGivesTheHostTheShownWidgetWithEveryChromeFlag) {
    EXPECT_EQ(CallSlot<void*>(instance_, 21), embed_) << "ControlHandle is the Gecko widget";
    EXPECT_TRUE(gtk_widget_get_visible(embed_));
    // 4094 is 0xFFE: bits 1 to 11 are set and bit 0 is clear.
    EXPECT_EQ(engine_.chrome_mask(reinterpret_cast<GtkMozEmbed*>(embed_)), 4094u);
    EXPECT_TRUE(gEventLog.events.empty()) << "opening loads nothing";
}

TEST_F(GeckoControl, FilePagesRaiseTheLoadingEventsWithTheWidgetsLocation) {
    const std::string first = FileURL("first.html"), second = FileURL("second.html");
    LoadURL(first);
    // The wait has to succeed before the log is judged, since IsLoad takes the last entry as the
    // end of the load.
    ASSERT_TRUE(WaitForComplete(first));
    EXPECT_TRUE(IsLoad(gEventLog.events, first, "<nil>", "First page")) << "DocumentBegin before any location is nil";
    EXPECT_NE(engine_.Text(embed_).find("The first page"), std::string::npos);

    // The next load begins with the location of the page it leaves.
    size_t mark = gEventLog.events.size();
    // The log is not cleared between the two loads. Since(mark) cuts out the second one, and its
    // DocumentBegin must name the first page although the load is for the second.
    LoadURL(second);
    ASSERT_TRUE(WaitForComplete(second));
    EXPECT_TRUE(IsLoad(Since(mark), second, first, "Second page"));
}

TEST_F(GeckoControl, HttpPagesRaiseTheLoadingEventsWithTheWidgetsLocation) {
    // The server is local to the test, so the load has to be complete before the body ends and
    // takes the port away.
    HttpServer server(HttpServer::Http10());
    server.Page("/page.html", ReadFile(FixturePath("first.html")));
    const std::string url = server.Url("/page.html");
    LoadURL(url);
    ASSERT_TRUE(WaitForComplete(url));
    EXPECT_TRUE(IsLoad(gEventLog.events, url, "<nil>", "First page"));
    // The whole list is compared, so fetching the page twice, or fetching anything besides it,
    // fails here.
    EXPECT_EQ(server.Targets(), std::vector<std::string>{"/page.html"});
    EXPECT_NE(engine_.Text(embed_).find("The first page"), std::string::npos);
}

TEST_F(GeckoControl, TitleAndLocationTheEngineCannotGiveAreEmptyText) {
    // A fresh widget has neither: the texts are empty, not nil.
    g_signal_emit_by_name(embed_, "title");
    // Has to come before "net_start": until a location signal arrives the begin event carries nil,
    // as on a first load. The signal raises no event of its own, which is why four signals give
    // three events.
    g_signal_emit_by_name(embed_, "location");
    g_signal_emit_by_name(embed_, "net_start");
    g_signal_emit_by_name(embed_, "net_stop");
    EXPECT_EQ(gEventLog.events, (std::vector<std::string>{"TitleChanged ", "DocumentBegin ", "DocumentComplete "}));
}

// The percentage is current * 100 / maximum in whole numbers: 2 of 3 is 200 / 3, so 66. A maximum
// of zero or below gives -1 for unknown, even when current is zero too. INT_MAX of 1 would be a
// hundred times INT_MAX, which an int cannot hold, and is expected to stop at INT_MAX.
TEST_F(GeckoControl, ProgressPercentages) {
    struct Row {
        const char* label;
        int current, maximum, percent;
    } const rows[] = {
        {"a quarter", 512, 2048, 25},
        {"truncated toward zero", 1, 3, 33},
        {"truncated, not rounded", 2, 3, 66},
        {"done", 2048, 2048, 100},
        {"nothing yet", 0, 2048, 0},
        {"unknown total", 4096, -1, -1},
        {"zero total", 10, 0, -1},
        {"zero of zero", 0, 0, -1},
        {"beyond any percentage", INT_MAX, 1, INT_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        gEventLog.events.clear();
        // The signal is emitted by hand with no page loaded, so each row controls both numbers
        // exactly and no location has been seen yet.
        g_signal_emit_by_name(embed_, "progress", row.current, row.maximum);
        EXPECT_EQ(gEventLog.events, std::vector<std::string>{"Progress <nil> " + std::to_string(row.percent)})
            << "before any location the URL is nil";
    }
}

// Each row tries to go from the first page to the second, by a link or by LoadURL, and checks the
// engine's own state as well as the events. The rows share one widget, so each has to undo what
// the row before it left behind.
TEST_F(GeckoControl, CancelLoadDecidesWhetherTheEngineLoads) {
    const std::string first = FileURL("first.html"), second = FileURL("second.html");
    LoadURL(first);
    ASSERT_TRUE(WaitForComplete(first));

    struct Row {
        const char* label;
        bool viaLink;       // a link followed in the page, else LoadURL
        bool handler;       // a CancelLoad handler is attached
        bool answer;        // what it says
        bool loads;
    } const rows[] = {
        {"link, True stops it", true, true, true, false},
        {"link, False lets it load", true, true, false, true},
        {"link, no handler lets it load", true, false, false, true},
        {"LoadURL, True stops it", false, true, true, false},
        {"LoadURL, no handler lets it load", false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Start each row from the first page.
        AttachRecorders(instance_);
        // Drops the refusal set by an earlier row. The first row refuses the second page, and the
        // next one needs that same URL to load.
        gEventLog.cancelURLs.clear();
        // Only rows that loaded the second page leave the widget there; after a refused load it is
        // still on the first page and nothing needs reloading.
        if (engine_.CurrentURL(embed_) != first) {
            // The log is not cleared between rows and already holds completions of this URL, so
            // the wait asks for one more than there are now. Otherwise an old entry could pass for
            // the new load.
            const int loads = Count("DocumentComplete " + first);
            LoadURL(first);
            ASSERT_TRUE(WaitForComplete(first, loads + 1));
        }
        if (row.answer) gEventLog.cancelURLs.insert(second);
        // Removes the handler for this row only; AttachRecorders at the top of the next row puts
        // it back.
        if (!row.handler) Detach("CancelLoad( URL as String ) as Boolean");
        // Read after the return to the first page, since that load may change the history itself.
        // The mark below is taken here for the same reason: the slice then holds only what the
        // tested navigation raises.
        const int historyBefore = engine_.history_length(reinterpret_cast<GtkMozEmbed*>(embed_));
        const size_t mark = gEventLog.events.size();
        const int loads = Count("DocumentComplete " + second);

        // The ASSERT macro guards against a dangling else, so the else below belongs to this if
        // although neither branch has braces.
        if (row.viaLink)
            ASSERT_TRUE(engine_.FollowFirstLink(embed_));
        else
            LoadURL(second);

        if (row.loads) {
            ASSERT_TRUE(WaitForComplete(second, loads + 1));
            EXPECT_EQ(engine_.CurrentURL(embed_), second);
        } else {
            // A refused load has no closing event to wait for, so the loop runs until it is quiet
            // and the checks then look for what did not happen.
            testhost::RunUntilIdle(100, 5);
            // The slice must be this one event: a DocumentBegin, a progress report or a title
            // after the refusal would make it longer.
            EXPECT_EQ(Since(mark), std::vector<std::string>{"CancelLoad " + second}) << "the engine stops at the answer";
            EXPECT_EQ(engine_.CurrentURL(embed_), first);
            EXPECT_EQ(engine_.history_length(reinterpret_cast<GtkMozEmbed*>(embed_)), historyBefore);
            EXPECT_NE(engine_.Text(embed_).find("The first page"), std::string::npos);
        }
        // Read again after either branch, so for a load that went through it holds the events up
        // to its completion.
        const std::vector<std::string> events = Since(mark);
        if (row.handler) {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events[0], "CancelLoad " + second) << "the handler gets the full URI";
        } else {
            // Only the question is missing. The other recorders are still attached, so the slice
            // is not expected to be empty.
            EXPECT_EQ(std::count(events.begin(), events.end(), "CancelLoad " + second), 0);
        }
    }
}

// The answer of the NewWindow handler reaches the engine only when it is a live control with a
// Gecko widget. Any other answer must come out as null, and the handler is still called once for
// it.
TEST_F(GeckoControl, NewWindowGivesTheEngineOnlyAGeckoWidget) {
    VORNcontrolInstanceStruct* gecko = MakeOpened(1);
    VORNcontrolInstanceStruct* gtkhtml = MakeOpened(0);
    ASSERT_TRUE(CallMethod<unsigned char>(gtkhtml, "IsAvailable() as Boolean")) << "the GtkHTML stand-in is there";
    ASSERT_NE(ControlPool::Inst(gtkhtml)->widget, nullptr);
    // A real host object of another class, cast to a control pointer below, so the viewer has to
    // find out for itself that the answer is no control.
    VORNobjectStruct* notAControl = Host::Get().Objects().NewFolderItem(FixturePath("first.html"));
    // The pointer is kept after the instance is destroyed, so a row can answer with a control that
    // no longer exists.
    VORNcontrolInstanceStruct* destroyed = Host::Get().Controls().NewInstance(kControlName, InstanceData(1));
    Host::Get().Controls().DestroyInstance(destroyed);

    struct Row {
        const char* label;
        bool handler;
        VORNcontrolInstanceStruct* answer;
        void* widget;
    } const rows[] = {
        {"no handler", false, nullptr, nullptr},
        {"nil", true, nullptr, nullptr},
        {"another Gecko viewer", true, gecko, ControlPool::Inst(gecko)->widget},
        {"a GtkHTML viewer", true, gtkhtml, nullptr},
        {"an object that is no control", true, reinterpret_cast<VORNcontrolInstanceStruct*>(notAControl), nullptr},
        {"a control already destroyed", true, destroyed, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Attached again in each row because the first one detaches NewWindow, and the later rows
        // need it back.
        AttachRecorders(instance_);
        if (!row.handler) Detach("NewWindow() as Object");
        gEventLog.events.clear();
        gEventLog.newWindowAnswer = row.answer;
        GtkMozEmbed* given = engine_.emit_new_window(reinterpret_cast<GtkMozEmbed*>(embed_), 4094);
        // A null in the row means the engine gets no widget for the new window.
        EXPECT_EQ(static_cast<void*>(given), row.widget);
        EXPECT_EQ(gEventLog.events, row.handler ? std::vector<std::string>{"NewWindow"} : std::vector<std::string>{});
    }
    // Being handed to the engine must not cost the other viewer its widget: it is still there and
    // still of the Gecko type.
    ASSERT_NE(ControlPool::Inst(gecko)->widget, nullptr);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(ControlPool::Inst(gecko)->widget), "GtkMozEmbed");
    Host::Get().Objects().Unlock(notAControl);
    // The GtkHTML viewer goes before its window: it unlinks itself from its widget then.
    opened_.erase(std::find(opened_.begin(), opened_.end(), gtkhtml));
    // The window is looked up while the instance still exists, and destroyed only after it.
    GtkWidget* window = testhost::WindowOf(gtkhtml);
    Host::Get().Controls().DestroyInstance(gtkhtml);
    gtk_widget_destroy(window);
}

TEST_F(GeckoControl, ALinkForANewWindowLoadsInTheGeckoControlTheHandlerGives) {
    const std::string opener = FileURL("blank.html"), second = FileURL("second.html");
    VORNcontrolInstanceStruct* gecko = MakeOpened(1);
    GtkWidget* other = static_cast<GtkWidget*>(ControlPool::Inst(gecko)->widget);
    LoadURL(opener);
    ASSERT_TRUE(WaitForComplete(opener));

    // Drops the opener's own load, so that the exact comparison below sees only what following the
    // link raises.
    gEventLog.events.clear();
    gEventLog.newWindowAnswer = gecko;
    ASSERT_TRUE(engine_.FollowFirstLink(embed_));
    // The wait watches the engine and not the log: the log is expected to hold NewWindow alone, so
    // the other viewer's load leaves no completion there to wait for.
    ASSERT_TRUE(testhost::RunUntil([&] { return engine_.CurrentURL(other) == second; }, 20));
    EXPECT_NE(engine_.Text(other).find("The second page"), std::string::npos);
    EXPECT_EQ(gEventLog.events, std::vector<std::string>{"NewWindow"}) << "the opener itself loads nothing";
    EXPECT_EQ(engine_.CurrentURL(embed_), opener);

    // Answered with nil, the page opens nowhere.
    gEventLog.events.clear();
    gEventLog.newWindowAnswer = nullptr;
    // The other viewer already shows the second page, so its URL could not give away another load
    // of it. Its history length is compared instead.
    const int otherHistory = engine_.history_length(reinterpret_cast<GtkMozEmbed*>(other));
    ASSERT_TRUE(engine_.FollowFirstLink(embed_));
    testhost::RunUntilIdle(100, 5);
    EXPECT_EQ(gEventLog.events, std::vector<std::string>{"NewWindow"});
    EXPECT_EQ(engine_.history_length(reinterpret_cast<GtkMozEmbed*>(other)), otherHistory);
    EXPECT_EQ(engine_.CurrentURL(embed_), opener);
}

TEST_F(GeckoControl, VisibilityShowsTheWidgetWhateverItAsks) {
    // Covers the four pairs of prior state and requested flag. The casts give both list items one
    // type: in C++ TRUE is a negation and so a bool, while FALSE is an int, and a braced list of
    // mixed types does not compile here.
    for (bool hiddenBefore : {true, false})
        for (gboolean flag : {gboolean(FALSE), gboolean(TRUE)}) {
            SCOPED_TRACE(std::string(hiddenBefore ? "hidden" : "shown") + ", asks " + (flag ? "show" : "hide"));
            // The two passes that start from a shown widget need no call, because the passes
            // before them must have left it visible.
            if (hiddenBefore) gtk_widget_hide(embed_);
            engine_.emit_visibility(reinterpret_cast<GtkMozEmbed*>(embed_), flag);
            EXPECT_TRUE(gtk_widget_get_visible(embed_));
        }
    EXPECT_TRUE(gEventLog.events.empty());
}

TEST_F(GeckoControl, BackAndForwardFollowTheEnginesHistory) {
    const std::string first = FileURL("first.html"), second = FileURL("second.html");
    // These entry points can be null when the engine library is built without them. The lambda
    // below calls through both, so the test stops here instead of calling a null pointer.
    ASSERT_NE(engine_.can_go_back, nullptr);
    ASSERT_NE(engine_.can_go_forward, nullptr);
    // Asks the control and the engine the same question, so a control that answers from a state of
    // its own is caught as soon as the two differ.
    auto Matches = [&](bool back, bool forward) {
        GtkMozEmbed* e = reinterpret_cast<GtkMozEmbed*>(embed_);
        EXPECT_EQ(Can("_CanGoBack() as Boolean"), back);
        EXPECT_EQ(Can("_CanGoForward() as Boolean"), forward);
        EXPECT_EQ(engine_.can_go_back(e) != 0, back);
        EXPECT_EQ(engine_.can_go_forward(e) != 0, forward);
    };
    {
        SCOPED_TRACE("no page yet");
        Matches(false, false);
    }
    LoadURL(first);
    ASSERT_TRUE(WaitForComplete(first));
    LoadURL(second);
    ASSERT_TRUE(WaitForComplete(second));
    {
        SCOPED_TRACE("two pages");
        Matches(true, false);
    }
    Call("_GoBack()");
    // The log still holds the first page's original completion, so going back has to bring the
    // second one. The forward step below counts the second page in the same way.
    ASSERT_TRUE(WaitForComplete(first, 2));
    EXPECT_EQ(gEventLog.events.back(), "DocumentComplete " + first);
    {
        SCOPED_TRACE("back on the first");
        Matches(false, true);
    }
    Call("_GoForward()");
    ASSERT_TRUE(WaitForComplete(second, 2));
    {
        // Of two pages the later one is current again, so there is a way back and none forward,
        // just as before going back.
        SCOPED_TRACE("forward again");
        Matches(true, false);
    }
}

TEST_F(GeckoControl, LoadPageFromAFolderItemAndFromNil) {
    VORNobjectStruct* file = Host::Get().Objects().NewFolderItem(FixturePath("second.html"));
    LoadPage(file);
    // The test gives up its reference right after the call, before the load has finished, so the
    // load must not depend on it.
    Host::Get().Objects().Unlock(file);
    ASSERT_TRUE(WaitForComplete(FileURL("second.html")));
    EXPECT_TRUE(IsLoad(gEventLog.events, FileURL("second.html"), "<nil>", "Second page"));
    // Also sets the baseline for the nil call below: the single exception counted there can only
    // come from that call.
    EXPECT_TRUE(Host::Get().Objects().raised.empty());

    gEventLog.events.clear();
    LoadPage(nullptr);
    ASSERT_EQ(Host::Get().Objects().raised.size(), 1u);
    EXPECT_TRUE(Host::Get().Objects().IsA(Host::Get().Objects().raised[0], "NilObjectException")) << Host::Get().Objects().RaisedSummary(0);
    // Gives a load started by mistake time to show itself before the log is found empty.
    testhost::RunUntilIdle(100, 5);
    EXPECT_TRUE(gEventLog.events.empty()) << "nothing is loaded";
    EXPECT_EQ(engine_.CurrentURL(embed_), FileURL("second.html"));
}

// A page loaded from text has no address of its own. The base file supplies it, and without one
// the root of the file system does. Each row checks both uses of the base: the location in the
// events and the target of a relative link.
TEST_F(GeckoControl, LoadSourceResolvesAgainstTheBaseFileOrFileRoot) {
    auto Source = [](const std::string& marker) {
        return "<html><head><title>From source</title></head><body><p>" + marker +
               "</p><a href=\"second.html\">next</a></body></html>";
    };
    VORNobjectStruct* base = Host::Get().Objects().NewFolderItem(FixturePath("first.html"));
    struct Row {
        const char* label;
        VORNobjectStruct* baseFile;
        std::string location;   // the base URI, which the engine reports as the location
        std::string link;       // where the page's relative link leads
    } const rows[] = {
        {"base file", base, FileURL("first.html"), FileURL("second.html")},
        {"nil base file", nullptr, "file:///", "file:///second.html"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The marker differs from row to row, so the wait for it cannot be satisfied by the text
        // that the previous row left on the page.
        const std::string marker = std::string("Source text with ") + row.label;
        gEventLog.events.clear();
        LoadSource(Source(marker).c_str(), row.baseFile);
        ASSERT_TRUE(testhost::RunUntil([&] { return engine_.Text(embed_).find(marker) != std::string::npos; }, 20));
        ASSERT_TRUE(WaitForComplete(row.location));
        // The log was cleared at the start of the row, so this counts the title of this row's page
        // alone.
        EXPECT_EQ(Count("TitleChanged From source"), 1);
        EXPECT_TRUE(Host::Get().Objects().raised.empty()) << "a nil base file is no error";
        // Follow the link, but stop it at CancelLoad: the URI it carries shows the base.
        gEventLog.cancelURLs = {row.link};
        gEventLog.events.clear();
        ASSERT_TRUE(engine_.FollowFirstLink(embed_));
        testhost::RunUntilIdle(50, 5);
        EXPECT_EQ(gEventLog.events, std::vector<std::string>{"CancelLoad " + row.link});
        // The refusal must not carry over into the next row's load.
        gEventLog.cancelURLs.clear();
    }
    Host::Get().Objects().Unlock(base);
}

TEST_F(GeckoControl, EmptySourceLeavesThePageAsItIs) {
    const std::string first = FileURL("first.html");
    LoadURL(first);
    ASSERT_TRUE(WaitForComplete(first));
    // Text, URL and history length are recorded once and must hold after each of the three rows,
    // so a row that changed the page would fail the following rows as well.
    const std::string shown = engine_.Text(embed_);
    const int history = engine_.history_length(reinterpret_cast<GtkMozEmbed*>(embed_));
    VORNobjectStruct* base = Host::Get().Objects().NewFolderItem(FixturePath("second.html"));
    // A string object of length zero, as distinct from the nil string of the first two rows; both
    // count as empty source.
    VORNstringStruct* zeroLength = Host::Get().Strings().New("");
    struct Row {
        const char* label;
        VORNstringStruct* source;
        VORNobjectStruct* baseFile;
    } const rows[] = {
        {"nil source, base file", nullptr, base},
        {"nil source, nil base", nullptr, nullptr},
        {"zero-length source, base file", zeroLength, base},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        gEventLog.events.clear();
        // Called directly with the string struct, so that nil and a zero-length string reach the
        // method as two different values.
        CallMethod<void>(instance_, "LoadPage( source as String, baseFile as FolderItem )", row.source,
                         reinterpret_cast<VORNfolderItemStruct*>(row.baseFile));
        testhost::RunUntilIdle(100, 5);
        EXPECT_TRUE(gEventLog.events.empty());
        EXPECT_EQ(engine_.Text(embed_), shown);
        EXPECT_EQ(engine_.CurrentURL(embed_), first);
        EXPECT_EQ(engine_.history_length(reinterpret_cast<GtkMozEmbed*>(embed_)), history);
    }
    // The string and the base file are shared by several rows, so they are released only after the
    // last one.
    Host::Get().Strings().Unlock(zeroLength);
    Host::Get().Objects().Unlock(base);
}

TEST_F(GeckoControl, CancelStopsALoadUnderWay) {
    HttpServer server(HttpServer::Http10());
    server.Page("/slow.html", ReadFile(FixturePath("second.html")));
    const std::string url = server.Url("/slow.html");
    GtkMozEmbed* e = reinterpret_cast<GtkMozEmbed*>(embed_);
    // Set before the load starts. Afterwards the answer might already be on its way and there
    // would be no open load left to cancel.
    server.Hold("/slow.html");
    LoadURL(url);
    ASSERT_TRUE(testhost::RunUntil([&] { return !server.Requests().empty(); }, 20));
    // The request can reach the server before the engine's "net_start" reaches the widget.
    EXPECT_TRUE(testhost::RunUntil([&] { return engine_.is_loading(e); }, 20));
    Call("Cancel()");
    EXPECT_TRUE(testhost::RunUntil([&] { return !engine_.is_loading(e); }, 20));
    // Lets the answer go once the load is cancelled, so the checks below also cover a page that is
    // sent too late, not just one that is never sent.
    server.Release();
    testhost::RunUntilIdle(100, 5);
    EXPECT_EQ(Count("TitleChanged Second page"), 0) << "the page never arrives";
    EXPECT_EQ(engine_.Text(embed_).find("The second page"), std::string::npos);
    EXPECT_TRUE(Host::Get().Objects().raised.empty());
}

// A load cancelled while the text of its title was coming reports no part of it: its one
// TitleChanged is empty text, as for a page without a title. A title that had come whole is
// reported as it stands.
TEST_F(GeckoControl, CancelReportsNoTitleItCutOff) {
    const std::string filler = "<p>" + std::string(3000, 'x') + "</p>";
    // The first row closes its title before the server falls silent. The second stops at "Long
    // ti", inside the title element, so no whole title is there when Cancel comes.
    const struct {
        const char* label;
        std::string sent;  // before the server falls silent
        const char* title;
    } rows[] = {
        {"a whole title", "<title>Whole</title><p>drawn</p>" + filler, "Whole"},
        {"a title cut off", "<p>drawn</p>" + filler + "<title>Long ti", ""},
    };
    GtkMozEmbed* e = reinterpret_cast<GtkMozEmbed*>(embed_);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        testsupport::Reply half;
        // No Content-Length is given and the server then stays silent, so the engine cannot tell
        // that the page has ended and goes on loading.
        half.pieces = {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + row.sent};
        half.silent = true;
        HttpServer server({half});
        const size_t mark = gEventLog.events.size();
        LoadURL(server.Url("/half.html"));
        // The drawn text shows that the sent bytes have begun to reach the page. In the second row
        // the title follows that text, so the loop runs on for a while to let the rest be read
        // too.
        ASSERT_TRUE(testhost::RunUntil([&] { return engine_.Text(embed_).find("drawn") != std::string::npos; }, 20));
        testhost::RunUntilIdle(300, 5);
        // If the load had ended by itself, Cancel would have nothing to cut off and the row would
        // prove nothing.
        ASSERT_TRUE(engine_.is_loading(e));
        Call("Cancel()");
        EXPECT_TRUE(testhost::RunUntil([&] { return !engine_.is_loading(e); }, 20));
        testhost::RunUntilIdle(100, 5);
        std::vector<std::string> titles;
        // Collects the titles raised since this row began; 13 is the length of "TitleChanged "
        // with its space. The comparison wants exactly one entry, so raising no event is not the
        // same as raising one with empty text.
        for (size_t i = mark; i < gEventLog.events.size(); ++i)
            if (gEventLog.events[i].compare(0, 13, "TitleChanged ") == 0) titles.push_back(gEventLog.events[i]);
        EXPECT_EQ(titles, std::vector<std::string>{std::string("TitleChanged ") + row.title});
    }
}

TEST_F(GeckoControl, GetLocationIsNotReported) {
    const std::string first = FileURL("first.html");
    LoadURL(first);
    ASSERT_TRUE(WaitForComplete(first));
    HTMLViewerControlData* data = static_cast<HTMLViewerControlData*>(Host::Get().Controls().InstanceData(instance_));
    // Checked first because the next line calls through the pointer.
    ASSERT_NE(data->viewer, nullptr);
    EXPECT_EQ(data->viewer->GetLocation(), nullptr) << "the location is kept for the events only";
}

// The widget belongs to the window and can outlive the viewer: its signals then reach nobody.
TEST_F(GeckoControl, ViewerDeletedBeforeItsWidget) {
    const std::string first = FileURL("first.html");
    LoadURL(first);
    ASSERT_TRUE(WaitForComplete(first));
    GtkWidget* window = testhost::WindowOf(instance_);
    // Holds the widget past the destruction of its window, so that it can be released explicitly
    // at the end.
    g_object_ref(embed_);
    opened_.erase(std::find(opened_.begin(), opened_.end(), instance_));
    Host::Get().Controls().DestroyInstance(instance_);
    // Cleared after the viewer is destroyed, so the final check covers only the signals and the
    // load that follow.
    gEventLog.events.clear();

    GtkMozEmbed* e = reinterpret_cast<GtkMozEmbed*>(embed_);
    g_signal_emit_by_name(embed_, "location");
    g_signal_emit_by_name(embed_, "net_start");
    g_signal_emit_by_name(embed_, "progress", 1, 2);
    g_signal_emit_by_name(embed_, "title");
    g_signal_emit_by_name(embed_, "net_stop");
    // With no viewer to ask, the engine gets no widget for a new window.
    EXPECT_FALSE(engine_.emit_new_window(e, 0));
    engine_.emit_visibility(e, TRUE);
    // The engine itself still works, asking nobody.
    const std::string second = FileURL("second.html");
    ASSERT_TRUE(engine_.FollowFirstLink(embed_));
    // No completion event arrives any more, so the engine's own URL and loading state are the only
    // signs that the load is over.
    ASSERT_TRUE(testhost::RunUntil([&] { return engine_.CurrentURL(embed_) == second && !engine_.is_loading(e); }, 20));
    testhost::RunUntilIdle(50, 5);
    EXPECT_TRUE(gEventLog.events.empty());

    // The window goes first and the test's own reference last; the other way round, the widget
    // could already be gone at the final release.
    gtk_widget_destroy(window);
    g_object_unref(embed_);
}

// The other order: the window (and with it the widget) goes first, then the viewer.
TEST_F(GeckoControl, WidgetDestroyedBeforeItsViewer) {
    testhost::CloseWindow(instance_);
    testhost::RunUntilIdle(20, 5);
    EXPECT_EQ(CallSlot<void*>(instance_, 21), nullptr) << "no widget to hand out any more";
    // With the widget gone, loading, asking and going back must each do nothing. The empty log at
    // the end covers these calls as well as the viewer's own destruction.
    LoadURL(FileURL("first.html"));
    EXPECT_FALSE(Can("_CanGoBack() as Boolean"));
    Call("_GoBack()");
    opened_.erase(std::find(opened_.begin(), opened_.end(), instance_));
    Host::Get().Controls().DestroyInstance(instance_);
    EXPECT_TRUE(gEventLog.events.empty());
}

// What only a current engine does, through the control: the page's script rewrites it and
// retitles it (one TitleChanged more, after the load), and opens a window of its own.
TEST_F(GeckoControl, ThePagesScriptRunsAndItsWindowsComeThroughNewWindow) {
    const std::string page = FileURL("scripted.html"), second = FileURL("second.html");
    LoadURL(page);
    ASSERT_TRUE(WaitForComplete(page));
    // IsLoad allows one title and wants DocumentComplete last, so the script's new title must not
    // be in the log yet. The next line waits for it.
    EXPECT_TRUE(IsLoad(gEventLog.events, page, "<nil>", "As written"));
    ASSERT_TRUE(testhost::RunUntil([&] { return Count("TitleChanged Retitled by the script") == 1; }, 20));
    EXPECT_NE(engine_.Text(embed_).find("Rewritten by the script."), std::string::npos);
    EXPECT_EQ(Count("DocumentComplete " + page), 1) << "a script's change is no load";

    VORNcontrolInstanceStruct* gecko = MakeOpened(1);
    GtkWidget* other = static_cast<GtkWidget*>(ControlPool::Inst(gecko)->widget);
    gEventLog.events.clear();
    gEventLog.newWindowAnswer = gecko;
    // Returns the point four pixels inside the element's top left corner as "x y": a corner at 8.4
    // and 20 gives "12 24". The numbers count from the page's visible area.
    const std::string at = engine_.Script(embed_,
        "(r => Math.round(r.left + 4) + ' ' + Math.round(r.top + 4))(document.getElementById('open').getBoundingClientRect())");
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &x, &y), 2) << at;
    // A click at a position goes through the page, so the page's own script opens the window
    // instead of the engine being told to follow a link.
    ASSERT_TRUE(engine_.click_at(reinterpret_cast<GtkMozEmbed*>(embed_), x, y));
    ASSERT_TRUE(testhost::RunUntil([&] { return engine_.CurrentURL(other) == second; }, 20));
    // The URL can change before the text has arrived, so the text gets a wait of its own.
    EXPECT_TRUE(testhost::RunUntil([&] { return engine_.Text(other).find("The second page") != std::string::npos; }, 20));
    EXPECT_EQ(gEventLog.events, std::vector<std::string>{"NewWindow"}) << "the opener itself loads nothing";
    EXPECT_EQ(engine_.CurrentURL(embed_), page);
}

// The control's widget resized by its window: the page is laid out for the new size.
TEST_F(GeckoControl, ThePageFollowsTheControlsSize) {
    const std::string first = FileURL("first.html");
    LoadURL(first);
    ASSERT_TRUE(WaitForComplete(first));
    GtkWidget* window = testhost::WindowOf(instance_);
    // Both lambdas give the size as text in the same form, such as "500x600", so the page and the
    // widget can be compared directly.
    auto pageSize = [&] { return engine_.Script(embed_, "innerWidth + 'x' + innerHeight"); };
    auto widgetSize = [&] {
        return std::to_string(embed_->allocation.width) + "x" + std::to_string(embed_->allocation.height);
    };
    // The sizes must agree before the resize too, so the later match shows a change followed and
    // not a first layout.
    EXPECT_TRUE(testhost::RunUntil([&] { return pageSize() == widgetSize(); }, 20)) << pageSize() << " " << widgetSize();
    gtk_window_resize(GTK_WINDOW(window), 333, 222);
    // The new size has to reach the window and the widget first. Without this wait the two old
    // sizes, still equal, would satisfy the next check at once. A size of 1x1 is what GTK gives a
    // widget that has not been laid out.
    ASSERT_TRUE(testhost::RunUntil([&] { return widgetSize() != "1x1" && window->allocation.width == 333; }, 20));
    EXPECT_TRUE(testhost::RunUntil([&] { return pageSize() == widgetSize(); }, 20)) << pageSize() << " " << widgetSize();
}
