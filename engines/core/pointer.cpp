// The pointer and the keyboard on the page: links, hover, focus, selection and copy.
#include <gdk/gdkkeysyms.h>

#include <pango/pango.h>

#include <algorithm>
#include <cstdlib>

#include "pointer.h"

#include "guard.h"
#include "view.h"
#include "walk.h"

namespace standin {

namespace {

// Dispatches one synthetic event synchronously, so the handlers have run by the time this returns.
// The event owns a reference to its window, which gdk_event_free drops, hence the g_object_ref.
void SendButton(GdkWindow* window, GdkEventType type, int x, int y, guint state) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    event->button.state = state;
    event->button.device = gdk_device_get_core_pointer();
    // Root coordinates are the window's screen origin plus the point: origin (100, 50) and point
    // (8, 4) give (108, 54).
    gint originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    event->button.x_root = originX + x;
    event->button.y_root = originY + y;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Leaves the button state at zero even during a press; Pointer::Motion goes by pressed_ instead.
void SendMotion(GdkWindow* window, int x, int y) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    event->motion.device = gdk_device_get_core_pointer();
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void SendKey(GdkWindow* window, guint keyval) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // GTK looks up key bindings by hardware keycode, so the first keycode that yields keyval
        // is filled in. With none found it stays 0.
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &count) && count > 0)
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        g_free(keys);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// The runs looked at either side of a double click: a word longer than these (a long word is
// laid out in pieces) is selected as far as they reach.
const int kWordRuns = 256;

// Half open: x 10 with width 5 covers 10 to 14, so adjoining boxes never share a pixel and an
// empty box contains nothing.
bool Contains(const litehtml::position& box, int x, int y) {
    return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

}  // namespace

Pointer::~Pointer() {
    if (linkCursor_) gdk_cursor_unref(linkCursor_);
}

// The element must have an href, since that value is stored unchecked; a missing target becomes an
// empty string. The boxes stay empty until ComputeLinkBoxes, so LinkAt cannot find the link before
// then.
void Pointer::AddLink(litehtml::element* element) {
    const char* target = element->get_attr("target");
    links_.push_back({element, element->get_attr("href"), target ? target : "", {}});
}

// The link and selection members are indices into links_ and runs_, so they must be reset together
// with those lists. The byte range goes back to 0 and npos, which means whole runs.
void Pointer::Forget() {
    links_.clear();
    runs_.clear();
    runsValid_ = false;
    hoverLink_ = focusedLink_ = pressLink_ = -1;
    selectFrom_ = selectTo_ = -1;
    selectFromByte_ = 0;
    selectToByte_ = std::string::npos;
}

// Link boxes are refreshed at once because hit testing reads them directly. Runs are only marked
// stale, and the next ComputeRuns rebuilds them.
void Pointer::LaidOut() {
    ComputeLinkBoxes();
    runsValid_ = false;
}

// Collects one box per visible leaf or control, not one around the whole link: a link wrapped over
// two lines gets separate boxes, and the gap between them does not react to the pointer.
void Pointer::ComputeLinkBoxes() {
    for (Link& link : links_) {
        link.boxes.clear();
        Walk(link.element->shared_from_this(), [&](litehtml::element* element) {
            if (IsLeaf(element) || dynamic_cast<ControlElement*>(element)) {
                litehtml::position box = element->get_placement();
                if (box.width > 0 && box.height > 0) link.boxes.push_back(box);
                return false;
            }
            return element->get_display() != litehtml::display_none;
        });
    }
}

