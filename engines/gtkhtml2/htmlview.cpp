// HtmlView: the widget that shows an HtmlDocument. Link clicks and submissions are emitted on
// the document, by name, as the real view does.
#include "core/hooks.h"
#include "core/layouthost.h"
#include "internal.h"

namespace gtkhtml2 {

// Connects a document to the core view that draws it, and carries links, submissions and resource
// requests from that view back to the document. SetDocument keeps the reference and the document's
// list of views in step, and Relayout draws whatever page the document has at the moment. The
// GObject functions create the implementation in init, let go of the document in dispose and
// delete the implementation in finalize. The remaining functions check their arguments and forward
// to it.
void ViewImpl::SetDocument(HtmlDocument* document) {
    if (document == document_) return;
    // The view holds its own reference to what it shows.
    if (document) g_object_ref(document);
    HtmlDocument* previous = document_;
    // Detached before the switch, so the old document no longer lays out or notifies this view.
    if (previous) DocumentOf(previous)->Detach(this);
    document_ = document;
    if (document) DocumentOf(document)->Attach(this);
    Relayout();
    // Released last: this may destroy the old document with its page and resources, which the view
    // was showing until the layout above.
    if (previous) g_object_unref(previous);
}

void ViewImpl::Relayout() {
    // There is no page before the first close or after a clear, and the view is then emptied.
    const standin::Page* page = document_ ? DocumentOf(document_)->GetPage() : nullptr;
    if (page)
        view_.Render(*page);
    else
        view_.Clear();
    // Each layout tries the waiting anchor again, and the first success forgets it, so later
    // layouts leave the scroll position alone.
    if (!pendingAnchor_.empty() && view_.ScrollToAnchor(pendingAnchor_)) pendingAnchor_.clear();
}

void ViewImpl::JumpToAnchor(const char* anchor) {
    // Kept until a layout has a node of that name.
    pendingAnchor_ = anchor;
    // Works at once if the page is already laid out. Otherwise the name waits for Relayout, and a
    // further jump before then replaces it.
    if (view_.ScrollToAnchor(pendingAnchor_)) pendingAnchor_.clear();
}

void ViewImpl::LinkActivated(const std::string& href, const std::string&) {
    if (!document_) return;
    // The handler may put another document in this view, dropping our reference to this one.
    HtmlDocument* document = HTML_DOCUMENT(g_object_ref(document_));
    g_signal_emit_by_name(document, "link_clicked", href.c_str());
    g_object_unref(document);
}

void ViewImpl::FormSubmitted(const standin::Submission& s) {
    if (!document_) return;
    HtmlDocument* document = HTML_DOCUMENT(g_object_ref(document_));
    // A form without an action sends null, which a handler can tell apart from an empty action.
    g_signal_emit_by_name(document, "submit", s.method.c_str(), s.hasAction ? s.action.c_str() : nullptr,
                          s.data.c_str());
    g_object_unref(document);
}

standin::Resource* ViewImpl::GetResource(const std::string& src, standin::ResourceKind kind) {
    // Called while the view needs a resource; the document may add it to its list and request it
    // later from the main loop.
    return document_ ? DocumentOf(document_)->GetResource(src, kind) : nullptr;
}

ViewImpl* ViewOf(HtmlView* view) { return static_cast<ViewImpl*>(view->priv); }

}  // namespace gtkhtml2

using gtkhtml2::ViewOf;

G_DEFINE_TYPE(HtmlView, html_view, GTK_TYPE_LAYOUT)

static void html_view_dispose(GObject* object) {
    HtmlView* view = HTML_VIEW(object);
    // Dispose can run more than once; the second time document_ is already null and SetDocument
    // returns at once. It comes before the parent's dispose because letting go of the document
    // also clears the inner view, whose widget is a child of this container.
    if (view->priv) ViewOf(view)->SetDocument(nullptr);
    G_OBJECT_CLASS(html_view_parent_class)->dispose(object);
}

static void html_view_finalize(GObject* object) {
    HtmlView* view = HTML_VIEW(object);
    // The destructor calls SetDocument(nullptr) again, which does nothing if dispose has let go of
    // the document.
    delete ViewOf(view);
    view->priv = nullptr;
    G_OBJECT_CLASS(html_view_parent_class)->finalize(object);
}

static void html_view_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
    HtmlView* view = HTML_VIEW(widget);
    standin::LayoutHostAllocate(widget, allocation, view->priv ? ViewOf(view)->View().Widget() : nullptr);
}

static void html_view_set_scroll_adjustments(GtkLayout* layout, GtkAdjustment* h, GtkAdjustment* v) {
    // The adjustments go to the inner widget, and the parent class's own handler is not called.
    standin::LayoutHostSetAdjustments(ViewOf(HTML_VIEW(layout))->View().Widget(), h, v);
}

static void html_view_class_init(HtmlViewClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = html_view_dispose;
    G_OBJECT_CLASS(klass)->finalize = html_view_finalize;
    GTK_WIDGET_CLASS(klass)->size_allocate = html_view_size_allocate;
    GTK_LAYOUT_CLASS(klass)->set_scroll_adjustments = html_view_set_scroll_adjustments;
}

static void html_view_init(HtmlView* view) {
    gtkhtml2::ViewImpl* impl = new gtkhtml2::ViewImpl(view);
    // Set before the child is added, so that a class handler called from here on finds the
    // implementation.
    view->priv = impl;
    gtk_layout_put(GTK_LAYOUT(view), impl->View().Widget(), 0, 0);
    // The outer container takes no keyboard focus itself; the widgets inside it still can.
    gtk_widget_set_can_focus(GTK_WIDGET(view), FALSE);
}

