// What the three GtkHTML 2 objects share inside the library: a document parses what is
// streamed into it and owns the resources it asked for; views show documents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/nesting.h"
#include "core/page.h"
#include "core/resource.h"
#include "core/view.h"
#include "standin/gtkhtml2.h"

namespace gtkhtml2 {

class ViewImpl;

class DocumentImpl final : public standin::ResourceOwner {
public:
    // More than the markup a page is cut to (nesting.h) in any charset.
    static constexpr size_t kMaxStreamBytes = 4 * standin::kMaxPageBytes;

    explicit DocumentImpl(HtmlDocument* object) : object_(object) {}
    ~DocumentImpl();

    bool Open(const char* mimeType);
    bool Streaming() const { return streaming_; }
    // Bytes past kMaxStreamBytes, or that memory does not suffice for, are dropped.
    void Write(const char* buffer, size_t length);
    void Close();
    void Clear();

    void Attach(ViewImpl* view) { views_.push_back(view); }
    void Detach(ViewImpl* view);

    const standin::Page* GetPage() const { return page_.get(); }
    // The resource `src`; one the page did not list (found while laying it out) is asked
    // for with "request_url" from the main loop, outside the layout.
    standin::Resource* GetResource(const std::string& src, standin::ResourceKind kind);
    const std::vector<std::shared_ptr<standin::Resource>>& Resources() const { return resources_; }
    void ResourceFinished(standin::Resource& resource) override;

private:
    void DropResources();
    void RelayoutViews();
    void RequestPending();
    static gboolean OnRequestIdle(gpointer self);

    HtmlDocument* object_;
    bool streaming_ = false;
    std::string bytes_;
    std::unique_ptr<standin::Page> page_;
    std::vector<std::shared_ptr<standin::Resource>> resources_;
    std::shared_ptr<standin::ResourceBudget> budget_ = std::make_shared<standin::ResourceBudget>();
    std::vector<ViewImpl*> views_;
    unsigned generation_ = 0;
    size_t requested_ = 0;  // resources_ before this one have been asked for
    guint idle_ = 0;
};

class ViewImpl final : public standin::ViewHost {
public:
    explicit ViewImpl(HtmlView* object) : object_(object), view_(*this) {}
    ~ViewImpl() { SetDocument(nullptr); }

    standin::View& View() { return view_; }
    HtmlDocument* Document() const { return document_; }
    void SetDocument(HtmlDocument* document);
    void Relayout();
    void JumpToAnchor(const char* anchor);

    void LinkActivated(const std::string& href, const std::string& target) override;
    void FormSubmitted(const standin::Submission& submission) override;
    standin::Resource* GetResource(const std::string& src, standin::ResourceKind kind) override;

private:
    HtmlView* object_;
    standin::View view_;
    HtmlDocument* document_ = nullptr;
    std::string pendingAnchor_;
};

DocumentImpl* DocumentOf(HtmlDocument* document);
ViewImpl* ViewOf(HtmlView* view);

// A stream that fills `resource` and finishes it on close.
HtmlStream* NewResourceStream(const std::shared_ptr<standin::Resource>& resource);

}  // namespace gtkhtml2
