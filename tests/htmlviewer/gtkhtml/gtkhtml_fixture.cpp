/*
 * Opens a GtkHTML viewer in a real window for each test and gives the tests ways to act on its
 * page and read it back. SetUp wraps one host socket routine, loads the plugin, takes a snapshot
 * of the host and opens the viewer; TearDown closes it and compares the host with that snapshot.
 * Page text, links, forms and images are reached through functions that Engine looks up in the
 * engine library already loaded by the viewer. Actions let the main loop settle before and after,
 * so a test can read their results straight away.
 */
#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include "htmlviewer/viewer.h"
#include "standin/paths.h"
#include "testhost/sockets.h"
#include "tests/support/gstring.h"

using namespace controltest;
using testhost::Host;
using testhost::ControlPool;

namespace gtkhtmltest {

// Zero until it is set from outside; OpenViewer accepts only 2 or 3.
int gExpectedGeneration;
// While true, the wrapped socket routine hides one event bit; SetUp switches it off again for each
// test.
bool gClosedOnlyByErrorCode;

namespace {

typedef long (*GetEventsRoutine)(VORNsocketStruct*, int);
GetEventsRoutine gHostGetEvents;

// Passes the call on and, when asked to, clears bit 1 of the answer: 7 becomes 5 and 2 becomes 0.
long GetEventsWithoutClosed(VORNsocketStruct* socket, int which) {
    long events = gHostGetEvents(socket, which);
    return gClosedOnlyByErrorCode ? events & ~2L : events;
}

// Adds each name it cannot find to the list and carries on, so one failed run names all the
// missing functions.
template <class Fn>
void Find(void* library, const char* name, Fn& pointer, std::string* missing) {
    pointer = reinterpret_cast<Fn>(dlsym(library, name));
    if (!pointer) *missing += std::string(" ") + name;
}

}  // namespace

bool Engine::Resolve(int gen, std::string* missing) {
    const char* file = gen == 3 ? STANDIN_GTKHTML3_FILE : STANDIN_GTKHTML2_FILE;
    // RTLD_NOLOAD gives a handle only if the library is already in the process. The lookup
    // therefore never loads an engine itself and fails if the viewer used another one.
    void* library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        *missing = std::string(file) + " is not loaded";
        return false;
    }
    generation = gen;
    // Find only appends, so text left from an earlier call would make the final check fail.
    missing->clear();
    std::string prefix = gen == 3 ? "standin_html3_" : "standin_html2_";
    Find(library, (prefix + "get_text").c_str(), get_text, missing);
    Find(library, (prefix + "get_link_count").c_str(), link_count, missing);
    Find(library, (prefix + "click_link").c_str(), click_link, missing);
    Find(library, (prefix + "set_field").c_str(), set_field, missing);
    Find(library, (prefix + "submit_form").c_str(), submit_form, missing);
    Find(library, (prefix + "get_form_count").c_str(), form_count, missing);
    Find(library, (prefix + "get_image_count").c_str(), image_count, missing);
    Find(library, (prefix + "get_image").c_str(), get_image, missing);
    dlclose(library);   // the viewer's own handle keeps it mapped
    return missing->empty();
}

std::string PngBytes(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366CCFF);
    gchar* buffer = nullptr;
    gsize size = 0;
    gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    // The length is passed explicitly because PNG data contains zero bytes. A failed save gives an
    // empty string.
    std::string bytes = saved ? std::string(buffer, size) : std::string();
    g_free(buffer);
    return bytes;
}

void GtkHTMLControl::SetUp() {
    std::string error;
    ASSERT_TRUE(testhost::InitGtk(&error)) << error;
    ASSERT_FALSE(site_.Path().empty());
    gEventLog.Clear();
    gClosedOnlyByErrorCode = false;
    Host::Get().Reset();
    // Fetched before the wrapper is defined under the same name; afterwards the lookup could
    // return the wrapper, which would then call itself.
    gHostGetEvents = reinterpret_cast<GetEventsRoutine>(Host::Resolve("socketGetEvents"));
    ASSERT_NE(gHostGetEvents, nullptr);
    Host::Get().Names().Define("socketGetEvents", reinterpret_cast<void*>(&GetEventsWithoutClosed));
    LoadViewerPlugin();
    // Taken after the plugin is loaded and before the viewer opens, so TearDown's balance check
    // covers what the viewer takes and not what loading the plugin leaves in place.
    before_ = Host::Get().Snapshot();
    OpenViewer();
}

