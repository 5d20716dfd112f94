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

// One pointer type per entry point: name_fn.
#define ENGINE_ENTRY(need, result, name, parameters) typedef result(*name##_fn) parameters;
#include "htmlviewer/engine_entries.def"
