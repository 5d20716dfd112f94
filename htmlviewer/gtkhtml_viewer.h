// The backend that renders through GtkHTML (generation 3 or 2) and does the browser work
// itself: fetching, reference resolution, history, loading events.
#pragma once

#include "foundation/simplevector.h"
#include "foundation/string.h"
#include "htmlviewer/engine_types.h"
#include "htmlviewer/viewer.h"

class HTMLViewerUsingGtkHTML : public HTMLViewer {
public:
    explicit HTMLViewerUsingGtkHTML(VORNcontrolInstanceStruct* instance);
    ~HTMLViewerUsingGtkHTML() override;

    void Open() override;
    void Close() override;
    GtkWidget* ControlHandle() override;
    void LoadURL(VORNstringStruct* url) override;
    void LoadFolderItem(VORNfolderItemStruct* file) override;
    void LoadSource(VORNstringStruct* source, VORNfolderItemStruct* baseFile) override;
    void Cancel() override;
    void GoBack() override;
    bool CanGoBack() override;
    void GoForward() override;
    bool CanGoForward() override;
    VORNstringStruct* GetLocation() override;
    // The page-load pipeline; every internal load goes through it.
    virtual void LoadURLHelper(string url, bool absolute, bool addToHistory);   // 30

    void AddToHistory(string url);

    // Splits a URL into scheme, host, path and port; never fails.
    static void ParseURL(string url, string* scheme, string* host, string* path, long* port);
    // The servers (name and port) that ran out of time while the page on screen was loading:
    // its later requests to them fail at once instead of each waiting out the limits again.
    class TimedOutServers {
    public:
        bool Has(string const& host, long port) const;
        void Add(string const& host, long port);
        void Clear() { servers_.RemoveAll(); }

    private:
        struct Server {
            string host;
            long port;
        };
        SimpleVector<Server> servers_;
    };

    // The body of an HTTP/1.0 resource fetched through the host's sockets, or empty. A server
    // in `timedOut` is not asked; one that runs out of time is added to it.
    static string HTTPGet(string host, string path, long port, HTMLViewerUsingGtkHTML* viewer,
                          TimedOutServers* timedOut = nullptr);
    // The whole content of a local file, or empty.
    static string FileGet(string path, HTMLViewerUsingGtkHTML* viewer);
    // Scheme, "://", host, ":port" unless the port is 80 or the scheme is "file", path.
    static string LocationOf(string const& scheme, string const& host, string const& path, long port);

    struct Address {
        string scheme, host, path;   // path with query and fragment
        long port;
        string location;
    };
    // `reference` resolved against `base` (RFC 3986): a URL with a scheme split as it is,
    // "//server/path" on the base's scheme, anything else merged with the base's path; the
    // result's location names it.
    static Address ResolveAgainst(Address const& base, string const& reference);

    GtkWidget* scrolledWindow;
    SimpleVector<string> history;
    uint32_t historyPosition;
    GtkWidget* htmlWidget;
    string host;
    string baseDirectory;
    string scheme;
    int32_t port;
    // Path and query of the page on screen, against which relative references resolve.
    string pagePath;

    // Entry points of the GtkHTML generation that was opened; the others stay null.
#define GTKHTML3_ENTRY(need, result, name, parameters) static name##_fn name;
#define GTKHTML2_ENTRY(need, result, name, parameters) static name##_fn name;
#include "htmlviewer/engine_entries.def"

private:
    // The engine's signals: generation 3 on the widget, generation 2 on each document. Each
    // finds its viewer through ViewerOf and does nothing without one.
    static void LinkClicked(GtkWidget* html, const char* url);
    static void SubmitRequest(GtkWidget* html, const char* method, const char* action, const char* encoding);
    static void TitleChanged(GtkWidget* html, const char* title);
    static void URLRequested(GtkWidget* html, const char* url, void* stream);
    static void GtkHtml2_RequestURL(void* document, const char* url, void* stream, GError** data);
    static void GtkHtml2_LinkClicked(void* document, const char* url, void* data);
    static HTMLViewerUsingGtkHTML* ViewerOf(void* engineObject);
    // Makes ViewerOf(engineObject) give `viewer`; null unlinks.
    static void Link(void* engineObject, HTMLViewerUsingGtkHTML* viewer);

    // A link of the page: "#name" jumps to that anchor, anything else is loaded.
    void FollowLink(const char* url);
    // The content of a resource of the page, fetched on nobody's behalf; empty on failure.
    string FetchResource(const char* url);

    // Where a reference leads from the page on screen: a reference with a scheme is split as
    // it stands and is its own location; any other is resolved against the page (RFC 3986)
    // and its location rebuilt from the pieces.
    Address Resolve(string const& reference) const;
    static bool IsFileScheme(string const& scheme);
    // "http" in any case, or none (a URL without "://" names a web server).
    static bool IsHTTPScheme(string const& scheme);
    // The web stays out of local files: only a page that came from a file may lead to one.
    bool MayOpen(Address const& target) const;
    // The content `target` names: the local file of its path (LocalFileName), or the HTTP
    // resource without fragment; nothing for any other scheme or for an empty path.
    // `viewer` and `timedOut` as for HTTPGet.
    static string Fetch(Address const& target, HTMLViewerUsingGtkHTML* viewer, TimedOutServers* timedOut);
    // Replaces `location` by a new host string of `text`.
    void SetLocation(string const& text);
    // The page on screen is now the one at these pieces: what relative references resolve
    // against and what the engine's requests are answered from.
    void ShowsPage(string const& toScheme, string const& toHost, long toPort, string const& path);
    // Shows fetched content: generation 3 up to its first zero byte, generation 2 whole.
    void Render(string const& content);
    void JumpTo(string const& anchor);
    void ShowDocument(HtmlDocument* shown);

    // The widgets belong to the host's window and a document to the view: each may go first.
    static void EngineObjectGone(gpointer viewer, GObject* gone);
    void Watch(void* engineObject);
    void Unwatch(void* engineObject);

    HtmlDocument* document;   // generation 2: the document the view shows, null when none
    // Counts the loads begun: a handler that starts another load supersedes the one that
    // raised its event.
    uint32_t loadSerial;
    TimedOutServers timedOut;  // of the page load last begun
};
