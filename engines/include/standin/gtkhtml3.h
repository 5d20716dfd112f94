/* The C API of the GtkHTML 3 stand-in (libgtkhtml-3.14.so.19) and its test hooks. */
#pragma once

#include <gtk/gtk.h>

#include "hooks.h"

/* Declares a GTK widget that displays HTML, the streams that carry data for it, and hooks through
   which a test can read and operate the page. gtk_html_load_from_string hands over a page in one
   call, while a GtkHTMLStream takes bytes piece by piece and ends with a close status. Events in
   the page reach the program through the signal slots of the class, and url_requested brings along
   the stream meant for the requested resource. */
G_BEGIN_DECLS

typedef struct _GtkHTML GtkHTML;
typedef struct _GtkHTMLClass GtkHTMLClass;
typedef struct _GtkHTMLStream GtkHTMLStream;

/* The numeric values matter outside this enum: StandinImageInfo.status reports the same 0 and 1,
   and adds -1 for a stream that is still open. */
typedef enum {
    GTK_HTML_STREAM_OK,
    GTK_HTML_STREAM_ERROR
} GtkHTMLStreamStatus;

typedef char **(*GtkHTMLStreamTypesFunc)(GtkHTMLStream *stream, gpointer user_data);
/* The size is explicit, so the buffer is to be handled as bytes and not as a NUL-terminated
   string. */
typedef void (*GtkHTMLStreamWriteFunc)(GtkHTMLStream *stream, const gchar *buffer, size_t size, gpointer user_data);
typedef void (*GtkHTMLStreamCloseFunc)(GtkHTMLStream *stream, GtkHTMLStreamStatus status, gpointer user_data);

/* GObject casts rely on the parent instance being the first member, so layout has to stay ahead of
   priv. */
struct _GtkHTML {
    GtkLayout layout;
    gpointer priv;
};

/* The parent class comes first for the same reason. Programs compiled against this header find the
   slots by offset, so reordering or inserting one breaks them until they are rebuilt. */
struct _GtkHTMLClass {
    GtkLayoutClass parent_class;
    void (*link_clicked)(GtkHTML *html, const gchar *url);
    void (*submit)(GtkHTML *html, const gchar *method, const gchar *action, const gchar *encoding);
    void (*title_changed)(GtkHTML *html, const gchar *title);
    void (*url_requested)(GtkHTML *html, const gchar *url, GtkHTMLStream *stream);
    void (*on_url)(GtkHTML *html, const gchar *url);
};

#define GTK_TYPE_HTML (gtk_html_get_type())
#define GTK_HTML(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GTK_TYPE_HTML, GtkHTML))
/* Gives FALSE for NULL without a warning, unlike a failed GTK_HTML cast, which can log one. */
#define GTK_IS_HTML(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), GTK_TYPE_HTML))

/* STANDIN_API keeps the symbol exported even when the library is built with hidden visibility. */
STANDIN_API GType gtk_html_get_type(void);
STANDIN_API GtkWidget *gtk_html_new(void);
STANDIN_API void gtk_html_load_from_string(GtkHTML *html, const gchar *str, gint len);
STANDIN_API void gtk_html_set_base(GtkHTML *html, const char *url);
STANDIN_API const char *gtk_html_get_title(GtkHTML *html);
STANDIN_API gboolean gtk_html_jump_to_anchor(GtkHTML *html, const gchar *anchor);
STANDIN_API GtkHTMLStream *gtk_html_stream_new(GtkHTML *html, GtkHTMLStreamTypesFunc types_func,
                                               GtkHTMLStreamWriteFunc write_func,
                                               GtkHTMLStreamCloseFunc close_func, gpointer user_data);
STANDIN_API void gtk_html_stream_write(GtkHTMLStream *stream, const gchar *buffer, size_t size);
STANDIN_API void gtk_html_stream_close(GtkHTMLStream *stream, GtkHTMLStreamStatus status);

/* Test hooks. Text returned as gchar* is newly allocated (g_free); const text belongs to the
 * widget and lasts until the next page. Clicking needs a realized widget, key activation a
 * realized toplevel. */
STANDIN_API gchar *standin_html3_get_text(GtkHTML *html);
STANDIN_API int standin_html3_get_link_count(GtkHTML *html);
STANDIN_API const char *standin_html3_get_link_href(GtkHTML *html, int index);
STANDIN_API gboolean standin_html3_click_link(GtkHTML *html, const char *href);
STANDIN_API gboolean standin_html3_key_activate_link(GtkHTML *html, const char *href);
STANDIN_API gboolean standin_html3_has_anchor(GtkHTML *html, const char *name);
STANDIN_API int standin_html3_get_form_count(GtkHTML *html);
STANDIN_API gboolean standin_html3_set_field(GtkHTML *html, int form, const char *name, const char *value);
STANDIN_API gboolean standin_html3_set_checked(GtkHTML *html, int form, const char *name, const char *value,
                                               gboolean checked);
STANDIN_API gboolean standin_html3_submit_form(GtkHTML *html, int form, const char *button_name);
/* Gives the keyboard focus to field `name` of form `form` (in a realized toplevel), as a click
 * into it would; FALSE when there is no such field that takes the focus. */
STANDIN_API gboolean standin_html3_focus_field(GtkHTML *html, int form, const char *name);
/* Clicks `clicks` times in a row (1 to 3) on the first character of the first word of the
 * page that holds `text`, as X reports a double or triple click. */
STANDIN_API gboolean standin_html3_click_text(GtkHTML *html, const char *text, int clicks);
/* The text selected on the page (newly allocated; empty when nothing is). */
STANDIN_API gchar *standin_html3_get_selection(GtkHTML *html);
STANDIN_API int standin_html3_get_image_count(GtkHTML *html);
STANDIN_API gboolean standin_html3_get_image(GtkHTML *html, int index, StandinImageInfo *info);
/* How often the page shown has been laid out. */
STANDIN_API int standin_html3_get_layout_count(GtkHTML *html);
/* For the page benchmark, the whole process from the next page loaded on: 0 the engine as it
 * is; 1 as it was before large pages loaded faster (each cell of a table parsing the table's
 * presentational attributes itself, every page parsed for its title, base and resources, tag
 * names and UTF-8 read one at a time), the reference beside it in the same run; 2 as it is,
 * with no presentational attribute mapped at all. Anything else is taken as 0. */
STANDIN_API void standin_html3_set_page_path(int path);

G_END_DECLS
