// The raise operations of the viewer base class, called directly on a viewer made by the
// control's constructor routine in the design environment (no engine involved).
#include <gtest/gtest.h>

#include "htmlviewer/viewer.h"
#include "testhost/checks.h"
#include "testhost/testhost.h"
#include "tests/htmlviewer/control/event_recorder.h"

using testhost::Host;
using testhost::StringPool;

namespace {

using controltest::gEventLog;
using controltest::Show;
namespace events = controltest::events;

// Each test starts on a reset host with one design-time instance, its viewer and an event log
// cleared for that instance. TearDown destroys whatever instance holds at the end, so a test that
// destroys the control itself must put a new one there.
class Events : public ::testing::Test {
protected:
    void SetUp() override {
        Host& h = Host::Get();
        h.Reset();
        VORNPluginMain(&Host::Resolve);
        // Design mode has to be set before NewInstance, because the control's constructor runs
        // inside that call.
        h.Names().SetRuntime(false);
        instance = h.Controls().NewInstance("_HTMLViewerPlugin");
        ASSERT_NE(instance, nullptr);
        // The viewer pointer is borrowed from the instance data. It goes with the instance, so it
        // must be fetched again after a new one is made.
        viewer = static_cast<HTMLViewerControlData*>(h.Controls().InstanceData(instance))->viewer;
        ASSERT_NE(viewer, nullptr);
        gEventLog.Clear(instance);
    }
    void TearDown() override { Host::Get().Controls().DestroyInstance(instance); }
    void Attach(const char* declaration, void* routine) {
        ASSERT_TRUE(Host::Get().Controls().AttachHandler(instance, declaration, routine)) << declaration;
    }
    void Record(const std::vector<const char*>& declarations) {
        // AttachRecorders answers with a text, and an empty one means that every declaration was
        // attached.
        EXPECT_EQ(controltest::AttachRecorders(instance, declarations), "");
    }

    VORNcontrolInstanceStruct* instance = nullptr;
    HTMLViewer* viewer = nullptr;
};

}  // namespace

TEST_F(Events, WithoutHandlersNothingIsRaisedAndDefaultsAreReturned) {
    VORNstringStruct* url = Host::Get().Strings().New("http://x/");
    viewer->RaiseEventBeginLoading(url);
    viewer->RaiseEventFinishedLoading(url);
    viewer->RaiseEventProgressChanged(url, 50);
    viewer->RaiseEventTitleChanged(url);
    EXPECT_FALSE(viewer->RaiseEventCancelLoad(url)) << "no handler: the load goes on";
    EXPECT_EQ(viewer->RaiseEventNewWindow(), nullptr) << "no handler: no window";
    EXPECT_TRUE(gEventLog.events.empty());
    // The one reference left is the test's own from New, which the Unlock below gives up.
    EXPECT_EQ(StringPool::Refs(url), 1);
    Host::Get().Strings().Unlock(url);
}

TEST_F(Events, HandlersGetTheInstanceAndTheArgumentsAsHeld) {
    Record({events::kBegin, events::kComplete, events::kTitle, events::kStatus, events::kState, events::kProgress});
    VORNstringStruct* url = Host::Get().Strings().New("http://x/a");
    viewer->RaiseEventBeginLoading(url);
    // A percentage of -1 and a null URL must arrive unchanged. The viewer neither clamps the
    // number nor drops the event, and the log writes the null string as <nil>.
    viewer->RaiseEventProgressChanged(url, -1);
    viewer->RaiseEventProgressChanged(nullptr, 33);
    viewer->RaiseEventTitleChanged(url);
    viewer->RaiseEventStatusChanged(url);
    viewer->RaiseEventStateChanged();
    viewer->RaiseEventFinishedLoading(url);
    std::vector<std::string> expected = {"DocumentBegin http://x/a", "Progress http://x/a -1", "Progress <nil> 33",
                                         "TitleChanged http://x/a",   "StatusChanged http://x/a", "StateChanged",
                                         "DocumentComplete http://x/a"};
    // Comparing the whole list checks the order as well, and that no raise reached a second
    // handler.
    EXPECT_EQ(gEventLog.events, expected);
    EXPECT_EQ(StringPool::Refs(url), 1) << "the raise neither locks nor unlocks";
    Host::Get().Strings().Unlock(url);
}

// The handler returns a full unsigned int, but only its low 8 bits count as the Boolean. So 0x100
// has low byte 0x00 and lets the load go on, while 0x1FF has low byte 0xFF and cancels it. Testing
// the whole word would get 0x100 wrong.
TEST_F(Events, CancelLoadAnswerIsTheLowByte) {
    Record({events::kCancel});
    // The raises below pass a null URL, so the text listed here is the one the log uses for null.
    gEventLog.cancelURLs = {"<nil>"};
    struct {
        unsigned int answer;
        bool expected;
    } rows[] = {{0, false}, {1, true}, {0x100, false}, {0x1FF, true}};
    for (auto& row : rows) {
        gEventLog.cancelAnswer = row.answer;
        EXPECT_EQ(viewer->RaiseEventCancelLoad(nullptr), row.expected) << std::hex << row.answer;
    }
}

