// Run-time loading of the rendering engines: each is opened once per process, on the first
// run-time need, and its entry points are kept in process-wide pointers.
#pragma once

#include "htmlviewer/engine_types.h"

extern bool gMozEmbedTried;
extern bool gMozEmbedLoaded;
extern bool gGtkHTMLTried;
extern bool gGtkHTMLLoaded;
extern int32_t gGtkHTMLVersion;   // 3 or 2 once a GtkHTML library opened

// The Gecko widget's entry points; null when the library lacks one.
#define GECKO_ENTRY(need, result, name, parameters) extern name##_fn name;
#include "htmlviewer/engine_entries.def"

// True when the Gecko library and its six required entry points are there. In the design
// environment nothing is tried.
bool LoadMozEmbedLibrary();
// True when a GtkHTML library (generation 3, else 2) and all its generation's entry points
// are there; gGtkHTMLVersion says which. Fills HTMLViewerUsingGtkHTML's pointers.
bool LoadGtkHTMLLibrary();
