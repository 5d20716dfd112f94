// The host's windows: each control instance is shown in a top-level GTK window, with the
// engine's widget when the control gives one and its drawn placeholder when it does not.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "host/types.h"

namespace testhost {

// Initialises GTK once; false (with the reason in *error) when there is no display.
bool InitGtk(std::string* error = nullptr);

// Opens an instance as the host does: the open slot, then the native-handle slot. Returns the
// control's widget, or, when it gives none, a drawing area that calls its redraw slot.
GtkWidget* OpenControl(VORNcontrolInstanceStruct* instance);
// OpenControl, and the widget goes into a new top-level window of the control's bounds,
// which is shown. Returns the window.
GtkWidget* OpenInWindow(VORNcontrolInstanceStruct* instance);
// The close slot, then the window is destroyed.
void CloseWindow(VORNcontrolInstanceStruct* instance);
GtkWidget* WindowOf(VORNcontrolInstanceStruct* instance);

// Runs the main loop until `done` holds or `seconds` pass; true when it held.
bool RunUntil(const std::function<bool()>& done, double seconds);
// Handles what is pending now, then waits until the loop has been idle for `idleMs`.
void RunUntilIdle(int idleMs = 100, double maxSeconds = 10);

// Saves what `widget`'s window shows as an image of that GdkPixbuf type ("png", "jpeg");
// false with a reason on failure.
bool SaveScreenshot(GtkWidget* widget, const std::string& path, std::string* error = nullptr,
                    const char* type = "png");

}  // namespace testhost
