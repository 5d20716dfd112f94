// Gecko embedding stand-in: the GtkMozEmbed widget. The page itself is shown by a current
// browser engine in the web helper process (see link.h), inside this widget's GtkSocket; the
// widget keeps what the embedder may ask at any time (location, title, history) up to date
// from the helper's reports and turns them into the real widget's signals:
//   "open_uri" (may refuse) -> "net_start" -> "location" -> "progress" -> "title" -> "net_stop".
#include "standin/gtkmozembed.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link.h"
#include "protocol.h"

namespace {

namespace wire = mozembed::wire;
using mozembed::Link;

// These number the slots of gSignals, so LAST_SIGNAL has to stay last: it sizes the array. A
// signal added here also needs its registration in class_init, or its slot stays 0.
enum { LOCATION, TITLE, PROGRESS, NET_START, NET_STOP, NEW_WINDOW, VISIBILITY, OPEN_URI, LINK_MESSAGE, LAST_SIGNAL };
guint gSignals[LAST_SIGNAL];

// What a test hook waits for the helper at most.
const int kHookWaitMs = 15000;
// The largest page handed over in one piece (a message of the connection holds at most 128 MiB).
const size_t kStreamLimit = 64u << 20;

// malloc'd copies: the embedder frees them with free().
char* MallocCopy(const std::string& text) {
    // The extra byte is for the terminating NUL that c_str() carries: "abc" takes 4 bytes. When
    // malloc fails, the caller gets null.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// A JavaScript string literal of `text`.
std::string Quoted(const char* text) {
    // Bytes past ASCII stay as they are: the script is UTF-8, and a JavaScript string takes
    // no octal escapes of bytes.
    static const std::string kBeyondAscii = [] {
        // The counter is an int because a char could not step past 0xFF to end the loop. The
        // result lists the 128 bytes g_strescape is to leave alone.
        std::string bytes;
        for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
        return bytes;
    }();
    // Quotes, backslashes and control characters get a backslash form that JavaScript reads too,
    // so the text cannot end the literal early: a"b goes into the script as "a\"b".
    gchar* escaped = g_strescape(text, kBeyondAscii.c_str());
    std::string quoted = std::string("\"") + escaped + "\"";
    g_free(escaped);
    return quoted;
}

// The plug in a socket is the helper's window, and the helper may die at any moment, even
// while the socket takes the plug in: what GTK still asks of that window then fails with
// BadWindow, which must not end the embedding process as an error of its own would. So a
// BadWindow or BadDrawable for a window of another process (a foreign one, or one GDK does
// not know) is let go; every other error goes on to GDK's handler.
XErrorHandler gGdkErrorHandler = nullptr;

// Xlib calls this while it handles its connection, so it may not send requests to the server; the
// window lookup only reads GDK's own table. The return value is ignored by Xlib.
int OnXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        GdkWindow* window = gdk_window_lookup_for_display(gdk_x11_lookup_xdisplay(display), error->resourceid);
        if (!window || gdk_window_get_window_type(window) == GDK_WINDOW_FOREIGN) return 0;
    }
    // XSetErrorHandler may have returned null as the previous handler, so that is checked before
    // the call.
    return gGdkErrorHandler ? gGdkErrorHandler(display, error) : 0;
}

// Takes effect once per process. A second XSetErrorHandler would return OnXError itself as the
// previous handler, and the first error passed on would then recurse without end.
void KeepForeignWindowErrorsOurOwn() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    gGdkErrorHandler = XSetErrorHandler(OnXError);
}

// The first text is for a helper lost or a page reported as crashed; the second is for a load that
// finds no helper and cannot start one.
const char* const kEngineStopped = "The web engine stopped while it was showing this page.";
const char* const kEngineMissing = "The web engine could not be started.";

// The state behind one GtkMozEmbed: made in the widget's init, kept in its data field and deleted
// in its finalize. Dispose comes earlier and cuts the tie to the helper, while the getters keep
// working on what was last reported. Signal handlers may destroy the widget, so methods that emit
// hold a reference on it and look at disposed_ before they go on.
class Embed final : public mozembed::Peer {
public:
    explicit Embed(GtkMozEmbed* widget);
    ~Embed() { Dispose(); }
    void Dispose();

    GtkWidget* Box() const { return box_; }
    // The id stays the same for the widget's whole life; after a helper is lost, the next one is
    // asked to create a view under this same number.
    guint Id() const { return id_; }
    // A view for this widget in the running helper, starting it if need be.
    bool EnsureView();

    void LoadUrl(const char* url);
    void Realized();
    void Stop();
    // Going back or forward leaves historyIndex_ as it is; it moves when the helper sends its next
    // "History" report.
    void GoBack() { CallIfViewed("GoBack"); }
    void GoForward() { CallIfViewed("GoForward"); }
    // Both tests work on the last reported list. With 3 entries, index 1 allows both directions
    // and index 2 only back; with an empty list and index -1 neither holds.
    bool CanGoBack() const { return historyIndex_ > 0; }
    bool CanGoForward() const { return historyIndex_ + 1 < static_cast<int>(history_.size()); }
    const std::vector<std::string>& History() const { return history_; }
    int HistoryIndex() const { return historyIndex_; }

    void OpenStream(const char* baseUri, const char* mimeType);
    void AppendData(const char* data, size_t length);
    void CloseStream();
    bool StreamOpen() const { return streamOpen_; }

