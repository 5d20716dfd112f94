#include "resource.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "largepng.h"

namespace standin {

namespace {

struct Prepared {
    std::function<bool(size_t)> take;  // the budget's room for the decoded pixels
    int width = 0;
    int height = 0;
    bool refused = false;  // too large for the loader: it would allocate every pixel first
    bool noRoom = false;   // the budget has no room for the pixels
    size_t taken = 0;      // pixel bytes taken from the budget
    std::string format;
};

// The size a picture is decoded to: at most kMaxDecodedSide on its longer side.
void Bounded(int width, int height, int* w, int* h) {
    *w = width;
    *h = height;
    if (width <= kMaxDecodedSide && height <= kMaxDecodedSide) return;
    double scale = static_cast<double>(kMaxDecodedSide) / (width > height ? width : height);
    *w = std::max(1, static_cast<int>(width * scale));
    *h = std::max(1, static_cast<int>(height * scale));
}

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
    int w = 0, h = 0;
    Bounded(width, height, &w, &h);
    // Four bytes a pixel at most, taken before the loader allocates them.
    size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    if (prepared->taken == 0 && !prepared->noRoom) {
        if (prepared->take(pixels))
            prepared->taken = pixels;
        else
            prepared->noRoom = true;
    }
    if (prepared->noRoom || ((w != width || h != height) && prepared->format != "jpeg")) {
        prepared->refused = !prepared->noRoom;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (w != width || h != height) gdk_pixbuf_loader_set_size(loader, w, h);
}

size_t PixelBytes(GdkPixbuf* pixbuf) {
    return static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf)) * static_cast<size_t>(gdk_pixbuf_get_height(pixbuf));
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

bool ResourceBudget::Take(size_t bytes) {
    if (bytes > limit_ - used_) return false;
    used_ += bytes;
    return true;
}

Resource::Resource(std::string src, std::string url, ResourceKind kind, ResourceOwner* owner,
                   std::shared_ptr<ResourceBudget> budget)
    : src_(std::move(src)), url_(std::move(url)), kind_(kind), owner_(owner), budget_(std::move(budget)) {}

Resource::~Resource() {
    if (pixbuf_) g_object_unref(pixbuf_);
    DropBytes();
    if (budget_) budget_->Give(pixelBytes_);
}

bool Resource::Take(size_t bytes) { return !budget_ || budget_->Take(bytes); }

void Resource::DropBytes() {
    if (budget_) budget_->Give(bytes_.size());
    std::string().swap(bytes_);
}

void Resource::Append(const char* data, size_t length) {
    if (closed_) return;
    received_ += length;
    if (overflowed_) return;
    bool kept = bytes_.size() + length <= kMaxResourceBytes && Take(length);
    if (kept) {
        try {
            bytes_.append(data, length);
        } catch (const std::bad_alloc&) {
            if (budget_) budget_->Give(length);
            kept = false;
        }
    }
    if (!kept) {
        // Part of a picture or a sheet is no use: what came is let go at once.
        overflowed_ = true;
        DropBytes();
    }
}

void Resource::Decode() {
    if (bytes_.empty()) return;
    GdkPixbufLoader* loader = NewLoader(bytes_);
    Prepared prepared;
    prepared.take = [this](size_t bytes) { return Take(bytes); };
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &prepared);
    GError* error = nullptr;
    bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes_.data()), bytes_.size(), &error);
    g_clear_error(&error);
    // Close even after a failed write: the loader must be closed before it is released.
    bool closed = gdk_pixbuf_loader_close(loader, &error);
    g_clear_error(&error);
    pixelBytes_ = prepared.taken;
    if (prepared.refused) {
        try {
            pixbuf_ = prepared.format == "png" ? DecodePngScaled(bytes_, kMaxDecodedSide) : nullptr;
        } catch (const std::bad_alloc&) {
            pixbuf_ = nullptr;  // shown broken, like any picture that does not decode
        }
        if (pixbuf_) {
            naturalWidth_ = prepared.width;
            naturalHeight_ = prepared.height;
            format_ = prepared.format;
        }
    } else if (written && closed && !prepared.noRoom) {
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) {
            pixbuf_ = GDK_PIXBUF(g_object_ref(pixbuf));
            naturalWidth_ = prepared.width > 0 ? prepared.width : gdk_pixbuf_get_width(pixbuf);
            naturalHeight_ = prepared.height > 0 ? prepared.height : gdk_pixbuf_get_height(pixbuf);
            format_ = prepared.format.empty() ? FormatName(loader) : prepared.format;
        }
    }
    g_object_unref(loader);
    // The budget keeps what the picture holds, which the estimate did not fall short of.
    size_t held = pixbuf_ ? PixelBytes(pixbuf_) : 0;
    if (budget_ && held < pixelBytes_) budget_->Give(pixelBytes_ - held);
    pixelBytes_ = std::min(held, pixelBytes_);
}

void Resource::Finish(bool ok, int status) {
    if (closed_) return;
    closed_ = true;
    status_ = status;
    if (kind_ == ResourceKind::Image) {
        if (ok && !overflowed_) Decode();
        DropBytes();
    }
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
