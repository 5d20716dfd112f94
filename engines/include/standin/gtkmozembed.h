/* The C API of the Gecko embedding stand-in (libgtkembedmoz.so) and its test hooks. */
#pragma once

#include <gtk/gtk.h>

#include "hooks.h"

G_BEGIN_DECLS

typedef struct _GtkMozEmbed GtkMozEmbed;
typedef struct _GtkMozEmbedClass GtkMozEmbedClass;

struct _GtkMozEmbed {
    GtkBin bin;
    void *data;
};

struct _GtkMozEmbedClass {
    GtkBinClass parent_class;
    void (*location)(GtkMozEmbed *embed);
    void (*title)(GtkMozEmbed *embed);
    void (*progress)(GtkMozEmbed *embed, gint curprogress, gint maxprogress);
    void (*net_start)(GtkMozEmbed *embed);
    void (*net_stop)(GtkMozEmbed *embed);
    void (*new_window)(GtkMozEmbed *embed, GtkMozEmbed **newEmbed, guint chromemask);
    void (*visibility)(GtkMozEmbed *embed, gboolean visibility);
    gint (*open_uri)(GtkMozEmbed *embed, const char *aURI);
    void (*link_message)(GtkMozEmbed *embed);
};

typedef enum {
    GTK_MOZ_EMBED_FLAG_DEFAULTCHROME = 1U,
    GTK_MOZ_EMBED_FLAG_WINDOWBORDERSON = 2U,
    GTK_MOZ_EMBED_FLAG_WINDOWCLOSEON = 4U,
    GTK_MOZ_EMBED_FLAG_WINDOWRESIZEON = 8U,
    GTK_MOZ_EMBED_FLAG_MENUBARON = 16U,
    GTK_MOZ_EMBED_FLAG_TOOLBARON = 32U,
    GTK_MOZ_EMBED_FLAG_LOCATIONBARON = 64U,
    GTK_MOZ_EMBED_FLAG_STATUSBARON = 128U,
    GTK_MOZ_EMBED_FLAG_PERSONALTOOLBARON = 256U,
    GTK_MOZ_EMBED_FLAG_SCROLLBARSON = 512U,
    GTK_MOZ_EMBED_FLAG_TITLEBARON = 1024U,
    GTK_MOZ_EMBED_FLAG_EXTRACHROMEON = 2048U,
    GTK_MOZ_EMBED_FLAG_ALLCHROME = 4094U,
    GTK_MOZ_EMBED_FLAG_WINDOWRAISED = 33554432U,
    GTK_MOZ_EMBED_FLAG_WINDOWLOWERED = 67108864U,
    GTK_MOZ_EMBED_FLAG_CENTERSCREEN = 134217728U,
    GTK_MOZ_EMBED_FLAG_DEPENDENT = 268435456U,
    GTK_MOZ_EMBED_FLAG_MODAL = 536870912U,
    GTK_MOZ_EMBED_FLAG_OPENASDIALOG = 1073741824U,
    GTK_MOZ_EMBED_FLAG_OPENASCHROME = 2147483648U
} GtkMozEmbedChromeFlags;

#define GTK_TYPE_MOZ_EMBED (gtk_moz_embed_get_type())
#define GTK_MOZ_EMBED(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GTK_TYPE_MOZ_EMBED, GtkMozEmbed))
#define GTK_IS_MOZ_EMBED(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GTK_TYPE_MOZ_EMBED))

STANDIN_API GType gtk_moz_embed_get_type(void);
STANDIN_API GtkWidget *gtk_moz_embed_new(void);
STANDIN_API void gtk_moz_embed_set_chrome_mask(GtkMozEmbed *embed, guint32 flags);
STANDIN_API void gtk_moz_embed_load_url(GtkMozEmbed *embed, const char *url);
STANDIN_API void gtk_moz_embed_stop_load(GtkMozEmbed *embed);
STANDIN_API char *gtk_moz_embed_get_title(GtkMozEmbed *embed);
STANDIN_API char *gtk_moz_embed_get_location(GtkMozEmbed *embed);
STANDIN_API char *gtk_moz_embed_get_link_message(GtkMozEmbed *embed);
STANDIN_API void gtk_moz_embed_render_data(GtkMozEmbed *embed, const char *data, guint32 len,
                                           const char *base_uri, const char *mime_type);
