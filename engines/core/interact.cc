// Links: the pointer (hand cursor, click), the keyboard (Tab between links, Enter), and the
// test hooks that drive both through real GDK events.
#include <gdk/gdkkeysyms.h>

#include "view.h"

namespace standin {

namespace {

// Builds one button-1 event and hands it to GTK's main dispatcher, so the handlers run before this
// returns. `state` holds the buttons and modifiers as they were just before the event: 0 for a
// press, GDK_BUTTON1_MASK for the release that follows it.
void SendButton(GdkWindow *window, GdkEventType type, int x, int y, guint state) {
    GdkEvent *event = gdk_event_new(type);
    // The event owns a reference to its window, which gdk_event_free() drops; without this ref the
    // window would lose one that belongs to someone else.
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    event->button.state = state;
    event->button.device = gdk_device_get_core_pointer();
    gint originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    event->button.x_root = originX + x;
    event->button.y_root = originY + y;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void SendMotion(GdkWindow *window, int x, int y) {
    GdkEvent *event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    event->motion.device = gdk_device_get_core_pointer();
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Sends a full press and release. The hardware keycode is looked up because GTK matches key
// bindings by keycode as well as by keyval; if the keymap has no entry, it stays 0.
void SendKey(GdkWindow *window, guint keyval) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent *event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        GdkKeymapKey *keys = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &count) && count > 0)
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        g_free(keys);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

}  // namespace

// Finds the first stretch of text that carries the link's tag. `index` must be valid, as it is not
// checked here. Returns false when no text has the tag, and then `start` and `end` are not to be
// used.
bool View::linkRange(int index, GtkTextIter *start, GtkTextIter *end) const {
    GtkTextTag *tag = links_[index].tag;
    gtk_text_buffer_get_start_iter(buffer_, start);
    // The search for a toggle begins after the iterator, so a link at the very start of the buffer
    // needs its own test; otherwise its end would be taken for its start.
    if (!gtk_text_iter_begins_tag(start, tag) && !gtk_text_iter_forward_to_tag_toggle(start, tag))
        return false;
    *end = *start;
    // The result can be ignored: for a link that runs to the end of the buffer, the iterator stops
    // there, which is the right end.
    gtk_text_iter_forward_to_tag_toggle(end, tag);
    return true;
}

// Takes text-window coordinates, as events carry them, and turns them into buffer coordinates,
// which include the scroll offset. Returns the link's index or -1.
int View::linkAt(int windowX, int windowY) const {
    int x = 0, y = 0;
    gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(textView_), GTK_TEXT_WINDOW_TEXT, windowX, windowY, &x, &y);
    // The character under the point (get_iter_at_location would round to the nearer edge, so
    // the right half of an image would miss its link).
    GtkTextIter iter;
    gint trailing = 0;
    gtk_text_view_get_iter_at_position(GTK_TEXT_VIEW(textView_), &iter, &trailing, x, y);
    GSList *tags = gtk_text_iter_get_tags(&iter);
    int found = -1;
    for (GSList *t = tags; t && found < 0; t = t->next) {
        // The tag stores index + 1, because a stored 0 could not be told from a tag with no data.
        // Link 0 is stored as 1, and a tag that holds 3 gives link 2.
        gpointer data = g_object_get_data(G_OBJECT(t->data), kLinkTagKey);
        if (data)
            found = GPOINTER_TO_INT(data) - 1;
    }
    g_slist_free(tags);
    return found;
}

void View::activateLink(int index) {
    if (index < 0 || index >= linkCount())
        return;
    // Copies: the host may replace the page, and with it this link.
    std::string href = links_[index].href;
    std::string target = links_[index].target;
    host_.linkActivated(href, target);
}

// Moves the focus mark; -1 clears it. The tag is first taken off the whole buffer, so at most one
// link shows it. The index is recorded even if the link has no text, so Tab still counts such a
// link as a step.
void View::setFocusedLink(int index) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_, &start, &end);
    gtk_text_buffer_remove_tag(buffer_, tag("focus"), &start, &end);
    focusedLink_ = index;
    if (index < 0 || !linkRange(index, &start, &end))
        return;
    gtk_text_buffer_apply_tag(buffer_, tag("focus"), &start, &end);
    // Without alignment this scrolls no further than needed to bring the start of the link inside
    // a margin of a tenth of the view.
    gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(textView_), &start, 0.1, FALSE, 0.0, 0.0);
}

// With three links and none focused, direction 1 goes to link 0 and -1 to link 2. From link 2,
// direction 1 gives 3, which is out of range: the mark is cleared, and the false result lets GTK
// move the focus on to another widget.
bool View::moveLinkFocus(int direction) {
    int next = focusedLink_ < 0 ? (direction > 0 ? 0 : linkCount() - 1) : focusedLink_ + direction;
    if (next < 0 || next >= linkCount()) {
        // Past the last link the focus leaves the page, as with any other widget.
        setFocusedLink(-1);
        return false;
    }
    setFocusedLink(next);
    return true;
}

bool View::activateFocusedLink() {
    if (focusedLink_ >= 0) {
        activateLink(focusedLink_);
        return true;
    }
    return false;
}