    bool HasTitle() const { return hasTitle_; }
    const std::string& Title() const { return title_; }
    bool HasLocation() const { return hasLocation_; }
    const std::string& Location() const { return location_; }
    const std::string& LinkMessage() const { return linkMessage_; }
    void SetChromeMask(guint32 mask) { chromeMask_ = mask; }
    guint32 ChromeMask() const { return chromeMask_; }
    void SetOpenUriOnLoad(bool emit) { openUriOnLoad_ = emit; }
    bool Loading() const { return loading_; }
    // This reads the error box's own visible flag, so the answer does not depend on whether the
    // embedder has shown the window around it.
    bool ShowsError() const { return gtk_widget_get_visible(error_); }

    // True means that a handler refused the load.
    bool EmitOpenUri(const std::string& uri);
    GtkMozEmbed* EmitNewWindow(guint32 mask);
    // Runs a script in the page; its result (a string as itself, else JSON), null on failure.
    gchar* RunScript(const char* script);
    bool Click(int x, int y, int clicks);

    void FromHelper(const char* signal, GVariant* parameters) override;
    void HelperLost(unsigned generation) override;

private:
    void Navigate(const std::string& url);
    void CallIfViewed(const char* method);
    void NewSocket();
    void SocketRealized();
    void ShowError(const char* why);
    void HideError();
    void Emit(guint signal);
    void Started();
    void Stopped();
    void AnswerOpenUri(guint ticket, const char* uri);
    void AnswerNewWindow(guint ticket, guint mask);

    static void OnSocketRealize(GtkWidget*, gpointer data) { static_cast<Embed*>(data)->SocketRealized(); }
    static gboolean OnPlugRemoved(GtkSocket*, gpointer) { return TRUE; }  // the socket stays for the next plug

    GtkMozEmbed* widget_;
    guint id_;
    GtkWidget* box_;
    GtkWidget* socket_ = nullptr;
    GtkWidget* error_;
    GtkWidget* errorLabel_;
    // A non-zero value alone does not prove the view exists: the helper may have been replaced, so
    // calls about the view first compare this with Link::Running().
    unsigned generation_ = 0;        // of the helper that holds our view; 0: none
    unsigned socketGeneration_ = 0;  // of the helper whose plug our socket is for
    // Set once and never cleared. Code that has just emitted a signal tests it, since the handler
    // may have destroyed the widget.
    bool disposed_ = false;
    // A flag of its own, because an empty string is also a URL that may be waiting.
    bool hasPending_ = false;
    std::string pendingUrl_;
    // True from just before "net_start" until just before "net_stop"; it is what keeps the two
    // signals paired.
    bool loading_ = false;
    bool requested_ = false;  // a load went to the helper and has not started yet
    // Lets the getter answer null before the first report, apart from an empty location. hasTitle_
    // does the same for the title, but a report can also switch it off again.
    bool hasLocation_ = false;
    std::string location_;
    bool hasTitle_ = false;
    std::string title_;
    std::vector<std::string> history_;
    int historyIndex_ = -1;
    guint32 chromeMask_ = 0;
    bool openUriOnLoad_ = true;
    bool streamOpen_ = false;
    std::string streamBase_;
    std::string streamMime_;
    std::string streamBytes_;
    std::string linkMessage_;
};

// Usable from the moment init has stored the pointer until finalize; the Embed constructor runs
// before that, so nothing it calls may come through here.
Embed* Impl(GtkMozEmbed* embed) { return static_cast<Embed*>(embed->data); }

// The widget is registered before EnsureView so that the first reports about the new view find
// their receiver, and the X error handler is in place before a socket can take a plug in. A helper
// that cannot be started is no error here: the next load tries again.
Embed::Embed(GtkMozEmbed* widget) : widget_(widget), id_(Link::Get().NewViewId()) {
    box_ = gtk_vbox_new(FALSE, 0);
    // Shown in place of the page when the engine is gone; white, as a browser's error page.
    error_ = gtk_event_box_new();
    // The fields are pixel, red, green and blue, with 16 bits for each colour, so 0xffff is full
    // strength.
    GdkColor white = {0, 0xffff, 0xffff, 0xffff};
    gtk_widget_modify_bg(error_, GTK_STATE_NORMAL, &white);
    errorLabel_ = gtk_label_new(nullptr);
    gtk_misc_set_alignment(GTK_MISC(errorLabel_), 0, 0);
    gtk_misc_set_padding(GTK_MISC(errorLabel_), 24, 24);
    gtk_label_set_line_wrap(GTK_LABEL(errorLabel_), TRUE);
    gtk_container_add(GTK_CONTAINER(error_), errorLabel_);
    gtk_widget_show(errorLabel_);
    gtk_widget_set_no_show_all(error_, TRUE);  // an embedder's show_all shows the page, not this
    // Error box and socket both expand to fill the box. ShowError and HideError swap them, so that
    // one of them has the whole area.
    gtk_box_pack_end(GTK_BOX(box_), error_, TRUE, TRUE, 0);
    gtk_widget_show(box_);
    Link::Get().Register(id_, this);
    KeepForeignWindowErrorsOurOwn();
    EnsureView();
}

// May run several times, since GObject can dispose an object more than once and the destructor
// calls it again; the flag makes later calls do nothing.
void Embed::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    Link& link = Link::Get();
    link.Unregister(id_);
    // Only the helper that made the view is told to drop it. A later helper was never told of this
    // view by the widget.
    if (generation_ && generation_ == link.Running()) link.Call("DestroyView", g_variant_new("(u)", id_));
    // From here on CallIfViewed, RunScript and Click find no view and return without a call.
    generation_ = 0;
}

// Leaves a view of the running helper as it is, otherwise makes one. Say the view belonged to
// generation 3 and Ensure now returns 4: the new helper gets "CreateView" with the old id, and
// NewSocket replaces the socket that was made for 3.
bool Embed::EnsureView() {
    if (disposed_) return false;
    Link& link = Link::Get();
    if (generation_ && generation_ == link.Running()) return true;
    generation_ = link.Ensure();
    if (!generation_) return false;
    // This must go out before NewSocket, which may send "Embed" for the same id at once; the
    // helper has to know the view by then.
    link.Call("CreateView", g_variant_new("(u)", id_));
    NewSocket();
    return true;
}

