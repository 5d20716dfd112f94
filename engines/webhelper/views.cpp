#include "views.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtk/gtkx.h>

#include "session.h"

namespace webhelper {

namespace wire = mozembed::wire;

struct Slot {
    guint id = 0;
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;  // one reference of ours
    bool loading = false;           // between the LoadStarted and LoadFinished we sent
    bool embedderLoad = false;      // the next navigation was asked for by the widget itself
    bool retryingTls = false;       // a load failed on a certificate we trust is being redone
    bool titleSent = false;         // a title went out during this load
    bool titleWaiting = false;      // the page has a title that may not have come whole yet
    bool checkingTitle = false;     // the page is being asked whether it has
    bool interrupted = false;       // the load was stopped, or failed, after its page came
    bool finishing = false;         // the load has ended; its title is being asked for
    bool committed = false;         // the load's page is the one shown: its location is known
    bool errorPage = false;         // the load failed; the engine's page that says why is coming
    bool quiet = false;             // that page is shown: it is no page of the site, and the
                                    // location and title stay those of the page before
    guint errorPageWait = 0;        // gives up on that page
    unsigned load = 0;              // counts the loads begun
    bool hasTitle = false;
    std::string title;              // the last title sent
    std::string location;           // the last location sent
    int progress = -1;              // the last progress sent during this load
    std::string link;               // the last link message sent
};

struct Views::Decision {
    WebKitPolicyDecision* decision;
    guint timeout;
    guint view;
};

struct Views::NewWindowWait {
    guint ticket;
    guint view = 0;
    GMainLoop* loop;
};

namespace {

bool HasScheme(const char* uri, const char* scheme) {
    size_t n = std::strlen(scheme);
    return uri && g_ascii_strncasecmp(uri, scheme, n) == 0 && uri[n] == ':';
}

bool IsRemote(const char* uri) { return HasScheme(uri, "http") || HasScheme(uri, "https"); }

// The browser's rule: a page from the network opens no local files.
bool MayOpen(WebKitWebView* from, const char* uri) {
    return !(IsRemote(webkit_web_view_get_uri(from)) && HasScheme(uri, "file"));
}

GVariant* ViewAndText(guint id, const char* text) { return g_variant_new("(us)", id, text ? text : ""); }

// The page's title after "1" when the parser has gone past the element that holds it (a node
// follows it) or there is none, after "0" while its text may still be coming. Gecko names a
// title only once its element is done: one cut off by Stop is never named.
const char kTitleState[] =
    "(() => { const t = document.getElementsByTagNameNS('http://www.w3.org/1999/xhtml', 'title')[0];"
    "  let done = !t;"
    "  for (let n = t; n && !done; n = n.parentNode) done = !!n.nextSibling;"
    "  return (done ? '1' : '0') + document.title; })()";

// What kTitleState answered: whether the title is whole, and the title (null when none).
bool WholeTitle(GObject* view, GAsyncResult* result, std::string* title, bool* has) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    gchar* text = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    if (value) g_object_unref(value);
    bool whole = text && text[0] == '1';
    *has = text && text[0] && text[1];
    *title = *has ? text + 1 : "";
    g_free(text);
    return whole;
}

}  // namespace

Views::Views(Emit emit) : emit_(std::move(emit)) {}

Views::~Views() {
    while (!slots_.empty()) Destroy(slots_.begin()->first);
}

Slot* Views::Find(guint id) const {
    auto it = slots_.find(id);
    return it == slots_.end() ? nullptr : it->second.get();
}

Slot* Views::SlotOf(WebKitWebView* view) const {
    for (const auto& entry : slots_)
        if (entry.second->view == view) return entry.second.get();
    return nullptr;
}

WebKitWebView* Views::View(guint id) const {
    Slot* slot = Find(id);
    return slot ? slot->view : nullptr;
}

WebKitWebView* Views::NewView(WebKitWebView* related) {
    Session& session = Session::Get();
    GtkWidget* widget = related ? webkit_web_view_new_with_related_view(related)
                                : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", session.Context(),
                                                          "settings", session.Settings(), nullptr));
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedTls), this);
    // Before the engine's own handler, which then shows a page for the failure.
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
    for (const char* property : {"notify::uri", "notify::title", "notify::estimated-load-progress"})
        g_signal_connect(view, property, G_CALLBACK(OnNotify), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(OnReadyToShow), this);
    g_signal_connect(view, "close", G_CALLBACK(OnClose), this);
    g_signal_connect(view, "mouse-target-changed", G_CALLBACK(OnMouseTarget), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnTerminated), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed", G_CALLBACK(OnHistory), this);
    return view;
}

