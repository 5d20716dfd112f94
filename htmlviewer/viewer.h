// The viewer control as the host sees it, and the base class of both backends.
#pragma once

#include <stdint.h>

#include <gtk/gtk.h>

#include "host/plugin.h"

// The control's 8 bytes of per-instance data.
struct HTMLViewerControlData {
    class HTMLViewer* viewer;   // owned by the instance: made in slot 0, deleted in slot 1
    int32_t backendKind;        // read once at creation: 1 the Gecko backend, else GtkHTML
};
static_assert(sizeof(HTMLViewerControlData) == 8, "the control registers 8 bytes of data");

// Event numbers: positions in browserEvents.
enum BrowserEvent {
#define BROWSER_EVENT(name, declaration) kEvent##name,
#include "htmlviewer/events.def"
    kEventCount
};

extern VORNcontrol browserControlDef;
extern VORNevent browserEvents[kEventCount];
extern VORNclassDefinition HTMLViewerExceptionClass;

// The viewer of one control instance. Used as is in the design environment; the backends
// derive from it. Virtual operations keep this slot order.
class HTMLViewer {
public:
    explicit HTMLViewer(VORNcontrolInstanceStruct* instance);
    virtual ~HTMLViewer();                                          // 0, 1

    virtual void Open() {}                                          // 2
    virtual void Close() {}                                         // 3
    virtual void StateChanged(unsigned long) {}                     // 4
    virtual bool MouseDown(int, int, int) { return false; }         // 5
    virtual void MouseDrag(int, int) {}                             // 6
    virtual void MouseUp(int, int) {}                               // 7
    virtual GtkWidget* ControlHandle() { return nullptr; }          // 8
    virtual bool KeyDown(int, int, int) { return false; }           // 9
    virtual void LoadURL(VORNstringStruct*) {}                      // 10
    virtual void LoadFolderItem(VORNfolderItemStruct*) {}           // 11
    virtual void LoadSource(VORNstringStruct*, VORNfolderItemStruct*) {}  // 12
    virtual void Cancel() {}                                        // 13
    virtual void RaiseEventTitleChanged(VORNstringStruct* title);   // 14
    virtual void RaiseEventStatusChanged(VORNstringStruct* status); // 15
    virtual void RaiseEventStateChanged();                          // 16
    virtual void RaiseEventBeginLoading(VORNstringStruct* url);     // 17
    virtual void RaiseEventFinishedLoading(VORNstringStruct* url);  // 18
    virtual bool RaiseEventCancelLoad(VORNstringStruct* url);       // 19
    virtual void RaiseEventProgressChanged(VORNstringStruct* url, int percent);  // 20
    virtual HTMLViewer* RaiseEventNewWindow();                      // 21
    virtual void RaiseException(const char* message);               // 22
    virtual void GoBack() {}                                        // 23
    virtual bool CanGoBack() { return false; }                      // 24
    virtual void GoForward() {}                                     // 25
    virtual bool CanGoForward() { return false; }                   // 26
    virtual VORNstringStruct* GetLocation() { return nullptr; }     // 27
    virtual void EnableMenuItems();                                 // 28
    virtual void Redraw(VORNgraphicsStruct*) {}                     // 29

    VORNcontrolInstanceStruct* instance;
    VORNstringStruct* location;   // one reference owned; null until a backend sets it
    bool available;

    HTMLViewer(const HTMLViewer&) = delete;
    HTMLViewer& operator=(const HTMLViewer&) = delete;

    // The viewer of a control instance made by this plug-in and still alive, else null:
    // a NewWindow handler may answer with any object.
    static HTMLViewer* FromInstance(VORNcontrolInstanceStruct* instance);

private:
    friend class ViewerWatch;
    struct Life;
    Life* life_ = nullptr;   // shared with the watches on this viewer, while there are any
};

// Tells a backend, after a raise, whether its viewer still exists: a handler may destroy the
// control it was raised for (the host does when a handler closes the window), and nothing
// of a deleted viewer may be touched. Both backends raise through HTMLViewer, whose raise
// operations also hold the string they pass for the whole call, so that a handler that
// starts another load cannot free it under itself.
class ViewerWatch {
public:
    explicit ViewerWatch(HTMLViewer* viewer);
    ~ViewerWatch();
    // Also true when there was no memory to watch with: the caller then stops, as it would
    // for a viewer it cannot vouch for.
    bool Gone() const;

    ViewerWatch(const ViewerWatch&) = delete;
    ViewerWatch& operator=(const ViewerWatch&) = delete;

private:
    HTMLViewer::Life* life_;
};

// The handler routine of event n for the viewer's instance, or null.
void* EventHandler(HTMLViewer* viewer, BrowserEvent n);