// The first raise finds no handler and the second finds the one attached in between. If the viewer
// remembered the first empty result, the later handler would never be called.
TEST_F(Events, HandlerIsLookedUpOnEveryRaise) {
    viewer->RaiseEventTitleChanged(nullptr);
    Record({events::kTitle});
    viewer->RaiseEventTitleChanged(nullptr);
    EXPECT_EQ(gEventLog.events, std::vector<std::string>{"TitleChanged <nil>"});
    int lookups = 0;
    // The comparison adds 1 for each matching line. The count of 2 includes the lookup that found
    // nothing.
    for (auto& line : Host::Get().Plugins().log) lookups += line == "GetEventInstance TitleChanged(title as String)";
    EXPECT_EQ(lookups, 2);
}

TEST_F(Events, NewWindowAcceptsOnlyALiveViewerControl) {
    Record({events::kNewWindow});
    Host& h = Host::Get();
    EXPECT_EQ(viewer->RaiseEventNewWindow(), nullptr) << "nil answer";

    // The second control has a viewer of its own, and the raise must translate the returned
    // instance into that viewer, not the one raising the event.
    VORNcontrolInstanceStruct* other = h.Controls().NewInstance("_HTMLViewerPlugin");
    gEventLog.newWindowAnswer = other;
    EXPECT_EQ(viewer->RaiseEventNewWindow(), static_cast<HTMLViewerControlData*>(h.Controls().InstanceData(other))->viewer);

    VORNobjectStruct* foreign = h.Objects().New("MenuItem");
    // The cast only gets the object past the type of the answer field. The viewer has to find out
    // for itself that this is no control of its class before it uses any instance data.
    gEventLog.newWindowAnswer = reinterpret_cast<VORNcontrolInstanceStruct*>(foreign);
    EXPECT_EQ(viewer->RaiseEventNewWindow(), nullptr) << "an object that is not one of our controls";
    h.Objects().Unlock(foreign);

    h.Controls().DestroyInstance(other);
    // The pointer still has its old value but its control is gone, so the same answer that gave a
    // viewer above must now give null.
    gEventLog.newWindowAnswer = other;
    EXPECT_EQ(viewer->RaiseEventNewWindow(), nullptr) << "a control that no longer exists";
}

TEST_F(Events, RaiseExceptionCarriesTheMessageAndGivesTheStringBack) {
    Host& h = Host::Get();
    Host::Balance before = h.Snapshot();
    viewer->RaiseException("no engine");
    // This is an ASSERT because RaisedSummary(0) below needs an entry to read.
    ASSERT_EQ(h.Objects().raised.size(), 1u);
    EXPECT_EQ(h.Objects().RaisedSummary(0), "HTMLViewerException: no engine");
    EXPECT_TRUE(testhost::BalancedSince(before));
}

TEST_F(Events, DestroyingTheInstanceReleasesTheLocation) {
    Host& h = Host::Get();
    // Counted before the location string exists: with n live strings the New below makes n + 1,
    // and destroying the control must bring it back to n. The overReleases check then rules out a
    // location that was unlocked twice.
    size_t live = h.Strings().Live();
    viewer->location = h.Strings().New("file:///x");   // the viewer owns this reference
    h.Controls().DestroyInstance(instance);
    EXPECT_EQ(h.Strings().Live(), live);
    EXPECT_EQ(h.Snapshot().overReleases, 0);
    instance = h.Controls().NewInstance("_HTMLViewerPlugin");   // for TearDown
}

// What both backends rely on when a handler acts on its own control: the string a handler
// is given stays valid for its whole call even when it replaces the viewer's location (as a
// load it starts does), and a watch tells whether the viewer outlived the raise.
namespace {

// The handlers are plain functions with the event's fixed parameters, so the test passes them what
// else they need through these globals, set anew before each raise.
HTMLViewer* gActingViewer;
// Points at the fixture's instance member, so that a handler which destroys the control can also
// clear it there and TearDown does not destroy it again.
VORNcontrolInstanceStruct** gActingInstance;
std::string gSeenAfter;
bool gDestroy;

// Acts first and looks at url afterwards. The raise was given the viewer's own location, so both
// branches drop the viewer's reference to that very string. It can only still be readable if
// something besides the viewer holds a reference during the call.
void ReplaceOrDestroy(VORNcontrolInstanceStruct* instance, VORNstringStruct* url) {
    if (gDestroy) {
        Host::Get().Controls().DestroyInstance(instance);
        *gActingInstance = nullptr;
    } else {
        VORNUnlockString(gActingViewer->location);
        gActingViewer->location = Host::Get().Strings().New("http://x/replaced");
    }
    // The count is checked before Show, so a released string is reported as text instead of being
    // read.
    gSeenAfter = StringPool::Refs(url) > 0 ? Show(url) : "<released>";
}
unsigned int ReplaceOrDestroyOnCancel(VORNcontrolInstanceStruct* i, VORNstringStruct* url) {
    ReplaceOrDestroy(i, url);
    return 1;
}
void ReplaceOrDestroyOnProgress(VORNcontrolInstanceStruct* i, VORNstringStruct* url, int) { ReplaceOrDestroy(i, url); }

}  // namespace

