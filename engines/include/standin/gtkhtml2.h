/* The C API of the GtkHTML 2 stand-in (libgtkhtml-2.so.0) and its test hooks. */
#pragma once

#include <gtk/gtk.h>

#include "hooks.h"

/* C linkage, so programs find the functions by their plain names. The structures below are part of
   the binary interface: their sizes and member order must stay as they are for callers already
   built. */
G_BEGIN_DECLS

typedef struct _HtmlView HtmlView;
typedef struct _HtmlViewClass HtmlViewClass;
typedef struct _HtmlDocument HtmlDocument;
typedef struct _HtmlDocumentClass HtmlDocumentClass;
typedef struct _HtmlStream HtmlStream;
typedef struct _HtmlStreamClass HtmlStreamClass;

/* size gives the length of buffer, so the callback should not look for a terminating NUL. */
typedef void (*HtmlStreamWriteFunc)(HtmlStream *stream, const gchar *buffer, guint size, gpointer user_data);
/* Runs inside html_stream_close before the reference is dropped, so the stream can still be used
   here. */
typedef void (*HtmlStreamCloseFunc)(HtmlStream *stream, gpointer user_data);

/* The parent instance has to be the first member, because GObject casts treat a pointer to one as
   a pointer to the other. */
struct _HtmlView {
    GtkLayout layout;
    gpointer priv;
};

struct _HtmlViewClass {
    GtkLayoutClass parent_class;
};

struct _HtmlDocument {
    GObject parent;
    gpointer priv;
};

/* The function pointers are the default handlers of the signals: class init registers their
   offsets with g_signal_new, and a subclass may fill them in. */
struct _HtmlDocumentClass {
    GObjectClass parent_class;
    /* The handler writes the data for url into stream and then closes it, which also gives up the
       creator's reference. */
    void (*request_url)(HtmlDocument *document, const gchar *url, HtmlStream *stream);
    void (*link_clicked)(HtmlDocument *document, const gchar *url);
    void (*title_changed)(HtmlDocument *document, const gchar *title);
    /* url is NULL for a form without an action. The last argument receives the form's data, not
       the name of an encoding. */
    void (*submit)(HtmlDocument *document, const gchar *method, const gchar *url, const gchar *encoding);
};

struct _HtmlStream {
    GObject parent;
    gpointer priv;
};

struct _HtmlStreamClass {
    GObjectClass parent_class;
};

#define HTML_TYPE_VIEW (html_view_get_type())
/* Checks the type at run time and warns on a mismatch, but still returns the pointer. */
#define HTML_VIEW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), HTML_TYPE_VIEW, HtmlView))
#define HTML_IS_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), HTML_TYPE_VIEW))
#define HTML_TYPE_DOCUMENT (html_document_get_type())
#define HTML_DOCUMENT(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), HTML_TYPE_DOCUMENT, HtmlDocument))
#define HTML_IS_DOCUMENT(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), HTML_TYPE_DOCUMENT))
#define HTML_TYPE_STREAM (html_stream_get_type())
#define HTML_STREAM(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), HTML_TYPE_STREAM, HtmlStream))
#define HTML_IS_STREAM(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), HTML_TYPE_STREAM))

STANDIN_API GType html_view_get_type(void);
STANDIN_API GType html_document_get_type(void);
STANDIN_API GType html_stream_get_type(void);

STANDIN_API GtkWidget *html_view_new(void);
/* The view takes its own reference, so the caller may drop its one afterwards. NULL empties the
   view. */
STANDIN_API void html_view_set_document(HtmlView *view, HtmlDocument *document);
/* An anchor not found yet is remembered and tried again after later layouts. */
STANDIN_API void html_view_jump_to_anchor(HtmlView *view, const gchar *anchor);

STANDIN_API HtmlDocument *html_document_new(void);
/* FALSE for a type other than text/html; writes and closes are then refused until an open
   succeeds. */
STANDIN_API gboolean html_document_open_stream(HtmlDocument *document, const gchar *mime_type);
/* A negative len means that buffer is NUL-terminated. */
STANDIN_API void html_document_write_stream(HtmlDocument *document, const gchar *buffer, gint len);
STANDIN_API void html_document_close_stream(HtmlDocument *document);
/* Also ends a stream that is still open, discarding what was written to it. */
STANDIN_API void html_document_clear(HtmlDocument *document);

STANDIN_API HtmlStream *html_stream_new(HtmlStreamWriteFunc write_func, HtmlStreamCloseFunc close_func,
                                        gpointer user_data);
STANDIN_API void html_stream_write(HtmlStream *stream, const gchar *buffer, guint size);
/* Takes over the reference returned by html_stream_new; do not unref the stream as well. */
STANDIN_API void html_stream_close(HtmlStream *stream);

/* Test hooks, on the view that shows a document (images: the shown document's resources, in
 * request order; status is 0 once closed, as this generation has no error close). */
STANDIN_API gchar *standin_html2_get_text(HtmlView *view);
STANDIN_API int standin_html2_get_link_count(HtmlView *view);
STANDIN_API const char *standin_html2_get_link_href(HtmlView *view, int index);
STANDIN_API gboolean standin_html2_click_link(HtmlView *view, const char *href);
STANDIN_API gboolean standin_html2_key_activate_link(HtmlView *view, const char *href);
STANDIN_API gboolean standin_html2_has_anchor(HtmlView *view, const char *name);
STANDIN_API int standin_html2_get_form_count(HtmlView *view);
STANDIN_API gboolean standin_html2_set_field(HtmlView *view, int form, const char *name, const char *value);
STANDIN_API gboolean standin_html2_set_checked(HtmlView *view, int form, const char *name, const char *value,
                                               gboolean checked);
STANDIN_API gboolean standin_html2_submit_form(HtmlView *view, int form, const char *button_name);
/* Gives the keyboard focus to field `name` of form `form` (in a realized toplevel), as a click
 * into it would; FALSE when there is no such field that takes the focus. */
STANDIN_API gboolean standin_html2_focus_field(HtmlView *view, int form, const char *name);
/* Clicks `clicks` times in a row (1 to 3) on the first character of the first word of the
 * page that holds `text`, as X reports a double or triple click. */
STANDIN_API gboolean standin_html2_click_text(HtmlView *view, const char *text, int clicks);
/* The text selected on the page (newly allocated; empty when nothing is). */
STANDIN_API gchar *standin_html2_get_selection(HtmlView *view);
STANDIN_API int standin_html2_get_image_count(HtmlView *view);
STANDIN_API gboolean standin_html2_get_image(HtmlView *view, int index, StandinImageInfo *info);
/* How often the page shown has been laid out. */
STANDIN_API int standin_html2_get_layout_count(HtmlView *view);
/* The document a view shows (no reference added), and a document's title (NULL when none). */
STANDIN_API HtmlDocument *standin_html2_view_get_document(HtmlView *view);
STANDIN_API const char *standin_html2_document_get_title(HtmlDocument *document);

G_END_DECLS
