// The GtkHTML backend: its widgets, the page-load pipeline, reference resolution and the
// back/forward history. The engine's signal handlers are in gtkhtml_callbacks.cpp.
#include "htmlviewer/gtkhtml_viewer.h"

#include <stdio.h>

#include "foundation/bytestring.h"
#include "foundation/stringops.h"
#include "foundation/urlcomponent.h"
#include "htmlviewer/loaders.h"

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
      document(nullptr) {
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
    g_object_set_data(G_OBJECT(htmlWidget), "HTMLViewer", this);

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
    if (htmlWidget) g_object_set_data(G_OBJECT(htmlWidget), "HTMLViewer", nullptr);
    if (document) g_object_set_data(G_OBJECT(document), "HTMLViewer", nullptr);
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
    string decoded = DecodeURLComponent(TextOf(urlPath), kEncodingUTF8);
    VORNUnlockString(urlPath);
    LoadURLHelper(decoded, true, true);
}

void HTMLViewerUsingGtkHTML::LoadSource(VORNstringStruct* source, VORNfolderItemStruct* baseFile) {
    if (gGtkHTMLVersion != 3 || !htmlWidget) return;
    scheme = string("file");
    VORNstringStruct* nativePath = VORNpathFromFolderItem(baseFile);
    baseDirectory = TextOf(nativePath);
    VORNUnlockString(nativePath);
    gtk_html_load_from_string(reinterpret_cast<GtkHTML*>(htmlWidget), source ? source->CString() : "", -1);
}

bool HTMLViewerUsingGtkHTML::IsFileScheme(string const& scheme) {
    return ustrcmpi(scheme.CString(), static_cast<unsigned>(scheme.Length()), "file", 4) == 0;
}

void HTMLViewerUsingGtkHTML::ResolveReference(string const& reference, string* toScheme, string* toHost, string* toPath,
                                              long* toPort) const {
    if (InternalInStrB(0, reference, string("://")) >= 0) return ParseURL(reference, toScheme, toHost, toPath, toPort);
    *toScheme = scheme;
    *toHost = host;
    *toPort = port;
    if (reference.Length() != 0 && reference[0] == '/')
        *toPath = reference;
    else if (IsFileScheme(scheme))
        *toPath = baseDirectory + string("/") + reference;
    else
        *toPath = string("/") + reference;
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

void HTMLViewerUsingGtkHTML::SetLocation(string const& text) {
    VORNUnlockString(location);
    location = VORNBuildString(text.CString(), static_cast<int>(text.Length()));
}

void HTMLViewerUsingGtkHTML::LoadURLHelper(string url, bool absolute, bool addToHistory) {
    VORNUnlockString(location);
    location = nullptr;

    string urlScheme, urlHost, urlPath;
    long urlPort = 80;
    if (absolute || InternalInStrB(0, url, string("://")) >= 0) {
        SetLocation(url);
        ParseURL(url, &urlScheme, &urlHost, &urlPath, &urlPort);
    } else {
        ResolveReference(url, &urlScheme, &urlHost, &urlPath, &urlPort);
        SetLocation(LocationOf(urlScheme, urlHost, urlPath, urlPort));
    }

    bool isFile = IsFileScheme(urlScheme);
    if (isFile) {
        // The directory of the file; a path whose only slash leads keeps the previous one.
        for (int i = static_cast<int>(urlPath.Length()) - 1; i >= 1; --i)
            if (urlPath[i] == '/') {
                baseDirectory = left(urlPath, i);
                break;
            }
    }

    if (RaiseEventCancelLoad(location)) return;
    RaiseEventBeginLoading(location);

    // A followed redirect replaces the location (and, with a body, scheme, host and port);
    // holding the requested one keeps its address from being reused meanwhile.
    VORNstringStruct* requested = location;
    VORNLockString(requested);
    string content = isFile ? FileGet(urlPath, this) : HTTPGet(urlHost, urlPath, urlPort, this);
    bool redirected = location != requested;
    VORNUnlockString(requested);

    if (content.Length() != 0) {
        if (!redirected) {
            host = urlHost;
            port = static_cast<int32_t>(urlPort);
            scheme = urlScheme;
        }
        Render(content);
    }

    RaiseEventFinishedLoading(location);
    if (addToHistory) AddToHistory(string(location ? location->CString() : ""));
}

void HTMLViewerUsingGtkHTML::Render(string const& content) {
    if (!htmlWidget) return;
    if (gGtkHTMLVersion == 3) {
        gtk_html_load_from_string(reinterpret_cast<GtkHTML*>(htmlWidget), content.CString(), -1);
        return;
    }
    HtmlDocument* page = html_document_new();
    g_object_set_data(G_OBJECT(page), "HTMLViewer", this);
    g_signal_connect_data(page, "request_url", G_CALLBACK(&GtkHtml2_RequestURL), nullptr, nullptr, GConnectFlags(0));
    g_signal_connect_data(page, "link_clicked", G_CALLBACK(&GtkHtml2_LinkClicked), nullptr, nullptr, GConnectFlags(0));
    html_document_open_stream(page, "text/html");
    html_document_write_stream(page, content.CString(), static_cast<gint>(content.Length()));
    html_document_close_stream(page);
    html_view_set_document(reinterpret_cast<HtmlView*>(htmlWidget), page);
    // The previous page is no longer shown: it must not lead to this viewer any more.
    if (document && document != page) g_object_set_data(G_OBJECT(document), "HTMLViewer", nullptr);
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
