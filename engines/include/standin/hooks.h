/* Types shared by the stand-in engines' test hooks. The hooks themselves are declared in each
 * engine's header under a prefix that no real library uses (standin_html3_, standin_html2_,
 * standin_moz_). */
#pragma once

#include <glib.h>

#define STANDIN_API __attribute__((visibility("default")))

G_BEGIN_DECLS

/* What the page shows for an image. */
typedef enum {
    STANDIN_IMAGE_LOADING = 0,  /* its stream is not closed yet */
    STANDIN_IMAGE_SHOWN = 1,    /* decoded and shown */
    STANDIN_IMAGE_BROKEN = 2    /* closed with an error, or bytes that do not decode */
} StandinImageState;

/* One resource that the page asked for, in the order of the requests. */
typedef struct {
    const char *url;          /* as requested; valid until the next page is loaded */
    gsize bytes;              /* bytes written into its stream */
    gboolean closed;          /* its stream was closed */
    int status;               /* close status (0 OK, 1 error); -1 while open */
    StandinImageState state;
    int width;                /* size of the picture shown, 0 when none */
    int height;
    gboolean is_image;        /* FALSE for a style sheet */
} StandinImageInfo;

G_END_DECLS
