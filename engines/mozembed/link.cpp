/*
 * Starts the helper process, gives it one end of a socket pair and carries calls and signals over
 * that connection by GDBus. Ensure starts a helper; calls made before the handshake ends wait in
 * queue_, which Connected then sends in order. Replies, signals, timers and the child's exit
 * arrive as main loop callbacks that find the one Link through Get. Most carry the generation they
 * were made for, so one left from an earlier helper can be told apart. Failures end in Lost, which
 * clears the state before it tells the peers.
 */
#include "link.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "protocol.h"

namespace mozembed {

namespace {

// A call's answer, for CallAndWait; whoever finishes last frees it.
struct Wait {
    // Stays null if the call fails or the helper is lost, so done, not result, says that waiting
    // is over.
    GVariant* result = nullptr;
    bool done = false;
    bool abandoned = false;
};

void OnWaitReply(GObject* source, GAsyncResult* result, gpointer data) {
    Wait* wait = static_cast<Wait*>(data);
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    // CallAndWait has already returned, so nobody else will take the reply or free the Wait.
    if (wait->abandoned) {
        if (reply) g_variant_unref(reply);
        delete wait;
        return;
    }
    wait->result = reply;
    wait->done = true;
}

// Monotonic, so setting the system clock cannot stretch or cut a wait; 1234567 microseconds give
// 1234.
gint64 NowMs() { return g_get_monotonic_time() / 1000; }

}  // namespace

Link& Link::Get() {
    static Link* link = new Link();  // lives as long as the process, as the helper does
    return *link;
}

std::string Link::HelperPath() {
    const char* const kName = "/mozembed-webhelper";
    Dl_info info;
    // Looks up the library that holds this very function; realpath then follows symbolic links, so
    // /usr/lib/libx.so, if no link, gives /usr/lib/mozembed-webhelper.
    if (dladdr(reinterpret_cast<void*>(&Link::HelperPath), &info) && info.dli_fname) {
        if (char* real = realpath(info.dli_fname, nullptr)) {
            std::string path(real);
            std::free(real);
            path = path.substr(0, path.rfind('/')) + kName;
            if (access(path.c_str(), X_OK) == 0) return path;
        }
    }
#ifdef MOZEMBED_HELPER_INSTALLED
    if (access(MOZEMBED_HELPER_INSTALLED, X_OK) == 0) return MOZEMBED_HELPER_INSTALLED;
#endif
    return std::string();
}

// Returns once the process is started, not once it is connected; calls made in between are queued
// by Send.
unsigned Link::Ensure() {
    if (!child_ && !Start()) return 0;
    return generation_;
}

bool Link::Start() {
    std::string path = HelperPath();
    if (path.empty()) {
        g_warning("the web helper (mozembed-webhelper) is not installed beside libgtkembedmoz.so");
        return false;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    // The number must match targets below: the child gets ends[1] as descriptor 3 and reads
    // "--fd=3" from its command line.
    std::string fdOption = std::string(wire::kFdOption) + "3";
    const gchar* argv[] = {path.c_str(), fdOption.c_str(), nullptr};
    const gint sources[] = {ends[1]}, targets[] = {3};
    GPid pid = 0;
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib would detach the child, and the child watch below could not
    // wait for its exit.
    gboolean started = g_spawn_async_with_pipes_and_fds(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                                        nullptr, -1, -1, -1, sources, targets, 1, &pid, nullptr,
                                                        nullptr, nullptr, &error);
    // The child has its own copy. If ours stayed open, the socket would not report end of file
    // when the helper dies.
    close(ends[1]);
    if (!started) {
        g_warning("cannot start %s: %s", path.c_str(), error->message);
        g_error_free(error);
        close(ends[0]);
        return false;
    }
    GSocket* socket = g_socket_new_from_fd(ends[0], &error);
    if (!socket) {
        g_warning("web helper socket: %s", error->message);
        g_error_free(error);
        // A GSocket owns the descriptor only once it is made, so on failure it is still ours to
        // close. No child watch exists yet either, hence the direct waitpid.
        close(ends[0]);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    // Raised before any callback is set up, so each carries the new number. The first helper is 1,
    // which leaves 0 free to mean none.
    ++generation_;
    child_ = pid;
    gpointer generation = GUINT_TO_POINTER(generation_);
    childWatch_ = g_child_watch_add(pid, OnChildExit, generation);
    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
    g_object_unref(socket);
    connecting_ = g_cancellable_new();
    g_dbus_connection_new(G_IO_STREAM(stream), nullptr, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr,
                          connecting_, OnConnected, generation);
    g_object_unref(stream);
    handshakeTimeout_ = g_timeout_add(wire::kReplyTimeoutMs, OnHandshakeTimeout, generation);
    return true;
}

void Link::OnConnected(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_finish(result, &error);
    Link& link = Get();
    if (!connection) {
        bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        // A cancelled handshake comes from Lost, which has already cleaned up; killing then could
        // hit a helper started since.
        if (!cancelled) link.Kill();  // a helper that cannot speak is no helper
        return;
    }
    // The handshake may succeed just as its helper is given up; such a connection belongs to no
    // current helper and is dropped.
    if (GPOINTER_TO_UINT(data) != link.generation_ || !link.child_) {
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        g_object_unref(connection);
        return;
    }
    link.Connected(connection);
}

void Link::Connected(GDBusConnection* connection) {
    g_clear_object(&connecting_);
    if (handshakeTimeout_) g_source_remove(handshakeTimeout_);
    handshakeTimeout_ = 0;
    // Set before the queue is sent, since Send would otherwise put the calls back into queue_.
    connection_ = connection;
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    g_signal_connect(connection_, "closed", G_CALLBACK(OnClosed), GUINT_TO_POINTER(generation_));
    subscription_ = g_dbus_connection_signal_subscribe(connection_, nullptr, wire::kInterface, nullptr,
                                                       wire::kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal,
                                                       GUINT_TO_POINTER(generation_), nullptr);
    std::vector<Queued> queued;
    queued.swap(queue_);
    for (Queued& q : queued) {
        Send(q.method.c_str(), q.parameters, q.done, q.data);
        // Queueing took a full reference, and the D-Bus call takes its own, so ours is released
        // here.
        g_variant_unref(q.parameters);
    }
}

void Link::Send(const char* method, GVariant* parameters, GAsyncReadyCallback done, gpointer data) {
    if (!connection_) {
        // Sinking the floating reference keeps the parameters alive until Connected or Lost
        // releases them.
        queue_.push_back({method, g_variant_ref_sink(parameters), done, data});
        return;
    }
    g_dbus_connection_call(connection_, nullptr, wire::kObjectPath, wire::kInterface, method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, wire::kReplyTimeoutMs, nullptr, done, data);
}

void Link::Call(const char* method, GVariant* parameters) {
    if (!child_) {
        g_variant_unref(g_variant_ref_sink(parameters));
        return;
    }
    Send(method, parameters, OnReply, GUINT_TO_POINTER(generation_));
}

void Link::OnReply(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    // Other errors, such as one the helper itself returns, are ignored; only a time-out counts as
    // hung.
    bool hung = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    g_error_free(error);
    Link& link = Get();
    if (hung && GPOINTER_TO_UINT(data) == link.generation_) link.Kill();
}

GVariant* Link::CallAndWait(const char* method, GVariant* parameters, int ms) {
    const gint64 deadline = NowMs() + ms;
    if (!child_) {
        g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    Wait* wait = new Wait();
    // Without a connection yet the call is queued; its own time-out starts once it is sent.
    Send(method, parameters, OnWaitReply, wait);
    // A source that wakes the loop at the deadline, should nothing else.
    guint wake = g_timeout_add(static_cast<guint>(ms), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!wait->done && NowMs() < deadline) g_main_context_iteration(nullptr, TRUE);
    // The source is still there to remove because its callback returns G_SOURCE_CONTINUE.
    g_source_remove(wake);
    if (!wait->done) {
        wait->abandoned = true;  // the reply, if it ever comes, frees it
        return nullptr;
    }
    GVariant* result = wait->result;
    delete wait;
    return result;
}

void Link::OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                    GVariant* parameters, gpointer data) {
    Link& link = Get();
    // The first argument of each signal in the protocol is the view id, which picks the peer;
    // signals for unregistered views are dropped.
    if (GPOINTER_TO_UINT(data) != link.generation_ || g_variant_n_children(parameters) == 0) return;
    guint view = 0;
    g_variant_get_child(parameters, 0, "u", &view);
    auto it = link.peers_.find(view);
    if (it != link.peers_.end()) it->second->FromHelper(signal, parameters);
}

void Link::OnClosed(GDBusConnection*, gboolean, GError*, gpointer data) { Get().Lost(GPOINTER_TO_UINT(data)); }

void Link::OnChildExit(GPid pid, gint, gpointer data) {
    g_spawn_close_pid(pid);
    Link& link = Get();
    // After a restart the old process may exit late: with generation 2 running, the exit of 1
    // changes nothing.
    if (GPOINTER_TO_UINT(data) == link.generation_) {
        link.childWatch_ = 0;
        link.Lost(link.generation_);
    }
}

gboolean Link::OnHandshakeTimeout(gpointer data) {
    Link& link = Get();
    // Cleared first, as the source ends with this return and Lost must not remove it again.
    link.handshakeTimeout_ = 0;
    if (GPOINTER_TO_UINT(data) == link.generation_) link.Kill();
    return G_SOURCE_REMOVE;
}

void Link::Kill() {
    if (child_) kill(child_, SIGKILL);
    Lost(generation_);
}

void Link::Lost(unsigned generation) {
    // One death can be noticed several times, by the closed socket, the child watch and a
    // time-out. The first clears child_, and the rest stop here.
    if (generation != generation_ || !child_) return;
    kill(child_, SIGKILL);  // closed or hung: either way it is done with
    child_ = 0;
    if (handshakeTimeout_) g_source_remove(handshakeTimeout_);
    handshakeTimeout_ = 0;
    if (connecting_) {
        g_cancellable_cancel(connecting_);
        g_clear_object(&connecting_);
    }
    if (connection_) {
        g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        // Disconnected first, so that our own close does not come back through OnClosed.
        g_signal_handlers_disconnect_by_func(connection_, reinterpret_cast<gpointer>(OnClosed), GUINT_TO_POINTER(generation));
        g_dbus_connection_close(connection_, nullptr, nullptr, nullptr);
        g_clear_object(&connection_);
    }
    std::vector<Queued> queued;
    queued.swap(queue_);
    for (Queued& q : queued) {
        g_variant_unref(q.parameters);
        // Only OnWaitReply has a heap object as its data; for OnReply it is just the generation
        // number.
        if (q.done != OnWaitReply) continue;  // the others expect nothing
        Wait* wait = static_cast<Wait*>(q.data);
        if (wait->abandoned)
            delete wait;
        else
            wait->done = true;
    }
    // Widgets may go while they hear of it: look each up again.
    std::vector<guint> views;
    for (const auto& entry : peers_) views.push_back(entry.first);
    for (guint view : views) {
        auto it = peers_.find(view);
        // By now child_ is 0 and the queue is empty, so a peer may start a new helper from here;
        // the parameter still names the lost one.
        if (it != peers_.end()) it->second->HelperLost(generation);
    }
}

}  // namespace mozembed