// Puts `view` in the slot (and its plug), in place of the one it had.
void Views::Place(Slot& slot, WebKitWebView* view) {
    if (WebKitWebView* old = slot.view) {
        g_signal_handlers_disconnect_by_data(old, this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(old), this);
        if (slot.plug) gtk_container_remove(GTK_CONTAINER(slot.plug), GTK_WIDGET(old));
        gtk_widget_destroy(GTK_WIDGET(old));
        g_object_unref(old);
        if (slot.loading) Send("LoadFinished", g_variant_new("(u)", slot.id));
        if (slot.errorPageWait) g_source_remove(slot.errorPageWait);
        Slot fresh;
        fresh.id = slot.id;
        fresh.plug = slot.plug;
        slot = fresh;
    }
    slot.view = view;
    if (slot.plug && view) {
        gtk_container_add(GTK_CONTAINER(slot.plug), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        gtk_widget_grab_focus(GTK_WIDGET(view));
    }
}

void Views::Create(guint id) {
    if (Find(id)) return;
    auto slot = std::make_unique<Slot>();
    slot->id = id;
    Place(*slot, NewView(nullptr));
    slots_[id] = std::move(slot);
}

void Views::Destroy(guint id) {
    Slot* slot = Find(id);
    if (!slot) return;
    for (auto it = decisions_.begin(); it != decisions_.end();) {
        auto next = std::next(it);
        if (it->second->view == id) Decided(it->first, false);
        it = next;
    }
    slot->loading = false;  // nobody is left to tell
    Place(*slot, nullptr);
    if (slot->plug) gtk_widget_destroy(slot->plug);
    slots_.erase(id);
}

namespace {

// The plug goes when its socket does; the view it holds stays with its slot.
void OnPlugDestroyed(GtkWidget* plug, gpointer data) {
    Slot* slot = static_cast<Slot*>(data);
    if (slot->plug != plug) return;
    if (slot->view) gtk_container_remove(GTK_CONTAINER(plug), GTK_WIDGET(slot->view));
    slot->plug = nullptr;
}

}  // namespace

void Views::Embed(guint id, guint64 socket) {
    Slot* slot = Find(id);
    if (!slot) return;
    if (slot->plug) gtk_widget_destroy(slot->plug);
    slot->plug = gtk_plug_new(static_cast<Window>(socket));
    g_signal_connect(slot->plug, "destroy", G_CALLBACK(OnPlugDestroyed), slot);
    if (slot->view) gtk_container_add(GTK_CONTAINER(slot->plug), GTK_WIDGET(slot->view));
    gtk_widget_show_all(slot->plug);
    // The page has the focus whenever the embedder's socket has it.
    if (slot->view) gtk_widget_grab_focus(GTK_WIDGET(slot->view));
}

void Views::LoadUri(guint id, const char* uri) {
    if (Slot* slot = Find(id)) {
        slot->embedderLoad = true;
        webkit_web_view_load_uri(slot->view, uri);
    }
}

void Views::LoadBytes(guint id, GBytes* bytes, const char* mime, const char* base) {
    if (Slot* slot = Find(id)) {
        slot->embedderLoad = true;
        webkit_web_view_load_bytes(slot->view, bytes, mime, nullptr, *base ? base : nullptr);
    }
}

void Views::Stop(guint id) {
    if (Slot* slot = Find(id)) webkit_web_view_stop_loading(slot->view);
}

void Views::GoBack(guint id) {
    if (Slot* slot = Find(id)) webkit_web_view_go_back(slot->view);
}

void Views::GoForward(guint id) {
    if (Slot* slot = Find(id)) webkit_web_view_go_forward(slot->view);
}

bool Views::Click(guint id, int x, int y, int clicks) {
    Slot* slot = Find(id);
    GdkWindow* window = slot ? gtk_widget_get_window(GTK_WIDGET(slot->view)) : nullptr;
    if (!window || !gtk_widget_get_mapped(GTK_WIDGET(slot->view))) return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    int rootX = 0, rootY = 0;
    gdk_window_get_root_coords(window, x, y, &rootX, &rootY);
    // As X reports clicks in a row: each press and release, and after the second and the
    // third press the one that says how many there were.
    std::vector<GdkEventType> types = {GDK_MOTION_NOTIFY};
    for (int click = 1; click <= std::min(clicks, 3); ++click) {
        types.push_back(GDK_BUTTON_PRESS);
        if (click > 1) types.push_back(click == 2 ? GDK_2BUTTON_PRESS : GDK_3BUTTON_PRESS);
        types.push_back(GDK_BUTTON_RELEASE);
    }
    // The buttons of clicks in a row go through GDK's queue, where the engine looks ahead from
    // a press for the one that says it was the second; the rest is handled at once (a motion
    // in the queue would wait for the next frame).
    const bool queued = clicks > 1;
    for (GdkEventType type : types) {
        GdkEvent* event = gdk_event_new(type);
        event->any.window = GDK_WINDOW(g_object_ref(window));
        gdk_event_set_device(event, pointer);
        if (type == GDK_MOTION_NOTIFY) {
            event->motion.x = x, event->motion.y = y;
            event->motion.x_root = rootX, event->motion.y_root = rootY;
            event->motion.time = GDK_CURRENT_TIME;
        } else {
            event->button.x = x, event->button.y = y;
            event->button.x_root = rootX, event->button.y_root = rootY;
            event->button.button = 1;
            event->button.time = GDK_CURRENT_TIME;
            event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        }
        if (queued && type != GDK_MOTION_NOTIFY)
            gdk_event_put(event);
        else
            gtk_main_do_event(event);
        gdk_event_free(event);
    }
    // Handled before the call is answered.
    for (int turns = 0; queued && turns < 1000 && gdk_events_pending(); ++turns) gtk_main_iteration_do(FALSE);
    return true;
}

// --- what the engine does ---

void Views::StartLoad(Slot& slot) {
    if (slot.retryingTls) {  // the same load again, now with a certificate we trust
        slot.retryingTls = false;
        return;
    }
    if (slot.errorPage && slot.loading) {  // the failed load's own page: part of that load
        slot.errorPage = false;
        if (slot.errorPageWait) g_source_remove(slot.errorPageWait);
        slot.errorPageWait = 0;
        slot.quiet = true;
        return;
    }
    if (slot.loading) EndLoad(slot);
    slot.loading = true;
    ++slot.load;
    slot.committed = false;
    slot.titleSent = false;
    slot.titleWaiting = false;
    slot.checkingTitle = false;
    slot.interrupted = false;
    slot.progress = -1;
    Send("LoadStarted", g_variant_new("(u)", slot.id));
}

// The page is the new one now: its location, once (redirects on the way are not reported),
// then the progress made so far.
void Views::Committed(Slot& slot) {
    if (!slot.loading || slot.committed || slot.quiet) return;
    slot.committed = true;
    const char* uri = webkit_web_view_get_uri(slot.view);
    slot.location = uri ? uri : "";
    Send("Location", ViewAndText(slot.id, slot.location.c_str()));
    ProgressChanged(slot);
    // The link under the pointer was the page before's.
    if (!slot.link.empty()) {
        slot.link.clear();
        Send("LinkMessage", ViewAndText(slot.id, ""));
    }
}

void Views::FinishLoad(Slot& slot) {
    if (!slot.loading || slot.finishing) return;
    if (slot.quiet || !slot.committed) {
        EndLoad(slot);
        return;
    }
    if (slot.progress < wire::kProgressMax) {
        slot.progress = wire::kProgressMax;
        Send("Progress", g_variant_new("(uii)", slot.id, wire::kProgressMax, wire::kProgressMax));
    }
    if (slot.titleSent && !slot.titleWaiting && !slot.checkingTitle) {
        EndLoad(slot);
        return;
    }
    // The title property can follow the end of the load; the page itself knows it now. A
    // load that ran to its end has its title whole; one stopped part-way only if the parser
    // had gone past it.
    slot.finishing = true;
    AskTitle(slot, &Views::FinalTitle);
}

void Views::FinalTitle(Slot& slot, bool whole, bool has, const std::string& title) {
    if (!slot.finishing) return;
    slot.finishing = false;
    if (slot.interrupted && !whole) has = false;
    if (!slot.titleSent || has != slot.hasTitle || (has && title != slot.title))
        SendTitle(slot, has ? title.c_str() : nullptr);
    EndLoad(slot);
}

// Asks the page whether its title has come whole; `answered` hears it if the view is still
// there and still on the same load.
void Views::AskTitle(Slot& slot, void (Views::*answered)(Slot&, bool whole, bool has, const std::string& title)) {
    struct Asked {
        Views* views;
        guint id;
        unsigned load;
        void (Views::*answered)(Slot&, bool, bool, const std::string&);
    };
    webkit_web_view_evaluate_javascript(
        slot.view, kTitleState, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            Asked* asked = static_cast<Asked*>(data);
            std::string title;
            bool has = false;
            bool whole = WholeTitle(source, result, &title, &has);
            Slot* slot = asked->views->Find(asked->id);
            if (slot && slot->load == asked->load) (asked->views->*asked->answered)(*slot, whole, has, title);
            delete asked;
        },
        new Asked{this, slot.id, slot.load, answered});
}

