// The control when the plug-in's own allocations fail, one after another: no exception may
// leave the plug-in (it would unwind through the host's and GTK's C frames), every host
// reference is given back, and what still happens is what happens with memory to spare.
#include <algorithm>

#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"
#include "tests/htmlviewer/gtkhtml/plugin_allocations.h"

using testhost::Host;
using testhost::ControlPool;

namespace gtkhtmltest {
namespace {

using NoMemory = GtkHTMLControl;

// Runs `step` with the n-th plug-in allocation failing, for n = 1, 2, ... until a run has
// none left to fail; `check` is told whether one failed.
template <class Step, class Check>
void EachAllocationFailing(Step step, Check check) {
    for (unsigned n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        pluginalloc::FailNth(n);
        step();
        bool failed = pluginalloc::Stop();
        check(failed);
        if (!failed || ::testing::Test::HasFatalFailure()) break;
        ASSERT_LT(n, 5000u) << "no end to the allocations";
    }
}

// A control whose viewer cannot be made is one without an engine: the loading methods raise
// HTMLViewerException, the questions answer False, and the host shows no widget.
TEST_F(NoMemory, AControlWithoutMemoryForItsViewerHasNoEngine) {
    VORNcontrolInstanceStruct* made = nullptr;
    EachAllocationFailing([&] { made = Host::Get().Controls().NewInstance(controltest::kControlName,
                                                                          controltest::InstanceData(0)); },
                          [&](bool failed) {
                              ASSERT_NE(made, nullptr);
                              bool available = controltest::Ask(made, "IsAvailable() as Boolean");
                              EXPECT_EQ(available, !failed);
                              if (!available) {
                                  size_t raised = Host::Get().Objects().raised.size();
                                  controltest::LoadURL(made, "file:///nowhere.html");
                                  ASSERT_EQ(Host::Get().Objects().raised.size(), raised + 1);
                                  EXPECT_TRUE(Host::Get().Objects().IsA(Host::Get().Objects().raised.back(),
                                                                        "HTMLViewerException"));
                                  EXPECT_FALSE(controltest::Ask(made, "_CanGoBack() as Boolean"));
                                  EXPECT_EQ(controltest::CallSlot<void*>(made, 21), nullptr);
                                  EXPECT_EQ((controltest::CallSlot<unsigned char, int, int, int>(made, 8, 'a', 0, 0)), 0);
                              }
                              Host::Get().Controls().DestroyInstance(made);
                          });
}

// Loading a page, its picture and a click on its link: each allocation of the plug-in failing
// in turn ends the step early or not at all, and never with an event the step would not raise.
TEST_F(NoMemory, ALoadAndAClickWithoutMemoryRaiseOnlyTheirOwnEvents) {
    site_.Write("img.png", PngBytes(3, 3));
    site_.Write("next.html", "<p>next page</p>");
    std::string page = "file://" + site_.Write("page.html", "<p>page</p><img src=\"img.png\"><a href=\"next.html\">n</a>");
    auto step = [&] {
        LoadURL(page);
        Settle();
        Click("next.html");
    };
    size_t mark = Mark();
    step();
    const std::vector<std::string> whole = Since(mark);
    ASSERT_EQ(whole.size(), 6u);
    EachAllocationFailing([&] {
                              mark = Mark();
                              step();
                          },
                          [&](bool failed) {
                              std::vector<std::string> seen = Since(mark);
                              for (const std::string& event : seen)
                                  EXPECT_NE(std::find(whole.begin(), whole.end(), event), whole.end()) << event;
                              if (!failed) {
                                  EXPECT_EQ(seen, whole);
                              }
                          });
}

}  // namespace
}  // namespace gtkhtmltest
