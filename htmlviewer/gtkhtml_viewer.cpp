// The GtkHTML backend: its widgets, the page-load pipeline, reference resolution and the
// back/forward history. The engine's signal handlers are in gtkhtml_callbacks.cpp.
#include "htmlviewer/gtkhtml_viewer.h"

#include <stdio.h>

#include "foundation/bytestring.h"
#include "foundation/stringops.h"
#include "htmlviewer/loaders.h"
#include "htmlviewer/references.h"

namespace {

// The bytes of a host string as foundation text (host strings carry UTF-8); null is the
// empty string.
string TextOf(VORNstringStruct* s) {
    string text;
    if (!s) return text;
    text.ConstructFromBuffer(s->CString(), static_cast<unsigned>(s->Length()));
    text.SetEncoding(kEncodingUTF8);
    return text;
}

}  // namespace

HTMLViewerUsingGtkHTML::HTMLViewerUsingGtkHTML(VORNcontrolInstanceStruct* instance)
    : HTMLViewer(instance),
      scrolledWindow(nullptr),
      historyPosition(0),
      htmlWidget(nullptr),
      port(80),   // what a URL without a port means; the first rendered page sets it
      document(nullptr),
      loadSerial(0) {
    if (!LoadGtkHTMLLibrary()) return;
    available = true;

    if (gGtkHTMLVersion == 3) {
        htmlWidget = gtk_html_new();
    } else if (gGtkHTMLVersion == 2) {
        htmlWidget = html_view_new();
        HtmlDocument* empty = html_document_new();
        html_view_set_document(reinterpret_cast<HtmlView*>(htmlWidget), empty);
        ShowDocument(empty);
    } else {
        return;
    }
    scrolledWindow = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolledWindow), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scrolledWindow), htmlWidget);
    Watch(scrolledWindow);
    Watch(htmlWidget);
    Link(htmlWidget, this);

    if (gGtkHTMLVersion == 3) {
        GtkObject* widget = GTK_OBJECT(htmlWidget);
        gtk_signal_connect_full(widget, "link_clicked", G_CALLBACK(&LinkClicked), nullptr, nullptr, nullptr, 0, 0);
        gtk_signal_connect_full(widget, "submit", G_CALLBACK(&SubmitRequest), nullptr, nullptr, nullptr, 0, 0);
        gtk_signal_connect_full(widget, "title_changed", G_CALLBACK(&TitleChanged), nullptr, nullptr, nullptr, 0, 0);
        gtk_signal_connect_full(widget, "url_requested", G_CALLBACK(&URLRequested), nullptr, nullptr, nullptr, 0, 0);
    }
}

// The widgets and the shown document may outlive the viewer: unlink them so that no signal
// finds a deleted viewer.
HTMLViewerUsingGtkHTML::~HTMLViewerUsingGtkHTML() {
    if (htmlWidget) Link(htmlWidget, nullptr);
    if (document) Link(document, nullptr);
    Unwatch(htmlWidget);
    Unwatch(scrolledWindow);
    Unwatch(document);
}

void HTMLViewerUsingGtkHTML::Watch(void* engineObject) {
    if (engineObject) g_object_weak_ref(G_OBJECT(engineObject), &EngineObjectGone, this);
}

void HTMLViewerUsingGtkHTML::Unwatch(void* engineObject) {
    if (engineObject) g_object_weak_unref(G_OBJECT(engineObject), &EngineObjectGone, this);
}

void HTMLViewerUsingGtkHTML::EngineObjectGone(gpointer viewer, GObject* gone) {
    HTMLViewerUsingGtkHTML* self = static_cast<HTMLViewerUsingGtkHTML*>(viewer);
    if (gone == G_OBJECT(self->scrolledWindow)) self->scrolledWindow = nullptr;
    if (gone == G_OBJECT(self->htmlWidget)) self->htmlWidget = nullptr;
    if (gone == reinterpret_cast<GObject*>(self->document)) self->document = nullptr;
}

// The view holds its own reference to what it shows; ours was only needed until then, and
// keeping it would keep every page ever shown.
void HTMLViewerUsingGtkHTML::ShowDocument(HtmlDocument* shown) {
    Unwatch(document);
    document = shown;
    Watch(document);
    g_object_unref(shown);
}

void HTMLViewerUsingGtkHTML::Open() {
    if (htmlWidget) gtk_widget_show(htmlWidget);
}

void HTMLViewerUsingGtkHTML::Close() {}

// Every fetch has run to its end before control comes back to the host.
void HTMLViewerUsingGtkHTML::Cancel() {}

GtkWidget* HTMLViewerUsingGtkHTML::ControlHandle() { return scrolledWindow; }

VORNstringStruct* HTMLViewerUsingGtkHTML::GetLocation() {
    VORNLockString(location);
    return location;
}