// A socket for the running helper's plug; one that held a plug of an earlier helper goes.
void Embed::NewSocket() {
    if (socket_ && socketGeneration_ == generation_) return;
    if (socket_) gtk_widget_destroy(socket_);
    // A fresh socket is needed per helper, because the old one may still hold what is left of the
    // plug of a process that is gone.
    socket_ = gtk_socket_new();
    socketGeneration_ = generation_;
    // Connected to run after GtkSocket's own realize handler, which creates the X window; before
    // that the socket has no id to hand out.
    g_signal_connect_after(socket_, "realize", G_CALLBACK(OnSocketRealize), this);
    g_signal_connect(socket_, "plug-removed", G_CALLBACK(OnPlugRemoved), this);
    gtk_box_pack_start(GTK_BOX(box_), socket_, TRUE, TRUE, 0);
    // While the error page is up the new socket stays hidden; HideError shows it when the next
    // load starts.
    if (!gtk_widget_get_visible(error_)) gtk_widget_show(socket_);
    if (gtk_widget_get_realized(socket_)) SocketRealized();
}

// Sends the helper the window to plug its view into. Realizing may come long after the socket was
// made, so a socket or view of a helper that no longer runs is passed over.
void Embed::SocketRealized() {
    if (socketGeneration_ != generation_ || generation_ != Link::Get().Running()) return;
    // Kept in a guint64 because the "t" in the format reads exactly 64 bits from the argument
    // list; a narrower type would garble the call.
    guint64 id = gtk_socket_get_id(GTK_SOCKET(socket_));
    Link::Get().Call("Embed", g_variant_new("(ut)", id_, id));
}

void Embed::ShowError(const char* why) {
    // Only the inserted text is escaped, not the format, so an ampersand in `why` cannot break the
    // markup.
    gchar* markup = g_markup_printf_escaped(
        "<span size=\"x-large\" weight=\"bold\">The page could not be shown</span>\n\n%s\n\n"
        "Load it again to start the engine anew.",
        why);
    gtk_label_set_markup(GTK_LABEL(errorLabel_), markup);
    g_free(markup);
    // There is no socket yet when no helper could be started since the widget was made.
    if (socket_) gtk_widget_hide(socket_);
    gtk_widget_show(error_);
}

void Embed::HideError() {
    gtk_widget_hide(error_);
    if (socket_) gtk_widget_show(socket_);
}

// The handlers run inside this call and may load, stop or destroy the widget, so callers set their
// state first and hold a reference on the widget.
void Embed::Emit(guint signal) { g_signal_emit(widget_, gSignals[signal], 0); }

bool Embed::EmitOpenUri(const std::string& uri) {
    // Stays FALSE when no handler is connected, so the load then goes ahead.
    gboolean refused = FALSE;
    // The signal is registered with static scope, so handlers see this very string without a copy;
    // one that wants to keep it must copy it.
    g_signal_emit(widget_, gSignals[OPEN_URI], 0, uri.c_str(), &refused);
    return refused;
}

// Handlers answer by writing a widget through the pointer argument. Null comes back when none did,
// or when what they wrote is not a GtkMozEmbed.
GtkMozEmbed* Embed::EmitNewWindow(guint32 mask) {
    GtkMozEmbed* created = nullptr;
    g_signal_emit(widget_, gSignals[NEW_WINDOW], 0, &created, mask);
    return created && GTK_IS_MOZ_EMBED(created) ? created : nullptr;
}

void Embed::LoadUrl(const char* url) {
    // The real widget loads only once it is realized; until then the URL waits.
    if (!gtk_widget_get_realized(GTK_WIDGET(widget_))) {
        hasPending_ = true;
        // Only the last URL is kept: after loads of "a" and then "b" on an unrealized widget,
        // realizing it loads "b", and "open_uri" is never emitted for "a".
        pendingUrl_ = url;
        return;
    }
    Navigate(url);
}

void Embed::Realized() {
    if (!hasPending_) return;
    // The flag and the URL are cleared before Navigate, because its handlers may ask for another
    // load, which must not be mixed up with this one.
    hasPending_ = false;
    std::string url;
    url.swap(pendingUrl_);
    Navigate(url);
}

// The common path of immediate and waiting loads: ask the embedder, make sure of a view, then send
// the URL. "net_start" does not come from here in the normal case but from the helper's
// "LoadStarted".
void Embed::Navigate(const std::string& url) {
    // An "open_uri" handler may drop the last reference to the widget; this one keeps it and this
    // object alive until the method ends.
    g_object_ref(widget_);
    bool refused = openUriOnLoad_ && EmitOpenUri(url);
    if (!refused && !disposed_) {
        if (EnsureView()) {
            // Remembered so that, if the helper dies before it reports the start, HelperLost can
            // still emit the pair of signals.
            requested_ = true;
            Link::Get().Call("LoadUri", g_variant_new("(us)", id_, url.c_str()));
        } else {
            // Still one "net_start" and one "net_stop", around a page that says why.
            Started();
            // Comes after Started, which hides the error page.
            ShowError(kEngineMissing);
            if (!disposed_) Stopped();
        }
    }
    g_object_unref(widget_);
}

// Also forgets a URL still waiting for realize. With requested_ cleared, a helper lost afterwards
// brings no "net_start" for the stopped load. loading_ stays as it is: a load under way ends with
// the helper's report or its loss.
void Embed::Stop() {
    hasPending_ = false;
    requested_ = false;
    pendingUrl_.clear();
    CallIfViewed("Stop");
}