// Lists the shown leaves, except images, in document order, each with its innermost enclosing
// block or table cell. Selection, copying and paragraph search all rely on that order. Does
// nothing while the list is still valid.
void Pointer::ComputeRuns() {
    if (runsValid_ || !client_.Document()) return;
    runs_.clear();
    std::vector<const litehtml::element*> blocks;
    Walk(
        client_.Document()->root(),
        [&](litehtml::element* element) {
            if (!Shown(element)) return false;
            if (IsLeaf(element)) {
                if (!dynamic_cast<ImageElement*>(element))
                    runs_.push_back({element, element->get_placement(), blocks.empty() ? nullptr : blocks.back()});
                return false;
            }
            if (IsBlock(element->get_display()) || element->get_display() == litehtml::display_table_cell)
                blocks.push_back(element);
            return true;
        },
        [&](litehtml::element* element) {
            // Inline elements are left too but were never pushed, so the top is popped only when
            // it is the element being left. In a div holding a span, leaving the span keeps the
            // div as current block.
            if (!blocks.empty() && blocks.back() == element) blocks.pop_back();
        });
    runsValid_ = true;
}

// The pointer refers into links_, so it must not be kept across AddLink or Forget.
const std::string* Pointer::LinkHref(int index) const {
    if (index < 0 || index >= LinkCount()) return nullptr;
    return &links_[index].href;
}

// Selection indices mean something only for the current runs_, so after a new layout nothing is
// filled until ComputeRuns has run again.
void Pointer::DrawOver(cairo_t* cr, const litehtml::position& clip) {
    Container& container = client_.PageContainer();
    if (selectFrom_ >= 0 && runsValid_) {
        std::vector<litehtml::position> boxes;
        // A drag upwards leaves selectFrom_ above selectTo_: from 7 to 3 still paints runs 3 to 7.
        // Testing the clip first avoids measuring text that is out of sight.
        for (int i = std::min(selectFrom_, selectTo_); i <= std::max(selectFrom_, selectTo_); ++i)
            if (runs_[i].box.does_intersect(&clip)) boxes.push_back(SelectedBox(i));
        container.FillSelection(cr, boxes);
    }
    if (focusedLink_ >= 0 && focusedLink_ < LinkCount()) container.DrawFocusRing(cr, links_[focusedLink_].boxes);
}

// Returns the first hit in the order the links were added, or -1. The linear search makes links_
// order decide when boxes overlap.
int Pointer::LinkAt(int x, int y) const {
    for (size_t i = 0; i < links_.size(); ++i)
        for (const litehtml::position& box : links_[i].boxes)
            if (Contains(box, x, y)) return static_cast<int>(i);
    return -1;
}

void Pointer::ActivateLink(int index) {
    if (index < 0 || index >= LinkCount()) return;
    // Copies: the host may replace the page, and with it this link.
    std::string href = links_[index].href;
    std::string target = links_[index].target;
    client_.Host().LinkActivated(href, target);
}

// The early return means the host is told of changes, not of every motion event. hoverLink_ is set
// before the host is called, so a nested call with the same link ends at once.
void Pointer::SetHover(int link) {
    if (link == hoverLink_) return;
    hoverLink_ = link;
    GdkWindow* window = gtk_layout_get_bin_window(GTK_LAYOUT(client_.PageWidget()));
    if (window) {
        if (!linkCursor_)
            linkCursor_ = gdk_cursor_new_for_display(gtk_widget_get_display(client_.PageWidget()), GDK_HAND2);
        gdk_window_set_cursor(window, link >= 0 ? linkCursor_ : nullptr);
    }
    if (link >= 0) {
        // A copy, so that the string outlives links_ should the host replace the page during the
        // call.
        std::string href = links_[link].href;
        client_.Host().LinkHovered(&href);
    } else {
        client_.Host().LinkHovered(nullptr);
    }
}

// Takes -1 or a valid index. The redraw comes before the early return because losing the focus
// must erase the old ring.
void Pointer::SetFocusedLink(int index) {
    focusedLink_ = index;
    gtk_widget_queue_draw(client_.PageWidget());
    if (index < 0 || links_[index].boxes.empty()) return;
    // Into view, as browsers do for the focused link.
    const litehtml::position& box = links_[index].boxes.front();
    GtkAdjustment* v = gtk_layout_get_vadjustment(GTK_LAYOUT(client_.PageWidget()));
    // Scrolls only when the first box is not wholly in view, and then puts it a third of the way
    // down: with a page size of 600, a box at y 1000 scrolls the page to 800.
    if (v && (box.y < gtk_adjustment_get_value(v) ||
              box.y + box.height > gtk_adjustment_get_value(v) + gtk_adjustment_get_page_size(v)))
        client_.ScrollPageTo(box.y - gtk_adjustment_get_page_size(v) / 3);
}

