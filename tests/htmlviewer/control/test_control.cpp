// The control through the loaded plug-in: registration, design mode, run time without an
// engine, and the event routines that need no engine.
#include "control_fixture.h"

using namespace controltest;
using testhost::Host;
using testhost::ControlPool;
using testhost::ObjectPool;
using testhost::StringPool;

namespace {

class Control : public ::testing::Test {
protected:
    // The reset comes before the load, so that what the plug-in registers lands in a fresh host.
    // The registration tests compare or search exactly those records.
    void SetUp() override {
        Host::Get().Reset();
        LoadViewerPlugin();
    }
    Host& host() { return Host::Get(); }
};

}  // namespace

// The whole log is compared, not searched, so an extra registration, a missing one or a changed
// order fails the test.
TEST_F(Control, RegistersTheControlThenTheExceptionClass) {
    std::vector<std::string> expected = {"RegisterPluginVersion(9)", "register control _HTMLViewerPlugin",
                                         "register class HTMLViewerException"};
    EXPECT_EQ(host().Plugins().log, expected);
}

namespace {

// The records as the host holds them after loading, one test per record.
class Registration : public Control {
protected:
    // Overriding SetUp hides the base version, so it is called by hand first; without it no
    // plug-in would be loaded and the lookup would have nothing to find. A failed assertion here
    // keeps the test body from running, which is why the tests use `control` without a null check.
    void SetUp() override {
        Control::SetUp();
        control = host().Plugins().FindControl(kControlName);
        ASSERT_NE(control, nullptr);
    }
    const VORNcontrol* control = nullptr;
};

}  // namespace

TEST_F(Registration, ControlRecord) {
    EXPECT_EQ(control->version, 9u);
    EXPECT_EQ(control->dataSize, 8u);
    EXPECT_EQ(control->flags, 0x369u);
    EXPECT_EQ(control->defaultWidth, 200u);
    EXPECT_EQ(control->defaultHeight, 200u);
    // The OR of the four fields is 0 only when each of them is 0, so one check covers them all; a
    // single field holding 4 would make the result 4.
    EXPECT_EQ(control->reserved16 | control->reserved20 | control->reserved32 | control->reserved36, 0u);
    for (uint32_t w : control->reserved64) EXPECT_EQ(w, 0u);
}

TEST_F(Registration, Methods) {
    const char* methods[] = {"LoadURL(url as String)",
                             "Cancel()",
                             "LoadPage( file as FolderItem )",
                             "LoadPage( source as String, baseFile as FolderItem )",
                             "IsAvailable() as Boolean",
                             "_CanGoBack() as Boolean",
                             "_CanGoForward() as Boolean",
                             "_GoForward()",
                             "_GoBack()"};
    // The count is asserted rather than expected because the loop reads entries 0 to 8; with a
    // shorter table it would run past the end.
    ASSERT_EQ(control->methodCount, 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(methods[i]);
        // Declarations are compared byte for byte, uneven spaces included. The tests name methods
        // by this same text when they call them, so a change of spacing here has to be made there
        // too.
        EXPECT_STREQ(control->methods[i].declaration, methods[i]);
        EXPECT_NE(control->methods[i].routine, nullptr);
        EXPECT_EQ(control->methods[i].reserved4, 0u);
        EXPECT_EQ(control->methods[i].flags, 0u);
    }
}

TEST_F(Registration, Events) {
    const char* events[] = {"DocumentBegin(url as String)",
                            "DocumentProgressChanged(URL as String, percentage as Integer)",
                            "DocumentComplete(url as String )",
                            "NewWindow() as Object",
                            "Error(errorNumber as Integer, errorMessage as String )",
                            "TitleChanged(title as String)",
                            "StatusChanged(newStatus as String )",
                            "CancelLoad( URL as String ) as Boolean",
                            "SecurityChanged( isSecure as Boolean )",
                            "StateChanged()",
                            "EnableMenuItems()",
                            "Action( item as MenuItem ) as Boolean"};
    ASSERT_EQ(control->eventCount, 12);
    // Handlers are attached by these texts as well, so the uneven spacing, as in "url as String
    // )", is part of the contract.
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(control->events[i].declaration, events[i]);
}