// For methods whose one argument is the view id. It never starts a helper: without a view there is
// nothing to stop and no history to move in.
void Embed::CallIfViewed(const char* method) {
    if (generation_ && generation_ == Link::Get().Running()) Link::Get().Call(method, g_variant_new("(u)", id_));
}

// Streams work before the widget is realized too (the real widget needs it realized).
void Embed::OpenStream(const char* baseUri, const char* mimeType) {
    // Opening again while a stream is open drops the bytes collected so far.
    streamOpen_ = true;
    streamBase_ = baseUri ? baseUri : "";
    // A null or empty type means HTML.
    streamMime_ = mimeType && *mimeType ? mimeType : "text/html";
    streamBytes_.clear();
}

void Embed::AppendData(const char* data, size_t length) {
    // Beyond what one message carries, the page is cut, as a page too long for memory would be.
    length = std::min(length, kStreamLimit - std::min(kStreamLimit, streamBytes_.size()));
    // With 60 MiB collected, a piece of 10 MiB is cut to the 4 MiB left under the limit, and later
    // pieces add nothing. The inner minimum keeps the unsigned subtraction from wrapping.
    streamBytes_.append(data, length);
}

// Sends what was collected as one page. Unlike Navigate it emits no "open_uri", and it does not
// wait for the widget to be realized. A stream closed without data loads an empty page.
void Embed::CloseStream() {
    streamOpen_ = false;
    std::string bytes;
    // The bytes leave the member before any signal goes out, so a handler that opens a new stream
    // starts with an empty buffer, and the memory is freed on return.
    bytes.swap(streamBytes_);
    g_object_ref(widget_);
    if (EnsureView()) {
        // The array is copied into the variant with an element size of 1; the "@ay" in the format
        // below then takes over the floating reference.
        GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
        requested_ = true;
        Link::Get().Call("LoadBytes",
                         g_variant_new("(u@ayss)", id_, data, streamMime_.c_str(), streamBase_.c_str()));
    } else {
        Started();
        ShowError(kEngineMissing);
        if (!disposed_) Stopped();
    }
    g_object_unref(widget_);
}

// Runs for the helper's "LoadStarted" and also for loads that fail without a helper, so every load
// begins with the same steps.
void Embed::Started() {
    requested_ = false;
    // A new load takes the place of an error page left by an earlier one.
    HideError();
    if (loading_) {  // the engine began another load without ending this one: end it here
        loading_ = false;
        Emit(NET_STOP);
        // The "net_stop" handler destroyed the widget, so no "net_start" may follow.
        if (disposed_) return;
    }
    // Set before the signal, so that a handler asking whether the widget is loading gets the new
    // state.
    loading_ = true;
    Emit(NET_START);
}

void Embed::Stopped() {
    // A finish reported twice, or without a start, emits nothing.
    if (!loading_) return;
    loading_ = false;
    Emit(NET_STOP);
}

// The helper's question carries a ticket, which goes back with the answer so that it can be
// matched to the load that waits for it.
void Embed::AnswerOpenUri(guint ticket, const char* uri) {
    // Kept in a local because generation_ falls to 0 when the handler destroys the widget or the
    // helper is lost meanwhile.
    unsigned generation = generation_;
    bool refused = EmitOpenUri(uri);
    // Answered for the helper that asked, even when the widget went meanwhile.
    if (generation == Link::Get().Running())
        Link::Get().Call("Answer", g_variant_new("(ub)", ticket, disposed_ ? TRUE : refused));
}

// Answers with the id of the view that is to show the new window. The view stays 0 when no handler
// made a widget, when a handler gave back this same widget, or when the helper changed meanwhile.
void Embed::AnswerNewWindow(guint ticket, guint mask) {
    unsigned generation = generation_;
    GtkMozEmbed* created = EmitNewWindow(mask);
    guint view = 0;
    // The new widget's view must be in the same helper, made before the answer arrives.
    if (created && created != widget_ && Impl(created) && Impl(created)->EnsureView() &&
        generation == Link::Get().Running())
        view = Impl(created)->Id();
    if (generation == Link::Get().Running())
        Link::Get().Call("AnswerNewWindow", g_variant_new("(uu)", ticket, view));
}

// Takes one report apart by its name and updates the stored state before it emits the matching
// signal, so the getters already give the new values inside the handlers. Unknown names are
// ignored.
void Embed::FromHelper(const char* signal, GVariant* p) {
    auto is = [signal](const char* name) { return std::strcmp(signal, name) == 0; };
    guint view = 0, ticket = 0, mask = 0;
    // The "&s" format lends a pointer into the variant instead of a copy; it holds as long as `p`
    // does, so text to be kept is copied into a string.
    const gchar* text = nullptr;
    gboolean flag = FALSE;
    // Any of the signals below may make a handler drop the last reference to the widget.
    g_object_ref(widget_);
    if (is("LoadStarted")) {
        Started();
    } else if (is("Location")) {
        g_variant_get(p, "(u&s)", &view, &text);
        hasLocation_ = true;
        location_ = text;
        Emit(LOCATION);
    } else if (is("Title")) {
        g_variant_get(p, "(ub&s)", &view, &flag, &text);
        // A false flag makes the title getter return null, whatever text came with the report.
        hasTitle_ = flag;
        title_ = text;
        Emit(TITLE);
    } else if (is("Progress")) {
        gint cur = 0, max = 0;
        g_variant_get(p, "(uii)", &view, &cur, &max);
        g_signal_emit(widget_, gSignals[PROGRESS], 0, cur, max);
    } else if (is("History")) {
        GVariantIter* uris = nullptr;
        gint index = -1;
        g_variant_get(p, "(uasi)", &view, &uris, &index);
        // The report carries the complete list, so the old one is replaced rather than added to.
        // No signal is emitted for it.
        history_.clear();
        while (g_variant_iter_next(uris, "&s", &text)) history_.push_back(text);
        g_variant_iter_free(uris);
        // An index past the end becomes -1: 3 entries with index 3 give -1. The cast keeps the
        // comparison signed; against an unsigned size, -1 would count as a huge number.
        historyIndex_ = index < static_cast<gint>(history_.size()) ? index : -1;
    } else if (is("LoadFinished")) {
        Stopped();
    } else if (is("LinkMessage")) {
        g_variant_get(p, "(u&s)", &view, &text);
        linkMessage_ = text;
        Emit(LINK_MESSAGE);
    } else if (is("OpenUri")) {
        g_variant_get(p, "(uu&s)", &view, &ticket, &text);
        AnswerOpenUri(ticket, text);
    } else if (is("NewWindow")) {
        g_variant_get(p, "(uuu)", &view, &ticket, &mask);
        AnswerNewWindow(ticket, mask);
    } else if (is("Visibility")) {
        g_variant_get(p, "(ub)", &view, &flag);
        g_signal_emit(widget_, gSignals[VISIBILITY], 0, flag);
    } else if (is("Crashed")) {
        // The helper itself still runs and generation_ is kept, so the next load goes to the same
        // view and Started takes the error page away.
        ShowError(kEngineStopped);
    }
    g_object_unref(widget_);
}

