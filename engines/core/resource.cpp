#include "resource.h"

#include <cstring>

#include "largepng.h"

namespace standin {

namespace {

struct Prepared {
    int width = 0;
    int height = 0;
    bool refused = false;  // too large for the loader: it would allocate every pixel first
    std::string format;
};

// The loader's name for the format it reads ("png"), "" while it does not know.
std::string FormatName(GdkPixbufLoader* loader) {
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// Before the pixels are allocated: remember the natural size and ask for a bounded one. JPEG
// is decoded scaled; the other loaders would allocate the whole picture first, so a picture
// beyond the side limit is stopped here (a zero size ends the load) and decoded another way.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    Prepared* prepared = static_cast<Prepared*>(data);
    prepared->width = width;
    prepared->height = height;
    prepared->format = FormatName(loader);
    if (width <= kMaxDecodedSide && height <= kMaxDecodedSide) return;
    if (prepared->format != "jpeg") {
        prepared->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    double scale = static_cast<double>(kMaxDecodedSide) / (width > height ? width : height);
    int w = static_cast<int>(width * scale), h = static_cast<int>(height * scale);
    gdk_pixbuf_loader_set_size(loader, w > 0 ? w : 1, h > 0 ? h : 1);
}

// The loader for the commonest formats by their signature: left to guess, GdkPixbuf asks
// every module it has, which costs more than decoding a small picture.
GdkPixbufLoader* NewLoader(const std::string& bytes) {
    static const struct {
        const char* signature;
        size_t length;
        const char* type;
    } kFormats[] = {{"\x89PNG\r\n\x1a\n", 8, "png"}, {"\xFF\xD8\xFF", 3, "jpeg"}, {"GIF8", 4, "gif"}};
    for (const auto& format : kFormats) {
        if (bytes.compare(0, format.length, format.signature, format.length) != 0) continue;
        if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format.type, nullptr)) return loader;
    }
    return gdk_pixbuf_loader_new();
}

}  // namespace

Resource::Resource(std::string src, std::string url, ResourceKind kind, ResourceOwner* owner)
    : src_(std::move(src)), url_(std::move(url)), kind_(kind), owner_(owner) {}

Resource::~Resource() {
    if (pixbuf_) g_object_unref(pixbuf_);
}

void Resource::Append(const char* data, size_t length) {
    if (closed_) return;
    received_ += length;
    if (bytes_.size() + length <= kMaxResourceBytes) bytes_.append(data, length);
}

void Resource::Decode() {
    if (bytes_.empty()) return;
    GdkPixbufLoader* loader = NewLoader(bytes_);
    Prepared prepared;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &prepared);
    GError* error = nullptr;
    bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes_.data()), bytes_.size(), &error);
    g_clear_error(&error);
    // Close even after a failed write: the loader must be closed before it is released.
    bool closed = gdk_pixbuf_loader_close(loader, &error);
    g_clear_error(&error);
    if (prepared.refused) {
        pixbuf_ = prepared.format == "png" ? DecodePngScaled(bytes_, kMaxDecodedSide) : nullptr;
        if (pixbuf_) {
            naturalWidth_ = prepared.width;
            naturalHeight_ = prepared.height;
            format_ = prepared.format;
        }
    } else if (written && closed) {
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) {
            pixbuf_ = GDK_PIXBUF(g_object_ref(pixbuf));
            naturalWidth_ = prepared.width > 0 ? prepared.width : gdk_pixbuf_get_width(pixbuf);
            naturalHeight_ = prepared.height > 0 ? prepared.height : gdk_pixbuf_get_height(pixbuf);
            format_ = prepared.format.empty() ? FormatName(loader) : prepared.format;
        }
    }
    g_object_unref(loader);
}

void Resource::Finish(bool ok, int status) {
    if (closed_) return;
    closed_ = true;
    status_ = status;
    if (ok && kind_ == ResourceKind::Image && received_ <= kMaxResourceBytes) Decode();
    if (owner_) owner_->ResourceFinished(*this);
}

ImageState Resource::State() const {
    if (!closed_) return ImageState::Loading;
    return pixbuf_ ? ImageState::Shown : ImageState::Broken;
}

Resource* FindResource(const Resources& resources, const std::string& src, ResourceKind kind) {
    for (const auto& r : resources)
        if (r->Src() == src && r->Kind() == kind) return r.get();
    return nullptr;
}

void DropResources(Resources& resources) {
    for (auto& r : resources) r->Detach();
    resources.clear();
}

}  // namespace standin
