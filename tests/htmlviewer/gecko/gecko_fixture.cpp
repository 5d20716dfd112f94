/*
 * Opens Gecko controls in windows, drives the engine inside them and checks that each test gives
 * back what it took from the host. SetUp makes the first control through MakeOpened, then resolves
 * the engine's hooks and attaches the recorders. Resolve must come after a control exists, since
 * it only finds a library the viewer has already opened. The waiting and counting helpers read the
 * shared event log, which the recorders fill while the main loop runs.
 */
#include "gecko_fixture.h"

#include "tests/support/gstring.h"

using namespace controltest;
using testhost::Host;
using testhost::ControlPool;

namespace geckotest {

namespace {

// The pointer type comes from the field passed in, so the field's declaration alone decides the
// signature, and dlsym cannot check it. A null missing marks the entry as optional.
template <class Fn>
void Find(void* library, const char* name, Fn& pointer, std::string* missing) {
    pointer = reinterpret_cast<Fn>(dlsym(library, name));
    if (!pointer && missing) *missing += std::string(" ") + name;
}

}  // namespace

bool Engine::Resolve(std::string* missing) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process. The hooks
    // therefore belong to the copy the viewer uses, and this call never loads one itself.
    void* library = dlopen("libgtkembedmoz.so", RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        *missing = "libgtkembedmoz.so is not loaded";
        return false;
    }
    missing->clear();
    // Each absent name is appended after a space, so one failure lists them all.
    Find(library, "standin_moz_get_text", get_text, missing);
    Find(library, "standin_moz_run_script", run_script, missing);
    Find(library, "standin_moz_click_link", click_link, missing);
    Find(library, "standin_moz_click_at", click_at, missing);
    Find(library, "standin_moz_get_history_length", history_length, missing);
    Find(library, "standin_moz_get_history_index", history_index, missing);
    Find(library, "standin_moz_get_history_url", history_url, missing);
    Find(library, "standin_moz_get_chrome_mask", chrome_mask, missing);
    Find(library, "standin_moz_is_loading", is_loading, missing);
    Find(library, "standin_moz_emit_visibility", emit_visibility, missing);
    Find(library, "standin_moz_emit_new_window", emit_new_window, missing);
    // These three may stay null without making Resolve fail, so a caller has to check them before
    // use.
    Find(library, "gtk_moz_embed_can_go_back", can_go_back, nullptr);
    Find(library, "gtk_moz_embed_can_go_forward", can_go_forward, nullptr);
    Find(library, "gtk_moz_embed_go_back", go_back, nullptr);
    dlclose(library);   // the viewer's own handle keeps it mapped
    return missing->empty();
}

std::string Engine::Text(GtkWidget* embed) {
    return testsupport::TakeGString(get_text(reinterpret_cast<GtkMozEmbed*>(embed)));
}

std::string Engine::CurrentURL(GtkWidget* embed) {
    GtkMozEmbed* e = reinterpret_cast<GtkMozEmbed*>(embed);
    // A negative index is taken as no current entry, and the history is then not asked for a URL.
    int index = history_index(e);
    const char* url = index < 0 ? nullptr : history_url(e, index);
    return url ? url : "";
}

std::string Engine::Script(GtkWidget* embed, const char* script) {
    return testsupport::TakeGString(run_script(reinterpret_cast<GtkMozEmbed*>(embed), script));
}

bool Engine::FollowFirstLink(GtkWidget* embed) {
    const std::string href = Script(embed, "(document.querySelector('a[href]') || {href: ''}).href");
    if (href.empty() || !click_link(reinterpret_cast<GtkMozEmbed*>(embed), href.c_str())) return false;
    // Lets the click take effect, but the new page may still be loading when this returns true.
    testhost::RunUntilIdle(20, 5);
    return true;
}

std::string FixturePath(const std::string& name) { return std::string(GECKO_FIXTURE_DIR) + "/" + name; }
std::string FileURL(const std::string& name) { return "file://" + FixturePath(name); }

void GeckoControl::SetUp() {
    std::string error;
    ASSERT_TRUE(testhost::InitGtk(&error)) << error;
    gEventLog.Clear();
    Host::Get().Reset();
    LoadViewerPlugin();
    // Taken after the plugin is loaded and before the first control, so TearDown compares only
    // what the controls and the test used.
    before_ = Host::Get().Snapshot();
    instance_ = MakeOpened(1);
    ASSERT_NE(instance_, nullptr);
    ASSERT_TRUE(CallMethod<unsigned char>(instance_, "IsAvailable() as Boolean")) << "the Gecko stand-in did not load";
    embed_ = static_cast<GtkWidget*>(ControlPool::Inst(instance_)->widget);
    ASSERT_NE(embed_, nullptr);
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(embed_), "GtkMozEmbed");
    std::string missing;
    ASSERT_TRUE(engine_.Resolve(&missing)) << "stand-in hooks missing:" << missing;
    // Attached last, so events raised while the control was being opened are not in the log.
    AttachRecorders(instance_);
}

void GeckoControl::TearDown() {
    // Covers controls a test made with MakeOpened too, so a test must not destroy one and leave it
    // in the list.
    for (VORNcontrolInstanceStruct* instance : opened_) {
        testhost::CloseWindow(instance);
        Host::Get().Controls().DestroyInstance(instance);
    }
    opened_.clear();
    testhost::RunUntilIdle(50, 5);   // fetches still under way end with no viewer to reach
    EXPECT_TRUE(testhost::BalancedSince(before_));
}

VORNcontrolInstanceStruct* GeckoControl::MakeOpened(int32_t backendKind) {
    VORNcontrolInstanceStruct* instance = Host::Get().Controls().NewInstance(kControlName, InstanceData(backendKind));
    if (!instance) return nullptr;
    testhost::OpenInWindow(instance);
    opened_.push_back(instance);
    testhost::RunUntilIdle(20, 5);
    return instance;
}

void GeckoControl::AttachRecorders(VORNcontrolInstanceStruct* instance) {
    EXPECT_EQ(controltest::AttachRecorders(instance, {events::kBegin, events::kProgress, events::kComplete,
                                                      events::kNewWindow, events::kTitle, events::kCancel}),
              "");
}

void GeckoControl::Detach(const char* declaration) {
    // A null routine takes the handler away.
    ASSERT_TRUE(Host::Get().Controls().AttachHandler(instance_, declaration, nullptr)) << declaration;
}

bool GeckoControl::WaitForComplete(const std::string& url, int times) {
    // Counts from the start of the log, so waiting for a second load of the same URL needs times =
    // 2.
    return testhost::RunUntil([&] { return Count("DocumentComplete " + url) >= times; }, 20);
}

int GeckoControl::Count(const std::string& line) const {
    int n = 0;
    // Whole lines are compared, so a URL that merely begins with the wanted one does not count.
    for (const std::string& e : gEventLog.events) n += e == line;
    return n;
}

}  // namespace geckotest