// Three cases: a load asked for but not started gets "net_start" and "net_stop", a load under way
// gets its "net_stop", and an idle widget gets no signal. The error page shows in each of them.
void Embed::HelperLost(unsigned generation) {
    // The loss of a helper that does not hold this widget's view is of no concern here.
    if (generation != generation_) return;
    // Cleared before any signal, so that a handler that loads again gets a new helper through
    // EnsureView.
    generation_ = 0;
    history_.clear();  // it went with the engine
    historyIndex_ = -1;
    g_object_ref(widget_);
    // A load asked for still ends with its "net_stop", started or not.
    if (requested_ && !loading_) Started();
    // After Started, which would hide it again, and before "net_stop", so that the handler finds
    // the error page up.
    ShowError(kEngineStopped);
    if (!disposed_) Stopped();
    g_object_unref(widget_);
}

// Blocks until the helper answers, for kHookWaitMs at most. It does not start a helper: without a
// view there is no page to run a script in.
gchar* Embed::RunScript(const char* script) {
    // The second test is needed because with no helper and no view both numbers are 0 and compare
    // equal.
    if (generation_ != Link::Get().Running() || !generation_) return nullptr;
    GVariant* reply = Link::Get().CallAndWait("RunScript", g_variant_new("(us)", id_, script), kHookWaitMs);
    if (!reply) return nullptr;
    gboolean ok = FALSE;
    gchar* result = nullptr;
    // The plain "s" allocates a copy, so the string outlives the reply: it is freed here on
    // failure and otherwise belongs to the caller, who releases it with g_free.
    g_variant_get(reply, "(bs)", &ok, &result);
    g_variant_unref(reply);
    if (!ok) {
        g_free(result);
        return nullptr;
    }
    return result;
}

// True says that the helper answered, not that anything was hit.
bool Embed::Click(int x, int y, int clicks) {
    if (generation_ != Link::Get().Running() || !generation_) return false;
    GVariant* reply = Link::Get().CallAndWait("Click", g_variant_new("(uiii)", id_, x, y, clicks), kHookWaitMs);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
}

}  // namespace

// Defines the type function and gtk_moz_embed_parent_class, and expects functions named
// gtk_moz_embed_init and gtk_moz_embed_class_init.
G_DEFINE_TYPE(GtkMozEmbed, gtk_moz_embed, GTK_TYPE_BIN)

static void gtk_moz_embed_dispose(GObject* object) {
    GtkMozEmbed* embed = GTK_MOZ_EMBED(object);
    // Ends the view before the parent class destroys the children, the socket with the helper's
    // plug among them. The data pointer stays until finalize.
    if (embed->data) Impl(embed)->Dispose();
    G_OBJECT_CLASS(gtk_moz_embed_parent_class)->dispose(object);
}

static void gtk_moz_embed_finalize(GObject* object) {
    GtkMozEmbed* embed = GTK_MOZ_EMBED(object);
    // Waits until finalize because a disposed widget can still be referenced, and its getters read
    // this object.
    delete Impl(embed);
    embed->data = nullptr;
    G_OBJECT_CLASS(gtk_moz_embed_parent_class)->finalize(object);
}

// The widget has its own window, as the real one does.
static void gtk_moz_embed_realize(GtkWidget* widget) {
    gtk_widget_set_realized(widget, TRUE);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    GdkWindowAttr attributes = {};
    attributes.x = allocation.x;
    attributes.y = allocation.y;
    attributes.width = allocation.width;
    attributes.height = allocation.height;
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gtk_widget_get_visual(widget);
    attributes.colormap = gtk_widget_get_colormap(widget);
    // Exposure is added to the events the embedder selected, because GTK needs it to draw the
    // background.
    attributes.event_mask = gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK;
    GdkWindow* window = gdk_window_new(gtk_widget_get_parent_window(widget), &attributes,
                                       GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL | GDK_WA_COLORMAP);
    gtk_widget_set_window(widget, window);
    // GTK finds the widget an event belongs to through this pointer; without it the window's
    // events would reach no widget.
    gdk_window_set_user_data(window, widget);
    // Needs the window in place, and may swap the widget's style for another one, so the
    // background is set from the style fetched afterwards.
    gtk_widget_style_attach(widget);
    gtk_style_set_background(gtk_widget_get_style(widget), window, GTK_STATE_NORMAL);
    // Last, because it may start the waiting load and run handlers, which should find a widget
    // with its window.
    Impl(GTK_MOZ_EMBED(widget))->Realized();
}

