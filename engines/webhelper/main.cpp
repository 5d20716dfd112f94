// The web helper of the Gecko embedding stand-in: started by libgtkembedmoz.so with one end of
// a socket pair, it shows that library's pages with WebKitGTK in GtkPlugs that its widgets'
// GtkSockets hold. It lives exactly as long as the connection: when the embedding process
// goes (exit or crash), the socket closes and the helper and its engine's processes end.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include "mozembed/protocol.h"
#include "session.h"
#include "views.h"

namespace {

namespace wire = mozembed::wire;
using webhelper::Session;
using webhelper::Views;

GDBusConnection* gConnection = nullptr;
Views* gViews = nullptr;

void Emit(const char* signal, GVariant* parameters) {
    static const bool trace = g_getenv("MOZEMBED_TRACE") != nullptr;
    g_variant_ref_sink(parameters);
    if (trace) {
        gchar* text = g_variant_print(parameters, FALSE);
        g_printerr("web helper: %.3f ms %s %s\n", g_get_monotonic_time() / 1000.0, signal, text);
        g_free(text);
    }
    g_dbus_connection_emit_signal(gConnection, nullptr, wire::kObjectPath, wire::kInterface, signal, parameters,
                                  nullptr);
    g_variant_unref(parameters);
}

void ReplyScript(GObject* source, GAsyncResult* result, gpointer data) {
    GDBusMethodInvocation* invocation = static_cast<GDBusMethodInvocation*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(bs)", FALSE, error->message));
        g_error_free(error);
        return;
    }
    gchar* json = jsc_value_is_string(value)      ? jsc_value_to_string(value)
                  : jsc_value_is_undefined(value) ? g_strdup("null")
                                                  : jsc_value_to_json(value, 0);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(bs)", TRUE, json ? json : "null"));
    g_free(json);
    g_object_unref(value);
}

void RunScript(guint view, const char* script, GDBusMethodInvocation* invocation) {
    WebKitWebView* web = gViews->View(view);
    if (!web) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(bs)", FALSE, "no such view"));
        return;
    }
    webkit_web_view_evaluate_javascript(web, script, -1, nullptr, nullptr, nullptr, ReplyScript, invocation);
}

struct SnapshotTo {
    GDBusMethodInvocation* invocation;
    std::string path;
};

void SnapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
    SnapshotTo* to = static_cast<SnapshotTo*>(data);
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    bool saved = surface && cairo_surface_write_to_png(surface, to->path.c_str()) == CAIRO_STATUS_SUCCESS;
    if (surface) cairo_surface_destroy(surface);
    g_dbus_method_invocation_return_value(to->invocation, g_variant_new("(b)", saved));
    delete to;
}

// The page as the engine draws it, the visible part, as a PNG file.
void Snapshot(guint view, const char* path, GDBusMethodInvocation* invocation) {
    WebKitWebView* web = gViews->View(view);
    if (!web) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        return;
    }
    webkit_web_view_get_snapshot(web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 SnapshotTaken, new SnapshotTo{invocation, path});
}

void Cleared(GObject* source, GAsyncResult* result, gpointer data) {
    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
    g_dbus_method_invocation_return_value(static_cast<GDBusMethodInvocation*>(data), nullptr);
}

