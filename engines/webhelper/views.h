// The helper's views: one WebKitWebView per widget of the embedding process, named by the
// number the widget gave it, shown in a GtkPlug inside the widget's GtkSocket. What the
// engine does becomes the signals of the wire protocol, in the order the widget reports them:
// "net_start" before the new location, the title once a load, "net_stop" once a load.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "mozembed/protocol.h"

namespace webhelper {

// Where the views' reports go: a signal of the wire protocol with its parameters.
using Emit = std::function<void(const char* signal, GVariant* parameters)>;

struct Slot;

class Views {
public:
    explicit Views(Emit emit);
    ~Views();

    void Create(guint id);
    void Destroy(guint id);
    void Embed(guint id, guint64 socket);
    void LoadUri(guint id, const char* uri);
    void LoadBytes(guint id, GBytes* bytes, const char* mime, const char* base);
    void Stop(guint id);
    void GoBack(guint id);
    void GoForward(guint id);
    WebKitWebView* View(guint id) const;
    guint Count() const { return static_cast<guint>(slots_.size()); }
    // The pointer moved to (x, y) of the view, and the first button pressed and released there
    // `clicks` times in a row (at most 3), as the pointer gives them.
    bool Click(guint id, int x, int y, int clicks);

    void Answer(guint ticket, bool refuse);
    void AnswerNewWindow(guint ticket, guint view);
    // 0: the default.
    void SetDecisionTimeout(guint ms) { decisionTimeoutMs_ = ms ? ms : mozembed::wire::kDecisionTimeoutMs; }

private:
    struct Decision;
    struct NewWindowWait;

    Slot* Find(guint id) const;
    Slot* SlotOf(WebKitWebView* view) const;
    WebKitWebView* NewView(WebKitWebView* related);
    void Place(Slot& slot, WebKitWebView* view);
    void Send(const char* signal, GVariant* parameters) { emit_(signal, parameters); }

    void LoadChanged(Slot& slot, WebKitLoadEvent event);
    void UriChanged(Slot& slot);
    void TitleChanged(Slot& slot);
    void ProgressChanged(Slot& slot);
    void HistoryChanged(Slot& slot);
    void StartLoad(Slot& slot);
    void LoadFailed(Slot& slot, GError* error);
    void AwaitErrorPage(Slot& slot);
    void Committed(Slot& slot);
    void FinishLoad(Slot& slot);
    void EndLoad(Slot& slot);
    void SendTitle(Slot& slot, const char* title);
    // Names the page's title once it has come whole (asks the page, which answers later).
    void CheckTitle(Slot& slot);
    void CheckedTitle(Slot& slot, bool whole, bool has, const std::string& title);
    void FinalTitle(Slot& slot, bool whole, bool has, const std::string& title);
    void AskTitle(Slot& slot, void (Views::*answered)(Slot&, bool whole, bool has, const std::string& title));
    bool DecidePolicy(Slot& slot, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    WebKitWebView* CreateRequested(Slot& slot);
    bool TlsFailed(Slot& slot, const char* uri, GTlsCertificate* certificate);
    void Crashed(Slot& slot);
    void Decided(guint ticket, bool use);

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean OnLoadFailedTls(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
    static void OnNotify(WebKitWebView*, GParamSpec*, gpointer);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void OnReadyToShow(WebKitWebView*, gpointer);
    static void OnClose(WebKitWebView*, gpointer);
    static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult*, guint, gpointer);
    static void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static void OnHistory(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer);

    Emit emit_;
    std::map<guint, std::unique_ptr<Slot>> slots_;
    std::map<guint, std::unique_ptr<Decision>> decisions_;
    NewWindowWait* newWindow_ = nullptr;
    guint nextTicket_ = 1;
    guint decisionTimeoutMs_ = mozembed::wire::kDecisionTimeoutMs;
};

}  // namespace webhelper