void Views::EndLoad(Slot& slot) {
    slot.loading = false;
    slot.finishing = false;
    slot.quiet = false;
    Send("LoadFinished", g_variant_new("(u)", slot.id));
}

void Views::LoadChanged(Slot& slot, WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_STARTED)
        StartLoad(slot);
    else if (event == WEBKIT_LOAD_COMMITTED)
        Committed(slot);
    else if (event == WEBKIT_LOAD_FINISHED && !slot.retryingTls && !slot.errorPage)
        FinishLoad(slot);
    else if (event == WEBKIT_LOAD_FINISHED && slot.errorPage)
        AwaitErrorPage(slot);
}

// The engine's page for a failed load is a load of its own, which we report as the end of
// the failed one: one "net_start", one "net_stop". Should it not come, the load ends anyway.
void Views::AwaitErrorPage(Slot& slot) {
    struct Wait {
        Views* views;
        guint id;
    };
    if (slot.errorPageWait) return;
    slot.errorPageWait = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 3000,
        [](gpointer data) -> gboolean {
            Wait* wait = static_cast<Wait*>(data);
            if (Slot* slot = wait->views->Find(wait->id)) {
                slot->errorPageWait = 0;
                slot->errorPage = false;
                wait->views->FinishLoad(*slot);
            }
            return G_SOURCE_REMOVE;
        },
        new Wait{this, slot.id}, [](gpointer data) { delete static_cast<Wait*>(data); });
}