void HTMLViewerUsingGtkHTML::LoadURL(VORNstringStruct* url) {
    if (!htmlWidget) return;
    LoadURLHelper(TextOf(url), true, true);
}

void HTMLViewerUsingGtkHTML::LoadFolderItem(VORNfolderItemStruct* file) {
    if (!htmlWidget) return;
    if (!file) return VORNRaiseException(VORNnewInstance("NilObjectException"));
    VORNstringStruct* urlPath = nullptr;
    VORNGetPropValue(reinterpret_cast<VORNobjectStruct*>(file), "URLPath", &urlPath);
    string decoded = DecodePath(TextOf(urlPath));
    VORNUnlockString(urlPath);
    LoadURLHelper(decoded, true, true);
}

void HTMLViewerUsingGtkHTML::LoadSource(VORNstringStruct* source, VORNfolderItemStruct* baseFile) {
    if (gGtkHTMLVersion != 3 || !htmlWidget) return;
    VORNstringStruct* nativePath = VORNpathFromFolderItem(baseFile);
    // The base item is the directory that the source's references start from, on this
    // machine whatever server the page before came from.
    ShowsPage(string("file"), string(), 80, TextOf(nativePath) + string("/"));
    VORNUnlockString(nativePath);
    timedOut.Clear();
    gtk_html_load_from_string(reinterpret_cast<GtkHTML*>(htmlWidget), source ? source->CString() : "", -1);
}

bool HTMLViewerUsingGtkHTML::IsFileScheme(string const& scheme) {
    return ustrcmpi(scheme.CString(), static_cast<unsigned>(scheme.Length()), "file", 4) == 0;
}

HTMLViewerUsingGtkHTML::Address HTMLViewerUsingGtkHTML::ResolveAgainst(Address const& base, string const& reference) {
    Address to;
    to.port = 80;
    if (HasScheme(reference)) {
        ParseURL(reference, &to.scheme, &to.host, &to.path, &to.port);
        // "mailto:x" and the like keep their scheme, which no fetch speaks.
        if (to.scheme.Length() == 0) to.scheme = left(reference, InternalInStrB(0, reference, string(":")));
        to.location = reference;
        return to;
    }
    if (reference.Length() >= 2 && reference[0] == '/' && reference[1] == '/') {
        // A new server on the base's scheme.
        ParseURL(base.scheme + string(":") + reference, &to.scheme, &to.host, &to.path, &to.port);
        to.scheme = base.scheme;
        if (!IsFileScheme(base.scheme)) to.path = MergeReference(string("/"), to.path);
    } else {
        to.scheme = base.scheme;
        to.host = base.host;
        to.port = base.port;
        to.path = MergeReference(base.path, reference);
    }
    to.location = LocationOf(to.scheme, to.host, to.path, to.port);
    return to;
}

HTMLViewerUsingGtkHTML::Address HTMLViewerUsingGtkHTML::Resolve(string const& reference) const {
    Address page;
    page.scheme = scheme;
    page.host = host;
    page.port = port;
    page.path = pagePath;
    return ResolveAgainst(page, reference);
}

// A location names its server fully: the port goes in unless it is the default one, so that
// events, history and a later GoBack reach the server the page came from.
string HTMLViewerUsingGtkHTML::LocationOf(string const& scheme, string const& host, string const& path, long port) {
    string text = scheme + string("://") + host;
    if (port != 80 && !IsFileScheme(scheme)) {
        char digits[24];
        snprintf(digits, sizeof digits, ":%ld", port);
        text = text + string(digits);
    }
    return text + path;
}

bool HTMLViewerUsingGtkHTML::MayOpen(Address const& target) const {
    return !IsFileScheme(target.scheme) || IsFileScheme(scheme);
}

bool HTMLViewerUsingGtkHTML::IsHTTPScheme(string const& scheme) {
    return scheme.Length() == 0 || ustrcmpi(scheme.CString(), static_cast<unsigned>(scheme.Length()), "http", 4) == 0;
}

string HTMLViewerUsingGtkHTML::Fetch(Address const& target, HTMLViewerUsingGtkHTML* viewer, TimedOutServers* timedOut) {
    if (IsFileScheme(target.scheme)) {
        string file = LocalFileName(target.path);
        return file.Length() != 0 ? FileGet(file, viewer) : string();
    }
    // This client speaks no TLS: an https page (or any other scheme) sent in clear would hand
    // its query to whoever listens.
    if (!IsHTTPScheme(target.scheme) || target.path.Length() == 0) return string();
    return HTTPGet(target.host, WithoutFragment(target.path), target.port, viewer, timedOut);
}

void HTMLViewerUsingGtkHTML::SetLocation(string const& text) {
    VORNUnlockString(location);
    location = VORNBuildString(text.CString(), static_cast<int>(text.Length()));
}

