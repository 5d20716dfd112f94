// The engine alone, for the Gecko stand-in's benchmarks: a native program that shows pages in
// a WebKitWebView of its own, with the very session the web helper sets up (its source is
// compiled in), so what the benchmarks compare is the bridge (the library, the connection to
// the helper, XEmbed) and nothing else. Driven over stdin and stdout (see peer.h).
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/common/painted.h"
#include "peer.h"
#include "session.h"

namespace {

struct Peer {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    gint64 loadStart = 0;
    bool loading = false;
    bool watchPaint = false;
};

Peer gPeer;

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Elapsed() {
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", double(g_get_monotonic_time() - gPeer.loadStart) / 1000.0);
    return ms;
}

void Load(const char* uri) {
    gPeer.loading = true;
    gPeer.loadStart = g_get_monotonic_time();
    webkit_web_view_load_uri(gPeer.view, uri);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED || !gPeer.loading) return;
    gPeer.loading = false;
    Say(webkit_peer::kLoaded + Elapsed());
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
    gPeer.loading = false;  // "finished" follows; the failure is the report
    Say(webkit_peer::kFailed + Elapsed() + " " + error->message);
    return FALSE;
}

// The window's pixels as the X server has them, read every 2 ms until the heading shows: from
// the main loop once GTK's own layout and drawing are done (reading back takes a while, and a
// check of higher priority would starve them).
gboolean CheckPaint(gpointer) {
    GdkWindow* window = gtk_widget_get_window(gPeer.window);
    if (!window || !gdk_window_is_viewable(window)) return G_SOURCE_CONTINUE;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, bench::kProbeWidth, bench::kProbeHeight);
    if (!shot) return G_SOURCE_CONTINUE;
    bool shown =
        bench::ShowsHeading(gdk_pixbuf_get_pixels(shot), gdk_pixbuf_get_width(shot), gdk_pixbuf_get_height(shot),
                            gdk_pixbuf_get_rowstride(shot), gdk_pixbuf_get_n_channels(shot));
    g_object_unref(shot);
    if (!shown) return G_SOURCE_CONTINUE;
    Say(webkit_peer::kPainted);
    return G_SOURCE_REMOVE;
}

gboolean OnCommand(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        _exit(0);  // the benchmark is done with us; the engine's processes follow
    }
    if (line) {
        g_strchomp(line);
        if (std::strncmp(line, webkit_peer::kLoad, std::strlen(webkit_peer::kLoad)) == 0)
            Load(line + std::strlen(webkit_peer::kLoad));
        g_free(line);
    }
    return G_SOURCE_CONTINUE;
}

const char* Option(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, std::strlen(name)) == 0) return argv[i] + std::strlen(name);
    return nullptr;
}

void Pair(const char* text, int* a, int* b) {
    if (text) std::sscanf(text, "%d,%d", a, b);
}

}  // namespace

int main(int argc, char** argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);      // should the benchmark die without closing our stdin
    g_setenv("NO_AT_BRIDGE", "1", FALSE);  // as the web helper does
    gtk_init(&argc, &argv);
    int x = 0, y = 0, width = 640, height = 480;
    Pair(Option(argc, argv, webkit_peer::kAtOption), &x, &y);
    Pair(Option(argc, argv, webkit_peer::kSizeOption), &width, &height);
    const char* first = Option(argc, argv, webkit_peer::kFirstOption);

    webhelper::Session& session = webhelper::Session::Get();
    gPeer.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(gPeer.window), x, y);
    gtk_window_set_default_size(GTK_WINDOW(gPeer.window), width, height);
    gPeer.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", session.Context(), "settings", session.Settings(), nullptr));
    g_signal_connect(gPeer.view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
    g_signal_connect(gPeer.view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
    gtk_container_add(GTK_CONTAINER(gPeer.window), GTK_WIDGET(gPeer.view));
    gtk_widget_show_all(gPeer.window);

    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnCommand, nullptr);
    if (first) {
        Load(first);
        g_timeout_add_full(G_PRIORITY_LOW, 2, CheckPaint, nullptr, nullptr);
    }
    Say(webkit_peer::kReady);
    gtk_main();
    return 0;
}
