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
extern gtk_moz_embed_new_fn gtk_moz_embed_new;
extern gtk_moz_embed_set_chrome_mask_fn gtk_moz_embed_set_chrome_mask;
extern gtk_moz_embed_load_url_fn gtk_moz_embed_load_url;
extern gtk_moz_embed_stop_load_fn gtk_moz_embed_stop_load;
extern gtk_moz_embed_get_title_fn gtk_moz_embed_get_title;
extern gtk_moz_embed_get_location_fn gtk_moz_embed_get_location;
extern gtk_moz_embed_render_data_fn gtk_moz_embed_render_data;
extern gtk_moz_embed_open_stream_fn gtk_moz_embed_open_stream;
extern gtk_moz_embed_append_data_fn gtk_moz_embed_append_data;
extern gtk_moz_embed_close_stream_fn gtk_moz_embed_close_stream;
extern gtk_moz_embed_can_go_forward_fn gtk_moz_embed_can_go_forward;
extern gtk_moz_embed_can_go_back_fn gtk_moz_embed_can_go_back;
extern gtk_moz_embed_go_forward_fn gtk_moz_embed_go_forward;
extern gtk_moz_embed_go_back_fn gtk_moz_embed_go_back;

// True when the Gecko library and its six required entry points are there. In the design
// environment nothing is tried.
bool LoadMozEmbedLibrary();
// True when a GtkHTML library (generation 3, else 2) and all its generation's entry points
// are there; gGtkHTMLVersion says which. Fills HTMLViewerUsingGtkHTML's pointers.
bool LoadGtkHTMLLibrary();
