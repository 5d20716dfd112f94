// HtmlStream: a GObject holding a write and a close callback. Close runs the callback and
// gives up the creator's reference.
#include "core/guard.h"
#include "internal.h"

namespace {

// Passes writes and the close of a stream to two callbacks that share one data pointer, kept in a
// private record that lives as long as the GObject. For a document's resources that data is a
// Sink, which appends to the Resource and finishes it. Closing drops one reference; the data is
// released when the last one goes.
struct StreamPrivate {
    HtmlStreamWriteFunc write;
    HtmlStreamCloseFunc close;
    gpointer data;
    GDestroyNotify destroy;
    guint written;
};

StreamPrivate* Priv(HtmlStream* stream) { return static_cast<StreamPrivate*>(stream->priv); }

struct Sink {
    // Shared ownership lets a stream still be written after the document has dropped the resource
    // from its list.
    std::shared_ptr<standin::Resource> resource;
};

void SinkWrite(HtmlStream*, const gchar* buffer, guint size, gpointer data) {
    standin::Guarded([&] { static_cast<Sink*>(data)->resource->Append(buffer, size); });
}

// This generation has no error close: a stream closed with nothing in it is just empty.
void SinkClose(HtmlStream*, gpointer data) {
    standin::Guarded([&] { static_cast<Sink*>(data)->resource->Finish(true, 0); });
}

void SinkDestroy(gpointer data) { delete static_cast<Sink*>(data); }

}  // namespace

G_DEFINE_TYPE(HtmlStream, html_stream, G_TYPE_OBJECT)

static void html_stream_finalize(GObject* object) {
    StreamPrivate* priv = Priv(HTML_STREAM(object));
    // Null for a stream from html_stream_new alone, whose user_data stays the caller's to free.
    if (priv->destroy) priv->destroy(priv->data);
    g_free(priv);
    G_OBJECT_CLASS(html_stream_parent_class)->finalize(object);
}

static void html_stream_class_init(HtmlStreamClass* klass) { G_OBJECT_CLASS(klass)->finalize = html_stream_finalize; }

static void html_stream_init(HtmlStream* stream) { stream->priv = g_new0(StreamPrivate, 1); }

HtmlStream* html_stream_new(HtmlStreamWriteFunc write_func, HtmlStreamCloseFunc close_func, gpointer user_data) {
    HtmlStream* stream = HTML_STREAM(g_object_new(HTML_TYPE_STREAM, nullptr));
    StreamPrivate* priv = Priv(stream);
    priv->write = write_func;
    priv->close = close_func;
    priv->data = user_data;
    return stream;
}

void html_stream_write(HtmlStream* stream, const gchar* buffer, guint size) {
    g_return_if_fail(HTML_IS_STREAM(stream));
    g_return_if_fail(buffer != nullptr);
    g_return_if_fail(size > 0);
    StreamPrivate* priv = Priv(stream);
    if (priv->write) priv->write(stream, buffer, size, priv->data);
    priv->written += size;
}

void html_stream_close(HtmlStream* stream) {
    g_return_if_fail(HTML_IS_STREAM(stream));
    StreamPrivate* priv = Priv(stream);
    if (priv->close) priv->close(stream, priv->data);
    // This may finalize the stream and free priv, so it has to come after the callback.
    g_object_unref(stream);
}

namespace gtkhtml2 {

HtmlStream* NewResourceStream(const std::shared_ptr<standin::Resource>& resource) {
    HtmlStream* stream = html_stream_new(SinkWrite, SinkClose, new Sink{resource});
    // The public constructor takes no destroy function, so it is set here; without it the Sink
    // would leak.
    Priv(stream)->destroy = SinkDestroy;
    return stream;
}

}  // namespace gtkhtml2
