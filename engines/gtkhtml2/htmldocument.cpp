// HtmlDocument: takes the page through open/write/close_stream, parses it when the input ends
// and asks for each distinct resource ("request_url") before that call returns, as the real
// document does while it parses; then the views that show it lay it out again.
#include <algorithm>

#include "core/guard.h"
#include "internal.h"

namespace {

// Buffers a page's bytes while a stream is open, parses them in one go at close, and announces the
// resources it needs through signals that carry a stream to fill. The C functions at the end check
// their arguments and forward to the DocumentImpl in priv, which lives from instance init to
// finalize. Writing and closing are accepted only after a successful open. generation_ ties a loop
// that emits signals to the page it began with, and requested_ splits resources_ into those asked
// for and those waiting for the idle callback.
enum { REQUEST_URL, LINK_CLICKED, TITLE_CHANGED, SUBMIT, LAST_SIGNAL };
guint gSignals[LAST_SIGNAL];

}  // namespace

namespace gtkhtml2 {

DocumentImpl::~DocumentImpl() {
    // The idle source holds a bare pointer to this object, so it must not outlive it.
    if (idle_) g_source_remove(idle_);
    DropResources();
}

void DocumentImpl::Write(const char* buffer, size_t length) {
    // The inner min keeps the unsigned subtraction from wrapping. With 10 bytes of room, a write
    // of 25 appends its first 10; once the buffer is full, room is 0 and nothing is added.
    size_t room = kMaxStreamBytes - std::min(bytes_.size(), kMaxStreamBytes);
    standin::Guarded([&] { bytes_.append(buffer, std::min(length, room)); });
}

// The next page's resources share a budget of their own.
void DocumentImpl::DropResources() {
    standin::DropResources(resources_);
    budget_ = std::make_shared<standin::ResourceBudget>();
    // Must return to 0 with the list, or RequestPending would skip the first resources found for
    // the next page.
    requested_ = 0;
}

void DocumentImpl::RelayoutViews() {
    // Iterating over a copy keeps the loop valid if a layout attaches or detaches a view.
    std::vector<ViewImpl*> views = views_;
    for (ViewImpl* view : views) view->Relayout();
}

void DocumentImpl::Clear() {
    // Changed first, so that a Close or RequestPending loop whose handler called this stops after
    // that handler returns.
    ++generation_;
    streaming_ = false;
    bytes_.clear();
    page_.reset();
    // The views find no page and empty themselves before the resources they were showing are
    // dropped.
    RelayoutViews();
    DropResources();
}

bool DocumentImpl::Open(const char* mimeType) {
    Clear();
    // The old page is gone even when the type is refused. The whole string is compared, ignoring
    // case: "TEXT/HTML" opens, "text/html; charset=utf-8" does not.
    if (g_ascii_strcasecmp(mimeType, "text/html") != 0) return false;
    streaming_ = true;
    return true;
}

void DocumentImpl::Close() {
    streaming_ = false;
    unsigned generation = ++generation_;
    page_ = standin::Page::Parse(bytes_.data(), bytes_.size());
    bytes_.clear();
    // Swapping with an empty string gives the buffer's memory back, which clear() need not do.
    std::string().swap(bytes_);
    for (const standin::Page::Reference& ref : page_->References(true))
        resources_.push_back(std::make_shared<standin::Resource>(ref.src, ref.src, ref.kind, this, budget_));
    // Counted as asked for before the first signal, so an idle run inside a handler's nested main
    // loop does not request them again.
    requested_ = resources_.size();

    // A handler may reopen or clear this document; stop as soon as that happens.
    g_object_ref(object_);
    if (page_->HasTitle()) {
        std::string title = page_->Title();
        g_signal_emit(object_, gSignals[TITLE_CHANGED], 0, title.c_str());
    }
    for (size_t i = 0; generation_ == generation && i < resources_.size(); ++i) {
        // A shared reference and a copy of the source outlast a handler that empties resources_.
        std::shared_ptr<standin::Resource> resource = resources_[i];
        std::string src = resource->Src();
        HtmlStream* stream = NewResourceStream(resource);
        g_signal_emit(object_, gSignals[REQUEST_URL], 0, src.c_str(), stream);
    }
    // After a reopen or clear in a handler, the views have already been laid out by that call.
    if (generation_ == generation) RelayoutViews();
    g_object_unref(object_);
}

void DocumentImpl::Detach(ViewImpl* view) {
    for (auto it = views_.begin(); it != views_.end(); ++it)
        if (*it == view) {
            views_.erase(it);
            return;
        }
}

standin::Resource* DocumentImpl::GetResource(const std::string& src, standin::ResourceKind kind) {
    // A known resource is returned as it is. For new ones found in one layout, say three images,
    // the first sets idle_ and the other two join the same idle run. The list keeps ownership of
    // what is returned.
    if (standin::Resource* found = standin::FindResource(resources_, src, kind)) return found;
    if (!page_) return nullptr;
    resources_.push_back(std::make_shared<standin::Resource>(src, src, kind, this, budget_));
    if (!idle_) idle_ = g_idle_add(OnRequestIdle, this);
    return resources_.back().get();
}

gboolean DocumentImpl::OnRequestIdle(gpointer self) {
    DocumentImpl* document = static_cast<DocumentImpl*>(self);
    // Reset before the signals go out, so that a resource found meanwhile can schedule another
    // run.
    document->idle_ = 0;
    document->RequestPending();
    return G_SOURCE_REMOVE;
}

void DocumentImpl::RequestPending() {
    unsigned generation = generation_;
    g_object_ref(object_);
    while (generation_ == generation && requested_ < resources_.size()) {
        // The index moves on before the signal, so a nested run continues with the next resource.
        // With requested_ at 3 and five resources, this asks for 3 and 4.
        std::shared_ptr<standin::Resource> resource = resources_[requested_++];
        std::string src = resource->Src();
        HtmlStream* stream = NewResourceStream(resource);
        g_signal_emit(object_, gSignals[REQUEST_URL], 0, src.c_str(), stream);
    }
    g_object_unref(object_);
}

void DocumentImpl::ResourceFinished(standin::Resource& resource) {
    for (ViewImpl* view : views_) view->View().ResourceFinished(resource);
}

DocumentImpl* DocumentOf(HtmlDocument* document) { return static_cast<DocumentImpl*>(document->priv); }

}  // namespace gtkhtml2