// With no link focused, forward starts at the first and backward at the last. On a page without
// links both starts fall outside the range, so it returns false. Layout comes first because
// SetFocusedLink reads the boxes.
bool Pointer::MoveLinkFocus(int direction) {
    client_.LayOutNow();
    int next = focusedLink_ < 0 ? (direction > 0 ? 0 : LinkCount() - 1) : focusedLink_ + direction;
    if (next < 0 || next >= LinkCount()) {
        // Past the last link the focus leaves the page, as with any other widget.
        SetFocusedLink(-1);
        return false;
    }
    SetFocusedLink(next);
    return true;
}

// --- selection ---

int Pointer::RunAt(int x, int y) const {
    // The run under the point; else the last one that starts before it on its line; else the
    // first one below it.
    int onLine = -1;
    for (size_t i = 0; i < runs_.size(); ++i) {
        const litehtml::position& box = runs_[i].box;
        // A run without height lies on no line and would otherwise count as below the point.
        if (box.height <= 0) continue;
        if (y >= box.y && y < box.y + box.height) {
            if (x >= box.x && x < box.x + box.width) return static_cast<int>(i);
            // Later runs that start at or before x replace earlier ones. With runs at 10 to 49 and
            // 60 to 89, x 55 gives the first; x 5 also gives the first, through the branch below.
            if (box.x <= x)
                onLine = static_cast<int>(i);
            else if (onLine < 0)
                onLine = static_cast<int>(i);
        } else if (onLine >= 0) {
            return onLine;
        } else if (box.y > y) {
            return static_cast<int>(i);
        }
    }
    // A point below everything gives the last run. With no runs this is -1, so callers test runs_
    // for empty first.
    return onLine >= 0 ? onLine : static_cast<int>(runs_.size()) - 1;
}

// Selects whole runs; Select(-1, -1) clears the selection.
void Pointer::Select(int from, int to) { SelectPart(from, 0, to, std::string::npos); }

// from may come after to, but the byte offsets do not swap with them: fromByte cuts the run that
// is earlier in the document and toByte the later one. An unchanged selection costs no redraw.
void Pointer::SelectPart(int from, size_t fromByte, int to, size_t toByte) {
    if (from == selectFrom_ && to == selectTo_ && fromByte == selectFromByte_ && toByte == selectToByte_) return;
    selectFrom_ = from;
    selectTo_ = to;
    selectFromByte_ = fromByte;
    selectToByte_ = toByte;
    gtk_widget_queue_draw(client_.PageWidget());
}

// Width in pixels of the first bytes of a run; npos measures all of it. bytes must fall on a
// character boundary. The cut comes before the case transform because offsets count bytes of the
// untransformed text, and the transform can change its length.
int Pointer::PrefixWidth(const Run& run, size_t bytes) {
    std::string text;
    run.element->get_text(text);
    if (bytes < text.size()) text.resize(bytes);
    if (text.empty()) return 0;
    // In the case the run is drawn in.
    int transform = litehtml::value_index(run.element->get_style_property("text-transform", true, "none"),
                                          text_transform_strings, litehtml::text_transform_none);
    if (transform != litehtml::text_transform_none)
        client_.PageContainer().transform_text(text, static_cast<litehtml::text_transform>(transform));
    return client_.PageContainer().text_width(text.c_str(), run.element->get_font());
}

// Byte offset of the character under x. Whole prefixes are measured, so spacing between letters
// counts. With 8-pixel letters in a box at 100, x 117 passes the ends 108 and 116 and stops at
// 124: offset 2. Beyond the end it gives the last character.
size_t Pointer::CharAt(const Run& run, int x) {
    std::string text;
    run.element->get_text(text);
    const char* start = text.c_str();
    size_t last = 0;
    for (const char* p = start; *p; p = g_utf8_next_char(p)) {
        last = static_cast<size_t>(p - start);
        size_t end = static_cast<size_t>(g_utf8_next_char(p) - start);
        if (run.box.x + PrefixWidth(run, end) > x) break;
    }
    return last;
}