// Twice the border plus what the child asks for: a border of 5 around a child of 100 by 50 gives
// 110 by 60. Without a visible child only the border counts.
static void gtk_moz_embed_size_request(GtkWidget* widget, GtkRequisition* requisition) {
    guint border = gtk_container_get_border_width(GTK_CONTAINER(widget));
    requisition->width = requisition->height = static_cast<gint>(border * 2);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && gtk_widget_get_visible(child)) {
        GtkRequisition childRequisition;
        gtk_widget_size_request(child, &childRequisition);
        requisition->width += childRequisition.width;
        requisition->height += childRequisition.height;
    }
}

static void gtk_moz_embed_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
    gtk_widget_set_allocation(widget, allocation);
    // Before realize there is no window to move; realize then creates it from the allocation
    // stored above.
    if (gtk_widget_get_realized(widget))
        gdk_window_move_resize(gtk_widget_get_window(widget), allocation->x, allocation->y, allocation->width,
                               allocation->height);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && gtk_widget_get_visible(child)) {
        gint border = static_cast<gint>(gtk_container_get_border_width(GTK_CONTAINER(widget)));
        // Positions are relative to the widget's own window, so the child starts at the border and
        // not at allocation->x. The size stays at 1 or more: a width of 8 with borders of 5 would
        // come to -2.
        GtkAllocation inner = {border, border, MAX(allocation->width - 2 * border, 1),
                               MAX(allocation->height - 2 * border, 1)};
        gtk_widget_size_allocate(child, &inner);
    }
}

static void gtk_moz_embed_class_init(GtkMozEmbedClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->dispose = gtk_moz_embed_dispose;
    objectClass->finalize = gtk_moz_embed_finalize;
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->realize = gtk_moz_embed_realize;
    widgetClass->size_request = gtk_moz_embed_size_request;
    widgetClass->size_allocate = gtk_moz_embed_size_allocate;

    GType type = G_TYPE_FROM_CLASS(klass);
    // The signals without arguments differ only in slot, name and class handler offset, so one
    // loop registers them; those with arguments follow singly.
    struct VoidSignal {
        guint index;
        const char* name;
        glong offset;
    } const voids[] = {
        {LOCATION, "location", G_STRUCT_OFFSET(GtkMozEmbedClass, location)},
        {TITLE, "title", G_STRUCT_OFFSET(GtkMozEmbedClass, title)},
        {NET_START, "net_start", G_STRUCT_OFFSET(GtkMozEmbedClass, net_start)},
        {NET_STOP, "net_stop", G_STRUCT_OFFSET(GtkMozEmbedClass, net_stop)},
        {LINK_MESSAGE, "link_message", G_STRUCT_OFFSET(GtkMozEmbedClass, link_message)},
    };
    for (const VoidSignal& s : voids)
        gSignals[s.index] = g_signal_new(s.name, type, G_SIGNAL_RUN_FIRST, static_cast<guint>(s.offset), nullptr,
                                         nullptr, nullptr, G_TYPE_NONE, 0);
    // The two integers are the current and the maximum value, in the order in which FromHelper
    // emits them.
    gSignals[PROGRESS] = g_signal_new("progress", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, progress),
                                      nullptr, nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_INT, G_TYPE_INT);
    // The pointer is the address of a GtkMozEmbed pointer for the handler to fill; the number is
    // the chrome mask.
    gSignals[NEW_WINDOW] =
        g_signal_new("new_window", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, new_window), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_POINTER, G_TYPE_UINT);
    gSignals[VISIBILITY] =
        g_signal_new("visibility", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkMozEmbedClass, visibility), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
    // RUN_LAST with no class handler: the last user handler's answer is final.
    gSignals[OPEN_URI] =
        g_signal_new("open_uri", type, G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(GtkMozEmbedClass, open_uri), nullptr, nullptr,
                     nullptr, G_TYPE_BOOLEAN, 1, G_TYPE_STRING | G_SIGNAL_TYPE_STATIC_SCOPE);
}

static void gtk_moz_embed_init(GtkMozEmbed* embed) {
    // Says that the widget brings its own window; it goes with the realize function above, which
    // creates one.
    gtk_widget_set_has_window(GTK_WIDGET(embed), TRUE);
    Embed* impl = new Embed(embed);
    embed->data = impl;
    // The vbox is the bin's only child. Error page and socket change inside it, so the bin never
    // has to swap children.
    gtk_container_add(GTK_CONTAINER(embed), impl->Box());
}

GtkWidget* gtk_moz_embed_new(void) { return GTK_WIDGET(g_object_new(GTK_TYPE_MOZ_EMBED, nullptr)); }

void gtk_moz_embed_set_chrome_mask(GtkMozEmbed* embed, guint32 flags) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->SetChromeMask(flags);
}

// Null is turned down with a GLib warning; an empty string goes through.
void gtk_moz_embed_load_url(GtkMozEmbed* embed, const char* url) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    g_return_if_fail(url != nullptr);
    Impl(embed)->LoadUrl(url);
}

void gtk_moz_embed_stop_load(GtkMozEmbed* embed) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->Stop();
}

#ifndef STANDIN_WITHOUT_GET_TITLE
// Null until the helper has reported a title; otherwise a copy for the caller to free().
char* gtk_moz_embed_get_title(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    return Impl(embed)->HasTitle() ? MallocCopy(Impl(embed)->Title()) : nullptr;
}
#endif

// The link under the pointer ("" when none), newly allocated as the other getters.
char* gtk_moz_embed_get_link_message(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    return MallocCopy(Impl(embed)->LinkMessage());
}

