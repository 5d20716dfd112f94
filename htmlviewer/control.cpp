// The control as registered with the host: records, method routines and behaviour routines.
// Every routine finds the instance's viewer and forwards to one virtual operation. A null
// instance is answered as an instance without a viewer: the loading methods raise, the
// questions answer false or null, and the rest (the constructor, the destructor and the
// drawing among them) do nothing.
#include <new>
#include <set>

#include "htmlviewer/gecko_viewer.h"
#include "htmlviewer/gtkhtml_viewer.h"
#include "htmlviewer/viewer.h"

namespace {

// Instances whose constructor routine ran and whose destructor routine has not.
std::set<VORNcontrolInstanceStruct*>& LiveInstances() {
    // Never destroyed (a destructor routine may come late), and made without an allocation.
    typedef std::set<VORNcontrolInstanceStruct*> Set;
    alignas(Set) static unsigned char storage[sizeof(Set)];
    static Set* live = new (storage) Set;
    return *live;
}

// Null for a null instance.
HTMLViewerControlData* Data(VORNcontrolInstanceStruct* instance) {
    return instance ? static_cast<HTMLViewerControlData*>(VORNGetControlData(instance, &browserControlDef)) : nullptr;
}

// Null for a null instance, and when the constructor routine found no memory for a viewer:
// the control then behaves as one without an engine.
HTMLViewer* ViewerOf(VORNcontrolInstanceStruct* instance) {
    HTMLViewerControlData* data = Data(instance);
    return data ? data->viewer : nullptr;
}

HTMLViewer* AvailableViewer(VORNcontrolInstanceStruct* instance) {
    HTMLViewer* viewer = ViewerOf(instance);
    return viewer && viewer->available ? viewer : nullptr;
}

// A loading method called on a viewer without an engine: a fresh exception, message unset.
void RaiseNotAvailable() { VORNRaiseException(VORNnewInstance("HTMLViewerException")); }

// --- method routines

void LoadURLRoutine(VORNcontrolInstanceStruct* instance, VORNstringStruct* url) {
    HTMLViewer* viewer = AvailableViewer(instance);
    if (!viewer) return RaiseNotAvailable();
    viewer->LoadURL(url);
}

void CancelRoutine(VORNcontrolInstanceStruct* instance) {
    HTMLViewer* viewer = AvailableViewer(instance);
    if (!viewer) return RaiseNotAvailable();
    viewer->Cancel();
}

void LoadPageFileRoutine(VORNcontrolInstanceStruct* instance, VORNfolderItemStruct* file) {
    HTMLViewer* viewer = AvailableViewer(instance);
    if (!viewer) return RaiseNotAvailable();
    viewer->LoadFolderItem(file);
}

void LoadPageSourceRoutine(VORNcontrolInstanceStruct* instance, VORNstringStruct* source, VORNfolderItemStruct* baseFile) {
    HTMLViewer* viewer = AvailableViewer(instance);
    if (!viewer) return RaiseNotAvailable();
    viewer->LoadSource(source, baseFile);
}

unsigned char IsAvailableRoutine(VORNcontrolInstanceStruct* instance) { return AvailableViewer(instance) ? 1 : 0; }

unsigned char CanGoBackRoutine(VORNcontrolInstanceStruct* instance) {
    HTMLViewer* viewer = AvailableViewer(instance);
    return viewer && viewer->CanGoBack() ? 1 : 0;
}

unsigned char CanGoForwardRoutine(VORNcontrolInstanceStruct* instance) {
    HTMLViewer* viewer = AvailableViewer(instance);
    return viewer && viewer->CanGoForward() ? 1 : 0;
}

void GoForwardRoutine(VORNcontrolInstanceStruct* instance) {
    if (HTMLViewer* viewer = AvailableViewer(instance)) viewer->GoForward();
}

void GoBackRoutine(VORNcontrolInstanceStruct* instance) {
    if (HTMLViewer* viewer = AvailableViewer(instance)) viewer->GoBack();
}

// --- behaviour routines

void ConstructorRoutine(VORNcontrolInstanceStruct* instance) {
    HTMLViewerControlData* data = Data(instance);
    if (!data) return;
    HTMLViewer* viewer;
    // Out of memory the control has no viewer; an exception must not unwind into the host.
    if (!VORNinRuntime())
        viewer = new (std::nothrow) HTMLViewer(instance);
    else if (data->backendKind == 1)
        viewer = new (std::nothrow) HTMLViewerGTK(instance);
    else
        viewer = new (std::nothrow) HTMLViewerUsingGtkHTML(instance);
    data->viewer = viewer;
    if (!viewer) return;
    try {
        LiveInstances().insert(instance);
    } catch (std::bad_alloc const&) {
        // A viewer that FromInstance cannot find could not be checked for when it goes.
        delete viewer;
        data->viewer = nullptr;
    }
}

void DestructorRoutine(VORNcontrolInstanceStruct* instance) {
    HTMLViewerControlData* data = Data(instance);
    if (!data) return;
    LiveInstances().erase(instance);
    delete data->viewer;
    data->viewer = nullptr;
}

// The placeholder: a box of colour -1 framed in colour 0, the size of the control.
void DrawPlaceholder(VORNcontrolInstanceStruct* instance, VORNgraphicsStruct* g) {
    VN::Rect r;
    VORNGetControlBounds(instance, &r);
    long ox = 0, oy = 0;
    VORNGetGraphicsOrigin(g, &ox, &oy);
    // Sizes come from the bounds, positions from the bounds plus the graphics origin. With left
    // 10, right 210 and an x origin of 5, the box is drawn at x 15 with width 200.
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    r.left = static_cast<int16_t>(r.left + ox);
    r.right = static_cast<int16_t>(r.right + ox);
    r.top = static_cast<int16_t>(r.top + oy);
    r.bottom = static_cast<int16_t>(r.bottom + oy);

    // The host's method is called as a plain function, with the graphics object as its explicit
    // first argument.
    typedef void (*RectMethod)(VORNgraphicsStruct*, long, long, long, long);
    VORNobjectStruct* graphics = reinterpret_cast<VORNobjectStruct*>(g);
    // The drawing methods take no colour, so ForeColor must be set before each. The fill comes
    // first because it would otherwise cover the frame. A method the host does not supply is
    // skipped.
    VORNSetPropValue(graphics, "ForeColor", -1L);
    if (RectMethod fill = reinterpret_cast<RectMethod>(VORNLoadObjectMethod(
            graphics, "FillRect(x as Integer, y as Integer, Width as Integer, Height as Integer)")))
        fill(g, r.left, r.top, width, height);
    VORNSetPropValue(graphics, "ForeColor", 0L);
    if (RectMethod frame = reinterpret_cast<RectMethod>(VORNLoadObjectMethod(
            graphics, "DrawRect(x as Integer, y as Integer, Width as Integer, Height as Integer)")))
        frame(g, r.left, r.top, width, height);
}

void RedrawRoutine(VORNcontrolInstanceStruct* instance, VORNgraphicsStruct* g) {
    if (HTMLViewer* viewer = AvailableViewer(instance)) return viewer->Redraw(g);
    if (instance) DrawPlaceholder(instance, g);
}

unsigned char MouseDownRoutine(VORNcontrolInstanceStruct* instance, int x, int y, int modifiers) {
    HTMLViewer* viewer = ViewerOf(instance);
    // Availability is not tested here: the viewer's own virtual operation decides, and a missing
    // viewer answers 0.
    return viewer && viewer->MouseDown(x, y, modifiers) ? 1 : 0;
}

void MouseDragRoutine(VORNcontrolInstanceStruct* instance, int x, int y) {
    if (HTMLViewer* viewer = ViewerOf(instance)) viewer->MouseDrag(x, y);
}

void MouseUpRoutine(VORNcontrolInstanceStruct* instance, int x, int y) {
    if (HTMLViewer* viewer = ViewerOf(instance)) viewer->MouseUp(x, y);
}

unsigned char KeyDownRoutine(VORNcontrolInstanceStruct* instance, int key, int code, int modifiers) {
    HTMLViewer* viewer = ViewerOf(instance);
    return viewer && viewer->KeyDown(key, code, modifiers) ? 1 : 0;
}

void OpenRoutine(VORNcontrolInstanceStruct* instance) {
    if (HTMLViewer* viewer = ViewerOf(instance)) viewer->Open();
}

void CloseRoutine(VORNcontrolInstanceStruct* instance) {
    if (HTMLViewer* viewer = ViewerOf(instance)) viewer->Close();
}

void StateChangedRoutine(VORNcontrolInstanceStruct* instance, uint32_t state) {
    if (HTMLViewer* viewer = ViewerOf(instance)) viewer->StateChanged(state);
}

void* ControlHandleRoutine(VORNcontrolInstanceStruct* instance) {
    HTMLViewer* viewer = ViewerOf(instance);
    return viewer ? viewer->ControlHandle() : nullptr;
}

void EnableMenuItemsRoutine(VORNcontrolInstanceStruct* instance) {
    if (HTMLViewer* viewer = ViewerOf(instance)) viewer->EnableMenuItems();
}

unsigned char MenuItemRoutine(VORNcontrolInstanceStruct* instance, VORNobjectStruct* item) {
    if (!instance) return 0;
    typedef unsigned char (*Handler)(VORNcontrolInstanceStruct*, VORNobjectStruct*);
    Handler handler = reinterpret_cast<Handler>(VORNGetEventInstance(instance, &browserEvents[kEventAction]));
    return handler && handler(instance, item) ? 1 : 0;
}

// Lets routines of different signatures share one table column. The cast also drops type checking,
// so the compiler cannot tell when a routine and its declaration text disagree.
template <class Routine>
const void* R(Routine routine) {
    return reinterpret_cast<const void*>(routine);
}

// Each row of methods.def pairs a routine with the declaration the host sees; parameters and
// result must be changed in both together.
const VORNmethodDefinition browserMethods[] = {
#define BROWSER_METHOD(routine, declaration) {R(&routine), 0, declaration, 0},
#include "htmlviewer/methods.def"
};
// Derived from the array, so a new row in methods.def is counted without further edits.
const int32_t kMethodCount = sizeof browserMethods / sizeof browserMethods[0];

// The control's option bits, as the host defines them.
constexpr uint32_t kControlFlags = 0x369;

// The slots are filled by position: adding or dropping one entry shifts all that follow. The empty
// braces zero a run of slots, six at 13-18 and seven at 25-31. RedrawRoutine serves both slot 2
// and slot 12.
VORNbehaviour browserBehaviour = {
    &ConstructorRoutine,      // 0
    &DestructorRoutine,       // 1
    &RedrawRoutine,           // 2
    &MouseDownRoutine,        // 3
    &MouseDragRoutine,        // 4
    &MouseUpRoutine,          // 5
    nullptr, nullptr,         // 6, 7
    &KeyDownRoutine,          // 8
    &OpenRoutine,             // 9
    &CloseRoutine,            // 10
    nullptr,                  // 11
    &RedrawRoutine,           // 12
    {},                       // 13-18
    &StateChangedRoutine,     // 19
    nullptr,                  // 20
    &ControlHandleRoutine,    // 21
    nullptr,                  // 22
    &EnableMenuItemsRoutine,  // 23
    &MenuItemRoutine,         // 24
    {},                       // 25-31
};

}  // namespace

// The order of events.def fixes each event's index, which the kEvent constants rely on.
VORNevent browserEvents[kEventCount] = {
#define BROWSER_EVENT(name, declaration) {declaration, 0},
#include "htmlviewer/events.def"
};

VORNcontrol browserControlDef = {
    kVORNInterfaceVersion, "_HTMLViewerPlugin", sizeof(HTMLViewerControlData), kControlFlags, 0, 0, 200, 200, 0, 0,
    browserMethods, kMethodCount, browserEvents, kEventCount, &browserBehaviour, 0, {},
};

VORNclassDefinition HTMLViewerExceptionClass = {
    kVORNInterfaceVersion, "HTMLViewerException", "RuntimeException", 0, 0, {}, nullptr, 0, {}, 0, {},
};

void PluginEntry() {
    VORNRegisterControl(&browserControlDef);
    VORNRegisterClass(&HTMLViewerExceptionClass);
}

// The pointer is looked up by value before anything else uses it, so a stale instance yields null
// and is never passed to the host.
HTMLViewer* HTMLViewer::FromInstance(VORNcontrolInstanceStruct* instance) {
    if (!instance || !LiveInstances().count(instance)) return nullptr;
    return ViewerOf(instance);
}
