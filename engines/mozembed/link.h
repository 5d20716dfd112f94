// The widget library's side of the web helper: one helper process for the whole process,
// started with the first widget, spoken to over GDBus peer to peer on a socket pair. Nothing
// here waits for the helper: calls go out at once (queued while the connection is being set
// up) and their answers come back through the main loop; a call the helper does not answer
// within its time-out means a hung helper, which is killed. A helper that dies is reported to
// every widget, and the next call starts a new one.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace mozembed {

// What a widget hears from the helper about its view.
class Peer {
public:
    virtual void FromHelper(const char* signal, GVariant* parameters) = 0;
    // The helper of `generation` is gone (crashed, killed, hung); the widget's view with it.
    virtual void HelperLost(unsigned generation) = 0;

protected:
    ~Peer() = default;
};

class Link {
public:
    static Link& Get();

    // The generation of the running helper, starting one if none runs; 0 when it cannot be
    // started (no helper program, no display for it).
    unsigned Ensure();
    // The generation of the running helper, 0 when none runs.
    unsigned Running() const { return child_ ? generation_ : 0; }
    pid_t Pid() const { return child_; }

    guint NewViewId() { return nextView_++; }
    void Register(guint view, Peer* peer) { peers_[view] = peer; }
    void Unregister(guint view) { peers_.erase(view); }

    // Sends a call to the running helper; its answer is only awaited, within the time-out.
    void Call(const char* method, GVariant* parameters);
    // For test hooks: the answer, waited for by running the main loop at most `ms`; null when
    // none came (floating references of `parameters` are taken either way).
    GVariant* CallAndWait(const char* method, GVariant* parameters, int ms);

    // Ends the helper now, as if it had died (tests).
    void Kill();

    // Where the helper program is: beside this library, else where it is installed.
    static std::string HelperPath();

private:
    struct Queued {
        std::string method;
        GVariant* parameters;
        GAsyncReadyCallback done;
        gpointer data;
    };

    Link() = default;
    bool Start();
    void Send(const char* method, GVariant* parameters, GAsyncReadyCallback done, gpointer data);
    void Connected(GDBusConnection* connection);
    void Lost(unsigned generation);

    static void OnConnected(GObject*, GAsyncResult*, gpointer);
    static void OnReply(GObject*, GAsyncResult*, gpointer);
    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer);
    static void OnClosed(GDBusConnection*, gboolean, GError*, gpointer);
    static void OnChildExit(GPid, gint, gpointer);
    static gboolean OnHandshakeTimeout(gpointer);

    unsigned generation_ = 0;
    pid_t child_ = 0;
    guint childWatch_ = 0;
    guint handshakeTimeout_ = 0;
    GDBusConnection* connection_ = nullptr;
    guint subscription_ = 0;
    GCancellable* connecting_ = nullptr;
    std::vector<Queued> queue_;
    std::map<guint, Peer*> peers_;
    guint nextView_ = 1;
};

}  // namespace mozembed
