// What the three GtkHTML 2 objects share inside the library: a document parses what is
// streamed into it and owns the resources it asked for; views show documents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/page.h"
#include "core/resource.h"
#include "core/view.h"
#include "standin/gtkhtml2.h"

namespace gtkhtml2 {

class ViewImpl;

class DocumentImpl final : public standin::ResourceOwner {
public:
    explicit DocumentImpl(HtmlDocument* object) : object_(object) {}
    ~DocumentImpl();

    bool open(const char* mimeType);
    bool streaming() const { return streaming_; }
    void write(const char* buffer, size_t length) { bytes_.append(buffer, length); }
    void close();
    void clear();

    void attach(ViewImpl* view) { views_.push_back(view); }
    void detach(ViewImpl* view);

    const standin::Page* page() const { return page_.get(); }
    // The resource `src`; one the page did not list (found while laying it out) is asked
    // for with "request_url" from the main loop, outside the layout.
    standin::Resource* resource(const std::string& src, standin::ResourceKind kind);
    const std::vector<std::shared_ptr<standin::Resource>>& resources() const { return resources_; }
    void resourceFinished(standin::Resource& resource) override;

private:
    void dropResources();
    void relayoutViews();
    void requestPending();
    static gboolean OnRequestIdle(gpointer self);

    HtmlDocument* object_;
    bool streaming_ = false;
    std::string bytes_;
    std::unique_ptr<standin::Page> page_;
    std::vector<std::shared_ptr<standin::Resource>> resources_;
    std::vector<ViewImpl*> views_;
    unsigned generation_ = 0;
    size_t requested_ = 0;  // resources_ before this one have been asked for
    guint idle_ = 0;
};

class ViewImpl final : public standin::ViewHost {
public:
    explicit ViewImpl(HtmlView* object) : object_(object), view_(*this) {}
    ~ViewImpl() { setDocument(nullptr); }

    standin::View& view() { return view_; }
    HtmlDocument* document() const { return document_; }
    void setDocument(HtmlDocument* document);
    void relayout();
    void jumpToAnchor(const char* anchor);

    void linkActivated(const std::string& href, const std::string& target) override;
    void formSubmitted(const standin::Submission& submission) override;
    standin::Resource* resource(const std::string& src, standin::ResourceKind kind) override;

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