G_DEFINE_TYPE(HtmlDocument, html_document, G_TYPE_OBJECT)

static void html_document_finalize(GObject* object) {
    HtmlDocument* document = HTML_DOCUMENT(object);
    // An attached view holds a reference to the document, so no view is attached by now.
    delete gtkhtml2::DocumentOf(document);
    document->priv = nullptr;
    G_OBJECT_CLASS(html_document_parent_class)->finalize(object);
}

static void html_document_class_init(HtmlDocumentClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = html_document_finalize;
    GType type = G_TYPE_FROM_CLASS(klass);
    gSignals[REQUEST_URL] =
        g_signal_new("request_url", type, G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(HtmlDocumentClass, request_url), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_STRING, HTML_TYPE_STREAM);
    gSignals[LINK_CLICKED] =
        g_signal_new("link_clicked", type, G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(HtmlDocumentClass, link_clicked), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
    gSignals[TITLE_CHANGED] =
        g_signal_new("title_changed", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(HtmlDocumentClass, title_changed),
                     nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
    gSignals[SUBMIT] =
        g_signal_new("submit", type, G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(HtmlDocumentClass, submit), nullptr, nullptr,
                     nullptr, G_TYPE_NONE, 3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
}

static void html_document_init(HtmlDocument* document) { document->priv = new gtkhtml2::DocumentImpl(document); }

HtmlDocument* html_document_new(void) { return HTML_DOCUMENT(g_object_new(HTML_TYPE_DOCUMENT, nullptr)); }

gboolean html_document_open_stream(HtmlDocument* document, const gchar* mime_type) {
    g_return_val_if_fail(HTML_IS_DOCUMENT(document), FALSE);
    g_return_val_if_fail(mime_type != nullptr, FALSE);
    return gtkhtml2::DocumentOf(document)->Open(mime_type);
}

void html_document_write_stream(HtmlDocument* document, const gchar* buffer, gint len) {
    g_return_if_fail(HTML_IS_DOCUMENT(document));
    g_return_if_fail(buffer != nullptr);
    g_return_if_fail(gtkhtml2::DocumentOf(document)->Streaming());
    // A negative length means the text ends at its NUL: -1 with "abc" writes 3 bytes.
    size_t length = len < 0 ? strlen(buffer) : static_cast<size_t>(len);
    g_return_if_fail(length > 0);
    gtkhtml2::DocumentOf(document)->Write(buffer, length);
}

void html_document_close_stream(HtmlDocument* document) {
    g_return_if_fail(HTML_IS_DOCUMENT(document));
    g_return_if_fail(gtkhtml2::DocumentOf(document)->Streaming());
    // A page that memory does not suffice for is shown empty.
    if (!standin::Guarded([&] { gtkhtml2::DocumentOf(document)->Close(); })) gtkhtml2::DocumentOf(document)->Clear();
}

void html_document_clear(HtmlDocument* document) {
    g_return_if_fail(HTML_IS_DOCUMENT(document));
    gtkhtml2::DocumentOf(document)->Clear();
}

const char* standin_html2_document_get_title(HtmlDocument* document) {
    g_return_val_if_fail(HTML_IS_DOCUMENT(document), nullptr);
    const standin::Page* page = gtkhtml2::DocumentOf(document)->GetPage();
    // The string belongs to the page, so the pointer lasts only until the document is reopened,
    // cleared or closed with a new page.
    return page && page->HasTitle() ? page->Title().c_str() : nullptr;
}
