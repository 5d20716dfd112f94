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

    GtkWidget* widget;   // null when the library did not load
};