void Views::LoadFailed(Slot& slot, GError* error) {
    if (slot.loading) slot.interrupted = true;
    // The engine shows a page of its own for every failure but these (as it decides).
    bool silent = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                  g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                  g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
    if (slot.loading && !silent) slot.errorPage = true;
}

void Views::UriChanged(Slot& slot) {
    const char* uri = webkit_web_view_get_uri(slot.view);
    // A load's location comes once its page is there; one asked for and not started yet comes
    // after its "net_start". What is left: a move within the page (an anchor, a script).
    if (!uri || !*uri || (slot.loading && (!slot.committed || slot.quiet))) return;
    if (!slot.loading && (slot.embedderLoad || webkit_web_view_is_loading(slot.view))) return;
    if (slot.location == uri) return;
    slot.location = uri;
    Send("Location", ViewAndText(slot.id, uri));
}

void Views::SendTitle(Slot& slot, const char* title) {
    slot.hasTitle = title && *title;
    slot.title = slot.hasTitle ? title : "";
    slot.titleSent = true;
    Send("Title", g_variant_new("(ubs)", slot.id, slot.hasTitle, slot.title.c_str()));
}

void Views::TitleChanged(Slot& slot) {
    const char* title = webkit_web_view_get_title(slot.view);
    bool has = title && *title;
    if (slot.loading && (!slot.committed || slot.quiet)) return;  // the page before's, or the engine's
    if (slot.finishing) {
        // What the end of a load that ran its course was waiting for; a stopped one's is
        // asked for.
        if (has && !slot.interrupted) {
            SendTitle(slot, title);
            EndLoad(slot);
        }
        return;
    }
    if (slot.loading) {
        // A new page clears the old title first; its own (or none) follows once a load, once
        // it has come whole.
        if (has && (!slot.titleSent || slot.title != title)) CheckTitle(slot);
    } else if (has != slot.hasTitle || (has && slot.title != title)) {
        SendTitle(slot, title);  // a script retitled the page
    }
}

void Views::CheckTitle(Slot& slot) {
    slot.titleWaiting = true;
    if (slot.checkingTitle) return;  // asked again once the answer is in
    slot.checkingTitle = true;
    slot.titleWaiting = false;
    AskTitle(slot, &Views::CheckedTitle);
}

