// Each engine is opened at most once per process, at the first run-time need; the design
// environment never opens one.
#include "htmlviewer/loaders.h"

#include <dlfcn.h>
#include <stdio.h>

#include "foundation/string.h"
#include "foundation/unixhelper.h"
#include "host/plugin.h"
#include "htmlviewer/gtkhtml_viewer.h"

bool gMozEmbedTried;
bool gMozEmbedLoaded;
bool gGtkHTMLTried;
bool gGtkHTMLLoaded;
int32_t gGtkHTMLVersion;

gtk_moz_embed_new_fn gtk_moz_embed_new;
gtk_moz_embed_set_chrome_mask_fn gtk_moz_embed_set_chrome_mask;
gtk_moz_embed_load_url_fn gtk_moz_embed_load_url;
gtk_moz_embed_stop_load_fn gtk_moz_embed_stop_load;
gtk_moz_embed_get_title_fn gtk_moz_embed_get_title;
gtk_moz_embed_get_location_fn gtk_moz_embed_get_location;
gtk_moz_embed_render_data_fn gtk_moz_embed_render_data;
gtk_moz_embed_open_stream_fn gtk_moz_embed_open_stream;
gtk_moz_embed_append_data_fn gtk_moz_embed_append_data;
gtk_moz_embed_close_stream_fn gtk_moz_embed_close_stream;
gtk_moz_embed_can_go_forward_fn gtk_moz_embed_can_go_forward;
gtk_moz_embed_can_go_back_fn gtk_moz_embed_can_go_back;
gtk_moz_embed_go_forward_fn gtk_moz_embed_go_forward;
gtk_moz_embed_go_back_fn gtk_moz_embed_go_back;

gtk_html_new_fn HTMLViewerUsingGtkHTML::gtk_html_new;
gtk_html_load_from_string_fn HTMLViewerUsingGtkHTML::gtk_html_load_from_string;
gtk_html_stream_write_fn HTMLViewerUsingGtkHTML::gtk_html_stream_write;
gtk_html_stream_close_fn HTMLViewerUsingGtkHTML::gtk_html_stream_close;
gtk_html_jump_to_anchor_fn HTMLViewerUsingGtkHTML::gtk_html_jump_to_anchor;
html_view_new_fn HTMLViewerUsingGtkHTML::html_view_new;
html_document_new_fn HTMLViewerUsingGtkHTML::html_document_new;
html_document_open_stream_fn HTMLViewerUsingGtkHTML::html_document_open_stream;
html_document_write_stream_fn HTMLViewerUsingGtkHTML::html_document_write_stream;
html_document_close_stream_fn HTMLViewerUsingGtkHTML::html_document_close_stream;
html_view_jump_to_anchor_fn HTMLViewerUsingGtkHTML::html_view_jump_to_anchor;
html_view_set_document_fn HTMLViewerUsingGtkHTML::html_view_set_document;
html_stream_write_fn HTMLViewerUsingGtkHTML::html_stream_write;
html_stream_close_fn HTMLViewerUsingGtkHTML::html_stream_close;

namespace {

template <class Fn>
bool Find(void* library, const char* name, Fn& pointer) {
    pointer = reinterpret_cast<Fn>(dlsym(library, name));
    return pointer != nullptr;
}

}  // namespace