GtkWidget* html_view_new(void) { return GTK_WIDGET(g_object_new(HTML_TYPE_VIEW, nullptr)); }

void html_view_set_document(HtmlView* view, HtmlDocument* document) {
    g_return_if_fail(HTML_IS_VIEW(view));
    g_return_if_fail(document == nullptr || HTML_IS_DOCUMENT(document));
    // A null document is allowed and empties the view.
    ViewOf(view)->SetDocument(document);
}

void html_view_jump_to_anchor(HtmlView* view, const gchar* anchor) {
    g_return_if_fail(HTML_IS_VIEW(view));
    g_return_if_fail(anchor != nullptr);
    ViewOf(view)->JumpToAnchor(anchor);
}

// --- test hooks ---

namespace {

const std::vector<std::shared_ptr<standin::Resource>>& Resources(HtmlView* view) {
    // Gives the function something to refer to when the view has no document. Otherwise the
    // reference is to the document's own list, which changes as pages come and go.
    static const std::vector<std::shared_ptr<standin::Resource>> none;
    HtmlDocument* document = ViewOf(view)->Document();
    return document ? gtkhtml2::DocumentOf(document)->Resources() : none;
}

}  // namespace

gchar* standin_html2_get_text(HtmlView* view) {
    // A wrong or null view logs a critical warning and gives null; the hooks below do the same
    // with a fallback that suits their return type.
    g_return_val_if_fail(HTML_IS_VIEW(view), nullptr);
    return standin::HookText(ViewOf(view)->View());
}

int standin_html2_get_link_count(HtmlView* view) {
    g_return_val_if_fail(HTML_IS_VIEW(view), 0);
    return ViewOf(view)->View().LinkCount();
}

const char* standin_html2_get_link_href(HtmlView* view, int index) {
    g_return_val_if_fail(HTML_IS_VIEW(view), nullptr);
    const std::string* href = ViewOf(view)->View().LinkHref(index);
    // The string is not copied, so the caller must not free it. An index for which the view has no
    // link gives null.
    return href ? href->c_str() : nullptr;
}

gboolean standin_html2_click_link(HtmlView* view, const char* href) {
    g_return_val_if_fail(HTML_IS_VIEW(view) && href, FALSE);
    return ViewOf(view)->View().ClickLink(href);
}

gboolean standin_html2_key_activate_link(HtmlView* view, const char* href) {
    g_return_val_if_fail(HTML_IS_VIEW(view) && href, FALSE);
    return ViewOf(view)->View().KeyActivateLink(href);
}

gboolean standin_html2_has_anchor(HtmlView* view, const char* name) {
    g_return_val_if_fail(HTML_IS_VIEW(view) && name, FALSE);
    return ViewOf(view)->View().HasAnchor(name);
}

int standin_html2_get_form_count(HtmlView* view) {
    g_return_val_if_fail(HTML_IS_VIEW(view), 0);
    return ViewOf(view)->View().FormCount();
}

gboolean standin_html2_set_field(HtmlView* view, int form, const char* name, const char* value) {
    g_return_val_if_fail(HTML_IS_VIEW(view) && name && value, FALSE);
    return ViewOf(view)->View().SetField(form, name, value);
}

gboolean standin_html2_set_checked(HtmlView* view, int form, const char* name, const char* value, gboolean checked) {
    g_return_val_if_fail(HTML_IS_VIEW(view) && name, FALSE);
    return ViewOf(view)->View().SetChecked(form, name, value, checked);
}

gboolean standin_html2_submit_form(HtmlView* view, int form, const char* button_name) {
    g_return_val_if_fail(HTML_IS_VIEW(view), FALSE);
    return ViewOf(view)->View().SubmitForm(form, button_name);
}

gboolean standin_html2_focus_field(HtmlView* view, int form, const char* name) {
    g_return_val_if_fail(HTML_IS_VIEW(view) && name, FALSE);
    return ViewOf(view)->View().FocusField(form, name);
}

gboolean standin_html2_click_text(HtmlView* view, const char* text, int clicks) {
    g_return_val_if_fail(HTML_IS_VIEW(view) && text, FALSE);
    return ViewOf(view)->View().ClickText(text, clicks);
}

gchar* standin_html2_get_selection(HtmlView* view) {
    g_return_val_if_fail(HTML_IS_VIEW(view), nullptr);
    // A copy that the caller frees with g_free.
    return g_strdup(ViewOf(view)->View().SelectedText().c_str());
}

int standin_html2_get_image_count(HtmlView* view) {
    g_return_val_if_fail(HTML_IS_VIEW(view), 0);
    // Counts the document's whole list, whatever the kind of resource, including those found
    // during layout. The index of the next hook refers to the same list.
    return static_cast<int>(Resources(view).size());
}

gboolean standin_html2_get_image(HtmlView* view, int index, StandinImageInfo* info) {
    g_return_val_if_fail(HTML_IS_VIEW(view), FALSE);
    return standin::HookImage(ViewOf(view)->View(), Resources(view), index, info);
}

HtmlDocument* standin_html2_view_get_document(HtmlView* view) {
    g_return_val_if_fail(HTML_IS_VIEW(view), nullptr);
    // No reference is added, so a caller that keeps the document must take its own.
    return ViewOf(view)->Document();
}

int standin_html2_get_layout_count(HtmlView* view) {
    g_return_val_if_fail(HTML_IS_VIEW(view), 0);
    return ViewOf(view)->View().Layouts();
}
