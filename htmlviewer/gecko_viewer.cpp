// The Gecko backend: the engine fetches, renders and keeps history; the viewer makes the
// widget, forwards navigation to it and turns its signals into the control's events.
#include "htmlviewer/gecko_viewer.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "htmlviewer/loaders.h"

namespace {

HTMLViewerGTK* Viewer(gpointer data) { return static_cast<HTMLViewerGTK*>(data); }

// A host string of an engine text; the engine may answer null, which is taken as empty.
VORNstringStruct* BuildString(const char* text) {
    if (!text) text = "";
    return VORNBuildString(text, static_cast<int>(strlen(text)));
}

// The zero-terminated text of a host string, never null.
const char* Text(VORNstringStruct* s) {
    const char* text = VORNCString(s);
    return text ? text : "";
}

}  // namespace

HTMLViewerGTK::HTMLViewerGTK(VORNcontrolInstanceStruct* instance) : HTMLViewer(instance), widget(nullptr), handlerIds() {
    if (!LoadMozEmbedLibrary()) return;
    available = true;
    widget = gtk_moz_embed_new();
    if (!widget) return;
    // The widget belongs to the host's window and may be destroyed first: forget it then.
    g_object_weak_ref(G_OBJECT(widget), &HTMLViewerGTK::WidgetGone, this);

    struct Connection {
        const char* signal;
        GCallback handler;
    };
    const Connection connections[kSignalCount] = {
        {"open_uri", G_CALLBACK(&HTMLViewerGTK::OnOpenURI)},
        {"visibility", G_CALLBACK(&HTMLViewerGTK::OnVisibility)},
        {"title", G_CALLBACK(&HTMLViewerGTK::OnTitle)},
        {"progress", G_CALLBACK(&HTMLViewerGTK::OnProgress)},
        {"net_start", G_CALLBACK(&HTMLViewerGTK::OnNetStart)},
        {"net_stop", G_CALLBACK(&HTMLViewerGTK::OnNetStop)},
        {"location", G_CALLBACK(&HTMLViewerGTK::OnLocation)},
        {"new_window", G_CALLBACK(&HTMLViewerGTK::OnNewWindow)},
    };
    for (int i = 0; i < kSignalCount; ++i)
        handlerIds[i] = gtk_signal_connect_full(GTK_OBJECT(widget), connections[i].signal, connections[i].handler,
                                                nullptr, this, nullptr, 0, 0);
}

// The handlers get the viewer as user data, and the widget can outlive it: cut them off.
HTMLViewerGTK::~HTMLViewerGTK() {
    if (!widget) return;
    g_object_weak_unref(G_OBJECT(widget), &HTMLViewerGTK::WidgetGone, this);
    for (gulong id : handlerIds)
        if (id && g_signal_handler_is_connected(widget, id)) g_signal_handler_disconnect(widget, id);
}

void HTMLViewerGTK::WidgetGone(gpointer viewer, GObject*) {
    HTMLViewerGTK* self = Viewer(viewer);
    self->widget = nullptr;
    for (gulong& id : self->handlerIds) id = 0;
}

GtkMozEmbed* HTMLViewerGTK::Embed() {
    if (!LoadMozEmbedLibrary()) return nullptr;
    return reinterpret_cast<GtkMozEmbed*>(widget);
}

void HTMLViewerGTK::Open() {
    GtkMozEmbed* embed = Embed();
    if (!embed) return;
    gtk_moz_embed_set_chrome_mask(embed, 4094);   // every chrome flag from 2 to 2048
    gtk_widget_show(widget);
}

void HTMLViewerGTK::Close() {}

GtkWidget* HTMLViewerGTK::ControlHandle() { return widget; }

void HTMLViewerGTK::LoadURL(VORNstringStruct* url) {
    if (GtkMozEmbed* embed = Embed()) gtk_moz_embed_load_url(embed, Text(url));
}

void HTMLViewerGTK::Cancel() {
    if (GtkMozEmbed* embed = Embed()) gtk_moz_embed_stop_load(embed);
}

void HTMLViewerGTK::LoadFolderItem(VORNfolderItemStruct* file) {
    if (!LoadMozEmbedLibrary()) return;
    if (!file) return VORNRaiseException(VORNnewInstance("NilObjectException"));
    GtkMozEmbed* embed = Embed();
    if (!embed) return;
    VORNstringStruct* url = nullptr;
    if (!VORNGetPropValue(reinterpret_cast<VORNobjectStruct*>(file), "URLPath", &url)) return;
    gtk_moz_embed_load_url(embed, Text(url));
    VORNUnlockString(url);
}

