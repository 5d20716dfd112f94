// Keys pressed as the X server delivers them: an event for a window, with the hardware code
// of the key, dispatched by GTK as its main loop would (to the focus widget of the toplevel).
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace testsupport {

inline void SendKey(GdkWindow* window, GdkEventType type, guint keyval, guint modifiers = 0) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = modifiers;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(nullptr, keyval, &keys, &count) && count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace testsupport
