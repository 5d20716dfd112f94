// GtkHTML 3 stand-in: the GtkHTML widget, its streams and its signals ("link_clicked",
// "submit", "title_changed", "url_requested", and "on_url" as the pointer moves over links).
//
// Like the real library, a loaded page is answered from the main loop: "title_changed" and
// one "url_requested" per distinct image and style sheet come from an idle source after
// gtk_html_load_from_string has returned. The page itself is parsed at once, so anchors and
// the test hooks work straight away; resources found later (@import, CSS pictures) are asked
// for from the main loop too.
#include "standin/gtkhtml3.h"

#include <memory>
#include <string>
#include <vector>

#include "core/guard.h"
#include "core/hooks.h"
#include "core/layouthost.h"
#include "core/page.h"
#include "core/pagepath.h"
#include "core/url.h"
#include "core/view.h"

// Wraps a page view in a GTK layout widget. Each widget's priv holds one Html object, which parses
// a loaded page, has its View render it and turns what the View reports into GObject signals.
// Resources gather in one list; an idle source walks it and hands the application a stream for
// each entry, whose bytes come back through SinkWrite and SinkClose. A generation counter tells
// that idle source when a signal handler has replaced the page under it. The C functions that take
// a widget check it and forward to its Html.
struct _GtkHTMLStream {
    GtkHTMLStreamTypesFunc types_func;
    GtkHTMLStreamWriteFunc write_func;
    GtkHTMLStreamCloseFunc close_func;
    gpointer user_data;
};

namespace {

using standin::Page;
using standin::Resource;
using standin::ResourceKind;

// These values index gSignals, so a new signal goes before LAST_SIGNAL, which sizes the array, and
// needs its own g_signal_new in gtk_html_class_init.
enum { LINK_CLICKED, SUBMIT, TITLE_CHANGED, URL_REQUESTED, ON_URL, LAST_SIGNAL };
guint gSignals[LAST_SIGNAL];

// Created in gtk_html_init and deleted in gtk_html_finalize. The View calls back through ViewHost,
// a Resource through ResourceOwner; a finished resource is simply passed on to the View.
class Html final : public standin::ViewHost, public standin::ResourceOwner {
public:
    // The View gets a reference to an object still under construction: page_, resources_ and the
    // bases come after view_, so its constructor must not call back into the host.
    explicit Html(GtkHTML* widget) : widget_(widget), view_(*this) {}
    // The body runs before the members are destroyed, so the resources are let go while view_
    // still exists.
    ~Html() { DropResources(); }

    standin::View& View() { return view_; }
    const std::vector<std::shared_ptr<Resource>>& Resources() const { return resources_; }
    const Page* GetPage() const { return page_.get(); }

    void Load(const char* bytes, size_t length);
    // The base the application sets lasts; a page's <base href> lasts as long as that page.
    void SetBase(const char* url) { base_ = widgetBase_ = url ? url : ""; }
    void Dispose();

    // The href goes out as the view gives it; unlike resource URLs it is not expanded against
    // base_ here.
    void LinkActivated(const std::string& href, const std::string&) override {
        g_signal_emit(widget_, gSignals[LINK_CLICKED], 0, href.c_str());
    }
    // A form without an action emits NULL, which a handler can tell from an empty action. The form
    // data travels in the last argument, the one the class struct calls encoding.
    void FormSubmitted(const standin::Submission& s) override {
        g_signal_emit(widget_, gSignals[SUBMIT], 0, s.method.c_str(), s.hasAction ? s.action.c_str() : nullptr,
                      s.data.c_str());
    }
    Resource* GetResource(const std::string& src, standin::ResourceKind kind) override;
    // Handlers must accept NULL, which is emitted when the view reports no link.
    void LinkHovered(const std::string* href) override {
        g_signal_emit(widget_, gSignals[ON_URL], 0, href ? href->c_str() : nullptr);
    }
    void ResourceFinished(Resource& resource) override { view_.ResourceFinished(resource); }

private:
    static gboolean EmitRequests(gpointer self);
    void DropResources();
    void ScheduleRequests();