void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* args,
              GDBusMethodInvocation* invocation, gpointer) {
    guint view = 0, ticket = 0;
    const gchar* text = nullptr;
    auto is = [method](const char* name) { return std::strcmp(method, name) == 0; };
    // Questions with an answer of their own reply when it is there.
    if (is("RunScript")) {
        g_variant_get(args, "(u&s)", &view, &text);
        RunScript(view, text, invocation);
        return;
    }
    if (is("Snapshot")) {
        g_variant_get(args, "(u&s)", &view, &text);
        Snapshot(view, text, invocation);
        return;
    }
    if (is("ClearData")) {
        Session::Get().ClearData(Cleared, invocation);
        return;
    }
    if (is("CountViews")) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", gViews->Count()));
        return;
    }
    if (is("TrustAuthority")) {
        g_variant_get(args, "(&s)", &text);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", Session::Get().TrustAuthority(text)));
        return;
    }
    if (is("CreateView") || is("DestroyView") || is("Stop") || is("GoBack") || is("GoForward")) {
        g_variant_get(args, "(u)", &view);
        if (is("CreateView")) gViews->Create(view);
        if (is("DestroyView")) gViews->Destroy(view);
        if (is("Stop")) gViews->Stop(view);
        if (is("GoBack")) gViews->GoBack(view);
        if (is("GoForward")) gViews->GoForward(view);
    } else if (is("Embed")) {
        guint64 socket = 0;
        g_variant_get(args, "(ut)", &view, &socket);
        gViews->Embed(view, socket);
    } else if (is("LoadUri")) {
        g_variant_get(args, "(u&s)", &view, &text);
        gViews->LoadUri(view, text);
    } else if (is("LoadBytes")) {
        GVariant* bytes = nullptr;
        const gchar* base = nullptr;
        g_variant_get(args, "(u@ay&s&s)", &view, &bytes, &text, &base);
        GBytes* data = g_variant_get_data_as_bytes(bytes);
        gViews->LoadBytes(view, data, text, base);
        g_bytes_unref(data);
        g_variant_unref(bytes);
    } else if (is("Answer")) {
        gboolean refuse = FALSE;
        g_variant_get(args, "(ub)", &ticket, &refuse);
        gViews->Answer(ticket, refuse);
    } else if (is("AnswerNewWindow")) {
        g_variant_get(args, "(uu)", &ticket, &view);
        gViews->AnswerNewWindow(ticket, view);
    } else if (is("Click")) {
        gint x = 0, y = 0;
        gint clicks = 0;
        g_variant_get(args, "(uiii)", &view, &x, &y, &clicks);
        gViews->Click(view, x, y, clicks);
    } else if (is("SetDecisionTimeout")) {
        guint ms = 0;
        g_variant_get(args, "(u)", &ms);
        gViews->SetDecisionTimeout(ms);
    }
    // Answered after the work is done, so a reply also says the call was taken in order.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Only the process that started us, running as our own user, may speak to us.
gboolean OnAuthorize(GDBusAuthObserver*, GIOStream*, GCredentials* credentials, gpointer) {
    return credentials && g_credentials_get_unix_user(credentials, nullptr) == getuid();
}

void OnClosed(GDBusConnection*, gboolean, GError*, gpointer) {
    // The embedding process is gone: so are its widgets. Leave at once; the engine's own
    // processes follow when our end of their connections closes.
    _exit(0);
}

int FdFromArguments(int argc, char** argv) {
    size_t prefix = std::strlen(wire::kFdOption);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], wire::kFdOption, prefix) == 0) return std::atoi(argv[i] + prefix);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    int fd = FdFromArguments(argc, argv);
    if (fd < 0) {
        std::fprintf(stderr, "mozembed-webhelper: started by libgtkembedmoz.so only (%sN missing)\n", wire::kFdOption);
        return 2;
    }
    // Should the embedder die before the socket tells us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1) return 0;
    // No accessibility bus on the machines this runs on; asking for one only warns.
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    gtk_init(&argc, &argv);
    // A window of the embedding process can go at any moment (its socket with it), and what we
    // still do to it then fails with an X error, which GDK would end us for. One trap for the
    // life of the process takes every error no inner trap does.
    gdk_x11_display_error_trap_push(gdk_display_get_default());

    GError* error = nullptr;
    GSocket* socket = g_socket_new_from_fd(fd, &error);
    if (!socket) {
        std::fprintf(stderr, "mozembed-webhelper: fd %d: %s\n", fd, error->message);
        return 2;
    }
    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
    gchar* guid = g_dbus_generate_guid();
    GDBusAuthObserver* observer = g_dbus_auth_observer_new();
    g_signal_connect(observer, "authorize-authenticated-peer", G_CALLBACK(OnAuthorize), nullptr);
    gConnection = g_dbus_connection_new_sync(
        G_IO_STREAM(stream), guid,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                          G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
        observer, nullptr, &error);
    g_free(guid);
    if (!gConnection) {
        std::fprintf(stderr, "mozembed-webhelper: no connection: %s\n", error->message);
        return 2;
    }
    g_dbus_connection_set_exit_on_close(gConnection, FALSE);
    g_signal_connect(gConnection, "closed", G_CALLBACK(OnClosed), nullptr);

    Session::Get();
    gViews = new Views(Emit);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(wire::kIntrospection, &error);
    if (!node) g_error("mozembed-webhelper: %s", error->message);
    static const GDBusInterfaceVTable vtable = {OnMethod, nullptr, nullptr, {}};
    g_dbus_connection_register_object(gConnection, wire::kObjectPath, node->interfaces[0], &vtable, nullptr, nullptr,
                                      &error);
    g_dbus_connection_start_message_processing(gConnection);
    gtk_main();
    return 0;
}