TEST_F(Registration, BehaviourSlots) {
    // The behaviour record is read as a plain array of pointers. This holds only while the record
    // consists of pointer-sized members and has at least the 32 slots the loop visits.
    void* const* slots = reinterpret_cast<void* const*>(control->behaviour);
    const int filled[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 12, 19, 21, 23, 24};
    for (int slot = 0; slot < 32; ++slot) {
        // Both directions are checked: a listed slot must hold a routine and an unlisted one must
        // be null. Slot 6, for example, is not in the list, so a routine appearing there fails
        // just as an empty slot 5 does.
        bool expectFilled = std::find(std::begin(filled), std::end(filled), slot) != std::end(filled);
        EXPECT_EQ(slots[slot] != nullptr, expectFilled) << "slot " << slot;
    }
    EXPECT_EQ(slots[2], slots[12]) << "both drawing calls use one routine";
}

TEST_F(Control, ExceptionClass) {
    const VORNclassDefinition* cls = host().Plugins().FindClass("HTMLViewerException");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->version, 9u);
    EXPECT_STREQ(cls->superName, "RuntimeException");
    // The class adds no methods of its own, so the table is null and the count is 0; the two must
    // agree.
    EXPECT_EQ(cls->methods, nullptr);
    EXPECT_EQ(cls->methodCount, 0);
    EXPECT_EQ(cls->flags, 0u);
}

// The placeholder in the design environment and at run time without an engine.
struct PlaceholderRow {
    const char* label;
    bool runtime;
};

// Googletest finds this by argument-dependent lookup and shows the label in its messages instead
// of the raw bytes of the row.
void PrintTo(const PlaceholderRow& row, std::ostream* os) { *os << row.label; }

class Placeholder : public Control, public ::testing::WithParamInterface<PlaceholderRow> {};

// Bounds and origin are chosen so that no two mix-ups give the same result. Left 20 plus origin 5
// gives x 25, top 10 plus origin 7 gives y 17, the width is 220 - 20 = 200 and the height 110 - 10
// = 100.
TEST_P(Placeholder, FilledWhiteFramedBlackOffsetByTheOrigin) {
    // The mode is set before the instance is made, because the engine is looked for while the
    // instance is constructed; that is also why the output is captured around NewInstance alone.
    host().Names().SetRuntime(GetParam().runtime);
    testing::internal::CaptureStdout();
    VORNcontrolInstanceStruct* instance = host().Controls().NewInstance(kControlName, InstanceData(0));
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(instance, nullptr);
    ControlPool::Inst(instance)->bounds = VN::Rect{10, 20, 110, 220};   // top, left, bottom, right

    // Both drawing slots get a fresh graphics object, so the calls recorded for the first do not
    // show up in the list of the second.
    for (int slot : {2, 12}) {
        SCOPED_TRACE(slot);
        VORNobjectStruct* g = host().Objects().NewGraphics(5, 7);
        CallSlot<void>(instance, slot, reinterpret_cast<VORNgraphicsStruct*>(g));
        std::vector<std::string> expected = {"FillRect(25,17,200,100) ForeColor=-1", "DrawRect(25,17,200,100) ForeColor=0"};
        EXPECT_EQ(ObjectPool::Obj(g)->calls, expected);
        // The colour of the frame is left in the graphics object after drawing; it is not put back
        // to an earlier value.
        EXPECT_EQ(ObjectPool::Obj(g)->props["ForeColor"].i, 0);
        host().Objects().Unlock(g);
    }
    EXPECT_EQ(CallSlot<void*>(instance, 21), nullptr) << "no widget for the host";
    host().Controls().DestroyInstance(instance);
    if (GetParam().runtime) {
        // A failed load is reported once per process, so this row needs a process in which no
        // earlier run-time instance of backend 0 has tried the engine.
        EXPECT_EQ(printed, "Could not load libGtkHTML\n");
    } else {
        EXPECT_EQ(printed, "");
    }
}

// The label becomes part of the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, Placeholder,
                         ::testing::Values(PlaceholderRow{"design", false}, PlaceholderRow{"runtimeWithoutEngine", true}),
                         [](const ::testing::TestParamInfo<PlaceholderRow>& info) { return std::string(info.param.label); });

// Without an engine the loading methods raise a fresh HTMLViewerException, the others answer
// false or do nothing; every reference is given back.
struct UnavailableRow {
    const char* label;
    bool runtime;
    // Passed on as instance data: 0 asks for the GtkHTML backend and 1 for Gecko.
    int32_t backendKind;
};

void PrintTo(const UnavailableRow& row, std::ostream* os) { *os << row.label; }