// Trims the outer runs to the selected bytes. A box at x 100, width 80, with prefix widths 16 and
// 40 becomes x 116, width 24. Prefixes are capped at the box width so the fill never sticks out of
// the run.
litehtml::position Pointer::SelectedBox(int i) {
    litehtml::position box = runs_[i].box;
    bool first = i == std::min(selectFrom_, selectTo_) && selectFromByte_ > 0;
    bool last = i == std::max(selectFrom_, selectTo_) && selectToByte_ != std::string::npos;
    if (!first && !last) return box;
    int left = first ? std::min(PrefixWidth(runs_[i], selectFromByte_), box.width) : 0;
    int right = last ? std::min(PrefixWidth(runs_[i], selectToByte_), box.width) : box.width;
    box.x += left;
    box.width = std::max(0, right - left);
    return box;
}

// Gives an inclusive range of runs that share the block of the given one. If that run is itself a
// break or a control, the range is just that run.
void Pointer::ParagraphAround(int run, int* first, int* last) const {
    // A break or a form control ends the line of text; another block ends the paragraph.
    auto continues = [this, run](int i) {
        const Run& r = runs_[i];
        return r.block == runs_[run].block && !r.element->is_break() && !dynamic_cast<ControlElement*>(r.element);
    };
    *first = *last = run;
    if (!continues(run)) return;
    while (*first > 0 && continues(*first - 1)) --*first;
    while (*last + 1 < static_cast<int>(runs_.size()) && continues(*last + 1)) ++*last;
}

// For a word, the texts of neighbouring runs are joined before looking for boundaries, so a word
// split by markup or layout is selected whole.
void Pointer::SelectUnitAt(int x, int y, Unit unit) {
    client_.LayOutNow();
    ComputeRuns();
    if (runs_.empty()) return;
    int at = RunAt(x, y);
    int first = at, last = at;
    ParagraphAround(at, &first, &last);
    if (unit == Unit::Paragraph) {
        Select(first, last);
        return;
    }
    // Bounds the text to join and segment, however long the paragraph is.
    first = std::max(first, at - kWordRuns);
    last = std::min(last, at + kWordRuns);
    // The text of the line around the point, and where each run's part of it starts.
    std::string text;
    std::vector<size_t> starts;
    for (int i = first; i <= last; ++i) {
        starts.push_back(text.size());
        std::string piece;
        runs_[i].element->get_text(piece);
        text += piece;
    }
    size_t clicked = starts[at - first] + CharAt(runs_[at], x);
    // GLib's UTF-8 functions and Pango need valid text. An empty run at the end can also put the
    // click past the last byte. Either way the selection is cleared.
    if (text.empty() || clicked >= text.size() ||
        !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        Select(-1, -1);
        return;
    }
    // The words of Unicode's text segmentation, as browsers select them: a word of letters
    // and digits (with the marks inside such as "don't", "3.14"), a run of spaces, or one sign.
    glong chars = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
    // Pango fills one entry per character plus one for the position after the last.
    std::vector<PangoLogAttr> attrs(static_cast<size_t>(chars) + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                        static_cast<int>(attrs.size()));
    // From here positions count characters, not bytes. The range begins as the clicked character
    // alone and widens both ways to the nearest boundary: a click on the n of "don't stop" gives 0
    // to 5.
    glong from = g_utf8_pointer_to_offset(text.data(), text.data() + clicked);
    glong to = from + 1;
    while (from > 0 && !attrs[from].is_word_boundary) --from;
    while (to < chars && !attrs[to].is_word_boundary) ++to;
    size_t fromByte = static_cast<size_t>(g_utf8_offset_to_pointer(text.data(), from) - text.data());
    size_t toByte = static_cast<size_t>(g_utf8_offset_to_pointer(text.data(), to) - text.data());
    // The runs that hold the first and the last byte.
    int fromRun = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), fromByte) - starts.begin()) - 1;
    // toByte is exclusive, so the last byte inside the word is looked up. With "un" and
    // "believable now" the starts are 0 and 2 and the word is bytes 0 to 12: byte 11 lies in run
    // 1, whose end offset becomes 10. Looking up toByte itself could land in the run after the
    // word.
    int toRun = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), toByte - 1) - starts.begin()) - 1;
    SelectPart(first + fromRun, fromByte - starts[fromRun], first + toRun, toByte - starts[toRun]);
}

