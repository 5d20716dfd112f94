// One resource of a page (an image or a style sheet) as it arrives through an engine's
// stream. The engine that asked for it is its owner and is told when it is complete; a page
// that has been replaced detaches its resources, so a late stream close only fills data.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>
#include <vector>

namespace standin {

enum class ResourceKind { Image, Stylesheet };

// What the page shows for an image (also the value reported to tests).
enum class ImageState { Loading = 0, Shown = 1, Broken = 2 };

class Resource;

class ResourceOwner {
public:
    virtual void ResourceFinished(Resource& resource) = 0;

protected:
    ~ResourceOwner() = default;
};

// Bounds on what one resource may cost: bytes kept, and pixels decoded (a larger picture is
// decoded scaled down to fit, its natural size still used for layout).
inline constexpr size_t kMaxResourceBytes = 64u << 20;
inline constexpr int kMaxDecodedSide = 4096;
// What the resources of one page may hold together: the bytes kept while they arrive (a
// picture's are let go once it is decoded) and the decoded pixels. With the layout engine's
// share (nesting.h) and the pictures' drawing copies (container.cpp) that stays well inside
// the 3 GiB of a 32-bit process.
inline constexpr size_t kPageResourceBytes = 192u << 20;

// The memory the resources of one page share: each takes its share before it allocates and
// gives it back when it lets go.
class ResourceBudget {
public:
    explicit ResourceBudget(size_t limit = kPageResourceBytes) : limit_(limit) {}
    // False, taking nothing, when `bytes` do not fit beside what is taken already.
    bool Take(size_t bytes);
    void Give(size_t bytes) { used_ -= bytes < used_ ? bytes : used_; }

private:
    size_t limit_;
    size_t used_ = 0;
};

class Resource {
public:
    // Without a budget a resource is bounded on its own only.
    Resource(std::string src, std::string url, ResourceKind kind, ResourceOwner* owner,
             std::shared_ptr<ResourceBudget> budget = nullptr);
    ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    void Append(const char* data, size_t length);
    // Ends the data. `ok` says whether the data are complete; `status` is the engine's own
    // close code, kept for tests. Images are decoded here, and their bytes let go; bytes that
    // do not decode, more than kMaxResourceBytes or more than the budget has room for (bytes
    // or pixels) make a broken image, and a style sheet without them is empty. A second close
    // is ignored.
    void Finish(bool ok, int status);
    void Detach() { owner_ = nullptr; }

    const std::string& Src() const { return src_; }  // as written in the page
    const std::string& Url() const { return url_; }  // as requested
    ResourceKind Kind() const { return kind_; }
    const std::string& Bytes() const { return bytes_; }  // a style sheet's; a picture's until decoded
    size_t Received() const { return received_; }        // all bytes written, kept or not
    bool Closed() const { return closed_; }
    int Status() const { return status_; }
    GdkPixbuf* Pixbuf() const { return pixbuf_; }  // decoded picture, or null
    int NaturalWidth() const { return naturalWidth_; }
    int NaturalHeight() const { return naturalHeight_; }
    const std::string& Format() const { return format_; }  // of the decoded picture ("png"), else ""
    ImageState State() const;

private:
    void Decode();
    void DropBytes();
    // Whether the budget (if any) had room for `bytes` more.
    bool Take(size_t bytes);

    std::string src_;
    std::string url_;
    ResourceKind kind_;
    ResourceOwner* owner_;
    std::string bytes_;
    size_t received_ = 0;
    bool closed_ = false;
    bool overflowed_ = false;  // bytes were dropped: too many, or no room in the budget
    int status_ = -1;
    std::shared_ptr<ResourceBudget> budget_;
    size_t pixelBytes_ = 0;  // taken from the budget for the decoded picture
    GdkPixbuf* pixbuf_ = nullptr;
    int naturalWidth_ = 0;
    int naturalHeight_ = 0;
    std::string format_;
};

// The resources an engine asked for on behalf of one page.
using Resources = std::vector<std::shared_ptr<Resource>>;

// The resource of `resources` for `src` (as written) of `kind`, or null.
Resource* FindResource(const Resources& resources, const std::string& src, ResourceKind kind);

// Detaches each resource from its owner (a late stream close then only fills data) and
// empties the list.
void DropResources(Resources& resources);

}  // namespace standin
