// The rendering engines' types and entry-point signatures. The engines are opened at run
// time, so only these pointer types are needed, never their headers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <gtk/gtk.h>

typedef struct _GtkHTML GtkHTML;
typedef struct _GtkHTMLStream GtkHTMLStream;
typedef enum { GTK_HTML_STREAM_OK = 0, GTK_HTML_STREAM_ERROR = 1 } GtkHTMLStreamStatus;
typedef struct _HtmlDocument HtmlDocument;
typedef struct _HtmlView HtmlView;
typedef struct _HtmlStream HtmlStream;
typedef struct _GtkMozEmbed GtkMozEmbed;

// GtkHTML 3
typedef GtkWidget* (*gtk_html_new_fn)(void);
typedef void (*gtk_html_load_from_string_fn)(GtkHTML*, const gchar*, gint);
typedef void (*gtk_html_stream_write_fn)(GtkHTMLStream*, const gchar*, size_t);
typedef void (*gtk_html_stream_close_fn)(GtkHTMLStream*, GtkHTMLStreamStatus);
typedef gboolean (*gtk_html_jump_to_anchor_fn)(GtkHTML*, const gchar*);

// GtkHTML 2
typedef GtkWidget* (*html_view_new_fn)(void);
typedef HtmlDocument* (*html_document_new_fn)(void);
typedef gboolean (*html_document_open_stream_fn)(HtmlDocument*, const gchar*);
typedef void (*html_document_write_stream_fn)(HtmlDocument*, const gchar*, gint);
typedef void (*html_document_close_stream_fn)(HtmlDocument*);
typedef void (*html_view_jump_to_anchor_fn)(HtmlView*, const gchar*);
typedef void (*html_view_set_document_fn)(HtmlView*, HtmlDocument*);
typedef void (*html_stream_write_fn)(HtmlStream*, const gchar*, guint);
typedef void (*html_stream_close_fn)(HtmlStream*);

// Gecko embedding widget
typedef GtkWidget* (*gtk_moz_embed_new_fn)(void);
typedef void (*gtk_moz_embed_set_chrome_mask_fn)(GtkMozEmbed*, guint32);
typedef void (*gtk_moz_embed_load_url_fn)(GtkMozEmbed*, const char*);
typedef void (*gtk_moz_embed_stop_load_fn)(GtkMozEmbed*);
typedef char* (*gtk_moz_embed_get_title_fn)(GtkMozEmbed*);
typedef char* (*gtk_moz_embed_get_location_fn)(GtkMozEmbed*);
typedef void (*gtk_moz_embed_render_data_fn)(GtkMozEmbed*, const char*, guint32, const char*, const char*);
typedef void (*gtk_moz_embed_open_stream_fn)(GtkMozEmbed*, const char*, const char*);
typedef void (*gtk_moz_embed_append_data_fn)(GtkMozEmbed*, const char*, guint32);
typedef void (*gtk_moz_embed_close_stream_fn)(GtkMozEmbed*);
typedef gboolean (*gtk_moz_embed_can_go_forward_fn)(GtkMozEmbed*);
typedef gboolean (*gtk_moz_embed_can_go_back_fn)(GtkMozEmbed*);
typedef void (*gtk_moz_embed_go_forward_fn)(GtkMozEmbed*);
typedef void (*gtk_moz_embed_go_back_fn)(GtkMozEmbed*);
