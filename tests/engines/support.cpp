/*
 * Test helpers around one GTK main context: RunUntil blocks on it until a condition holds, Drain
 * empties it without blocking, and the window and screenshot helpers call Drain so that layout and
 * drawing are finished before a caller looks. GTK is initialised by a gtest environment registered
 * before main runs, so no test body needs to do it. WarningCounter replaces GLib's process-wide
 * default log handler for its lifetime.
 */
#include "support.h"

#include <stdio.h>
#include <stdlib.h>

#include "tests/support/temp_dir.h"

namespace enginetest {

namespace {

class GtkEnvironment : public ::testing::Environment {
public:
    // No display is a failure, never a skip: these tests exist to show real widgets. gtest
    // skips every test after a fatal failure here, so the program ends with an error instead.
    void SetUp() override {
        if (gtk_init_check(nullptr, nullptr)) return;
        fprintf(stderr, "GTK could not open the display (run under xvfb-run)\n");
        exit(1);
    }
};

// Built during static initialisation, in time for gtest to run its SetUp before the first test.
// gtest takes ownership of the object, so nothing here deletes it.
const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

gboolean StopLoop(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    // GLib destroys the source on this return, which is why RunUntil removes the guard only when
    // it has not fired.
    return G_SOURCE_REMOVE;
}

}  // namespace

bool RunUntil(const std::function<bool()>& done) {
    bool expired = false;
    guint guard = g_timeout_add_seconds(20, StopLoop, &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(guard);
    // Asked once more, so a condition that came true in the same iteration as the guard's expiry
    // still counts as success.
    return done();
}

void Drain() {
    // Redrawing can queue new events and idle sources, so one pass may leave work behind; the
    // number of rounds is fixed, so a widget that keeps redrawing cannot hold the loop here
    // through redraws alone.
    for (int round = 0; round < 3; ++round) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        gdk_window_process_all_updates();
        gdk_flush();
    }
}

GtkWidget* ShowInWindow(GtkWidget* child, int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), child);
    gtk_widget_show_all(window);
    Drain();
    return window;
}

std::string SaveScreenshot(GtkWidget* window, const std::string& name) {
    Drain();
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    // A widget that was never realized has no GdkWindow, and so nothing to read pixels from.
    if (!gdkWindow) return std::string();
    gint width = 0, height = 0;
    gdk_drawable_get_size(gdkWindow, &width, &height);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_drawable(nullptr, gdkWindow, nullptr, 0, 0, 0, 0, width, height);
    if (!pixbuf) return std::string();
    g_mkdir_with_parents(SCREENSHOT_DIR, 0755);
    std::string path = std::string(SCREENSHOT_DIR) + "/" + name + ".png";
    bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, NULL);
    g_object_unref(pixbuf);
    return saved ? path : std::string();
}

std::string MakePng(int width, int height, guint32 rgb) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x202020ff);
    if (width > 4 && height > 4) {
        // The sub-pixbuf shares its parent's pixels, so filling it paints the middle of the
        // picture. At 24 x 24 a 2-pixel border surrounds a 20 x 20 area; at 4 pixels or fewer
        // either way only the border colour is left.
        GdkPixbuf* inner = gdk_pixbuf_new_subpixbuf(pixbuf, 2, 2, width - 4, height - 4);
        // Pixbuf fills take RGBA, so 0xd02020 becomes 0xd02020ff, fully opaque.
        gdk_pixbuf_fill(inner, (rgb << 8) | 0xff);
        g_object_unref(inner);
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, NULL);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

std::string FixturePath(const std::string& name) { return std::string(FIXTURE_DIR) + "/" + name; }

std::string ReadFixture(const std::string& name) { return testsupport::ReadFile(FixturePath(name)); }

WarningCounter::WarningCounter() { previous_ = g_log_set_default_handler(Handler, this); }

WarningCounter::~WarningCounter() { g_log_set_default_handler(previous_, previousData_); }

void WarningCounter::Handler(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
    WarningCounter* counter = static_cast<WarningCounter*>(self);
    // The level is a bit mask that may carry flags besides the level itself, hence the bit tests
    // instead of a comparison.
    if (level & G_LOG_LEVEL_CRITICAL)
        ++counter->criticals_;
    else if (level & G_LOG_LEVEL_WARNING)
        ++counter->warnings_;
    counter->last_ = message ? message : "";
}

double ScrollPosition(GtkWidget* scrolledWindow) {
    return gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolledWindow)));
}

}  // namespace enginetest