STANDIN_API void gtk_moz_embed_open_stream(GtkMozEmbed *embed, const char *base_uri, const char *mime_type);
STANDIN_API void gtk_moz_embed_append_data(GtkMozEmbed *embed, const char *data, guint32 len);
STANDIN_API void gtk_moz_embed_close_stream(GtkMozEmbed *embed);
STANDIN_API gboolean gtk_moz_embed_can_go_back(GtkMozEmbed *embed);
STANDIN_API gboolean gtk_moz_embed_can_go_forward(GtkMozEmbed *embed);
STANDIN_API void gtk_moz_embed_go_back(GtkMozEmbed *embed);
STANDIN_API void gtk_moz_embed_go_forward(GtkMozEmbed *embed);

/* Test hooks. The page is the web helper's: hooks that read or act on it ask the helper and
   run the main loop until it answers (at most 15 s), giving NULL / FALSE when it does not. */
/* Runs a script in the page: its result, a string as itself and any other value as JSON. */
STANDIN_API gchar *standin_moz_run_script(GtkMozEmbed *embed, const char *script);
/* The text the page shows (its body's innerText). */
STANDIN_API gchar *standin_moz_get_text(GtkMozEmbed *embed);
/* A click of the first button on the first link whose href is `href` as written or resolved,
   scrolled into view first, where the page draws it; FALSE when there is no such link. */
STANDIN_API gboolean standin_moz_click_link(GtkMozEmbed *embed, const char *href);
/* Form `form` of the page (0 the first): a field's value set, the form submitted (as by
   `button_name`, or by none when NULL). FALSE when there is no such form or field. */
STANDIN_API gboolean standin_moz_set_field(GtkMozEmbed *embed, int form, const char *name, const char *value);
STANDIN_API gboolean standin_moz_submit_form(GtkMozEmbed *embed, int form, const char *button_name);
/* The page's keyboard focus to field `name` of form `form`, as a click into it would. */
STANDIN_API gboolean standin_moz_focus_field(GtkMozEmbed *embed, int form, const char *name);
/* `clicks` clicks in a row (1 to 3: a double or triple click) on the first character of the
   first text of the page that holds `text`, scrolled into view first; FALSE when none does. */
STANDIN_API gboolean standin_moz_click_text(GtkMozEmbed *embed, const char *text, int clicks);
/* A click at (x, y) of the page's viewport; the pointer moved there only. */
STANDIN_API gboolean standin_moz_click_at(GtkMozEmbed *embed, int x, int y);
STANDIN_API gboolean standin_moz_point_at(GtkMozEmbed *embed, int x, int y);
/* Session history: entries oldest first; the index of the current one, -1 when empty. */
STANDIN_API int standin_moz_get_history_length(GtkMozEmbed *embed);
STANDIN_API int standin_moz_get_history_index(GtkMozEmbed *embed);
STANDIN_API const char *standin_moz_get_history_url(GtkMozEmbed *embed, int index);
/* Whether gtk_moz_embed_load_url emits "open_uri" first (default TRUE). */
STANDIN_API void standin_moz_set_open_uri_on_load(GtkMozEmbed *embed, gboolean emit);
/* Between "net_start" and "net_stop". */
STANDIN_API gboolean standin_moz_is_loading(GtkMozEmbed *embed);
/* The widget shows its own error page: the engine stopped, or could not be started. */
STANDIN_API gboolean standin_moz_shows_error(GtkMozEmbed *embed);
STANDIN_API guint32 standin_moz_get_chrome_mask(GtkMozEmbed *embed);
/* Emit a signal as the engine would, and report what the handlers answered. */
STANDIN_API void standin_moz_emit_visibility(GtkMozEmbed *embed, gboolean visible);
STANDIN_API GtkMozEmbed *standin_moz_emit_new_window(GtkMozEmbed *embed, guint32 chrome_mask);
STANDIN_API gboolean standin_moz_emit_open_uri(GtkMozEmbed *embed, const char *uri);
/* The web helper's process id, 0 when none runs; ending it as if it had crashed. */
STANDIN_API int standin_moz_get_helper_pid(void);
STANDIN_API void standin_moz_stop_helper(void);
/* The visible part of the page as the engine draws it, saved as a PNG file. */
STANDIN_API gboolean standin_moz_save_snapshot(GtkMozEmbed *embed, const char *png_file);
/* Trusts, besides the system's store, the authorities of a PEM file for the running helper
   (started if need be). */
STANDIN_API gboolean standin_moz_trust_authority(const char *pem_file);
/* How long the helper holds a navigation for the "open_uri" answer (0: the default, 10 s). */
STANDIN_API gboolean standin_moz_set_decision_timeout(guint ms);
/* Forgets cookies, cache and every other site data of the session. */
STANDIN_API gboolean standin_moz_clear_data(void);
/* How many views the running helper holds (one a live widget), -1 when none runs. */
STANDIN_API int standin_moz_count_views(void);

G_END_DECLS