void HTMLViewerUsingGtkHTML::ShowsPage(string const& toScheme, string const& toHost, long toPort, string const& path) {
    scheme = toScheme;
    host = toHost;
    port = static_cast<int32_t>(toPort);
    pagePath = WithoutFragment(path);
    baseDirectory = DirectoryOf(pagePath);
}

void HTMLViewerUsingGtkHTML::LoadURLHelper(string url, bool absolute, bool addToHistory) {
    Address target;
    if (absolute) {
        target.port = 80;
        ParseURL(url, &target.scheme, &target.host, &target.path, &target.port);
        target.location = url;
    } else {
        target = Resolve(url);
        // The page asked for it: a page from the web leads nowhere on this machine. A
        // reference that could not be resolved (no memory) leads nowhere either.
        if (!MayOpen(target) || target.path.Length() == 0) return;
    }
    SetLocation(target.location);

    // A handler may destroy the control, or start a load of its own that takes over.
    ViewerWatch watch(this);
    const uint32_t serial = ++loadSerial;
    auto interrupted = [&] { return watch.Gone() || loadSerial != serial; };

    bool cancelled = RaiseEventCancelLoad(location);
    if (interrupted() || cancelled) return;
    RaiseEventBeginLoading(location);
    if (interrupted()) return;

    // A followed redirect replaces the location and the page's pieces once its target
    // delivered; holding the requested one keeps its address from being reused meanwhile.
    VORNstringStruct* requested = location;
    VORNLockString(requested);
    timedOut.Clear();  // a new page: every server gets its chance again
    string content = Fetch(target, this, &timedOut);
    bool redirected = location != requested;
    VORNUnlockString(requested);

    if (content.Length() != 0) {
        if (!redirected) ShowsPage(target.scheme, target.host, target.port, target.path);
        Render(content);
        if (interrupted()) return;
        string anchor = FragmentOf(TextOf(location));
        if (anchor.Length() == 0) anchor = FragmentOf(target.path);
        if (anchor.Length() != 0) JumpTo(anchor);
    }

    // Recorded before DocumentComplete, so that a load its handler starts comes after it.
    if (addToHistory) AddToHistory(TextOf(location));
    RaiseEventFinishedLoading(location);
}

void HTMLViewerUsingGtkHTML::JumpTo(string const& anchor) {
    if (!htmlWidget) return;
    if (gGtkHTMLVersion == 3)
        gtk_html_jump_to_anchor(reinterpret_cast<GtkHTML*>(htmlWidget), anchor.CString());
    else
        html_view_jump_to_anchor(reinterpret_cast<HtmlView*>(htmlWidget), anchor.CString());
}

void HTMLViewerUsingGtkHTML::Render(string const& content) {
    if (!htmlWidget) return;
    if (gGtkHTMLVersion == 3) {
        gtk_html_load_from_string(reinterpret_cast<GtkHTML*>(htmlWidget), content.CString(), -1);
        return;
    }
    HtmlDocument* page = html_document_new();
    Link(page, this);
    g_signal_connect_data(page, "request_url", G_CALLBACK(&GtkHtml2_RequestURL), nullptr, nullptr, GConnectFlags(0));
    g_signal_connect_data(page, "link_clicked", G_CALLBACK(&GtkHtml2_LinkClicked), nullptr, nullptr, GConnectFlags(0));
    html_document_open_stream(page, "text/html");
    html_document_write_stream(page, content.CString(), static_cast<gint>(content.Length()));
    html_document_close_stream(page);
    html_view_set_document(reinterpret_cast<HtmlView*>(htmlWidget), page);
    // The previous page is no longer shown: it must not lead to this viewer any more.
    if (document && document != page) Link(document, nullptr);
    ShowDocument(page);
}

void HTMLViewerUsingGtkHTML::AddToHistory(string url) {
    // Loading a page after going back drops the pages ahead.
    for (uint32_t i = historyPosition; i < history.count; ++i) history.items[i] = string();
    if (history.count > historyPosition) history.count = historyPosition;
    history.Append(url);
    historyPosition = history.count;
}

bool HTMLViewerUsingGtkHTML::CanGoBack() { return history.count > 1 && historyPosition > 1; }

bool HTMLViewerUsingGtkHTML::CanGoForward() { return history.count > historyPosition; }

void HTMLViewerUsingGtkHTML::GoBack() {
    if (!CanGoBack()) return;
    --historyPosition;
    LoadURLHelper(history.items[historyPosition - 1], true, false);
}

void HTMLViewerUsingGtkHTML::GoForward() {
    if (!CanGoForward()) return;
    string entry = history.items[historyPosition];
    ++historyPosition;
    LoadURLHelper(entry, true, false);
}
