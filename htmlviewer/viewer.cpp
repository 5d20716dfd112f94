// The viewer base class: defaults for every operation and the raising of the control's
// events. A handler is looked up on every raise; none attached means nothing happens.
#include <string.h>

#include "htmlviewer/viewer.h"

HTMLViewer::HTMLViewer(VORNcontrolInstanceStruct* instance) : instance(instance), location(nullptr), available(false) {}

HTMLViewer::~HTMLViewer() {
    VORNUnlockString(location);
}

void* EventHandler(HTMLViewer* viewer, BrowserEvent n) {
    return VORNGetEventInstance(viewer->instance, &browserEvents[n]);
}

namespace {

typedef void (*NoArgumentHandler)(VORNcontrolInstanceStruct*);
typedef void (*StringHandler)(VORNcontrolInstanceStruct*, VORNstringStruct*);

void RaiseWithString(HTMLViewer* viewer, BrowserEvent n, VORNstringStruct* s) {
    if (StringHandler handler = reinterpret_cast<StringHandler>(EventHandler(viewer, n))) handler(viewer->instance, s);
}

void RaiseWithoutArguments(HTMLViewer* viewer, BrowserEvent n) {
    if (NoArgumentHandler handler = reinterpret_cast<NoArgumentHandler>(EventHandler(viewer, n))) handler(viewer->instance);
}

}  // namespace

void HTMLViewer::RaiseEventTitleChanged(VORNstringStruct* title) { RaiseWithString(this, kEventTitleChanged, title); }

void HTMLViewer::RaiseEventStatusChanged(VORNstringStruct* status) { RaiseWithString(this, kEventStatusChanged, status); }

void HTMLViewer::RaiseEventStateChanged() { RaiseWithoutArguments(this, kEventStateChanged); }

void HTMLViewer::RaiseEventBeginLoading(VORNstringStruct* url) { RaiseWithString(this, kEventDocumentBegin, url); }

void HTMLViewer::RaiseEventFinishedLoading(VORNstringStruct* url) { RaiseWithString(this, kEventDocumentComplete, url); }

bool HTMLViewer::RaiseEventCancelLoad(VORNstringStruct* url) {
    typedef unsigned char (*Handler)(VORNcontrolInstanceStruct*, VORNstringStruct*);
    Handler handler = reinterpret_cast<Handler>(EventHandler(this, kEventCancelLoad));
    return handler && handler(instance, url) != 0;
}

void HTMLViewer::RaiseEventProgressChanged(VORNstringStruct* url, int percent) {
    typedef void (*Handler)(VORNcontrolInstanceStruct*, VORNstringStruct*, int);
    if (Handler handler = reinterpret_cast<Handler>(EventHandler(this, kEventProgressChanged))) handler(instance, url, percent);
}

// The handler answers with a control; only a live instance of this control counts as a window.
HTMLViewer* HTMLViewer::RaiseEventNewWindow() {
    typedef VORNcontrolInstanceStruct* (*Handler)(VORNcontrolInstanceStruct*);
    Handler handler = reinterpret_cast<Handler>(EventHandler(this, kEventNewWindow));
    if (!handler) return nullptr;
    return FromInstance(handler(instance));
}

void HTMLViewer::RaiseException(const char* message) {
    VORNobjectStruct* exception = VORNnewInstance("HTMLViewerException");
    VORNstringStruct* text = VORNBuildString(message, message ? static_cast<int>(strlen(message)) : 0);
    VORNSetPropValue(exception, "Message", text);
    VORNUnlockString(text);
    VORNRaiseException(exception);
}

void HTMLViewer::EnableMenuItems() { RaiseWithoutArguments(this, kEventEnableMenuItems); }
