// The engine loaders, one case per process: each runs with its own library path (set by
// CTest) so that exactly the engines of the case can be found.
#include <gtk/gtk.h>

#include "control_fixture.h"

using namespace controltest;
using testhost::Host;

namespace {

class Loader : public ::testing::Test {
protected:
    // GTK is initialised first because the engines create widgets as soon as an instance is made.
    // No instance is made here: a loader tries once per process, so each test decides what the
    // first attempt is.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testhost::InitGtk(&error)) << error;
        Host::Get().Reset();
        LoadViewerPlugin();
    }

    // Makes an instance at run time and returns what the loader printed while it did.
    VORNcontrolInstanceStruct* Make(int32_t backendKind, std::string* printed) {
        // The capture encloses only NewInstance, where the loading happens. Each call overwrites
        // `printed`, so a test sees the output of its latest instance and not a sum.
        testing::internal::CaptureStdout();
        VORNcontrolInstanceStruct* instance = Host::Get().Controls().NewInstance(kControlName, InstanceData(backendKind));
        *printed = testing::internal::GetCapturedStdout();
        return instance;
    }

    static bool Available(VORNcontrolInstanceStruct* instance) {
        return CallMethod<unsigned char>(instance, "IsAvailable() as Boolean") != 0;
    }

    // The type of the engine widget the host gets: the widget itself, or what the scrolled
    // window holds.
    static std::string EngineWidgetType(VORNcontrolInstanceStruct* instance) {
        // Slot 21 gives the widget for the host, or null when there is no engine. "none" therefore
        // means no widget at all, while "empty" means a scrolled window without a child.
        GtkWidget* w = static_cast<GtkWidget*>(CallSlot<void*>(instance, 21));
        if (!w) return "none";
        if (GTK_IS_SCROLLED_WINDOW(w)) w = gtk_bin_get_child(GTK_BIN(w));
        return w ? G_OBJECT_TYPE_NAME(w) : "empty";
    }
};

}  // namespace

TEST_F(Loader, AllEnginesGtkHTML3IsChosenAndGeckoLoads) {
    std::string printed;
    VORNcontrolInstanceStruct* gtkhtml = Make(0, &printed);
    EXPECT_TRUE(Available(gtkhtml));
    EXPECT_EQ(EngineWidgetType(gtkhtml), "GtkHTML");
    EXPECT_FALSE(LibraryMapped("libgtkhtml-2")) << "generation 2 is not tried once 3 opened";
    VORNcontrolInstanceStruct* gecko = Make(1, &printed);
    EXPECT_TRUE(Available(gecko));
    EXPECT_EQ(EngineWidgetType(gecko), "GtkMozEmbed");
    EXPECT_EQ(printed, "");
    // Only 1 selects Gecko: any other value is the GtkHTML backend.
    for (int32_t kind : {2, -1, 256, 0x7FFFFFFF}) {
        SCOPED_TRACE(kind);
        VORNcontrolInstanceStruct* other = Make(kind, &printed);
        EXPECT_TRUE(Available(other));
        EXPECT_EQ(EngineWidgetType(other), "GtkHTML");
        Host::Get().Controls().DestroyInstance(other);
    }
    Host::Get().Controls().DestroyInstance(gtkhtml);
    Host::Get().Controls().DestroyInstance(gecko);
}

TEST_F(Loader, DesignModeOpensNoEngineEvenWhenAllAreThere) {
    Host::Get().Names().SetRuntime(false);
    std::string printed;
    // Both kinds are tried so that neither loader runs in design mode; with all engines present, a
    // loader that did run would succeed and show up as available or as a mapped library.
    for (int32_t kind : {0, 1}) {
        VORNcontrolInstanceStruct* instance = Make(kind, &printed);
        EXPECT_FALSE(Available(instance));
        EXPECT_EQ(printed, "");
        Host::Get().Controls().DestroyInstance(instance);
    }
    EXPECT_FALSE(LibraryMapped("libgtkhtml"));
    EXPECT_FALSE(LibraryMapped("libgtkembedmoz"));

    // The design environment leaves the loaders untried: run time still loads.
    Host::Get().Names().SetRuntime(true);
    // This works only if the design instances did not use up the single attempt each loader has
    // per process.
    VORNcontrolInstanceStruct* instance = Make(0, &printed);
    EXPECT_TRUE(Available(instance));
    Host::Get().Controls().DestroyInstance(instance);
}

TEST_F(Loader, OnlyGtkHTML2UsesGeneration2) {
    std::string printed;
    VORNcontrolInstanceStruct* instance = Make(0, &printed);
    // Generation 3 is looked for first and is absent here. Its failure stays silent because
    // generation 2 then loads; the message is kept for when both are missing.
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(Available(instance));
    EXPECT_EQ(EngineWidgetType(instance), "HtmlView");
    EXPECT_TRUE(LibraryMapped("libgtkhtml-2"));
    Host::Get().Controls().DestroyInstance(instance);
}

