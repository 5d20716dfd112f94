// The viewer base class: defaults for every operation and the raising of the control's
// events. A handler is looked up on every raise; none attached means nothing happens.
#include <string.h>

#include <new>

#include "htmlviewer/viewer.h"

HTMLViewer::HTMLViewer(VORNcontrolInstanceStruct* instance) : instance(instance), location(nullptr), available(false) {}

struct HTMLViewer::Life {
    HTMLViewer* viewer;   // null once the viewer is deleted
    unsigned watches;
};

HTMLViewer::~HTMLViewer() {
    if (life_) life_->viewer = nullptr;
    VORNUnlockString(location);
}

ViewerWatch::ViewerWatch(HTMLViewer* viewer) {
    if (!viewer->life_) viewer->life_ = new (std::nothrow) HTMLViewer::Life{viewer, 0};
    life_ = viewer->life_;
    if (life_) ++life_->watches;
}

ViewerWatch::~ViewerWatch() {
    if (!life_ || --life_->watches != 0) return;
    if (life_->viewer) life_->viewer->life_ = nullptr;
    delete life_;
}

bool ViewerWatch::Gone() const { return !life_ || life_->viewer == nullptr; }

void* EventHandler(HTMLViewer* viewer, BrowserEvent n) {
    return VORNGetEventInstance(viewer->instance, &browserEvents[n]);
}

namespace {

typedef void (*NoArgumentHandler)(VORNcontrolInstanceStruct*);
typedef void (*StringHandler)(VORNcontrolInstanceStruct*, VORNstringStruct*);

// The caller's string may be the viewer's location, which a handler that loads again
// replaces: the raise holds its own reference for the call.
class HeldString {
public:
    explicit HeldString(VORNstringStruct* s) : s_(s) { VORNLockString(s_); }
    ~HeldString() { VORNUnlockString(s_); }
    HeldString(const HeldString&) = delete;
    HeldString& operator=(const HeldString&) = delete;

private:
    VORNstringStruct* s_;
};

void RaiseWithString(HTMLViewer* viewer, BrowserEvent n, VORNstringStruct* s) {
    StringHandler handler = reinterpret_cast<StringHandler>(EventHandler(viewer, n));
    if (!handler) return;
    HeldString held(s);
    handler(viewer->instance, s);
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
    if (!handler) return false;
    HeldString held(url);
    return handler(instance, url) != 0;
}

void HTMLViewer::RaiseEventProgressChanged(VORNstringStruct* url, int percent) {
    typedef void (*Handler)(VORNcontrolInstanceStruct*, VORNstringStruct*, int);
    Handler handler = reinterpret_cast<Handler>(EventHandler(this, kEventProgressChanged));
    if (!handler) return;
    HeldString held(url);
    handler(instance, url, percent);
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