    // Not a counted reference: the widget owns this object through priv, and a reference back
    // would keep both alive for good.
    GtkHTML* widget_;
    standin::View view_;
    // Null until the first load, so users of GetPage have to check.
    std::unique_ptr<Page> page_;
    std::vector<std::shared_ptr<Resource>> resources_;
    std::shared_ptr<standin::ResourceBudget> budget_ = std::make_shared<standin::ResourceBudget>();
    std::string base_;        // what the page's references are expanded against
    std::string widgetBase_;  // set through gtk_html_set_base
    // Raised by Load and Dispose and compared only for equality.
    unsigned generation_ = 0;
    // Id of the waiting idle source, 0 when there is none.
    guint idle_ = 0;
    bool titlePending_ = false;
    size_t requested_ = 0;  // resources_ before this one have been asked for
};

Html* Impl(GtkHTML* html) { return static_cast<Html*>(html->priv); }

// User data of the streams made for images: keeps the resource alive until the close.
struct Sink {
    // A stream may be written after another page has been loaded; this share keeps the resource
    // valid once resources_ has let go of it.
    std::shared_ptr<Resource> resource;
};

void SinkWrite(GtkHTMLStream*, const gchar* buffer, size_t size, gpointer data) {
    standin::Guarded([&] { static_cast<Sink*>(data)->resource->Append(buffer, size); });
}

// The sink is deleted outside the guarded call, so it is freed even when Finish fails. OK arrives
// as (true, 0), ERROR as (false, 1).
void SinkClose(GtkHTMLStream*, GtkHTMLStreamStatus status, gpointer data) {
    Sink* sink = static_cast<Sink*>(data);
    standin::Guarded([&] { sink->resource->Finish(status == GTK_HTML_STREAM_OK, status); });
    delete sink;
}

// The next page's resources share a budget of their own.
void Html::DropResources() {
    // The qualified name is needed: a plain DropResources would find this member, which takes no
    // arguments.
    standin::DropResources(resources_);
    budget_ = std::make_shared<standin::ResourceBudget>();
}

void Html::Load(const char* bytes, size_t length) {
    // If a signal handler called us from within EmitRequests, this ends its loop when the handler
    // returns.
    ++generation_;
    if (idle_) {
        g_source_remove(idle_);
        idle_ = 0;
    }
    // The view lets go of the old page first, because assigning page_ below frees it.
    view_.Clear();
    DropResources();
    // Left at 3 from the last page, this would skip the new page's first three resources.
    requested_ = 0;
    page_ = Page::Parse(bytes, length);
    // Has to precede the loop below, since GetResource expands against base_ as it creates each
    // entry.
    base_ = page_->HasBase() ? page_->Base() : widgetBase_;
    // Registering the references before rendering fixes their request order; when the view asks
    // for the same src and kind, it gets the existing entry.
    for (const Page::Reference& ref : page_->References(true)) GetResource(ref.src, ref.kind);
    view_.Render(*page_);
    titlePending_ = page_->HasTitle();
    // Resources have already scheduled the idle source through GetResource; this covers a page
    // that has only a title.
    if (titlePending_) ScheduleRequests();
}

// Entries are looked up by src as written, before expansion, together with the kind. The returned
// pointer stays valid as the vector grows, since the vector holds shared pointers, but only until
// DropResources unless someone else shares the entry.
Resource* Html::GetResource(const std::string& src, standin::ResourceKind kind) {
    if (Resource* found = standin::FindResource(resources_, src, kind)) return found;
    std::string url = base_.empty() ? src : standin::ResolveUrl(base_, src);
    resources_.push_back(std::make_shared<Resource>(src, url, kind, this, budget_));
    ScheduleRequests();
    return resources_.back().get();
}

void Html::ScheduleRequests() {
    // Ten new resources in a row lead to one idle source, as idle_ is non-zero after the first.
    if (!idle_) idle_ = g_idle_add(EmitRequests, this);
}

gboolean Html::EmitRequests(gpointer self) {
    Html* html = static_cast<Html*>(self);
    // Cleared before any handler runs: the return value removes this source, so a Load from a
    // handler must not remove it too, and resources found meanwhile can schedule a new run.
    html->idle_ = 0;
    unsigned generation = html->generation_;
    // The reference also keeps html valid, as only finalize deletes it; generation_ can thus be
    // read after a handler has destroyed the widget.
    GtkHTML* widget = html->widget_;
    // A handler may load another page or destroy the widget; stop as soon as that happens.
    g_object_ref(widget);
    if (html->titlePending_ && html->page_) {
        html->titlePending_ = false;
        // A copy, because a handler that loads another page frees the Page during the emission.
        std::string title = html->page_->Title();
        g_signal_emit(widget, gSignals[TITLE_CHANGED], 0, title.c_str());
    }
    // Both conditions are read afresh each round. If a handler for the second of two resources
    // causes a third to be added, this same run asks for it, and the idle source scheduled for it
    // then finds nothing to do.
    while (html->generation_ == generation && html->requested_ < html->resources_.size()) {
        // The index moves on before the signal, so a handler that runs the main loop does not
        // cause a second request for the same entry.
        std::shared_ptr<Resource> resource = html->resources_[html->requested_++];
        // Stream and sink last until gtk_html_stream_close, so a handler may keep the stream and
        // answer later.
        GtkHTMLStream* stream = gtk_html_stream_new(widget, nullptr, SinkWrite, SinkClose, new Sink{resource});
        std::string url = resource->Url();
        g_signal_emit(widget, gSignals[URL_REQUESTED], 0, url.c_str(), stream);
    }
    // This may drop the last reference and delete html, so nothing below may touch it.
    g_object_unref(widget);
    return G_SOURCE_REMOVE;
}

// GObject may dispose an object more than once, so the Html itself stays until finalize.
void Html::Dispose() {
    ++generation_;
    // The source holds a bare pointer to this object and must be gone before the object is
    // deleted.
    if (idle_) {
        g_source_remove(idle_);
        idle_ = 0;
    }
    view_.Clear(false);
    DropResources();
}

}  // namespace