class Unavailable : public Control, public ::testing::WithParamInterface<UnavailableRow> {};

TEST_P(Unavailable, LoadingMethodsRaiseNavigationDoesNothing) {
    host().Names().SetRuntime(GetParam().runtime);
    testing::internal::CaptureStdout();
    VORNcontrolInstanceStruct* instance = host().Controls().NewInstance(kControlName, InstanceData(GetParam().backendKind));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(instance, nullptr);
    Host::Balance before = host().Snapshot();

    EXPECT_EQ(CallMethod<unsigned char>(instance, "IsAvailable() as Boolean"), 0);
    EXPECT_EQ(CallMethod<unsigned char>(instance, "_CanGoBack() as Boolean"), 0);
    EXPECT_EQ(CallMethod<unsigned char>(instance, "_CanGoForward() as Boolean"), 0);
    CallMethod<void>(instance, "_GoBack()");
    CallMethod<void>(instance, "_GoForward()");
    EXPECT_TRUE(host().Objects().raised.empty()) << "navigation raises nothing";

    VORNstringStruct* url = host().Strings().New("http://127.0.0.1/");
    VORNobjectStruct* file = host().Objects().NewFolderItem("/tmp/x.html");
    CallMethod<void>(instance, "LoadURL(url as String)", url);
    CallMethod<void>(instance, "Cancel()");
    CallMethod<void>(instance, "LoadPage( file as FolderItem )", reinterpret_cast<VORNfolderItemStruct*>(file));
    CallMethod<void>(instance, "LoadPage( source as String, baseFile as FolderItem )", url,
                     reinterpret_cast<VORNfolderItemStruct*>(file));
    ASSERT_EQ(host().Objects().raised.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(host().Objects().IsA(host().Objects().raised[i], "HTMLViewerException"));
        EXPECT_TRUE(host().Objects().IsA(host().Objects().raised[i], "RuntimeException"));
        EXPECT_EQ(ObjectPool::Obj(host().Objects().raised[i])->props.count("Message"), 0u) << "the message is left as the host makes it";
    }
    EXPECT_EQ(StringPool::Refs(url), 1) << "the caller's string is untouched";
    host().Strings().Unlock(url);
    host().Objects().Unlock(file);
    host().Controls().DestroyInstance(instance);
    EXPECT_TRUE(testhost::BalancedSince(before));
    EXPECT_FALSE(LibraryMapped("libgtkhtml"));
    EXPECT_FALSE(LibraryMapped("libgtkembedmoz"));
}

INSTANTIATE_TEST_SUITE_P(Modes, Unavailable,
                         ::testing::Values(UnavailableRow{"design", false, 0}, UnavailableRow{"designGecko", false, 1},
                                           UnavailableRow{"runtimeGtkHTMLWithoutEngine", true, 0},
                                           UnavailableRow{"runtimeGeckoWithoutEngine", true, 1}),
                         [](const ::testing::TestParamInfo<UnavailableRow>& info) { return std::string(info.param.label); });