TEST_F(Events, AHandlerMayReplaceTheLocationItWasGivenOrDestroyTheControl) {
    const struct {
        const char* declaration;
        void* routine;
        // The lambdas capture nothing, so they convert to plain function pointers and can sit in
        // the table. Each passes v->location without locking it first, which leaves keeping the
        // string alive to the raise.
        void (*raise)(HTMLViewer*);
    } events[] = {
        {"DocumentBegin(url as String)", reinterpret_cast<void*>(&ReplaceOrDestroy),
         [](HTMLViewer* v) { v->RaiseEventBeginLoading(v->location); }},
        {"DocumentComplete(url as String )", reinterpret_cast<void*>(&ReplaceOrDestroy),
         [](HTMLViewer* v) { v->RaiseEventFinishedLoading(v->location); }},
        {"TitleChanged(title as String)", reinterpret_cast<void*>(&ReplaceOrDestroy),
         [](HTMLViewer* v) { v->RaiseEventTitleChanged(v->location); }},
        {"CancelLoad( URL as String ) as Boolean", reinterpret_cast<void*>(&ReplaceOrDestroyOnCancel),
         [](HTMLViewer* v) { v->RaiseEventCancelLoad(v->location); }},
        {"DocumentProgressChanged(URL as String, percentage as Integer)",
         reinterpret_cast<void*>(&ReplaceOrDestroyOnProgress), [](HTMLViewer* v) { v->RaiseEventProgressChanged(v->location, 5); }},
    };
    Host& h = Host::Get();
    // Two modes times five events make ten runs, each on an instance with a single handler. The
    // first run uses the instance from SetUp. Every run leaves instance null, through the handler
    // or through the cleanup below, so the next one makes a fresh control and viewer.
    for (bool destroy : {false, true}) {
        for (const auto& e : events) {
            SCOPED_TRACE(std::string(e.declaration) + (destroy ? ", destroying" : ", replacing"));
            if (!instance) {
                instance = h.Controls().NewInstance("_HTMLViewerPlugin");
                viewer = static_cast<HTMLViewerControlData*>(h.Controls().InstanceData(instance))->viewer;
            }
            Attach(e.declaration, e.routine);
            viewer->location = h.Strings().New("http://x/page");   // the viewer's own reference
            gActingViewer = viewer;
            gActingInstance = &instance;
            gDestroy = destroy;
            gSeenAfter.clear();
            {
                // The block ends the watches before the cleanup below. When replacing, they end
                // while the viewer still lives; when destroying, they outlive it and must still
                // answer.
                ViewerWatch watch(viewer);
                ViewerWatch second(viewer);   // several watches share one record
                e.raise(viewer);
                EXPECT_EQ(watch.Gone(), destroy);
                EXPECT_EQ(second.Gone(), destroy);
            }
            EXPECT_EQ(gSeenAfter, "http://x/page");
            if (!destroy) {
                EXPECT_EQ(Show(viewer->location), "http://x/replaced");
                // Destroying the control also releases the replaced location, which the count of
                // live strings after the loops relies on.
                h.Controls().DestroyInstance(instance);
                instance = nullptr;
            }
            EXPECT_EQ(h.Snapshot().overReleases, 0);
        }
    }
    // After all ten runs no string may be left, neither a page, a replacement nor a reference
    // taken for the length of a raise.
    EXPECT_EQ(h.Strings().Live(), 0u) << h.LiveReport();
    instance = h.Controls().NewInstance("_HTMLViewerPlugin");   // for TearDown
}

// A watch made after an earlier one ended starts afresh, and a viewer deleted with no watch
// leaves nothing behind.
TEST_F(Events, WatchesComeAndGoWithTheViewer) {
    { ViewerWatch first(viewer); EXPECT_FALSE(first.Gone()); }
    ViewerWatch again(viewer);
    EXPECT_FALSE(again.Gone());
    // The control is destroyed while the watch is still in scope, so Gone must answer after the
    // viewer it was made for has been deleted.
    Host::Get().Controls().DestroyInstance(instance);
    EXPECT_TRUE(again.Gone());
    instance = Host::Get().Controls().NewInstance("_HTMLViewerPlugin");
}
