#include "htmlviewer/gtkhtml_viewer.h"

#include "htmlviewer/loaders.h"

HTMLViewerUsingGtkHTML::HTMLViewerUsingGtkHTML(VORNcontrolInstanceStruct* instance)
    : HTMLViewer(instance),
      scrolledWindow(nullptr),
      historyPosition(0),
      htmlWidget(nullptr),
      port(0) {
    if (!LoadGtkHTMLLibrary()) return;
    available = true;

    if (gGtkHTMLVersion == 3) {
        htmlWidget = gtk_html_new();
    } else if (gGtkHTMLVersion == 2) {
        htmlWidget = html_view_new();
        html_view_set_document(reinterpret_cast<HtmlView*>(htmlWidget), html_document_new());
    } else {
        return;
    }
    scrolledWindow = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolledWindow), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scrolledWindow), htmlWidget);
    g_object_set_data(G_OBJECT(htmlWidget), "HTMLViewer", this);
}

// The widgets belong to the host window's tree and may outlive the viewer: unlink them so
// that no signal finds a deleted viewer.
HTMLViewerUsingGtkHTML::~HTMLViewerUsingGtkHTML() {
    if (htmlWidget) g_object_set_data(G_OBJECT(htmlWidget), "HTMLViewer", nullptr);
}

void HTMLViewerUsingGtkHTML::Open() {
    if (htmlWidget) gtk_widget_show(htmlWidget);
}

void HTMLViewerUsingGtkHTML::Close() {}

GtkWidget* HTMLViewerUsingGtkHTML::ControlHandle() { return scrolledWindow; }

void HTMLViewerUsingGtkHTML::LoadURL(VORNstringStruct*) {}
void HTMLViewerUsingGtkHTML::LoadFolderItem(VORNfolderItemStruct*) {}
void HTMLViewerUsingGtkHTML::LoadSource(VORNstringStruct*, VORNfolderItemStruct*) {}
void HTMLViewerUsingGtkHTML::Cancel() {}
void HTMLViewerUsingGtkHTML::GoBack() {}
bool HTMLViewerUsingGtkHTML::CanGoBack() { return false; }
void HTMLViewerUsingGtkHTML::GoForward() {}
bool HTMLViewerUsingGtkHTML::CanGoForward() { return false; }
VORNstringStruct* HTMLViewerUsingGtkHTML::GetLocation() { return nullptr; }
void HTMLViewerUsingGtkHTML::LoadURLHelper(string, bool, bool) {}
void HTMLViewerUsingGtkHTML::AddToHistory(string) {}