void HTMLViewerGTK::LoadSource(VORNstringStruct* source, VORNfolderItemStruct* baseFile) {
    GtkMozEmbed* embed = Embed();
    if (!embed || !gtk_moz_embed_open_stream || !gtk_moz_embed_append_data || !gtk_moz_embed_close_stream) return;
    // The host's empty string is null; a zero-length string is the same text.
    if (!source || source->Length() == 0) return;

    VORNstringStruct* baseURL = nullptr;
    if (baseFile) VORNGetPropValue(reinterpret_cast<VORNobjectStruct*>(baseFile), "URLPath", &baseURL);
    gtk_moz_embed_open_stream(embed, baseURL ? Text(baseURL) : "file:///", "text/html");
    VORNUnlockString(baseURL);
    gtk_moz_embed_append_data(embed, Text(source), source->Length());
    gtk_moz_embed_close_stream(embed);
}

void HTMLViewerGTK::GoBack() {
    GtkMozEmbed* embed = Embed();
    if (embed && gtk_moz_embed_go_back) gtk_moz_embed_go_back(embed);
}

bool HTMLViewerGTK::CanGoBack() {
    GtkMozEmbed* embed = Embed();
    return embed && gtk_moz_embed_can_go_back && gtk_moz_embed_can_go_back(embed);
}

void HTMLViewerGTK::GoForward() {
    GtkMozEmbed* embed = Embed();
    if (embed && gtk_moz_embed_go_forward) gtk_moz_embed_go_forward(embed);
}

bool HTMLViewerGTK::CanGoForward() {
    GtkMozEmbed* embed = Embed();
    return embed && gtk_moz_embed_can_go_forward && gtk_moz_embed_can_go_forward(embed);
}

// The engine reports its location through the "location" signal only.
VORNstringStruct* HTMLViewerGTK::GetLocation() {
    LoadMozEmbedLibrary();
    return nullptr;
}

int HTMLViewerGTK::ProgressPercentage(int current, int maximum) {
    if (maximum == -1 || maximum == 0) return -1;
    double percent = static_cast<double>(current) / maximum * 100;
    // Out of range the conversion would be undefined; a page cannot be that far along.
    if (percent >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (percent <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(percent);
}

// --- signal handlers. A raise can run host code that deletes this viewer, so nothing of the
// viewer is touched after one (code that must go on afterwards asks a ViewerWatch first, as
// the GtkHTML backend's page load does); the raise holds the string it passes, so a handler
// that loads again cannot release the location it was given.

gint HTMLViewerGTK::OnOpenURI(GtkMozEmbed*, const char* uri, gpointer viewer) {
    VORNstringStruct* url = BuildString(uri);
    bool cancel = Viewer(viewer)->RaiseEventCancelLoad(url);
    VORNUnlockString(url);
    return cancel ? TRUE : FALSE;
}

// The engine may ask to hide the widget; the control keeps it shown.
void HTMLViewerGTK::OnVisibility(GtkMozEmbed* embed, gboolean, gpointer) { gtk_widget_show(GTK_WIDGET(embed)); }

void HTMLViewerGTK::OnTitle(GtkMozEmbed* embed, gpointer viewer) {
    char* text = gtk_moz_embed_get_title(embed);
    VORNstringStruct* title = BuildString(text);
    free(text);
    Viewer(viewer)->RaiseEventTitleChanged(title);
    VORNUnlockString(title);
}

void HTMLViewerGTK::OnProgress(GtkMozEmbed*, gint current, gint maximum, gpointer viewer) {
    HTMLViewerGTK* self = Viewer(viewer);
    self->RaiseEventProgressChanged(self->location, ProgressPercentage(current, maximum));
}

void HTMLViewerGTK::OnNetStart(GtkMozEmbed*, gpointer viewer) {
    HTMLViewerGTK* self = Viewer(viewer);
    self->RaiseEventBeginLoading(self->location);
}

void HTMLViewerGTK::OnNetStop(GtkMozEmbed*, gpointer viewer) {
    HTMLViewerGTK* self = Viewer(viewer);
    self->RaiseEventFinishedLoading(self->location);
}

void HTMLViewerGTK::OnLocation(GtkMozEmbed* embed, gpointer viewer) {
    HTMLViewerGTK* self = Viewer(viewer);
    VORNUnlockString(self->location);
    char* text = gtk_moz_embed_get_location(embed);
    self->location = BuildString(text);
    free(text);
}

// The engine loads into the widget it is given, which must be a Gecko widget: a window
// answered with a control of the other backend gives it none.
void HTMLViewerGTK::OnNewWindow(GtkMozEmbed*, GtkMozEmbed** newEmbed, guint, gpointer viewer) {
    HTMLViewerGTK* other = dynamic_cast<HTMLViewerGTK*>(Viewer(viewer)->RaiseEventNewWindow());
    GtkWidget* handle = other ? other->ControlHandle() : nullptr;
    if (newEmbed) *newEmbed = reinterpret_cast<GtkMozEmbed*>(handle);
}
