#include "testhost/gtk.h"

#include <time.h>

#include <algorithm>
#include <map>
#include <vector>

#include "testhost/testhost.h"

namespace testhost {

namespace {

std::map<VORNcontrolInstanceStruct*, GtkWidget*>& Windows() {
    static std::map<VORNcontrolInstanceStruct*, GtkWidget*> windows;
    return windows;
}

// Monotonic time, so a change to the system clock cannot stretch or cut short the deadlines built
// on it.
double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The host's colours are 0xRRGGBB; -1 is white.
GdkColor ToGdk(long colour) {
    // -1 becomes all one bits here, so each masked byte below is 0xFF and the result is white.
    unsigned long c = static_cast<unsigned long>(colour);
    GdkColor g;
    g.pixel = 0;
    // 257 spreads 8 bits over 16 exactly: 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
    g.red = static_cast<guint16>(((c >> 16) & 0xFF) * 257);
    g.green = static_cast<guint16>(((c >> 8) & 0xFF) * 257);
    g.blue = static_cast<guint16>((c & 0xFF) * 257);
    return g;
}

// Exposes of the placeholder area: a graphics object that draws on the area's window.
gboolean ExposePlaceholder(GtkWidget* area, GdkEventExpose*, gpointer data) {
    VORNcontrolInstanceStruct* instance = static_cast<VORNcontrolInstanceStruct*>(data);
    Host& host = Host::Get();
    typedef void (*Redraw)(VORNcontrolInstanceStruct*, VORNgraphicsStruct*);
    Redraw redraw = reinterpret_cast<Redraw>(host.Controls().Slot(instance, 2));
    // FALSE lets GTK go on to its other handlers for the expose.
    if (!redraw) return FALSE;
    // The control covers the area: its bounds follow the area's size.
    ControlPool::Inst(instance)->bounds = VN::Rect{0, 0, static_cast<int16_t>(area->allocation.height),
                                            static_cast<int16_t>(area->allocation.width)};
    VORNobjectStruct* g = host.Objects().NewGraphics();
    GdkGC* gc = gdk_gc_new(area->window);
    GdkWindow* window = area->window;
    // The lambda holds plain copies of gc and window, good only during this expose. It is cleared
    // before gc is released, because the graphics object can outlive this call.
    ObjectPool::Obj(g)->paint = [gc, window](bool fill, long x, long y, long w, long h, long colour) {
        GdkColor c = ToGdk(colour);
        gdk_gc_set_rgb_fg_color(gc, &c);
        // GDK draws an outline one pixel wider and higher than asked, so a 10 by 10 frame is
        // passed as 9 by 9; a filled rectangle is exact.
        gdk_draw_rectangle(window, gc, fill, x, y, fill ? w : w - 1, fill ? h : h - 1);
    };
    redraw(instance, reinterpret_cast<VORNgraphicsStruct*>(g));
    ObjectPool::Obj(g)->paint = nullptr;
    g_object_unref(gc);
    host.Objects().Unlock(g);
    return TRUE;
}

}  // namespace

bool InitGtk(std::string* error) {
    static int state = 0;   // 0 untried, 1 ready, 2 failed
    // The outcome is kept, so after a failure later calls report the same error without trying
    // again.
    if (state == 0) state = gtk_init_check(nullptr, nullptr) ? 1 : 2;
    if (state == 2 && error) *error = "cannot open a display (DISPLAY unset or no X server); run under xvfb-run";
    return state == 1;
}

GtkWidget* OpenControl(VORNcontrolInstanceStruct* instance) {
    Host& host = Host::Get();
    typedef void (*Open)(VORNcontrolInstanceStruct*);
    typedef void* (*Handle)(VORNcontrolInstanceStruct*);
    // The open slot runs before the handle is asked for, so a widget made while opening can be
    // returned by slot 21. Either slot may be absent.
    if (Open open = reinterpret_cast<Open>(host.Controls().Slot(instance, 9))) open(instance);
    Handle handle = reinterpret_cast<Handle>(host.Controls().Slot(instance, 21));
    GtkWidget* child = handle ? static_cast<GtkWidget*>(handle(instance)) : nullptr;
    // Set before the placeholder exists, so the instance's widget stays null for a control that
    // draws itself.
    ControlPool::Inst(instance)->widget = child;
    if (!child) {
        child = gtk_drawing_area_new();
        g_signal_connect(child, "expose-event", G_CALLBACK(ExposePlaceholder), instance);
    }
    return child;
}

GtkWidget* OpenInWindow(VORNcontrolInstanceStruct* instance) {
    GtkWidget* child = OpenControl(instance);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Read after OpenControl, so bounds changed by the open slot count. Left 10 and right 310 give
    // a default width of 300.
    const VN::Rect& r = ControlPool::Inst(instance)->bounds;
    gtk_window_set_default_size(GTK_WINDOW(window), r.right - r.left, r.bottom - r.top);
    // The window takes over the child's floating reference, so destroying the window later also
    // disposes of the child.
    gtk_container_add(GTK_CONTAINER(window), child);
    // The host shows the window and the control's own widget; what is inside that widget is
    // the control's to show (its open slot does).
    gtk_widget_show(child);
    gtk_widget_show(window);
    Windows()[instance] = window;
    return window;
}

GtkWidget* WindowOf(VORNcontrolInstanceStruct* instance) {
    auto it = Windows().find(instance);
    return it == Windows().end() ? nullptr : it->second;
}

void CloseWindow(VORNcontrolInstanceStruct* instance) {
    typedef void (*Close)(VORNcontrolInstanceStruct*);
    // The close slot runs while the window and its widgets still exist, and also for an instance
    // that has no window here.
    if (Close close = reinterpret_cast<Close>(Host::Get().Controls().Slot(instance, 10))) close(instance);
    auto it = Windows().find(instance);
    if (it == Windows().end()) return;
    gtk_widget_destroy(it->second);
    Windows().erase(it);
}

// The condition is tested before the deadline, so one that already holds gives true even with zero
// seconds. The loop never blocks: it sleeps 2 ms when nothing was dispatched, and a slow callback
// can carry it past the deadline.
bool RunUntil(const std::function<bool()>& done, double seconds) {
    const double deadline = Now() + seconds;
    while (!done()) {
        if (Now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

// Each dispatched event restarts the idle period, so with idleMs 100 an event after 90 ms means
// another 100 ms of quiet. maxSeconds ends the wait when events keep coming.
void RunUntilIdle(int idleMs, double maxSeconds) {
    const double deadline = Now() + maxSeconds;
    double idleSince = Now();
    while (Now() < deadline) {
        if (g_main_context_iteration(nullptr, FALSE)) {
            idleSince = Now();
        } else {
            if ((Now() - idleSince) * 1000 >= idleMs) return;
            g_usleep(2000);
        }
    }
}

namespace {

void FindSockets(GtkWidget* widget, gpointer sockets) {
    if (GTK_IS_SOCKET(widget) && gtk_widget_get_mapped(widget))
        static_cast<std::vector<GtkWidget*>*>(sockets)->push_back(widget);
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), FindSockets, sockets);
}

struct Piece {
    int x, y;
    GdkPixbuf* pixels;
};

// What another process draws in a GtkSocket (a plug) is not in the widget tree's own drawing:
// those pixels are read off the screen first, with the window raised above the others and a
// moment for the plug to draw what that uncovered. (Through the toplevel: the socket's own
// window reads a plug of another depth as black; and before the tree's own drawing, which
// paints over the plug.)
std::vector<Piece> ReadSockets(GtkWidget* top) {
    std::vector<GtkWidget*> sockets;
    FindSockets(top, &sockets);
    std::vector<Piece> pieces;
    if (sockets.empty()) return pieces;
    gdk_window_raise(top->window);
    gdk_flush();
    RunUntilIdle(150, 1);
    int topWidth = 0, topHeight = 0;
    gdk_drawable_get_size(top->window, &topWidth, &topHeight);
    for (GtkWidget* socket : sockets) {
        int x = 0, y = 0;
        if (!gtk_widget_translate_coordinates(socket, top, 0, 0, &x, &y)) continue;
        const int width = std::min(socket->allocation.width, topWidth - x);
        const int height = std::min(socket->allocation.height, topHeight - y);
        if (x < 0 || y < 0 || width <= 0 || height <= 0) continue;
        GdkPixbuf* pixels = gdk_pixbuf_get_from_drawable(nullptr, top->window, gdk_drawable_get_colormap(top->window),
                                                         x, y, 0, 0, width, height);
        if (pixels) pieces.push_back({x, y, pixels});
    }
    return pieces;
}

}  // namespace

bool SaveScreenshot(GtkWidget* widget, const std::string& path, std::string* error, const char* type) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!top || !top->window) {
        if (error) *error = "the widget has no window on screen";
        return false;
    }
    gdk_window_process_all_updates();
    gdk_flush();
    std::vector<Piece> sockets = ReadSockets(top);
    // Drawn afresh into a pixmap of its own: the screen shows other windows where they
    // overlap this one (tests share one X server).
    GdkPixmap* snapshot = gtk_widget_get_snapshot(top, nullptr);
    GdkDrawable* source = snapshot ? GDK_DRAWABLE(snapshot) : GDK_DRAWABLE(top->window);
    int width = 0, height = 0;
    gdk_drawable_get_size(source, &width, &height);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_drawable(nullptr, source, gdk_drawable_get_colormap(top->window), 0, 0, 0,
                                                     0, width, height);
    if (snapshot) g_object_unref(snapshot);
    for (Piece& piece : sockets) {
        if (pixbuf)
            gdk_pixbuf_copy_area(piece.pixels, 0, 0, gdk_pixbuf_get_width(piece.pixels),
                                 gdk_pixbuf_get_height(piece.pixels), pixbuf, piece.x, piece.y);
        g_object_unref(piece.pixels);
    }
    if (!pixbuf) {
        if (error) *error = "cannot read the window's pixels";
        return false;
    }
    GError* failure = nullptr;
    bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), type, &failure, nullptr);
    if (!ok && error) *error = failure ? failure->message : "cannot write the file";
    if (failure) g_error_free(failure);
    g_object_unref(pixbuf);
    return ok;
}

}  // namespace testhost