// Generates gtk_html_get_type and gtk_html_parent_class, and expects gtk_html_init and
// gtk_html_class_init by exactly these names.
G_DEFINE_TYPE(GtkHTML, gtk_html, GTK_TYPE_LAYOUT)

static void gtk_html_dispose(GObject* object) {
    GtkHTML* html = GTK_HTML(object);
    // Comes before chaining up, where the container destroys its children, the view's widget among
    // them.
    if (html->priv) Impl(html)->Dispose();
    G_OBJECT_CLASS(gtk_html_parent_class)->dispose(object);
}

static void gtk_html_finalize(GObject* object) {
    GtkHTML* html = GTK_HTML(object);
    delete Impl(html);
    html->priv = nullptr;
    G_OBJECT_CLASS(gtk_html_parent_class)->finalize(object);
}

static void gtk_html_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
    GtkHTML* html = GTK_HTML(widget);
    standin::LayoutHostAllocate(widget, allocation, html->priv ? Impl(html)->View().Widget() : nullptr);
}

static void gtk_html_set_scroll_adjustments(GtkLayout* layout, GtkAdjustment* h, GtkAdjustment* v) {
    standin::LayoutHostSetAdjustments(Impl(GTK_HTML(layout))->View().Widget(), h, v);
}

static void gtk_html_class_init(GtkHTMLClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->dispose = gtk_html_dispose;
    objectClass->finalize = gtk_html_finalize;
    GTK_WIDGET_CLASS(klass)->size_allocate = gtk_html_size_allocate;
    GTK_LAYOUT_CLASS(klass)->set_scroll_adjustments = gtk_html_set_scroll_adjustments;

    GType type = G_TYPE_FROM_CLASS(klass);
    // Each class struct slot runs before the connected handlers (G_SIGNAL_RUN_FIRST). The argument
    // types must match the g_signal_emit calls in Html, which pass them unchecked as varargs.
    gSignals[LINK_CLICKED] =
        g_signal_new("link_clicked", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkHTMLClass, link_clicked), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
    gSignals[SUBMIT] = g_signal_new("submit", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkHTMLClass, submit), nullptr,
                                    nullptr, nullptr, G_TYPE_NONE, 3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    gSignals[TITLE_CHANGED] =
        g_signal_new("title_changed", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkHTMLClass, title_changed), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
    // The stream is a plain struct and no GObject, hence G_TYPE_POINTER: GLib neither references
    // nor frees it.
    gSignals[URL_REQUESTED] =
        g_signal_new("url_requested", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkHTMLClass, url_requested), nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_STRING, G_TYPE_POINTER);
    gSignals[ON_URL] = g_signal_new("on_url", type, G_SIGNAL_RUN_FIRST, G_STRUCT_OFFSET(GtkHTMLClass, on_url), nullptr,
                                    nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
}