TEST_F(Loader, GtkHTML3WithoutJumpToAnchorIsUnavailableAndGeneration2IsNotTried) {
    std::string printed;
    VORNcontrolInstanceStruct* instance = Make(0, &printed);
    EXPECT_EQ(printed, "") << "a missing entry point prints nothing";
    EXPECT_FALSE(Available(instance));
    EXPECT_EQ(CallSlot<void*>(instance, 21), nullptr);
    // The library did open and stays mapped, although an entry point is missing from it. The
    // choice of generation thus depends on which library opens, not on whether it proves usable.
    EXPECT_TRUE(LibraryMapped("libgtkhtml-3"));
    EXPECT_FALSE(LibraryMapped("libgtkhtml-2"));
    Host::Get().Controls().DestroyInstance(instance);
}

// The render data entry point is optional. Together with the next test this shows that the missing
// title entry point is what makes Gecko unavailable.
TEST_F(Loader, GeckoWithoutRenderDataLoadsSilently) {
    std::string printed;
    VORNcontrolInstanceStruct* instance = Make(1, &printed);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(Available(instance));
    EXPECT_EQ(EngineWidgetType(instance), "GtkMozEmbed");
    Host::Get().Controls().DestroyInstance(instance);
}

TEST_F(Loader, GeckoWithoutTitleAndRenderDataPrintsBothInOrder) {
    std::string printed;
    VORNcontrolInstanceStruct* instance = Make(1, &printed);
    EXPECT_EQ(printed, "Couldn't find gtk_moz_embed_get_title\nCouldn't find gtk_moz_embed_render_data\n");
    EXPECT_FALSE(Available(instance));
    EXPECT_EQ(CallSlot<void*>(instance, 21), nullptr);
    // The second instance gets the remembered failure: it is just as unavailable, but the two
    // lines are not printed again.
    VORNcontrolInstanceStruct* second = Make(1, &printed);
    EXPECT_EQ(printed, "") << "one attempt per process";
    EXPECT_FALSE(Available(second));
    Host::Get().Controls().DestroyInstance(instance);
    Host::Get().Controls().DestroyInstance(second);
}

TEST_F(Loader, NoEngineReportsOnceAndNeitherBackendFallsBack) {
    std::string printed;
    VORNcontrolInstanceStruct* gtkhtml = Make(0, &printed);
    EXPECT_EQ(printed, "Could not load libGtkHTML\n");
    EXPECT_FALSE(Available(gtkhtml));
    VORNcontrolInstanceStruct* gecko = Make(1, &printed);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The rest of the line is the system's own wording and is checked only for the library name.
    EXPECT_EQ(printed.rfind("ld failed to load HTMLViewer: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("libgtkembedmoz.so"), std::string::npos) << "the loader's own error text follows";
    EXPECT_EQ(printed.back(), '\n');
    EXPECT_FALSE(Available(gecko));
    // Both loaders have failed by now, and each must stay silent and unavailable on a further
    // attempt.
    for (int32_t kind : {0, 1}) {
        VORNcontrolInstanceStruct* again = Make(kind, &printed);
        EXPECT_EQ(printed, "");
        EXPECT_FALSE(Available(again));
        Host::Get().Controls().DestroyInstance(again);
    }
    Host::Get().Controls().DestroyInstance(gtkhtml);
    Host::Get().Controls().DestroyInstance(gecko);
}

// The engine is bound at once when it is opened: a library that needs a symbol nobody defines
// is refused with the loader's message, before any of its entry points is called.
TEST_F(Loader, GeckoWithAnUnresolvedSymbolDoesNotLoad) {
    std::string printed;
    VORNcontrolInstanceStruct* gecko = Make(1, &printed);
    EXPECT_EQ(printed.rfind("ld failed to load HTMLViewer: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("standin_symbol_that_no_library_defines"), std::string::npos) << printed;
    EXPECT_FALSE(Available(gecko));
    EXPECT_EQ(CallSlot<void*>(gecko, 21), nullptr);
    Host::Get().Controls().DestroyInstance(gecko);
}

// The widget can outlive its viewer (it belongs to the host's window): after the viewer is
// deleted the widget no longer leads to it.
TEST_F(Loader, DeletedViewerIsUnlinkedFromItsWidget) {
    std::string printed;
    VORNcontrolInstanceStruct* instance = Make(0, &printed);
    ASSERT_TRUE(Available(instance));
    GtkWidget* scrolled = static_cast<GtkWidget*>(CallSlot<void*>(instance, 21));
    GtkWidget* html = gtk_bin_get_child(GTK_BIN(scrolled));
    // A new widget starts with a floating reference. Taking it here keeps the scrolled window and
    // its child alive after the instance is destroyed, so the checks below read a live object.
    g_object_ref_sink(scrolled);
    EXPECT_NE(g_object_get_data(G_OBJECT(html), "HTMLViewer"), nullptr);
    Host::Get().Controls().DestroyInstance(instance);
    EXPECT_EQ(g_object_get_data(G_OBJECT(html), "HTMLViewer"), nullptr);
    // Nothing is compared after this: a handler still connected with the deleted viewer would use
    // freed memory, and the test is that the emission passes without harm.
    g_signal_emit_by_name(html, "title_changed", "after the viewer is gone");
    g_object_unref(scrolled);
}
