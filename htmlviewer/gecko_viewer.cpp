#include "htmlviewer/gecko_viewer.h"

#include "htmlviewer/loaders.h"

HTMLViewerGTK::HTMLViewerGTK(VORNcontrolInstanceStruct* instance) : HTMLViewer(instance), widget(nullptr) {
    if (!LoadMozEmbedLibrary()) return;
    available = true;
    widget = gtk_moz_embed_new();
}

HTMLViewerGTK::~HTMLViewerGTK() {}

void HTMLViewerGTK::Open() {
    if (!LoadMozEmbedLibrary()) return;
    gtk_moz_embed_set_chrome_mask(reinterpret_cast<GtkMozEmbed*>(widget), 4094);
    gtk_widget_show(widget);
}

void HTMLViewerGTK::Close() {}
GtkWidget* HTMLViewerGTK::ControlHandle() { return widget; }
void HTMLViewerGTK::LoadURL(VORNstringStruct*) {}
void HTMLViewerGTK::LoadFolderItem(VORNfolderItemStruct*) {}
void HTMLViewerGTK::LoadSource(VORNstringStruct*, VORNfolderItemStruct*) {}
void HTMLViewerGTK::Cancel() {}
void HTMLViewerGTK::GoBack() {}
bool HTMLViewerGTK::CanGoBack() { return false; }
void HTMLViewerGTK::GoForward() {}
bool HTMLViewerGTK::CanGoForward() { return false; }
VORNstringStruct* HTMLViewerGTK::GetLocation() { return nullptr; }