void Views::CheckedTitle(Slot& slot, bool whole, bool has, const std::string& title) {
    if (!slot.checkingTitle) return;
    slot.checkingTitle = false;
    if (!whole) slot.titleWaiting = true;  // looked at again as more comes
    // The end of the load, when it came meanwhile, names the title itself.
    if (whole && has && slot.loading && !slot.finishing && (!slot.titleSent || !slot.hasTitle || slot.title != title))
        SendTitle(slot, title.c_str());
    if (slot.titleWaiting && whole && slot.loading && !slot.finishing) CheckTitle(slot);
}

void Views::ProgressChanged(Slot& slot) {
    if (!slot.loading || !slot.committed || slot.quiet) return;
    // More of the page came: the parser may have gone past its title.
    if (slot.titleWaiting && !slot.checkingTitle && !slot.finishing) CheckTitle(slot);
    int percent = static_cast<int>(std::lround(webkit_web_view_get_estimated_load_progress(slot.view) * 100));
    if (percent <= slot.progress) return;
    slot.progress = percent;
    Send("Progress", g_variant_new("(uii)", slot.id, percent, wire::kProgressMax));
}

void Views::HistoryChanged(Slot& slot) {
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(slot.view);
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    int index = -1;
    if (webkit_back_forward_list_get_current_item(list)) {
        GList* back = webkit_back_forward_list_get_back_list(list);
        GList* forward = webkit_back_forward_list_get_forward_list(list);
        int before = static_cast<int>(g_list_length(back)), after = static_cast<int>(g_list_length(forward));
        g_list_free(back);
        g_list_free(forward);
        for (int i = -before; i <= after; ++i) {
            WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, i);
            const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
            g_variant_builder_add(&uris, "s", uri ? uri : "");
        }
        index = before;
    }
    Send("History", g_variant_new("(uasi)", slot.id, &uris, index));
}

bool Views::DecidePolicy(Slot& slot, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;  // the engine shows what it can
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (slot.embedderLoad && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        slot.embedderLoad = false;  // the widget asked its "open_uri" itself
        webkit_policy_decision_use(decision);
        return true;
    }
    if (!MayOpen(slot.view, uri)) {
        webkit_policy_decision_ignore(decision);
        return true;
    }
    WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || webkit_navigation_action_is_redirect(action) ||
        kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || kind == WEBKIT_NAVIGATION_TYPE_RELOAD)
        return false;
    // Held until the widget's "open_uri" handlers have answered, or the time is up.
    guint ticket = nextTicket_++;
    auto held = std::make_unique<Decision>();
    held->decision = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    held->view = slot.id;
    struct Timeout {
        Views* views;
        guint ticket;
    };
    held->timeout = g_timeout_add_full(
        G_PRIORITY_DEFAULT, decisionTimeoutMs_,
        [](gpointer data) -> gboolean {
            Timeout* t = static_cast<Timeout*>(data);
            auto it = t->views->decisions_.find(t->ticket);
            if (it != t->views->decisions_.end()) {
                it->second->timeout = 0;  // this source ends as it returns
                t->views->Decided(t->ticket, false);
            }
            return G_SOURCE_REMOVE;
        },
        new Timeout{this, ticket}, [](gpointer data) { delete static_cast<Timeout*>(data); });
    decisions_[ticket] = std::move(held);
    Send("OpenUri", g_variant_new("(uus)", slot.id, ticket, uri));
    return true;
}

void Views::Decided(guint ticket, bool use) {
    auto it = decisions_.find(ticket);
    if (it == decisions_.end()) return;  // answered late: the time was up
    std::unique_ptr<Decision> held = std::move(it->second);
    decisions_.erase(it);
    if (held->timeout) g_source_remove(held->timeout);
    if (use)
        webkit_policy_decision_use(held->decision);
    else
        webkit_policy_decision_ignore(held->decision);
    g_object_unref(held->decision);
}

void Views::Answer(guint ticket, bool refuse) { Decided(ticket, !refuse); }

// The engine wants a new window now: the widget's "new_window" handlers name the widget that
// takes it, or none. The engine cannot wait for the answer outside this call, so this waits.
WebKitWebView* Views::CreateRequested(Slot& opener) {
    if (newWindow_) return nullptr;  // one question at a time
    const guint openerId = opener.id;
    NewWindowWait wait{nextTicket_++, 0, g_main_loop_new(nullptr, FALSE)};
    newWindow_ = &wait;
    Send("NewWindow", g_variant_new("(uuu)", openerId, wait.ticket, 4094u));
    guint timeout = g_timeout_add(
        decisionTimeoutMs_,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_CONTINUE;
        },
        wait.loop);
    g_main_loop_run(wait.loop);
    g_source_remove(timeout);
    g_main_loop_unref(wait.loop);
    newWindow_ = nullptr;
    // Views may have come and gone meanwhile: look both up again.
    Slot* from = Find(openerId);
    Slot* target = wait.view ? Find(wait.view) : nullptr;
    if (!from || !target || target == from) return nullptr;
    WebKitWebView* view = NewView(from->view);
    Place(*target, view);
    return view;
}