// Joins the selected runs into plain text, collapsing white space outside preformatted text and
// starting a new line where the block changes. Gives an empty string while the runs are stale.
std::string Pointer::SelectedText() const {
    if (selectFrom_ < 0 || !runsValid_) return std::string();
    std::string text;
    const litehtml::element* block = nullptr;
    const int first = std::min(selectFrom_, selectTo_), last = std::max(selectFrom_, selectTo_);
    for (int i = first; i <= last; ++i) {
        const Run& run = runs_[i];
        if (!text.empty() && run.block != block && text.back() != '\n') text += '\n';
        block = run.block;
        std::string piece;
        run.element->get_text(piece);
        // Only part of the first and of the last run (a word selected out of "word,").
        bool cut = (i == last && selectToByte_ < piece.size()) || (i == first && selectFromByte_ > 0);
        // The end is cut before the start because both offsets count from the start of the piece.
        // For "a word," with 2 and 6, the cut gives "a word" and then "word".
        if (i == last && selectToByte_ < piece.size()) piece.resize(selectToByte_);
        if (i == first) piece.erase(0, std::min(selectFromByte_, piece.size()));
        // Without this, a piece cut down to nothing would be taken for white space below and add a
        // space.
        if (cut && piece.empty()) continue;
        bool pre = run.element->parent() && run.element->parent()->get_white_space() != litehtml::white_space_normal &&
                   run.element->parent()->get_white_space() != litehtml::white_space_nowrap;
        if (!pre && piece.find_first_not_of(" \t\r\n\f") == std::string::npos) piece = " ";
        // Drops a space that would open the text, open a line or follow another space.
        if (piece == " " && (text.empty() || text.back() == ' ' || text.back() == '\n')) continue;
        text += piece;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text;
}

// An empty selection leaves the clipboard's present contents alone.
void Pointer::CopySelection(GdkAtom clipboard) const {
    std::string text = SelectedText();
    if (!text.empty())
        gtk_clipboard_set_text(gtk_widget_get_clipboard(client_.PageWidget(), clipboard), text.c_str(),
                               static_cast<gint>(text.size()));
}

// --- events ---

gboolean Pointer::ButtonPress(GtkWidget* widget, GdkEventButton* event) {
    // GDK sends the ordinary second press before GDK_2BUTTON_PRESS. That press clears the
    // selection and multiClick_, so the word selected here and the flag set here last until the
    // release.
    return Guarded<gboolean>(FALSE, [&]() -> gboolean {
        if (event->button != 1) return FALSE;
        if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) {
            // After the press that began it: a word, or three clicks the paragraph.
            SelectUnitAt(static_cast<int>(event->x), static_cast<int>(event->y),
                         event->type == GDK_2BUTTON_PRESS ? Unit::Word : Unit::Paragraph);
            multiClick_ = true;
            return TRUE;
        }
        if (event->type != GDK_BUTTON_PRESS) return FALSE;
        // Key events go to the focused widget, so a click on the page makes Tab, copy and the
        // scroll keys work on it.
        gtk_widget_grab_focus(widget);
        client_.LayOutNow();
        pressed_ = true;
        dragged_ = false;
        multiClick_ = false;
        pressX_ = static_cast<int>(event->x);
        pressY_ = static_cast<int>(event->y);
        // Remembered so that a release on a different link, or off the link, activates nothing.
        pressLink_ = LinkAt(pressX_, pressY_);
        Select(-1, -1);
        return TRUE;
    });
}

