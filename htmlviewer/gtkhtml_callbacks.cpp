// The GtkHTML engine's signals: link clicks and anchor jumps, form submission, title
// changes, and resource requests answered synchronously through the engine's streams.
#include <string.h>

#include "foundation/stringops.h"
#include "htmlviewer/gtkhtml_viewer.h"
#include "htmlviewer/loaders.h"
#include "htmlviewer/references.h"

namespace {

// The object data key of the engine objects' viewer.
const char kViewerKey[] = "HTMLViewer";

}  // namespace

// Null for an object that was never linked or has been unlinked, which is why the handlers test
// the result before using it.
HTMLViewerUsingGtkHTML* HTMLViewerUsingGtkHTML::ViewerOf(void* engineObject) {
    return static_cast<HTMLViewerUsingGtkHTML*>(g_object_get_data(G_OBJECT(engineObject), kViewerKey));
}

// Stores a bare pointer without ownership. Passing a null viewer removes the link, as the
// destructor does for objects that may outlive it.
void HTMLViewerUsingGtkHTML::Link(void* engineObject, HTMLViewerUsingGtkHTML* viewer) {
    g_object_set_data(G_OBJECT(engineObject), kViewerKey, viewer);
}

void HTMLViewerUsingGtkHTML::FollowLink(const char* url) {
    if (!url) return;
    if (url[0] == '#') return JumpTo(string(url + 1));
    string decoded = DecodePath(string(url));
    // No memory to decode it: the link leads nowhere rather than to the page itself.
    if (decoded.Length() == 0 && url[0] != '\0') return;
    LoadURLHelper(decoded, false, true);
}

string HTMLViewerUsingGtkHTML::FetchResource(const char* url) {
    string decoded = DecodePath(string(url ? url : ""));
    if (decoded.Length() == 0 && url && url[0] != '\0') return string();
    Address target = Resolve(decoded);
    if (!MayOpen(target)) return string();
    // Resources are fetched on nobody's behalf: a redirect must not move the page.
    return Fetch(target, nullptr, &timedOut);
}

void HTMLViewerUsingGtkHTML::LinkClicked(GtkWidget* html, const char* url) {
    if (HTMLViewerUsingGtkHTML* viewer = ViewerOf(html)) viewer->FollowLink(url);
}

void HTMLViewerUsingGtkHTML::GtkHtml2_LinkClicked(void* document, const char* url, void*) {
    // In this engine the document, not the widget, sends the signal; Render links each new
    // document to the viewer for this lookup.
    if (HTMLViewerUsingGtkHTML* viewer = ViewerOf(document)) viewer->FollowLink(url);
}

// Whatever the form's method, its data travel as the query of a GET.
void HTMLViewerUsingGtkHTML::SubmitRequest(GtkWidget* html, const char*, const char* action, const char* encoding) {
    HTMLViewerUsingGtkHTML* viewer = ViewerOf(html);
    if (!viewer) return;
    string target = FormTarget(string(action ? action : ""), string(encoding ? encoding : ""));
    if (target.Length() == 0) return;   // no memory to make it: a target always holds its "?"
    viewer->LoadURLHelper(target, false, true);
}

void HTMLViewerUsingGtkHTML::TitleChanged(GtkWidget* html, const char* title) {
    HTMLViewerUsingGtkHTML* viewer = ViewerOf(html);
    if (!viewer) return;
    VORNstringStruct* text = VORNBuildString(title, title ? static_cast<int>(strlen(title)) : 0);
    viewer->RaiseEventTitleChanged(text);
    // Only the local string is used after the raise, since the handler may have destroyed the
    // viewer.
    VORNUnlockString(text);
}

void HTMLViewerUsingGtkHTML::URLRequested(GtkWidget* html, const char* url, void* stream) {
    HTMLViewerUsingGtkHTML* viewer = ViewerOf(html);
    if (!viewer) return;
    GtkHTMLStream* into = static_cast<GtkHTMLStream*>(stream);
    string content = viewer->FetchResource(url);
    // Empty content is reported as an error, so an empty resource and a failed fetch look alike to
    // the engine.
    if (content.Length() == 0) return gtk_html_stream_close(into, GTK_HTML_STREAM_ERROR);
    gtk_html_stream_write(into, content.CString(), content.Length());
    gtk_html_stream_close(into, GTK_HTML_STREAM_OK);
}

void HTMLViewerUsingGtkHTML::GtkHtml2_RequestURL(void* document, const char* url, void* stream, GError**) {
    HTMLViewerUsingGtkHTML* viewer = ViewerOf(document);
    if (!viewer) return;
    HtmlStream* into = static_cast<HtmlStream*>(stream);
    string content = viewer->FetchResource(url);
    // This stream's close takes no status, so empty content simply closes it with nothing written.
    if (content.Length() != 0) html_stream_write(into, content.CString(), static_cast<guint>(content.Length()));
    html_stream_close(into);
}