void Views::AnswerNewWindow(guint ticket, guint view) {
    if (!newWindow_ || newWindow_->ticket != ticket) return;
    newWindow_->view = view;
    g_main_loop_quit(newWindow_->loop);
}

bool Views::TlsFailed(Slot& slot, const char* uri, GTlsCertificate* certificate) {
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    bool accepted = parsed && Session::Get().AcceptForHost(certificate, g_uri_get_host(parsed));
    if (parsed) g_uri_unref(parsed);
    if (!accepted) return false;
    slot.retryingTls = slot.loading;
    slot.embedderLoad = true;  // decided already
    webkit_web_view_load_uri(slot.view, uri);
    return true;
}

void Views::Crashed(Slot& slot) {
    Send("Crashed", g_variant_new("(u)", slot.id));
    slot.retryingTls = false;
    slot.errorPage = false;
    if (slot.loading) EndLoad(slot);
}

// --- the engine's signals, to the slot that holds the view ---

void Views::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    Views* self = static_cast<Views*>(data);
    if (Slot* slot = self->SlotOf(view)) self->LoadChanged(*slot, event);
}

gboolean Views::OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    Views* self = static_cast<Views*>(data);
    if (Slot* slot = self->SlotOf(view)) self->LoadFailed(*slot, error);
    return FALSE;
}

gboolean Views::OnLoadFailedTls(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                                gpointer data) {
    Views* self = static_cast<Views*>(data);
    Slot* slot = self->SlotOf(view);
    return slot && self->TlsFailed(*slot, uri, certificate);
}

void Views::OnNotify(WebKitWebView* view, GParamSpec* spec, gpointer data) {
    Views* self = static_cast<Views*>(data);
    Slot* slot = self->SlotOf(view);
    if (!slot) return;
    const char* name = g_param_spec_get_name(spec);
    if (std::strcmp(name, "uri") == 0)
        self->UriChanged(*slot);
    else if (std::strcmp(name, "title") == 0)
        self->TitleChanged(*slot);
    else
        self->ProgressChanged(*slot);
}

gboolean Views::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    Views* self = static_cast<Views*>(data);
    Slot* slot = self->SlotOf(view);
    if (!slot) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return self->DecidePolicy(*slot, decision, type);
}

GtkWidget* Views::OnCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer data) {
    Views* self = static_cast<Views*>(data);
    Slot* slot = self->SlotOf(view);
    WebKitWebView* created = slot ? self->CreateRequested(*slot) : nullptr;
    return created ? GTK_WIDGET(created) : nullptr;
}

void Views::OnReadyToShow(WebKitWebView* view, gpointer data) {
    Views* self = static_cast<Views*>(data);
    if (Slot* slot = self->SlotOf(view)) self->Send("Visibility", g_variant_new("(ub)", slot->id, TRUE));
}

void Views::OnClose(WebKitWebView* view, gpointer data) {
    Views* self = static_cast<Views*>(data);
    if (Slot* slot = self->SlotOf(view)) self->Send("Visibility", g_variant_new("(ub)", slot->id, FALSE));
}

void Views::OnMouseTarget(WebKitWebView* view, WebKitHitTestResult* hit, guint, gpointer data) {
    Views* self = static_cast<Views*>(data);
    Slot* slot = self->SlotOf(view);
    if (!slot) return;
    const char* uri = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : "";
    if (!uri) uri = "";
    if (slot->link == uri) return;
    slot->link = uri;
    self->Send("LinkMessage", ViewAndText(slot->id, uri));
}

void Views::OnTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    Views* self = static_cast<Views*>(data);
    if (Slot* slot = self->SlotOf(view)) self->Crashed(*slot);
}

void Views::OnHistory(WebKitBackForwardList* list, WebKitBackForwardListItem*, gpointer, gpointer data) {
    Views* self = static_cast<Views*>(data);
    for (const auto& entry : self->slots_)
        if (webkit_web_view_get_back_forward_list(entry.second->view) == list) self->HistoryChanged(*entry.second);
}

}  // namespace webhelper