// A null instance is answered as an instance without a viewer: the loading methods raise,
// the questions answer false or null, and the rest, the constructor, the destructor and the
// drawing among them, do nothing.
TEST_F(Registration, EveryRoutineAnswersANullInstanceAsOneWithoutAViewer) {
    host().Names().SetRuntime(true);
    const auto method = [&](const char* declaration) -> const void* {
        for (int i = 0; i < control->methodCount; ++i)
            if (strcmp(control->methods[i].declaration, declaration) == 0) return control->methods[i].routine;
        ADD_FAILURE() << "no method " << declaration;
        return nullptr;
    };
    void* const* slots = reinterpret_cast<void* const*>(control->behaviour);
    typedef void (*Instance)(VORNcontrolInstanceStruct*);
    typedef unsigned char (*Question)(VORNcontrolInstanceStruct*);
    VORNcontrolInstanceStruct* const none = nullptr;
    const Host::Balance before = host().Snapshot();

    VORNstringStruct* url = host().Strings().New("http://127.0.0.1/");
    reinterpret_cast<void (*)(VORNcontrolInstanceStruct*, VORNstringStruct*)>(method("LoadURL(url as String)"))(none, url);
    reinterpret_cast<Instance>(method("Cancel()"))(none);
    ASSERT_EQ(host().Objects().raised.size(), 2u) << "the loading methods raise, as without an engine";
    for (VORNobjectStruct* raised : host().Objects().raised)
        EXPECT_TRUE(host().Objects().IsA(raised, "HTMLViewerException"));
    for (const char* question : {"IsAvailable() as Boolean", "_CanGoBack() as Boolean", "_CanGoForward() as Boolean"}) {
        SCOPED_TRACE(question);
        EXPECT_EQ(reinterpret_cast<Question>(method(question))(none), 0);
    }
    reinterpret_cast<Instance>(method("_GoBack()"))(none);

    for (int slot : {0, 9, 10, 23, 1}) {   // constructor, open, close, menu items, destructor
        SCOPED_TRACE(slot);
        reinterpret_cast<Instance>(slots[slot])(none);
    }
    VORNobjectStruct* g = host().Objects().NewGraphics(0, 0);
    reinterpret_cast<void (*)(VORNcontrolInstanceStruct*, VORNgraphicsStruct*)>(slots[2])(
        none, reinterpret_cast<VORNgraphicsStruct*>(g));
    EXPECT_TRUE(ObjectPool::Obj(g)->calls.empty()) << "nothing drawn";
    EXPECT_EQ(reinterpret_cast<unsigned char (*)(VORNcontrolInstanceStruct*, int, int, int)>(slots[3])(none, 1, 2, 0), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char (*)(VORNcontrolInstanceStruct*, int, int, int)>(slots[8])(none, 'a', 0, 0), 0);
    EXPECT_EQ(reinterpret_cast<void* (*)(VORNcontrolInstanceStruct*)>(slots[21])(none), nullptr);
    VORNobjectStruct* item = host().Objects().New("MenuItem");
    EXPECT_EQ(reinterpret_cast<unsigned char (*)(VORNcontrolInstanceStruct*, VORNobjectStruct*)>(slots[24])(none, item), 0);

    host().Objects().Unlock(item);
    host().Objects().Unlock(g);
    host().Strings().Unlock(url);
    EXPECT_TRUE(testhost::BalancedSince(before));
}

// --- the menu routines raise their events without any engine

namespace {
std::vector<std::string> gEvents;
// Set by the test before each call and returned by OnAction, so that the test can tell the
// handler's answer from a fixed one.
unsigned char gActionAnswer;

void OnEnableMenuItems(VORNcontrolInstanceStruct*) { gEvents.push_back("EnableMenuItems"); }
unsigned char OnAction(VORNcontrolInstanceStruct*, VORNobjectStruct* item) {
    gEvents.push_back(std::string("Action ") + ObjectPool::Obj(item)->className);
    return gActionAnswer;
}
}  // namespace

TEST_F(Control, MenuRoutinesRaiseTheirEventsWhenAHandlerIsAttached) {
    host().Names().SetRuntime(false);
    VORNcontrolInstanceStruct* instance = host().Controls().NewInstance(kControlName, InstanceData(0));
    VORNobjectStruct* item = host().Objects().New("MenuItem");
    // The list is a global that outlives a test, so it is emptied before use.
    gEvents.clear();

    // The slots are called before a handler is attached: the routines must cope with a missing
    // handler, and the empty list shows that nothing was reached.
    CallSlot<void>(instance, 23);
    EXPECT_EQ(CallSlot<unsigned char>(instance, 24, item), 0) << "no handler: false";
    EXPECT_TRUE(gEvents.empty());

    ASSERT_TRUE(host().Controls().AttachHandler(instance, "EnableMenuItems()", reinterpret_cast<void*>(&OnEnableMenuItems)));
    ASSERT_TRUE(host().Controls().AttachHandler(instance, "Action( item as MenuItem ) as Boolean", reinterpret_cast<void*>(&OnAction)));
    CallSlot<void>(instance, 23);
    gActionAnswer = 1;
    EXPECT_EQ(CallSlot<unsigned char>(instance, 24, item), 1);
    // The second answer matters: a routine that returned 1 merely because a handler is attached
    // would pass with answer 1 and fail here.
    gActionAnswer = 0;
    EXPECT_EQ(CallSlot<unsigned char>(instance, 24, item), 0);
    // One line comes from slot 23 and two from the two answered calls of slot 24; the calls made
    // before attaching leave none.
    std::vector<std::string> expected = {"EnableMenuItems", "Action MenuItem", "Action MenuItem"};
    EXPECT_EQ(gEvents, expected);
    host().Objects().Unlock(item);
    host().Controls().DestroyInstance(instance);
}