gboolean Pointer::Motion(GdkEventMotion* event) {
    return Guarded<gboolean>(FALSE, [&]() -> gboolean {
        int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
        // In motion hint mode GDK sends no further motion until it is asked to.
        if (event->is_hint) gdk_event_request_motions(event);
        SetHover(LinkAt(x, y));
        if (!pressed_) return FALSE;
        // A press counts as a click until the pointer has moved 4 pixels, adding both axes: 2
        // right and 1 down is still a click, 2 and 2 a drag. Once dragged_ is set, coming back
        // does not undo it.
        if (!dragged_ && std::abs(x - pressX_) + std::abs(y - pressY_) < 4) return FALSE;
        dragged_ = true;
        ComputeRuns();
        // Always measured from the press point, so the selection shrinks again when the pointer
        // returns.
        if (!runs_.empty()) Select(RunAt(pressX_, pressY_), RunAt(x, y));
        return TRUE;
    });
}

gboolean Pointer::ButtonRelease(GdkEventButton* event) {
    return Guarded<gboolean>(FALSE, [&]() -> gboolean {
        if (event->button != 1 || !pressed_) return FALSE;
        pressed_ = false;
        // A drag or a multiple click that ends on a link selects text and must not follow it.
        // PRIMARY is the X selection pasted with the middle button.
        if (dragged_ || multiClick_) {
            multiClick_ = false;
            CopySelection(GDK_SELECTION_PRIMARY);
            return TRUE;
        }
        int link = LinkAt(static_cast<int>(event->x), static_cast<int>(event->y));
        // Comes last because the host's handler may destroy the view.
        if (link >= 0 && link == pressLink_) ActivateLink(link);
        return TRUE;
    });
}

gboolean Pointer::Leave(GdkEventCrossing* event) {
    // Crossings caused by a grab or its end are ignored, since the pointer has not really moved
    // off the page.
    if (event->mode == GDK_CROSSING_NORMAL) SetHover(-1);
    return FALSE;
}

gboolean Pointer::KeyPress(GdkEventKey* event) {
    return Guarded<gboolean>(FALSE, [&]() -> gboolean {
        // The mask drops lock keys such as Caps Lock and Num Lock, which would otherwise defeat
        // the exact comparisons below.
        guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        switch (event->keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_ISO_Left_Tab:
            if (modifiers & ~GDK_SHIFT_MASK) return FALSE;
            // Shift+Tab usually arrives as ISO_Left_Tab, but both forms go backward. FALSE past
            // either end lets GTK move the focus to another widget.
            return MoveLinkFocus(event->keyval == GDK_KEY_ISO_Left_Tab || (modifiers & GDK_SHIFT_MASK) ? -1 : 1);
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            if (modifiers != 0 || focusedLink_ < 0) return FALSE;
            ActivateLink(focusedLink_);
            return TRUE;
        case GDK_KEY_c:
        case GDK_KEY_C:
        case GDK_KEY_Insert:
            if (modifiers != GDK_CONTROL_MASK) return FALSE;
            CopySelection(GDK_SELECTION_CLIPBOARD);
            return TRUE;
        case GDK_KEY_a:
        case GDK_KEY_A:
            if (modifiers != GDK_CONTROL_MASK) return FALSE;
            client_.LayOutNow();
            ComputeRuns();
            if (!runs_.empty()) Select(0, static_cast<int>(runs_.size()) - 1);
            return TRUE;
        default: return (modifiers & ~GDK_SHIFT_MASK) == 0 && client_.ScrollByKey(event->keyval, modifiers);
        }
    });
}

// --- test hooks ---