void GtkHTMLControl::OpenViewer() {
    instance_ = Host::Get().Controls().NewInstance(kControlName, InstanceData(0));
    ASSERT_NE(instance_, nullptr);
    ControlPool::Inst(instance_)->bounds = VN::Rect{0, 0, 500, 600};
    testhost::OpenInWindow(instance_);
    ASSERT_TRUE(Can("IsAvailable() as Boolean")) << "the GtkHTML stand-in did not load";
    scrolled_ = static_cast<GtkWidget*>(ControlPool::Inst(instance_)->widget);
    ASSERT_TRUE(scrolled_ && GTK_IS_SCROLLED_WINDOW(scrolled_));
    html_ = gtk_bin_get_child(GTK_BIN(scrolled_));
    ASSERT_NE(html_, nullptr);

    // CTest names the generation that the library path offers; the viewer must have used it.
    int generation = gExpectedGeneration;
    ASSERT_TRUE(generation == 3 || generation == 2) << "run through CTest, which sets the engine's library path";
    ASSERT_STREQ(G_OBJECT_TYPE_NAME(html_), generation == 3 ? "GtkHTML" : "HtmlView");
    std::string missing;
    ASSERT_TRUE(engine_.Resolve(generation, &missing)) << "stand-in hooks missing:" << missing;

    // Every event, also those this backend never raises: seeing one is a failure the log shows.
    EXPECT_EQ(controltest::AttachRecorders(instance_, {events::kBegin, events::kProgress, events::kComplete,
                                                       events::kNewWindow, events::kError, events::kTitle,
                                                       events::kStatus, events::kCancel, events::kSecurity,
                                                       events::kState}),
              "");
    Settle();
}

void GtkHTMLControl::TearDown() {
    // The instance is null when SetUp stopped before creating it.
    if (instance_) {
        testhost::CloseWindow(instance_);
        Host::Get().Controls().DestroyInstance(instance_);
        instance_ = nullptr;
    }
    // Lets work still queued by the closing finish before references and sockets are counted.
    Settle();
    EXPECT_TRUE(testhost::BalancedSince(before_));
    EXPECT_EQ(testhost::OpenSockets(), 0u);
}

std::string GtkHTMLControl::Location() {
    HTMLViewer* viewer = static_cast<HTMLViewerControlData*>(Host::Get().Controls().InstanceData(instance_))->viewer;
    VORNstringStruct* location = viewer->GetLocation();
    std::string text = Show(location);
    // The text is copied out first, then the reference that came from GetLocation is released.
    Host::Get().Strings().Unlock(location);
    return text;
}

std::string GtkHTMLControl::Text() {
    return testsupport::TakeGString(engine_.get_text(html_));
}

bool GtkHTMLControl::Click(const std::string& href) {
    Settle();   // the click lands where the link is drawn
    if (!engine_.click_link(html_, href.c_str())) return false;
    Settle();
    return true;
}

bool GtkHTMLControl::Submit(int form, const std::vector<std::pair<std::string, std::string>>& fields) {
    Settle();
    // Stops at the first field that cannot be set: the form is not submitted, but fields set
    // before it keep their new values.
    for (const auto& field : fields)
        if (!engine_.set_field(html_, form, field.first.c_str(), field.second.c_str())) return false;
    if (!engine_.submit_form(html_, form, nullptr)) return false;
    Settle();
    return true;
}

std::vector<StandinImageInfo> GtkHTMLControl::Images() {
    std::vector<StandinImageInfo> images;
    int n = engine_.image_count(html_);
    for (int i = 0; i < n; ++i) {
        StandinImageInfo info{};
        // An image the engine cannot describe is left out, so the result can be shorter than the
        // engine's count and its positions can differ.
        if (engine_.get_image(html_, i, &info)) images.push_back(info);
    }
    return images;
}

void GtkHTMLControl::Settle() { testhost::RunUntilIdle(30, 10); }

double GtkHTMLControl::ScrollTop() {
    return gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled_)));
}

}  // namespace gtkhtmltest