// Gives the location last reported by the helper, not a URL that was merely asked for; null before
// the first report.
char* gtk_moz_embed_get_location(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    return Impl(embed)->HasLocation() ? MallocCopy(Impl(embed)->Location()) : nullptr;
}

void gtk_moz_embed_open_stream(GtkMozEmbed* embed, const char* base_uri, const char* mime_type) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->OpenStream(base_uri, mime_type);
}

// Data without an open stream is refused with a warning. A null pointer is accepted only along
// with a length of 0, which adds nothing.
void gtk_moz_embed_append_data(GtkMozEmbed* embed, const char* data, guint32 len) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    g_return_if_fail(Impl(embed)->StreamOpen());
    g_return_if_fail(data != nullptr || len == 0);
    if (len) Impl(embed)->AppendData(data, len);
}

void gtk_moz_embed_close_stream(GtkMozEmbed* embed) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    g_return_if_fail(Impl(embed)->StreamOpen());
    Impl(embed)->CloseStream();
}

#ifndef STANDIN_WITHOUT_RENDER_DATA
// Open, append and close in one call, so a stream that was already open loses what it had
// collected.
void gtk_moz_embed_render_data(GtkMozEmbed* embed, const char* data, guint32 len, const char* base_uri,
                               const char* mime_type) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    gtk_moz_embed_open_stream(embed, base_uri, mime_type);
    gtk_moz_embed_append_data(embed, data, len);
    gtk_moz_embed_close_stream(embed);
}
#endif

// Answered from the last history report without a call to the helper.
gboolean gtk_moz_embed_can_go_back(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->CanGoBack();
}

gboolean gtk_moz_embed_can_go_forward(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->CanGoForward();
}

void gtk_moz_embed_go_back(GtkMozEmbed* embed) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->GoBack();
}

void gtk_moz_embed_go_forward(GtkMozEmbed* embed) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->GoForward();
}

// --- test hooks ---

gchar* standin_moz_run_script(GtkMozEmbed* embed, const char* script) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && script, nullptr);
    return Impl(embed)->RunScript(script);
}

// A page without a body gives an empty string, a failed script null.
gchar* standin_moz_get_text(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    return Impl(embed)->RunScript("document.body ? document.body.innerText : ''");
}

// Runs `script` (and frees it), which answers "x y" in the view or "" for nowhere, and clicks
// there `clicks` times in a row.
static gboolean ClickWhereScriptSays(GtkMozEmbed* embed, gchar* script, int clicks) {
    gchar* where = Impl(embed)->RunScript(script);
    g_free(script);
    int x = 0, y = 0;
    // Both numbers must be there: "120 45" leads to a click, while "" or a failed script ends in
    // FALSE without one.
    bool found = where && std::sscanf(where, "%d %d", &x, &y) == 2;
    g_free(where);
    return found && Impl(embed)->Click(x, y, clicks);
}

// A link broken over lines has several boxes, so the first is used, at most 4 pixels in from its
// left edge. A box at left 100 and top 40, 60 wide and 20 high, gives "104 50". When the first
// matching link is not drawn, the script answers "" and the result is FALSE.
gboolean standin_moz_click_link(GtkMozEmbed* embed, const char* href) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && href, FALSE);
    // The link as written or as resolved, brought into view; then a click where it is drawn.
    gchar* script = g_strdup_printf(
        "(() => { const want = %s;"
        "  for (const a of document.querySelectorAll('a[href]')) {"
        "    if (a.getAttribute('href') !== want && a.href !== want) continue;"
        "    a.scrollIntoView({block: 'center'});"
        "    const r = a.getClientRects()[0]; if (!r) return '';"
        "    return Math.round(r.left + Math.min(r.width / 2, 4)) + ' ' + Math.round(r.top + r.height / 2); }"
        "  return ''; })()",
        Quoted(href).c_str());
    return ClickWhereScriptSays(embed, script, 1);
}

// RunScript hands over results other than strings as JSON, so a script's true arrives as the text
// "true". A failed script counts as no.
static gboolean ScriptSays(GtkMozEmbed* embed, const std::string& script) {
    gchar* result = Impl(embed)->RunScript(script.c_str());
    gboolean yes = result && std::strcmp(result, "true") == 0;
    g_free(result);
    return yes;
}

// A form number out of range gives undefined in the script, and with it FALSE, as does an unknown
// field name. Assigning the value this way fires no input or change event in the page.
gboolean standin_moz_set_field(GtkMozEmbed* embed, int form, const char* name, const char* value) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && name && value, FALSE);
    return ScriptSays(embed, "(f => { const e = f && f.elements[" + Quoted(name) +
                                 "]; if (!e) return false; e.value = " + Quoted(value) + "; return true; })(document.forms[" +
                                 std::to_string(form) + "])");
}

// TRUE only when the field has really become the active element.
gboolean standin_moz_focus_field(GtkMozEmbed* embed, int form, const char* name) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && name, FALSE);
    return ScriptSays(embed,
                      "(f => { const e = f && f.elements[" + Quoted(name) +
                          "]; if (!e || !e.focus) return false; e.focus(); return document.activeElement === e; })"
                          "(document.forms[" +
                          std::to_string(form) + "])");
}

// requestSubmit runs the form's validation and submit handlers, which submit() would skip. Without
// a button name it gets undefined, which submits without naming a button.
gboolean standin_moz_submit_form(GtkMozEmbed* embed, int form, const char* button_name) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    std::string button = button_name ? "f.elements[" + Quoted(button_name) + "]" : "undefined";
    return ScriptSays(embed, "(f => { if (!f) return false; f.requestSubmit(" + button + "); return true; })(document.forms[" +
                                 std::to_string(form) + "])");
}