bool LoadMozEmbedLibrary() {
    if (!VORNinRuntime() || gMozEmbedTried) return gMozEmbedLoaded;
    gMozEmbedTried = true;

    void* library = dlopen("libgtkembedmoz.so", RTLD_NOW);
    if (!library) {
        printf("ld failed to load HTMLViewer: %s\n", dlerror());
        fflush(stdout);
        return false;
    }
    Find(library, "gtk_moz_embed_new", gtk_moz_embed_new);
    Find(library, "gtk_moz_embed_set_chrome_mask", gtk_moz_embed_set_chrome_mask);
    Find(library, "gtk_moz_embed_load_url", gtk_moz_embed_load_url);
    Find(library, "gtk_moz_embed_stop_load", gtk_moz_embed_stop_load);
    Find(library, "gtk_moz_embed_get_title", gtk_moz_embed_get_title);
    Find(library, "gtk_moz_embed_get_location", gtk_moz_embed_get_location);
    Find(library, "gtk_moz_embed_render_data", gtk_moz_embed_render_data);
    Find(library, "gtk_moz_embed_open_stream", gtk_moz_embed_open_stream);
    Find(library, "gtk_moz_embed_append_data", gtk_moz_embed_append_data);
    Find(library, "gtk_moz_embed_close_stream", gtk_moz_embed_close_stream);
    Find(library, "gtk_moz_embed_can_go_forward", gtk_moz_embed_can_go_forward);
    Find(library, "gtk_moz_embed_can_go_back", gtk_moz_embed_can_go_back);
    Find(library, "gtk_moz_embed_go_forward", gtk_moz_embed_go_forward);
    Find(library, "gtk_moz_embed_go_back", gtk_moz_embed_go_back);

    gMozEmbedLoaded = gtk_moz_embed_new && gtk_moz_embed_set_chrome_mask && gtk_moz_embed_load_url &&
                      gtk_moz_embed_stop_load && gtk_moz_embed_get_title && gtk_moz_embed_get_location;
    if (!gMozEmbedLoaded) {
        const struct {
            const char* name;
            bool found;
        } reported[] = {
            {"gtk_moz_embed_new", gtk_moz_embed_new != nullptr},
            {"gtk_moz_embed_set_chrome_mask", gtk_moz_embed_set_chrome_mask != nullptr},
            {"gtk_moz_embed_load_url", gtk_moz_embed_load_url != nullptr},
            {"gtk_moz_embed_stop_load", gtk_moz_embed_stop_load != nullptr},
            {"gtk_moz_embed_get_title", gtk_moz_embed_get_title != nullptr},
            {"gtk_moz_embed_get_location", gtk_moz_embed_get_location != nullptr},
            {"gtk_moz_embed_render_data", gtk_moz_embed_render_data != nullptr},
        };
        for (const auto& entry : reported)
            if (!entry.found) printf("Couldn't find %s\n", entry.name);
        fflush(stdout);
    }
    return gMozEmbedLoaded;
}

bool LoadGtkHTMLLibrary() {
    if (!VORNinRuntime() || gGtkHTMLTried) return gGtkHTMLLoaded;
    gGtkHTMLTried = true;

    void* library = UnixHelper::LoadLibrary(string("libgtkhtml-3"));
    if (library) {
        gGtkHTMLVersion = 3;
    } else if ((library = UnixHelper::LoadLibrary(string("libgtkhtml-2")))) {
        gGtkHTMLVersion = 2;
    } else {
        printf("Could not load libGtkHTML\n");
        fflush(stdout);
        return false;
    }

    typedef HTMLViewerUsingGtkHTML V;
    bool found = true;
    if (gGtkHTMLVersion == 3) {
        found &= Find(library, "gtk_html_new", V::gtk_html_new);
        found &= Find(library, "gtk_html_load_from_string", V::gtk_html_load_from_string);
        found &= Find(library, "gtk_html_stream_write", V::gtk_html_stream_write);
        found &= Find(library, "gtk_html_stream_close", V::gtk_html_stream_close);
        found &= Find(library, "gtk_html_jump_to_anchor", V::gtk_html_jump_to_anchor);
    } else {
        found &= Find(library, "html_view_new", V::html_view_new);
        found &= Find(library, "html_document_new", V::html_document_new);
        found &= Find(library, "html_document_open_stream", V::html_document_open_stream);
        found &= Find(library, "html_document_write_stream", V::html_document_write_stream);
        found &= Find(library, "html_document_close_stream", V::html_document_close_stream);
        found &= Find(library, "html_view_jump_to_anchor", V::html_view_jump_to_anchor);
        found &= Find(library, "html_view_set_document", V::html_view_set_document);
        found &= Find(library, "html_stream_write", V::html_stream_write);
        found &= Find(library, "html_stream_close", V::html_stream_close);
    }
    gGtkHTMLLoaded = found;
    return gGtkHTMLLoaded;
}
