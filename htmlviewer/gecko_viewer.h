// The backend that hands all page work to the Gecko embedding widget and turns the widget's
// signals into the control's events.
#pragma once

#include "htmlviewer/engine_types.h"
#include "htmlviewer/viewer.h"

class HTMLViewerGTK : public HTMLViewer {
public:
    explicit HTMLViewerGTK(VORNcontrolInstanceStruct* instance);
    ~HTMLViewerGTK() override;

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

    GtkWidget* widget;   // null when the library did not load, and once the widget is destroyed

private:
    // The percentage that a "progress" signal reports: -1 when the total is unknown (-1) or 0.
    static int ProgressPercentage(int current, int maximum);
    // The widget, when the library is there and the widget still exists; else null.
    GtkMozEmbed* Embed();
    static void WidgetGone(gpointer viewer, GObject* where);

    // The widget's signals, with the viewer as user data.
    static gint OnOpenURI(GtkMozEmbed* embed, const char* uri, gpointer viewer);
    static void OnVisibility(GtkMozEmbed* embed, gboolean visible, gpointer viewer);
    static void OnTitle(GtkMozEmbed* embed, gpointer viewer);
    static void OnProgress(GtkMozEmbed* embed, gint current, gint maximum, gpointer viewer);
    static void OnNetStart(GtkMozEmbed* embed, gpointer viewer);
    static void OnNetStop(GtkMozEmbed* embed, gpointer viewer);
    static void OnLocation(GtkMozEmbed* embed, gpointer viewer);
    static void OnNewWindow(GtkMozEmbed* embed, GtkMozEmbed** newEmbed, guint chromeMask, gpointer viewer);

    static const int kSignalCount = 8;
    gulong handlerIds[kSignalCount];   // kept so the destructor can disconnect them
};