// Each text node is searched by itself, so text that runs across an inline element is not found.
// The range covers one whole character, even one of two UTF-16 units, and the click goes to its
// middle. The page scrolls only when that character is above or below the view, and an undrawn one
// gives FALSE.
gboolean standin_moz_click_text(GtkMozEmbed* embed, const char* text, int clicks) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && text && *text, FALSE);
    if (clicks < 1 || clicks > 3) return FALSE;
    // The first character of the first text of the page that holds `text`, brought into view.
    gchar* script = g_strdup_printf(
        "(() => { const want = %s;"
        "  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
        "  for (let n; (n = walk.nextNode());) {"
        "    const at = n.data.indexOf(want); if (at < 0) continue;"
        "    const r = document.createRange();"
        "    r.setStart(n, at); r.setEnd(n, at + String.fromCodePoint(want.codePointAt(0)).length);"
        "    let b = r.getBoundingClientRect();"
        "    if (b.top < 0 || b.bottom > innerHeight) { n.parentElement.scrollIntoView({block: 'center'});"
        "      b = r.getBoundingClientRect(); }"
        "    if (!b.width || !b.height) return '';"
        "    return Math.floor(b.left + b.width / 2) + ' ' + Math.floor(b.top + b.height / 2); }"
        "  return ''; })()",
        Quoted(text).c_str());
    return ClickWhereScriptSays(embed, script, clicks);
}

gboolean standin_moz_click_at(GtkMozEmbed* embed, int x, int y) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->Click(x, y, 1);
}

// Goes the same way as a click, with a count of 0.
gboolean standin_moz_point_at(GtkMozEmbed* embed, int x, int y) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->Click(x, y, 0);
}

int standin_moz_get_history_length(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), 0);
    return static_cast<int>(Impl(embed)->History().size());
}

int standin_moz_get_history_index(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), -1);
    return Impl(embed)->HistoryIndex();
}

// The pointer leads into the stored list and holds only until the next history report, the loss of
// the helper or the end of the widget. An index out of range gives null.
const char* standin_moz_get_history_url(GtkMozEmbed* embed, int index) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    const std::vector<std::string>& history = Impl(embed)->History();
    return index >= 0 && index < static_cast<int>(history.size()) ? history[index].c_str() : nullptr;
}

void standin_moz_set_open_uri_on_load(GtkMozEmbed* embed, gboolean emit) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    Impl(embed)->SetOpenUriOnLoad(emit);
}

gboolean standin_moz_is_loading(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->Loading();
}

gboolean standin_moz_shows_error(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), FALSE);
    return Impl(embed)->ShowsError();
}

guint32 standin_moz_get_chrome_mask(GtkMozEmbed* embed) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), 0);
    return Impl(embed)->ChromeMask();
}

// Emits the signal straight from here, with no helper involved, to try the embedder's handler
// alone.
void standin_moz_emit_visibility(GtkMozEmbed* embed, gboolean visible) {
    g_return_if_fail(GTK_IS_MOZ_EMBED(embed));
    g_signal_emit(embed, gSignals[VISIBILITY], 0, visible);
}

GtkMozEmbed* standin_moz_emit_new_window(GtkMozEmbed* embed, guint32 chrome_mask) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed), nullptr);
    return Impl(embed)->EmitNewWindow(chrome_mask);
}

gboolean standin_moz_emit_open_uri(GtkMozEmbed* embed, const char* uri) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && uri, FALSE);
    return Impl(embed)->EmitOpenUri(uri);
}

int standin_moz_get_helper_pid(void) { return static_cast<int>(Link::Get().Pid()); }

void standin_moz_stop_helper(void) { Link::Get().Kill(); }

// For requests that do not need a view, so it starts a helper when none runs, and then blocks for
// the answer up to kHookWaitMs.
static gboolean AskHelper(const char* method, GVariant* parameters) {
    if (!Link::Get().Ensure()) {
        // The parameters arrive with a floating reference that no call will take over here;
        // sinking and then dropping it frees them.
        g_variant_unref(g_variant_ref_sink(parameters));
        return FALSE;
    }
    GVariant* reply = Link::Get().CallAndWait(method, parameters, kHookWaitMs);
    if (!reply) return FALSE;
    // A reply without a boolean of its own counts as success; one of type "(b)" decides for
    // itself.
    gboolean ok = TRUE;
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) g_variant_get(reply, "(b)", &ok);
    g_variant_unref(reply);
    return ok;
}

gboolean standin_moz_save_snapshot(GtkMozEmbed* embed, const char* png_file) {
    g_return_val_if_fail(GTK_IS_MOZ_EMBED(embed) && png_file, FALSE);
    return AskHelper("Snapshot", g_variant_new("(us)", Impl(embed)->Id(), png_file));
}

gboolean standin_moz_trust_authority(const char* pem_file) {
    g_return_val_if_fail(pem_file, FALSE);
    return AskHelper("TrustAuthority", g_variant_new("(s)", pem_file));
}

gboolean standin_moz_set_decision_timeout(guint ms) {
    return AskHelper("SetDecisionTimeout", g_variant_new("(u)", ms));
}

gboolean standin_moz_clear_data(void) { return AskHelper("ClearData", g_variant_new("()")); }

int standin_moz_count_views(void) {
    // Counting must not start a helper. -1 means that none runs or none answered, as opposed to 0
    // views in a running one.
    if (!Link::Get().Running()) return -1;
    GVariant* reply = Link::Get().CallAndWait("CountViews", g_variant_new("()"), kHookWaitMs);
    if (!reply) return -1;
    guint views = 0;
    g_variant_get(reply, "(u)", &views);
    g_variant_unref(reply);
    return static_cast<int>(views);
}
