/*
 * Collects the bytes of one requested resource, decodes them if it is an image and reports to its
 * owner. append may run many times until finish closes the resource; later calls to either do
 * nothing.
 */
#include "resource.h"

namespace standin {

namespace {

// The caller owns the returned reference. The loader owns the pixbuf, so without the extra
// reference it would go with the loader.
GdkPixbuf *Decode(const std::string &bytes) {
    if (bytes.empty())
        return nullptr;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new();
    GError *error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(bytes.data()),
                                           bytes.size(), &error);
    g_clear_error(&error);
    // Close even after a failed write: the loader must be closed before it is released.
    bool closed = gdk_pixbuf_loader_close(loader, &error);
    g_clear_error(&error);
    GdkPixbuf *pixbuf = nullptr;
    if (written && closed) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf)
            g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

Resource::Resource(std::string src, std::string url, ResourceKind kind, ResourceOwner *owner)
    : src_(std::move(src)), url_(std::move(url)), kind_(kind), owner_(owner) {}

Resource::~Resource() {
    if (pixbuf_)
        g_object_unref(pixbuf_);
}

void Resource::append(const char *data, size_t length) {
    if (!closed_)
        bytes_.append(data, length);
}

void Resource::finish(bool ok, int status) {
    if (closed_)
        return;
    closed_ = true;
    status_ = status;
    if (ok && kind_ == ResourceKind::Image)
        pixbuf_ = Decode(bytes_);
    // Comes last, so the owner already sees the final status and image.
    if (owner_)
        owner_->resourceFinished(*this);
}

// Reflects the pixbuf alone, so a finished stylesheet also reports Broken.
ImageState Resource::state() const {
    if (!closed_)
        return ImageState::Loading;
    return pixbuf_ ? ImageState::Shown : ImageState::Broken;
}

}  // namespace standin
