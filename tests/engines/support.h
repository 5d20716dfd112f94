// Helpers for the engine tests: GTK under the test's X server, running the main loop until
// something happened, screenshots, generated pictures, and counting GLib's warnings.
#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace enginetest {

// Runs the main loop until `done` holds. Gives up (false) after a generous bound so a missing
// event fails the test instead of hanging it; this is a guard, not a timing check.
bool RunUntil(const std::function<bool()>& done);
// Handles everything pending, including idle sources and redraws.
void Drain();

// A toplevel window of the given size holding `child`, shown and drawn.
GtkWidget* ShowInWindow(GtkWidget* child, int width, int height);

// Saves the window's contents as PNG in the build tree's screenshot directory; returns the
// path, or an empty string on failure.
std::string SaveScreenshot(GtkWidget* window, const std::string& name);

// PNG bytes of a width x height picture: a border of one colour around another.
std::string MakePng(int width, int height, guint32 rgb);

std::string ReadFixture(const std::string& name);
std::string FixturePath(const std::string& name);

// Counts messages of level WARNING or CRITICAL while alive (they are not printed as errors).
class WarningCounter {
public:
    WarningCounter();
    ~WarningCounter();
    int criticals() const { return criticals_; }
    int warnings() const { return warnings_; }
    const std::string& last() const { return last_; }

private:
    static void Handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self);
    GLogFunc previous_;
    gpointer previousData_ = nullptr;
    int criticals_ = 0;
    int warnings_ = 0;
    std::string last_;
};

// A vertical adjustment's value (how far the view is scrolled).
double ScrollPosition(GtkWidget* scrolledWindow);

}  // namespace enginetest