static void gtk_html_init(GtkHTML* html) {
    Html* impl = new Html(html);
    html->priv = impl;
    gtk_layout_put(GTK_LAYOUT(html), impl->View().Widget(), 0, 0);
    // Keyboard focus is for the widgets inside, not for the outer layout.
    gtk_widget_set_can_focus(GTK_WIDGET(html), FALSE);
}

GtkWidget* gtk_html_new(void) { return GTK_WIDGET(g_object_new(GTK_TYPE_HTML, nullptr)); }

// A negative len means str ends at its NUL: "abc" with -1 loads 3 bytes, with 0 an empty page.
// After a failed load, the second Load clears whatever the first left half done.
void gtk_html_load_from_string(GtkHTML* html, const gchar* str, gint len) {
    g_return_if_fail(GTK_IS_HTML(html));
    g_return_if_fail(str != nullptr);
    // A page that memory does not suffice for is shown empty.
    if (!standin::Guarded([&] { Impl(html)->Load(str, len < 0 ? strlen(str) : static_cast<size_t>(len)); }))
        Impl(html)->Load("", 0);
}

// Affects only references looked up from now on; entries already listed keep their URL. Called
// after a load, it also replaces the current page's own base. NULL clears it.
void gtk_html_set_base(GtkHTML* html, const char* url) {
    g_return_if_fail(GTK_IS_HTML(html));
    Impl(html)->SetBase(url);
}

// Answers as soon as the load returns, before "title_changed" is emitted. The text belongs to the
// Page, which the next load frees.
const char* gtk_html_get_title(GtkHTML* html) {
    g_return_val_if_fail(GTK_IS_HTML(html), nullptr);
    const Page* page = Impl(html)->GetPage();
    return page && page->HasTitle() ? page->Title().c_str() : nullptr;
}

#ifndef STANDIN_WITHOUT_JUMP_TO_ANCHOR
gboolean gtk_html_jump_to_anchor(GtkHTML* html, const gchar* anchor) {
    g_return_val_if_fail(GTK_IS_HTML(html), FALSE);
    g_return_val_if_fail(anchor != nullptr, FALSE);
    return Impl(html)->View().ScrollToAnchor(anchor);
}
#endif

// The widget is not recorded, so a stream is not tied to its lifetime. Write and close callbacks
// may be null and are then skipped.
GtkHTMLStream* gtk_html_stream_new(GtkHTML*, GtkHTMLStreamTypesFunc types_func, GtkHTMLStreamWriteFunc write_func,
                                   GtkHTMLStreamCloseFunc close_func, gpointer user_data) {
    GtkHTMLStream* stream = g_new0(GtkHTMLStream, 1);
    stream->types_func = types_func;
    stream->write_func = write_func;
    stream->close_func = close_func;
    stream->user_data = user_data;
    return stream;
}

void gtk_html_stream_write(GtkHTMLStream* stream, const gchar* buffer, size_t size) {
    g_return_if_fail(stream != nullptr);
    g_return_if_fail(buffer != nullptr);
    // An empty write is refused with a GLib warning; an empty resource is just closed.
    g_return_if_fail(size > 0);
    if (stream->write_func) stream->write_func(stream, buffer, size, stream->user_data);
}

void gtk_html_stream_close(GtkHTMLStream* stream, GtkHTMLStreamStatus status) {
    g_return_if_fail(stream != nullptr);
    // The callback still receives the stream, so it runs before the free; afterwards the caller's
    // pointer is dead. Releasing user_data is the callback's job.
    if (stream->close_func) stream->close_func(stream, status, stream->user_data);
    g_free(stream);
}