// Motion events come in great numbers, so the cursor is set only when the pointer enters or leaves
// a link; overLink_ remembers the last answer.
void View::updateCursor(int windowX, int windowY) {
    GdkWindow *window = gtk_text_view_get_window(GTK_TEXT_VIEW(textView_), GTK_TEXT_WINDOW_TEXT);
    if (!window)
        return;
    bool over = linkAt(windowX, windowY) >= 0;
    if (over == overLink_)
        return;
    overLink_ = over;
    GdkDisplay *display = gtk_widget_get_display(textView_);
    // Both cursors are made on first use and kept in the view for later changes.
    if (!linkCursor_)
        linkCursor_ = gdk_cursor_new_for_display(display, GDK_HAND2);
    if (!textCursor_)
        textCursor_ = gdk_cursor_new_for_display(display, GDK_XTERM);
    gdk_window_set_cursor(window, over ? linkCursor_ : textCursor_);
}

// Follows a link on the release of button 1. It returns FALSE on each path, so it does not claim
// the event.
gboolean View::OnEventAfter(GtkWidget *widget, GdkEvent *event, gpointer self) {
    View *view = static_cast<View *>(self);
    if (event->type != GDK_BUTTON_RELEASE || event->button.button != 1)
        return FALSE;
    // A text view has other windows, such as its borders, whose coordinates linkAt() would
    // misread.
    if (event->button.window != gtk_text_view_get_window(GTK_TEXT_VIEW(widget), GTK_TEXT_WINDOW_TEXT))
        return FALSE;
    // A drag that selected text is not a click.
    GtkTextIter start, end;
    if (gtk_text_buffer_get_selection_bounds(view->buffer_, &start, &end))
        return FALSE;
    // Off a link linkAt() gives -1, which activateLink() ignores.
    view->activateLink(view->linkAt(static_cast<int>(event->button.x), static_cast<int>(event->button.y)));
    return FALSE;
}

gboolean View::OnMotion(GtkWidget *, GdkEventMotion *event, gpointer self) {
    View *view = static_cast<View *>(self);
    view->updateCursor(static_cast<int>(event->x), static_cast<int>(event->y));
    // With motion hints GDK holds back further motion events until they are asked for.
    if (event->is_hint)
        gdk_event_request_motions(event);
    return FALSE;
}

gboolean View::OnKeyPress(GtkWidget *, GdkEventKey *event, gpointer self) {
    View *view = static_cast<View *>(self);
    // Drops Caps Lock, Num Lock and the mouse buttons from the state, so that they do not count as
    // modifiers below.
    guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_ISO_Left_Tab:
        if (modifiers & ~GDK_SHIFT_MASK)
            return FALSE;
        // Shift+Tab usually arrives as ISO_Left_Tab, but a plain Tab with Shift held must go
        // backwards too.
        return view->moveLinkFocus(event->keyval == GDK_KEY_ISO_Left_Tab || (modifiers & GDK_SHIFT_MASK) ? -1 : 1);
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        // With no focused link this returns FALSE, and the key goes on to the text view.
        return modifiers == 0 && view->activateFocusedLink();
    default:
        return FALSE;
    }
}

// Clicks the first link that has this href and some text. True means that the events were sent,
// not that the host followed the link.
bool View::clickLink(const std::string &href) {
    GdkWindow *window = gtk_text_view_get_window(GTK_TEXT_VIEW(textView_), GTK_TEXT_WINDOW_TEXT);
    if (!window)
        return false;
    for (int i = 0; i < linkCount(); ++i) {
        GtkTextIter start, end;
        if (links_[i].href != href || !linkRange(i, &start, &end))
            continue;
        GdkRectangle rect;
        gtk_text_view_get_iter_location(GTK_TEXT_VIEW(textView_), &start, &rect);
        int x = 0, y = 0;
        // Aims at the middle of the link's first character. A character 8 pixels wide at x 10 is
        // hit at 14; one of width 2 or less is hit one pixel in, at 11.
        gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(textView_), GTK_TEXT_WINDOW_TEXT,
                                              rect.x + (rect.width > 2 ? rect.width / 2 : 1),
                                              rect.y + rect.height / 2, &x, &y);
        g_object_ref(textView_);
        SendMotion(window, x, y);
        SendButton(window, GDK_BUTTON_PRESS, x, y, 0);
        SendButton(window, GDK_BUTTON_RELEASE, x, y, GDK_BUTTON1_MASK);
        g_object_unref(textView_);
        return true;
    }
    return false;
}

// Reaches the link as a keyboard user would, from the first link onwards. When several links share
// the href, the first is the one wanted.
bool View::keyActivateLink(const std::string &href) {
    GtkWidget *toplevel = gtk_widget_get_toplevel(textView_);
    // gtk_widget_get_toplevel() returns the topmost ancestor even if that is no window, as for a
    // widget not yet placed in one.
    if (!gtk_widget_is_toplevel(toplevel) || !gtk_widget_get_realized(toplevel))
        return false;
    int wanted = -1;
    for (int i = 0; i < linkCount() && wanted < 0; ++i)
        if (links_[i].href == href)
            wanted = i;
    if (wanted < 0)
        return false;
    GdkWindow *window = gtk_widget_get_window(toplevel);
    g_object_ref(textView_);
    gtk_widget_grab_focus(textView_);
    // Starts from no focus, so the number of Tabs needed is known: link 0 takes one and link 2
    // takes three.
    setFocusedLink(-1);
    for (int presses = 0; presses <= wanted; ++presses)
        SendKey(window, GDK_KEY_Tab);
    // Enter is sent only if the Tabs really led here; another handler may have taken them, or the
    // focus may have gone elsewhere.
    bool reached = focusedLink_ == wanted;
    if (reached)
        SendKey(window, GDK_KEY_Return);
    g_object_unref(textView_);
    return reached;
}

}  // namespace standin
