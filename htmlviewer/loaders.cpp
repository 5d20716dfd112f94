// Each engine is opened at most once per process, at the first run-time need; the design
// environment never opens one.
#include "htmlviewer/loaders.h"

#include <dlfcn.h>
#include <stdio.h>

#include "foundation/string.h"
#include "foundation/unixhelper.h"
#include "host/plugin.h"
#include "htmlviewer/gtkhtml_viewer.h"

// Opens the rendering engines' shared libraries and fills process-wide function pointers from
// them. The entries in engine_entries.def are expanded under different macros, first to define the
// pointers and then, inside each loader, to look them up by name. A loader sets its tried flag
// before anything can fail, so later calls return the stored outcome. Callers must go by that
// result, since a failed load can leave some pointers set.
bool gMozEmbedTried;
bool gMozEmbedLoaded;
bool gGtkHTMLTried;
bool gGtkHTMLLoaded;
int32_t gGtkHTMLVersion;

#define GECKO_ENTRY(need, result, name, parameters) name##_fn name;
#define GTKHTML3_ENTRY(need, result, name, parameters) name##_fn HTMLViewerUsingGtkHTML::name;
#define GTKHTML2_ENTRY(need, result, name, parameters) name##_fn HTMLViewerUsingGtkHTML::name;
#include "htmlviewer/engine_entries.def"

namespace {

// Writes the pointer even when the symbol is missing, so a failed look-up leaves it null.
template <class Fn>
bool Find(void* library, const char* name, Fn& pointer) {
    pointer = reinterpret_cast<Fn>(dlsym(library, name));
    return pointer != nullptr;
}

// Only a missing Required entry makes a load fail. ReportMissing names Required and Reported
// entries alike and passes over Optional ones.
enum class Need { Required, Reported, Optional };

// One entry point after its look-up.
struct Looked {
    const char* name;
    Need need;
    bool found;
};

template <size_t N>
bool RequiredFound(const Looked (&entries)[N]) {
    for (const Looked& entry : entries)
        if (entry.need == Need::Required && !entry.found) return false;
    return true;
}

template <size_t N>
void ReportMissing(const Looked (&entries)[N]) {
    for (const Looked& entry : entries)
        if (entry.need != Need::Optional && !entry.found) printf("Couldn't find %s\n", entry.name);
    fflush(stdout);
}

}  // namespace

bool LoadMozEmbedLibrary() {
    // While VORNinRuntime() is false the tried flag stays unset, so a later run-time call can
    // still make the attempt.
    if (!VORNinRuntime() || gMozEmbedTried) return gMozEmbedLoaded;
    gMozEmbedTried = true;

    void* library = dlopen("libgtkembedmoz.so", RTLD_NOW);
    if (!library) {
        printf("ld failed to load HTMLViewer: %s\n", dlerror());
        fflush(stdout);
        return false;
    }
    // Braced initialisers run in order: every entry point is looked up, in the list's order.
    const Looked entries[] = {
#define GECKO_ENTRY(need, result, name, parameters) {#name, Need::need, Find(library, #name, name)},
#include "htmlviewer/engine_entries.def"
    };
    gMozEmbedLoaded = RequiredFound(entries);
    if (!gMozEmbedLoaded) ReportMissing(entries);
    return gMozEmbedLoaded;
}

bool LoadGtkHTMLLibrary() {
    if (!VORNinRuntime() || gGtkHTMLTried) return gGtkHTMLLoaded;
    gGtkHTMLTried = true;

    void* library = UnixHelper::LoadLibrary(string("libgtkhtml-3"));
    if (library) {
        // Set as soon as the library opens, so it stays 3 even if a required entry point then
        // proves missing; generation 2 is tried only when generation 3 does not open.
        gGtkHTMLVersion = 3;
    } else if ((library = UnixHelper::LoadLibrary(string("libgtkhtml-2")))) {
        gGtkHTMLVersion = 2;
    } else {
        printf("Could not load libGtkHTML\n");
        fflush(stdout);
        return false;
    }

    typedef HTMLViewerUsingGtkHTML V;
    if (gGtkHTMLVersion == 3) {
        const Looked entries[] = {
#define GTKHTML3_ENTRY(need, result, name, parameters) {#name, Need::need, Find(library, #name, V::name)},
#include "htmlviewer/engine_entries.def"
        };
        gGtkHTMLLoaded = RequiredFound(entries);
    } else {
        const Looked entries[] = {
#define GTKHTML2_ENTRY(need, result, name, parameters) {#name, Need::need, Find(library, #name, V::name)},
#include "htmlviewer/engine_entries.def"
        };
        gGtkHTMLLoaded = RequiredFound(entries);
    }
    return gGtkHTMLLoaded;
}