// --- test hooks ---

gchar* standin_html3_get_text(GtkHTML* html) {
    g_return_val_if_fail(GTK_IS_HTML(html), nullptr);
    return standin::HookText(Impl(html)->View());
}

int standin_html3_get_link_count(GtkHTML* html) {
    g_return_val_if_fail(GTK_IS_HTML(html), 0);
    return Impl(html)->View().LinkCount();
}

const char* standin_html3_get_link_href(GtkHTML* html, int index) {
    g_return_val_if_fail(GTK_IS_HTML(html), nullptr);
    const std::string* href = Impl(html)->View().LinkHref(index);
    return href ? href->c_str() : nullptr;
}

gboolean standin_html3_click_link(GtkHTML* html, const char* href) {
    g_return_val_if_fail(GTK_IS_HTML(html) && href, FALSE);
    return Impl(html)->View().ClickLink(href);
}

gboolean standin_html3_key_activate_link(GtkHTML* html, const char* href) {
    g_return_val_if_fail(GTK_IS_HTML(html) && href, FALSE);
    return Impl(html)->View().KeyActivateLink(href);
}

gboolean standin_html3_has_anchor(GtkHTML* html, const char* name) {
    g_return_val_if_fail(GTK_IS_HTML(html) && name, FALSE);
    return Impl(html)->View().HasAnchor(name);
}

int standin_html3_get_form_count(GtkHTML* html) {
    g_return_val_if_fail(GTK_IS_HTML(html), 0);
    return Impl(html)->View().FormCount();
}

gboolean standin_html3_set_field(GtkHTML* html, int form, const char* name, const char* value) {
    g_return_val_if_fail(GTK_IS_HTML(html) && name && value, FALSE);
    return Impl(html)->View().SetField(form, name, value);
}

// Unlike in set_field, value may be NULL here and is passed on as it is.
gboolean standin_html3_set_checked(GtkHTML* html, int form, const char* name, const char* value, gboolean checked) {
    g_return_val_if_fail(GTK_IS_HTML(html) && name, FALSE);
    return Impl(html)->View().SetChecked(form, name, value, checked);
}

gboolean standin_html3_submit_form(GtkHTML* html, int form, const char* button_name) {
    g_return_val_if_fail(GTK_IS_HTML(html), FALSE);
    return Impl(html)->View().SubmitForm(form, button_name);
}

gboolean standin_html3_focus_field(GtkHTML* html, int form, const char* name) {
    g_return_val_if_fail(GTK_IS_HTML(html) && name, FALSE);
    return Impl(html)->View().FocusField(form, name);
}

gboolean standin_html3_click_text(GtkHTML* html, const char* text, int clicks) {
    g_return_val_if_fail(GTK_IS_HTML(html) && text, FALSE);
    return Impl(html)->View().ClickText(text, clicks);
}

gchar* standin_html3_get_selection(GtkHTML* html) {
    g_return_val_if_fail(GTK_IS_HTML(html), nullptr);
    // Copied, so the caller owns the text and frees it with g_free.
    return g_strdup(Impl(html)->View().SelectedText().c_str());
}

int standin_html3_get_image_count(GtkHTML* html) {
    g_return_val_if_fail(GTK_IS_HTML(html), 0);
    // Style sheets count too: two pictures and one sheet give 3. The same list is behind the index
    // of standin_html3_get_image.
    return static_cast<int>(Impl(html)->Resources().size());
}

gboolean standin_html3_get_image(GtkHTML* html, int index, StandinImageInfo* info) {
    g_return_val_if_fail(GTK_IS_HTML(html), FALSE);
    return standin::HookImage(Impl(html)->View(), Impl(html)->Resources(), index, info);
}

int standin_html3_get_layout_count(GtkHTML* html) {
    g_return_val_if_fail(GTK_IS_HTML(html), 0);
    return Impl(html)->View().Layouts();
}

void standin_html3_set_page_path(int path) {
    standin::SetPagePath(path == 1   ? standin::PagePath::kBefore
                         : path == 2 ? standin::PagePath::kNoHints
                                     : standin::PagePath::kAsItIs);
}
