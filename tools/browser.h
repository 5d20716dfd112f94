// The window of plughost view: Back, Forward, Stop and an address entry that call the viewer
// control's methods, the control itself, and a status line as a browser has one, fed by the
// control's events and the engine's link hover.
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "host/types.h"
#include "tools/target.h"

namespace plughost {

class Browser {
public:
    // A viewer control of the loaded htmlviewer.so with that backend, in a new window (shown).
    // Null with the reason in *error when the plug-in registered no viewer control.
    static Browser* Create(int backendKind, int width, int height, std::string* error);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Whether the control's engine was loaded ("IsAvailable() as Boolean").
    bool Available();
    // What the address entry does with what was typed: loads it, or puts the reason it
    // cannot into the status line and returns false.
    bool Go(const std::string& typed);
    void Load(const Target& target);
    // A page from its text, relative references resolved in `folder`
    // ("LoadPage( source as String, baseFile as FolderItem )").
    void LoadSource(const std::string& html, const std::string& folder);
    // Events are also written to standard output, one line each.
    void SetEcho(bool echo) { echo_ = echo; }

    GtkWidget* Window() const { return window_; }
    GtkWidget* BackButton() const { return back_; }
    GtkWidget* ForwardButton() const { return forward_; }
    GtkWidget* StopButton() const { return stop_; }
    GtkWidget* Address() const { return address_; }
    GtkWidget* StatusLine() const { return status_; }
    // The engine's own widget (the one its test hooks take).
    GtkWidget* EngineWidget() const;
    VORNcontrolInstanceStruct* Instance() const { return instance_; }

    std::string StatusText() const;
    bool Loading() const { return loading_; }
    int LoadsEnded() const { return loadsEnded_; }
    // Why the last load that ended showed no page; empty when it showed one.
    const std::string& Failure() const { return failure_; }

private:
    Browser() = default;
    void Build(GtkWidget* control, int width, int height);
    void ConnectHover();
    void Status(const std::string& line);
    // The window's title: the page's, or for a page without one its address.
    void ShowTitle();
    void Hover(const char* url);
    void Echo(const std::string& line);
    void RefreshSoon();
    void Refresh();
    void CallLoad(const char* declaration, void* argument);
    void Navigate(const char* declaration);
    std::string Diagnose(const std::string& requested, const std::string& ended);

    static Browser* Of(VORNcontrolInstanceStruct* instance);
    static void OnBegin(VORNcontrolInstanceStruct*, VORNstringStruct* url);
    static void OnProgress(VORNcontrolInstanceStruct*, VORNstringStruct* url, int percent);
    static void OnComplete(VORNcontrolInstanceStruct*, VORNstringStruct* url);
    static void OnTitle(VORNcontrolInstanceStruct*, VORNstringStruct* title);
    static unsigned char OnCancelLoad(VORNcontrolInstanceStruct*, VORNstringStruct* url);
    static void OnHTMLHover(GtkWidget*, const char* url, gpointer browser);
    static void OnGeckoHover(GtkWidget* embed, gpointer browser);
    static void OnHTMLLink(GtkWidget*, const char* url, gpointer browser);
    static void OnGeckoLocation(GtkWidget* embed, gpointer browser);
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer browser);
    void MovedWithinPage(const std::string& reference);
    static gboolean OnIdle(gpointer browser);

    VORNcontrolInstanceStruct* instance_ = nullptr;
    int backendKind_ = 0;
    GtkWidget* window_ = nullptr;
    GtkWidget* back_ = nullptr;
    GtkWidget* forward_ = nullptr;
    GtkWidget* stop_ = nullptr;
    GtkWidget* address_ = nullptr;
    GtkWidget* status_ = nullptr;
    char* (*getLinkMessage_)(GtkWidget*) = nullptr;
    char* (*getLocation_)(GtkWidget*) = nullptr;
    guint idle_ = 0;
    bool echo_ = false;

    std::string statusText_;      // what the status line says when no link is under the pointer
    bool hovering_ = false;
    bool loading_ = false;
    bool stopped_ = false;
    bool fromSource_ = false;     // the load under way is a page given as text
    bool focusPage_ = false;      // the load under way was asked for by address: the page takes the keys
    int loadsEnded_ = 0;
    std::string asked_;           // the URL a load was asked for (CancelLoad names it first)
    std::string loadingURL_;      // the URL of the load under way
    std::string shown_;           // the URL of the page on screen
    std::string failure_;
    std::string httpNote_;        // " (HTTP 404 Not Found)" after a load answered so
    std::string title_;           // the page's title as the control last reported it
    std::string titled_;          // the address of the page that title belongs to
    bool titleCame_ = false;      // a title was reported since the load under way began
};

}  // namespace plughost