bool Pointer::ClickLink(const std::string& href) {
    client_.LayOutNow();
    GdkWindow* window = gtk_layout_get_bin_window(GTK_LAYOUT(client_.PageWidget()));
    if (!window) return false;
    for (int i = 0; i < LinkCount(); ++i) {
        if (links_[i].href != href || links_[i].boxes.empty()) continue;
        const litehtml::position& box = links_[i].boxes.front();
        // The middle of the first box is surely on the link; the middle of a wrapped link's
        // outline might not be.
        int x = box.x + box.width / 2, y = box.y + box.height / 2;
        // The click's handler may destroy the engine's widget and this view with it: nothing
        // of the view is touched once the events are sent.
        GtkWidget* layout = GTK_WIDGET(g_object_ref(client_.PageWidget()));
        SendMotion(window, x, y);
        SendButton(window, GDK_BUTTON_PRESS, x, y, 0);
        SendButton(window, GDK_BUTTON_RELEASE, x, y, GDK_BUTTON1_MASK);
        g_object_unref(layout);
        return true;
    }
    return false;
}

bool Pointer::ClickText(const std::string& text, int clicks) {
    client_.LayOutNow();
    ComputeRuns();
    GdkWindow* window = gtk_layout_get_bin_window(GTK_LAYOUT(client_.PageWidget()));
    if (!window || text.empty() || clicks < 1 || clicks > 3) return false;
    for (const Run& run : runs_) {
        std::string piece;
        run.element->get_text(piece);
        // The text must lie within a single run and is compared before any case transform.
        size_t at = piece.find(text);
        if (at == std::string::npos || run.box.width <= 0 || run.box.height <= 0) continue;
        size_t next = static_cast<size_t>(g_utf8_next_char(piece.c_str() + at) - piece.c_str());
        // Aims at the middle of the first matching character: prefix widths 24 and 32 give 28
        // pixels from the left of the run.
        int x = run.box.x + (PrefixWidth(run, at) + PrefixWidth(run, next)) / 2, y = run.box.y + run.box.height / 2;
        // The events come as X gives them: each press, and after the second and the third
        // the press that says how many there were. A handler may replace the page: nothing
        // of the view is touched from here on.
        GtkWidget* layout = GTK_WIDGET(g_object_ref(client_.PageWidget()));
        // The window needs its own reference because several events follow, and the handler of an
        // earlier one may destroy it.
        g_object_ref(window);
        SendMotion(window, x, y);
        for (int click = 1; click <= clicks; ++click) {
            SendButton(window, GDK_BUTTON_PRESS, x, y, 0);
            if (click > 1) SendButton(window, click == 2 ? GDK_2BUTTON_PRESS : GDK_3BUTTON_PRESS, x, y, 0);
            SendButton(window, GDK_BUTTON_RELEASE, x, y, GDK_BUTTON1_MASK);
        }
        g_object_unref(window);
        g_object_unref(layout);
        return true;
    }
    return false;
}

bool Pointer::KeyActivateLink(const std::string& href) {
    client_.LayOutNow();
    GtkWidget* toplevel = gtk_widget_get_toplevel(client_.PageWidget());
    // Keys are sent to the toplevel's window, as GTK passes them from there to the focused widget,
    // so a realized toplevel is needed.
    if (!gtk_widget_is_toplevel(toplevel) || !gtk_widget_get_realized(toplevel)) return false;
    int wanted = -1;
    for (int i = 0; i < LinkCount() && wanted < 0; ++i)
        if (links_[i].href == href) wanted = i;
    if (wanted < 0) return false;
    GdkWindow* window = gtk_widget_get_window(toplevel);
    GtkWidget* layout = GTK_WIDGET(g_object_ref(client_.PageWidget()));
    gtk_widget_grab_focus(client_.PageWidget());
    // Starting from no focused link, the first Tab reaches link 0, so link 2 takes three presses.
    SetFocusedLink(-1);
    for (int presses = 0; presses <= wanted; ++presses) SendKey(window, GDK_KEY_Tab);
    // Stored before Enter is sent, because focusedLink_ may no longer exist afterwards.
    bool reached = focusedLink_ == wanted;
    // Enter's handler may destroy this view: the last thing done with it.
    if (reached) SendKey(window, GDK_KEY_Return);
    g_object_unref(layout);
    return reached;
}

}  // namespace standin
