/*
 * Turns a page's markup into a litehtml document, lays it out for the widget's width and paints it
 * into a GtkLayout, answering the layout engine's requests for elements, pictures and imported
 * sheets on the way. Changes are recorded as flags (needBuild_, needLayout_, checkWidth_) and a
 * single idle callback acts on them through Flush, which builds before it lays out. Painting,
 * reading the text and the form hooks call Flush first, so they work on current boxes. A build
 * throws away everything made from the last document, since pictures, links and controls refer to
 * its elements. Scrolls made by the view itself are marked, so that a wanted anchor is held across
 * layouts until some other scroll comes.
 */
#include "view.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "charset.h"
#include "default_style.h"
#include "guard.h"
#include "url.h"
#include "walk.h"

namespace standin {

namespace {

// Prefixes of made-up image addresses: CreateElement appends a number ("standin:img:0"), and the
// image functions below look such a key up in the view instead of asking the host for a resource.
const char kImageKey[] = "standin:img:";
const char kControlKey[] = "standin:control:";

// One context per mode, indexed by the flag, made at first use and kept until the process ends
// because documents are created with a pointer to it. The quirks rules come after the default
// ones, so at equal specificity they win.
litehtml::context& Context(bool quirks) {
    static litehtml::context* contexts[2] = {};
    litehtml::context*& context = contexts[quirks];
    if (!context) {
        context = new litehtml::context();
        context->load_master_stylesheet((std::string(kDefaultStyleSheet) + (quirks ? kQuirksStyleSheet : "")).c_str());
    }
    return *context;
}

// Marks what the view scrolls itself for as long as it lives.
class ScrollingSelf {
public:
    explicit ScrollingSelf(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    // Puts back the former value rather than false: LayoutUnguarded holds one of these while it
    // calls ScrollToAnchor, which makes another, and the inner one must not end the outer one's
    // mark.
    ~ScrollingSelf() { flag_ = was_; }
    ScrollingSelf(const ScrollingSelf&) = delete;
    ScrollingSelf& operator=(const ScrollingSelf&) = delete;

private:
    bool& flag_;
    bool was_;
};

// A string shorter than the prefix compares unequal, so it needs no length check.
bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// What the layout engine hands over from url(...) and @import may keep its quotes.
std::string Unquote(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\'' || s.back() == '"')) s.pop_back();
    // The end was trimmed first, so a string of nothing but quotes and spaces is empty by now and
    // the result is empty too, which ResourceFor answers with null.
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\'' || s[start] == '"')) ++start;
    return s.substr(start);
}

// Elements whose text starts and ends a paragraph (a blank line) rather than a line.
bool IsParagraph(const litehtml::element* element) {
    static const char* const kTags[] = {"p",       "h1",       "h2",     "h3",   "h4",         "h5",    "h6",
                                        "ul",      "ol",       "dl",     "pre",  "blockquote", "table", "hr",
                                        "address", "fieldset", "figure", "menu", "dir"};
    for (const char* tag : kTags)
        if (IsTag(element, tag)) return true;
    return false;
}

bool IsPreformatted(const litehtml::element* element) {
    litehtml::white_space ws = element->get_white_space();
    return ws == litehtml::white_space_pre || ws == litehtml::white_space_pre_wrap ||
           ws == litehtml::white_space_pre_line;
}

// Gathers the page's plain text. White space and block breaks are held back as space_ and pending_
// until more text arrives, so that runs of them collapse into one.
class TextBuilder {
public:
    void Leaf(litehtml::element* element) {
        std::string text;
        element->get_text(text);
        if (text.empty()) return;
        // The leaf's own text carries no white-space rule to go by here; the element around it
        // decides.
        bool pre = element->parent() && IsPreformatted(element->parent().get());
        if (pre) {
            Flush();
            out_ += text;
            // Preformatted text brings its own spaces, so one remembered from before is dropped.
            space_ = false;
            return;
        }
        if (text.find_first_not_of(" \t\r\n\f") == std::string::npos) {
            // Only remembered: however many blank leaves follow one another, the next text gets
            // one space at most.
            space_ = true;
            return;
        }
        Flush();
        // Flush has already written the breaks owed, so a space that would begin the output, a
        // line or a table cell is left out here.
        if (space_ && !out_.empty() && out_.back() != '\n' && out_.back() != '\t') out_ += ' ';
        space_ = false;
        out_ += text;
    }
    void LineBreak() {
        Flush();
        out_ += '\n';
        space_ = false;
    }
    void RequestBreak(int lines) {
        // The larger request wins instead of the sum: a paragraph's end (2) followed by a plain
        // block's start (1) gives two newlines, not three. Nothing is requested while the output
        // is empty, so the text does not begin with blank lines.
        if (!out_.empty()) pending_ = std::max(pending_, lines);
        space_ = false;
    }
    void CellStart(bool first) {
        if (!first) {
            // Breaks left over from the previous cell's blocks are written before the tab, not
            // after it.
            Flush();
            out_ += '\t';
        }
        space_ = false;
    }
    void Marker(const std::string& text) {
        Flush();
        out_ += text;
    }
    std::string Finish() {
        Flush();
        // out_ is a member, so without the move it would be copied. The builder is not to be used
        // afterwards.
        return std::move(out_);
    }

private:
    // Writes the newlines owed, counting those already at the end. With "a\n" written by a line
    // break and 2 pending, one is found and one added, giving "a\n\n".
    void Flush() {
        int have = 0;
        for (size_t i = out_.size(); i > 0 && out_[i - 1] == '\n' && have < pending_; --i) ++have;
        for (; have < pending_; ++have) out_ += '\n';
        pending_ = 0;
    }

    std::string out_;
    // Newlines that must stand before the next text.
    int pending_ = 0;
    bool space_ = false;
};

// In an "ol" the number is the item's place among the "li" children, itself included: the third
// gives "3. ". Other children are not counted, and an item with any other parent, or none, gets a
// bullet.
std::string ListMarker(const litehtml::element* item) {
    auto list = item->parent();
    if (!list || !IsTag(list.get(), "ol")) return "\xE2\x80\xA2 ";
    int index = 0;
    for (size_t i = 0; i < list->get_children_count(); ++i) {
        const litehtml::element* child = list->get_child(static_cast<int>(i)).get();
        if (IsTag(child, "li")) ++index;
        if (child == item) break;
    }
    return std::to_string(index) + ". ";
}

}  // namespace

// layout_ is declared ahead of container_, forms_ and pointer_, so the widget exists by the time
// they are given the view. The client interfaces are private bases, which is why the casts are
// made in here.
View::View(ViewHost& host)
    : host_(host), layout_(gtk_layout_new(nullptr, nullptr)), container_(static_cast<ContainerClient&>(*this)),
      forms_(static_cast<FormsClient&>(*this)), pointer_(static_cast<PointerClient&>(*this)) {
    // Takes over the floating reference, so the widget stays alive for the view even when its
    // parent lets go of it; the destructor gives the reference back.
    g_object_ref_sink(layout_);
    gtk_widget_set_can_focus(layout_, TRUE);
    gtk_widget_add_events(layout_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_POINTER_MOTION_HINT_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK |
                                       GDK_SCROLL_MASK | GDK_EXPOSURE_MASK);
    // The page paints every pixel itself.
    GdkColor white = {0, 0xffff, 0xffff, 0xffff};
    gtk_widget_modify_bg(layout_, GTK_STATE_NORMAL, &white);
    g_signal_connect(layout_, "expose-event", G_CALLBACK(OnExpose), this);
    g_signal_connect(layout_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(layout_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(layout_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(layout_, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(layout_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(layout_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
    // A scrolled window gives the layout its own adjustment when the widget is put into it, so the
    // one being watched has to follow. The call below does the same for the adjustment present
    // now.
    g_signal_connect(layout_, "notify::vadjustment", G_CALLBACK(OnAdjustmentSet), this);
    OnAdjustmentSet(nullptr, nullptr, this);
    gtk_widget_show(layout_);
}

View::~View() {
    // The idle source and the signal handlers carry this view's address, so they go first. Clear
    // still resizes and redraws layout_, so the reference is dropped last.
    if (layoutIdle_) g_source_remove(layoutIdle_);
    g_signal_handlers_disconnect_matched(layout_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    WatchScrolling(nullptr);
    Clear(false);
    g_object_unref(layout_);
}

// Everything made from the markup: the next build makes it again.
void View::DropDocument() {
    // The controls, picture records and links refer to elements the document owns, so they must
    // not outlast it. markup_ and hasPage_ stay, because a rebuild starts from them.
    forms_.Clear();
    document_.reset();
    container_.ForgetPictures();
    pictures_.clear();
    imports_.clear();
    importCount_ = 0;
    pointer_.Forget();
}

void View::Clear(bool notify) {
    // Asked before DropDocument makes the pointer forget its links.
    bool hovering = notify && pointer_.Hovering();
    DropDocument();
    markup_.clear();
    hasPage_ = false;
    needBuild_ = needLayout_ = false;
    laidOutWidth_ = -1;
    // No real window has negative sizes, so the next comparison in Flush cannot match the page
    // that has gone.
    laidOutFor_ = before_ = {-1, -1, -1};
    layouts_ = 0;
    pointer_.Release();
    pendingAnchor_.clear();
    gtk_layout_set_size(GTK_LAYOUT(layout_), 1, 1);
    gtk_widget_queue_draw(layout_);
    // The link that was under the pointer has gone with its page.
    if (hovering) host_.LinkHovered(nullptr);
}

void View::Render(const Page& page) {
    Clear();
    // Kept as a copy, because a style sheet arriving or a changed media query means parsing the
    // same markup again.
    markup_ = page.Markup();
    quirks_ = page.Quirks();
    hasPage_ = true;
    // Builds at once, but leaves the layout to the idle callback or to the next caller of Flush.
    Build();
    GtkAdjustment* v = gtk_layout_get_vadjustment(GTK_LAYOUT(layout_));
    GtkAdjustment* h = gtk_layout_get_hadjustment(GTK_LAYOUT(layout_));
    if (v) gtk_adjustment_set_value(v, 0);
    if (h) gtk_adjustment_set_value(h, 0);
}

void View::Build() {
    // When Guarded reports failure, GiveUp clears the flags as well as the document, so Flush does
    // not try the same page over and over. Layout works the same way.
    if (!Guarded([this] { BuildUnguarded(); })) GiveUp();
}

void View::BuildUnguarded() {
    DropDocument();
    // The kept scroll bar belonged to the old build; with other rules the page may have another
    // height, so the question is open again.
    needBuild_ = keepScrollbar_ = false;
    if (!hasPage_) return;
    // The layout engine calls back into CreateElement and ImportCss during this call, filling
    // pictures_ and imports_, which is why the old entries had to be dropped first. document_ is
    // still null until it returns, so Collect has to come after.
    document_ = litehtml::document::createFromUTF8(markup_.c_str(), &container_, &Context(quirks_));
    Collect();
    needLayout_ = true;
    ScheduleLayout();
}

// The page could not be built or laid out (memory ran out): what is left of it is not shown.
void View::GiveUp() {
    // markup_ and hasPage_ are left alone, but with no document ResourceFinished and
    // OnSizeAllocate do nothing, so the view stays blank until something is rendered again.
    DropDocument();
    needBuild_ = needLayout_ = false;
    laidOutWidth_ = -1;
    gtk_layout_set_size(GTK_LAYOUT(layout_), 1, 1);
    gtk_widget_queue_draw(layout_);
}

void View::ScheduleLayout() {
    // A non-zero layoutIdle_ means a callback is already queued, so many changes share one. The
    // priority lies between GTK's resizing (high idle + 10) and its redrawing (+ 20): sizes are
    // settled before the layout runs, and the layout is done before the paint.
    if (!layoutIdle_) layoutIdle_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE + 15, OnLayoutIdle, this, nullptr);
    gtk_widget_queue_draw(layout_);
}

gboolean View::OnLayoutIdle(gpointer self) {
    View* view = static_cast<View*>(self);
    // Zeroed before Flush, since a build in there may schedule again, and since the destructor
    // must not remove a source that is ending by itself.
    view->layoutIdle_ = 0;
    view->Flush();
    return G_SOURCE_REMOVE;
}

void View::Flush() {
    // The order matters: a build asks for a layout, the window check may ask for one, and the
    // media queries are tested only when a layout is due.
    if (needBuild_) Build();
    if (checkWidth_ && document_) {
        // A layout for the same window would come out the same (and place the controls again,
        // which allocates the widget again): only a window that changed is worth one.
        Window now = CurrentWindow();
        // Compares the width left for the page, not the widget's alone. A long page in a 1000
        // pixel window with a 15 pixel allowance is laid out at 985; when the bar appears the
        // widget is 985 with no allowance, and nothing needs doing. A change of height alone does
        // not lead to a layout either.
        if (!(now == laidOutFor_) && now.width - now.allowance != laidOutWidth_) {
            // Back to the window before the last: a page taller than the window only while no
            // scroll bar narrows it would bring the bar and take it away for ever. The bar is
            // kept instead, as browsers keep it.
            if (now == before_) keepScrollbar_ = true;
            // An example with equal heights: laid out for 1000, then for 985 because the bar came,
            // and now 1000 again because the shorter page lost it. That equals before_, so the
            // next layout makes the page tall enough to hold the bar.
            needLayout_ = true;
        }
    }
    checkWidth_ = false;
    // A viewport that chooses other rules of the sheets' media queries: the layout engine
    // applies rules that did not match before only to a page built again.
    if (needLayout_ && document_ && document_->media_changed()) Build();
    // Tested again because the rebuild above may have given up the page, which clears needLayout_.
    if (needLayout_) Layout();
}

int View::LayoutWidth() const {
    GtkAllocation allocation;
    gtk_widget_get_allocation(layout_, &allocation);
    // Until the widget has a size of its own, lay out as a common window would.
    return allocation.width > 16 ? allocation.width : 800;
}

int View::ScrolledHeight() const {
    GtkWidget* ancestor = gtk_widget_get_ancestor(layout_, GTK_TYPE_SCROLLED_WINDOW);
    GtkAllocation allocation;
    gtk_widget_get_allocation(ancestor ? ancestor : layout_, &allocation);
    // The outer window's height is used because it does not shrink when a horizontal scroll bar
    // takes room from the page.
    return allocation.height;
}

int View::ScrollbarAllowance() const {
    // A long page will make the scrolled window show its vertical scroll bar, which narrows
    // the page and means a second layout; one known to be long is laid out that narrow at
    // once. Long means more text than fits a screen many times over.
    GtkWidget* ancestor = gtk_widget_get_ancestor(layout_, GTK_TYPE_SCROLLED_WINDOW);
    // Below 64 KiB of markup no guess is made; if a bar does come, the new width is noticed
    // through OnSizeAllocate.
    if (!ancestor || markup_.size() < kLongPageBytes) return 0;
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(ancestor);
    GtkPolicyType horizontal, vertical;
    gtk_scrolled_window_get_policy(scrolled, &horizontal, &vertical);
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(scrolled);
    // Only an automatic bar that is still hidden will narrow the page later. With a visible one
    // the widget's width is already the narrow one, and taking the bar off again would count it
    // twice.
    if (vertical != GTK_POLICY_AUTOMATIC || !bar || gtk_widget_get_visible(bar)) return 0;
    return BarWidth(ancestor);
}

int View::BarWidth(GtkWidget* scrolled) {
    GtkRequisition requisition;
    // The requested size, not the allocated one, since ScrollbarAllowance asks while the bar is
    // hidden. A bar wanting 15 pixels with a spacing of 3 gives 18.
    gtk_widget_size_request(gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled)), &requisition);
    gint spacing = 0;
    gtk_widget_style_get(scrolled, "scrollbar-spacing", &spacing, nullptr);
    return requisition.width + spacing;
}

int View::ViewportWidth() const {
    GtkWidget* ancestor = gtk_widget_get_ancestor(layout_, GTK_TYPE_SCROLLED_WINDOW);
    GtkWidget* bar = ancestor ? gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(ancestor)) : nullptr;
    // Adds a visible bar back, so the answer stays the same whether the bar shows or not: 985 plus
    // 15, or 1000 plus 0.
    return LayoutWidth() + (bar && gtk_widget_get_visible(bar) ? BarWidth(ancestor) : 0);
}

View::Window View::CurrentWindow() const {
    GtkAllocation allocation;
    gtk_widget_get_allocation(layout_, &allocation);
    return Window{LayoutWidth(), allocation.height, ScrollbarAllowance()};
}

void View::Layout() {
    if (!Guarded([this] { LayoutUnguarded(); })) GiveUp();
}

void View::LayoutUnguarded() {
    // Cleared before the work, so that a request made while laying out stands for the next round.
    needLayout_ = false;
    if (!document_) return;
    ++layouts_;
    // The page's new size may move the view; that is no scroll of the user's.
    ScrollingSelf self(scrollingSelf_);
    // Shifted before the new window is recorded; Flush needs the last two to notice a page going
    // back and forth between them.
    before_ = laidOutFor_;
    laidOutFor_ = CurrentWindow();
    int allowance = laidOutFor_.allowance;
    int width = laidOutFor_.width - allowance;
    document_->render(width);
    // At 985 of 1000 pixels a page 500 high in a window 600 high needs no bar, so it is laid out
    // once more at the full 1000.
    if (allowance && document_->height() <= laidOutFor_.height) {
        // Not so long after all: no scroll bar will come.
        width += allowance;
        document_->render(width);
    }
    laidOutWidth_ = width;
    // Needs the boxes render has just computed, as does the pointer's update after it.
    forms_.Place();
    pointer_.LaidOut();
    int pageWidth = std::max(document_->width(), width);
    // One pixel more than the scrolled window is enough to make an automatic bar stay, even when
    // the content itself is shorter.
    int pageHeight = std::max(document_->height(), keepScrollbar_ ? ScrolledHeight() + 1 : 1);
    gtk_layout_set_size(GTK_LAYOUT(layout_), static_cast<guint>(pageWidth), static_cast<guint>(pageHeight));
    if (!pendingAnchor_.empty()) {
        // A copy, because ScrollToAnchor takes a reference and clears or assigns pendingAnchor_
        // itself. It runs after the layout's size is set, since the scroll range comes from that
        // size.
        std::string anchor = pendingAnchor_;
        ScrollToAnchor(anchor);
    }
    gtk_widget_queue_draw(layout_);
}

void View::OnSizeAllocate(GtkWidget*, GtkAllocation*, gpointer self) {
    View* view = static_cast<View*>(self);
    // Checked from the main loop, once the scrolled window has settled whether it shows its
    // scroll bar: the allocations on the way are not the page's width.
    if (view->document_) {
        view->checkWidth_ = true;
        view->ScheduleLayout();
    }
}

void View::ResourceFinished(const Resource& resource) {
    if (!document_) return;
    // A sheet's text is read while the document is being built, so its arrival means building
    // again. A picture changes no rules, only sizes, and a layout will do.
    if (resource.Kind() == ResourceKind::Stylesheet)
        needBuild_ = true;
    else
        needLayout_ = true;
    ScheduleLayout();
}

// --- what the layout engine asks for ---

void View::ClientRect(litehtml::position& rect) const {
    GtkAllocation allocation;
    gtk_widget_get_allocation(layout_, &allocation);
    GtkAdjustment* h = gtk_layout_get_hadjustment(GTK_LAYOUT(layout_));
    GtkAdjustment* v = gtk_layout_get_vadjustment(GTK_LAYOUT(layout_));
    // The scroll offset is the visible part's corner in page coordinates. As with the width, a
    // height of 16 or less is taken for a widget without a size yet, and 600 is used.
    rect.x = h ? static_cast<int>(gtk_adjustment_get_value(h)) : 0;
    rect.y = v ? static_cast<int>(gtk_adjustment_get_value(v)) : 0;
    rect.width = LayoutWidth();
    rect.height = allocation.height > 16 ? allocation.height : 600;
}

Resource* View::ResourceFor(const std::string& src, const std::string& baseurl, ResourceKind kind) {
    std::string ref = Unquote(src);
    // An empty reference must not reach ResolveUrl, which is there to join it to the base.
    if (ref.empty()) return nullptr;
    // References inside a linked style sheet are relative to the sheet.
    if (!baseurl.empty()) ref = ResolveUrl(baseurl, ref);
    return host_.GetResource(ref, kind);
}

void View::LoadImage(const std::string& src, const std::string& baseurl) {
    // The result is not needed: asking the host is what gets the resource requested. An img
    // element's resource was asked for in CreateElement, and a control has none.
    if (!StartsWith(src, kImageKey) && !StartsWith(src, kControlKey)) ResourceFor(src, baseurl, ResourceKind::Image);
}

ImageState View::GetImageState(const ImageElement& image) {
    auto found = pictures_.find(image.Key());
    if (found == pictures_.end() || !found->second.resource) return ImageState::Broken;
    return found->second.resource->State();
}

// Writes size only when there is something to report; otherwise the caller's value stands, as for
// a picture still on its way.
void View::ImageSize(const std::string& src, const std::string& baseurl, litehtml::size& size) {
    if (StartsWith(src, kControlKey)) {
        // A control takes part in the layout as an image would, and its widget's requested size is
        // the room kept for it.
        if (GtkWidget* placed = forms_.PlacedWidget(src)) {
            GtkRequisition requisition;
            gtk_widget_size_request(placed, &requisition);
            size.width = requisition.width;
            size.height = requisition.height;
        }
        return;
    }
    if (StartsWith(src, kImageKey)) {
        auto found = pictures_.find(src);
        if (found == pictures_.end()) return;
        Resource* resource = found->second.resource;
        ImageState state = resource ? resource->State() : ImageState::Broken;
        if (state == ImageState::Shown) {
            size.width = resource->NaturalWidth();
            size.height = resource->NaturalHeight();
        } else if (state == ImageState::Broken) {
            // A broken picture takes the room of its alternative text. The element pointer is good
            // here because pictures_ is emptied together with the document.
            size = found->second.element->AltSize();
        }
        return;
    }
    Resource* resource = ResourceFor(src, baseurl, ResourceKind::Image);
    if (resource && resource->Pixbuf()) {
        size.width = resource->NaturalWidth();
        size.height = resource->NaturalHeight();
    }
}

GdkPixbuf* View::ImagePixbuf(const std::string& src, const std::string& baseurl) {
    // There is nothing to paint for a control: its widget is a child of the GtkLayout and is drawn
    // by GTK.
    if (StartsWith(src, kControlKey)) return nullptr;
    if (StartsWith(src, kImageKey)) {
        auto found = pictures_.find(src);
        return found != pictures_.end() && found->second.resource ? found->second.resource->Pixbuf() : nullptr;
    }
    Resource* resource = ResourceFor(src, baseurl, ResourceKind::Image);
    return resource ? resource->Pixbuf() : nullptr;
}

std::vector<std::string> View::ImportChain(const std::string& base) const {
    std::vector<std::string> chain;
    // Follows the parent bases upwards until one is not recorded, as with the page's own. If the
    // page imports a.css and that imports b.css, b.css's base gives b.css, then a.css. The limit
    // also ends the walk should the records lead round in a circle.
    for (auto found = imports_.find(base); found != imports_.end() && chain.size() < kMaxImportDepth;
         found = imports_.find(found->second.parent))
        chain.push_back(found->second.url);
    return chain;
}

// The layout engine reads an imported sheet as soon as it has its text, so a sheet that
// imports itself, directly or further down, would be read until the stack overflows. The
// chain that leads to a sheet is known from the base the layout engine hands back.
void View::ImportCss(std::string& text, const std::string& url, std::string& baseurl) {
    // baseurl is both input and output, so the importing sheet's base is saved before it is
    // overwritten. The new base is set ahead of the early returns, which leave text as it came.
    std::string parent = baseurl;
    std::string ref = Unquote(url);
    if (!parent.empty()) ref = ResolveUrl(parent, ref);
    baseurl = ref;
    std::vector<std::string> chain = ImportChain(parent);
    // The first sheet has a chain of 0 and the sixteenth one of 15; a seventeenth would have 16
    // and is left out. importCount_ bounds wide trees, which the depth does not.
    if (chain.size() >= kMaxImportDepth || importCount_ >= kMaxImports) return;
    Resource* resource = host_.GetResource(ref, ResourceKind::Stylesheet);
    // Compares the resource's own address rather than the reference, so another spelling of a
    // sheet already in the chain is still recognised.
    if (!resource || std::find(chain.begin(), chain.end(), resource->Url()) != chain.end()) return;
    ++importCount_;
    // Recorded before the text is handed back, because the engine then reads the sheet and calls
    // here again with this base for the imports inside it.
    imports_[ref] = Import{parent, resource->Url()};
    // A sheet not yet complete, or one that failed, adds no text now. When it finishes,
    // ResourceFinished asks for a rebuild, which comes through here again.
    if (resource->Closed() && resource->Status() == 0)
        text = DecodePage(resource->Bytes().data(), resource->Bytes().size(), "");
}

std::shared_ptr<litehtml::element> View::CreateElement(const char* tag, const litehtml::string_map& attributes,
                                                       const std::shared_ptr<litehtml::document>& doc) {
    std::string name = tag ? tag : "";
    if (name == "img") {
        // nextKey_ is not reset between pages or builds, so an old key does not name a picture of
        // a newer document.
        std::string key = kImageKey + std::to_string(nextKey_++);
        auto image = std::make_shared<ImageElement>(doc, static_cast<ElementClient&>(*this), key);
        auto src = attributes.find("src");
        Resource* resource = src != attributes.end() ? host_.GetResource(src->second, ResourceKind::Image) : nullptr;
        // The record holds a plain pointer; the document owns the element, and DropDocument
        // removes the two together. A missing src leaves a null resource, which counts as broken.
        pictures_[key] = Picture{image.get(), resource};
        return image;
    }
    if (name == "select" || name == "textarea" || name == "button" || name == "input") {
        auto type = attributes.find("type");
        // Null lets the layout engine make its ordinary element: a hidden input needs no widget.
        // Collect still finds it by its type attribute, so it stays part of its form.
        if (name == "input" && type != attributes.end() && g_ascii_strcasecmp(type->second.c_str(), "hidden") == 0)
            return nullptr;
        std::string key = kControlKey + std::to_string(nextKey_++);
        return std::make_shared<ControlElement>(doc, key);
    }
    return NewHintedElement(name, doc);
}

void View::WatchScrolling(GtkAdjustment* vertical) {
    if (scrolling_) {
        // Disconnecting needs the old adjustment alive, though the layout may already have let go
        // of it; the reference held here sees to that.
        g_signal_handlers_disconnect_by_func(scrolling_, reinterpret_cast<gpointer>(OnScrolled), this);
        g_object_unref(scrolling_);
    }
    scrolling_ = vertical ? GTK_ADJUSTMENT(g_object_ref(vertical)) : nullptr;
    if (scrolling_) g_signal_connect(scrolling_, "value-changed", G_CALLBACK(OnScrolled), this);
}

void View::OnAdjustmentSet(GObject*, GParamSpec*, gpointer self) {
    View* view = static_cast<View*>(self);
    view->WatchScrolling(gtk_layout_get_vadjustment(GTK_LAYOUT(view->layout_)));
}

void View::OnScrolled(GtkAdjustment*, gpointer self) {
    View* view = static_cast<View*>(self);
    // Any movement without the mark counts as the user's, including scrolling by key and through
    // ScrollPageTo, and frees the page from its anchor. Otherwise the next picture to arrive would
    // pull the page back.
    if (!view->scrollingSelf_) view->pendingAnchor_.clear();
    view->forms_.PageScrolled();
}

// --- the pointer and the keyboard (see Pointer) ---

gboolean View::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    return static_cast<View*>(self)->pointer_.ButtonPress(widget, event);
}

gboolean View::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    return static_cast<View*>(self)->pointer_.Motion(event);
}

gboolean View::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
    return static_cast<View*>(self)->pointer_.ButtonRelease(event);
}

gboolean View::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
    return static_cast<View*>(self)->pointer_.Leave(event);
}

gboolean View::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<View*>(self)->pointer_.KeyPress(event);
}

bool View::ScrollKey(guint keyval, guint modifiers) {
    GtkAdjustment* v = gtk_layout_get_vadjustment(GTK_LAYOUT(layout_));
    GtkAdjustment* h = gtk_layout_get_hadjustment(GTK_LAYOUT(layout_));
    if (!v || !h) return false;
    GtkAdjustment* adjustment = v;
    // A page step leaves a tenth of the window in sight: 540 pixels in a window of 600.
    double step = 40, page = gtk_adjustment_get_page_size(v) * 0.9, delta = 0;
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: delta = -step; break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: delta = step; break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: delta = -page; break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: delta = page; break;
    case GDK_KEY_space: delta = modifiers & GDK_SHIFT_MASK ? -page : page; break;
    case GDK_KEY_Home:
    // Far beyond any page, so the clamping below ends at the very top or bottom. A quarter of the
    // largest double leaves room to add the current value without overflow.
    case GDK_KEY_KP_Home: delta = -G_MAXDOUBLE / 4; break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: delta = G_MAXDOUBLE / 4; break;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        adjustment = h;
        delta = -step;
        break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        adjustment = h;
        delta = step;
        break;
    default: return false;
    }
    double upper = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
    double value = gtk_adjustment_get_value(adjustment) + delta;
    // The upper limit is applied first and the lower one last. For a page 400 high in a window of
    // 600 the upper limit is -200, and the result must be the lower end, not that.
    gtk_adjustment_set_value(adjustment, std::max(gtk_adjustment_get_lower(adjustment), std::min(value, upper)));
    return true;
}

// --- drawing ---

gboolean View::OnExpose(GtkWidget* widget, GdkEventExpose* event, gpointer self) {
    View* view = static_cast<View*>(self);
    // The GtkLayout has an outer window and a bin window that holds the scrolled content. The page
    // belongs in the latter, whose coordinates are the page's own.
    if (event->window != gtk_layout_get_bin_window(GTK_LAYOUT(widget))) return FALSE;
    // Lays out before the cairo context is made, so the drawing uses boxes that match the current
    // markup and width.
    view->Flush();
    cairo_t* cr = gdk_cairo_create(event->window);
    gdk_cairo_region(cr, event->region);
    cairo_clip(cr);
    Guarded([&] { view->Draw(cr, event->area); });  // what could not be drawn stays blank
    cairo_destroy(cr);
    return FALSE;  // the layout then draws the form controls over the page
}

void View::Draw(cairo_t* cr, const GdkRectangle& area) {
    // The canvas takes the root's background, or else the body's, as in browsers.
    litehtml::web_color canvas(255, 255, 255);
    if (document_ && document_->root()) {
        const litehtml::background* bg = document_->root()->get_background(true);
        // A fully transparent colour counts as no background, so the search goes on to the body
        // and, failing that, leaves white.
        if (!bg || !bg->m_color.alpha) {
            for (size_t i = 0; i < document_->root()->get_children_count(); ++i) {
                auto child = document_->root()->get_child(static_cast<int>(i));
                if (child->is_body()) {
                    bg = child->get_background(true);
                    break;
                }
            }
        }
        if (bg && bg->m_color.alpha) canvas = bg->m_color;
    }
    // Filled even without a document, so a cleared or given-up page shows as plain white.
    container_.FillCanvas(cr, canvas);
    if (!document_) return;
    litehtml::position clip(area.x, area.y, area.width, area.height);
    document_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);

    // Comes last, so what the pointer draws lies on top of the page.
    pointer_.DrawOver(cr, clip);
}

// --- what the page holds ---

void View::Collect() {
    // The form a control outside any form belongs to, or -1 for none. For a form closed at once
    // inside a table, with an input after it, the input gets that form's index; the next form that
    // has children sets this back to -1.
    int lastEmptyForm = -1;
    Walk(document_->root(), [&](litehtml::element* element) {
        if (IsTag(element, "a") && element->get_attr("href")) pointer_.AddLink(element);
        if (IsTag(element, "form")) {
            int form = forms_.AddForm(*element);
            // A form the parser closed at once (inside a table) still owns the controls
            // that follow it, as the parser's form pointer says.
            lastEmptyForm = element->get_children_count() == 0 ? form : -1;
        }
        bool isControl = dynamic_cast<ControlElement*>(element) != nullptr;
        if (isControl || (IsTag(element, "input") && element->get_attr("type"))) {
            bool inForm = Ancestor(*element, "form") != nullptr;
            // Forms do not nest in a parsed page, so the one around it is the last opened.
            int form = inForm ? forms_.Count() - 1 : lastEmptyForm;
            forms_.AddControl(element, form);
        }
        // Does not go down into a control: what it holds belongs to its widget, not to the page.
        return !isControl;
    });
}

std::string View::Text() {
    Flush();
    if (!document_) return std::string();
    TextBuilder text;
    // One entry for each open table row, true until its first cell is met. A table nested in a
    // cell pushes its own, and the outer row carries on afterwards. Cells a and b of a row come
    // out as "a", a tab and "b".
    std::vector<bool> firstCell;
    Walk(
        document_->root(),
        [&](litehtml::element* element) {
            if (!Shown(element)) return false;
            if (IsLeaf(element)) {
                if (element->is_break())
                    text.LineBreak();
                else if (!dynamic_cast<ImageElement*>(element))
                    text.Leaf(element);
                return false;
            }
            litehtml::style_display display = element->get_display();
            if (display == litehtml::display_table_row) {
                text.RequestBreak(1);
                firstCell.push_back(true);
            } else if (display == litehtml::display_table_cell) {
                // A cell outside any row counts as a first one and gets no tab.
                bool first = firstCell.empty() || firstCell.back();
                if (!firstCell.empty()) firstCell.back() = false;
                text.CellStart(first);
            } else if (IsBlock(display)) {
                text.RequestBreak(IsParagraph(element) ? 2 : 1);
            }
            // Marker writes any break requested above before the bullet or number, so the marker
            // goes with the item's text and not with the line before.
            if (display == litehtml::display_list_item) text.Marker(ListMarker(element));
            return true;
        },
        [&](litehtml::element* element) {
            if (IsLeaf(element) || element->get_display() == litehtml::display_none) return;
            litehtml::style_display display = element->get_display();
            if (display == litehtml::display_table_row) {
                if (!firstCell.empty()) firstCell.pop_back();
                text.RequestBreak(1);
            } else if (IsBlock(display)) {
                text.RequestBreak(IsParagraph(element) ? 2 : 1);
            }
        });
    return text.Finish();
}

// --- anchors ---

const litehtml::element* View::FindAnchor(const std::string& name) {
    const litehtml::element* found = nullptr;
    Walk(document_ ? document_->root() : nullptr, [&](litehtml::element* element) {
        // The first match in document order stands; after it the rest of the walk is cut short.
        if (found) return false;
        const char* id = element->get_attr("id");
        // An id counts on any element, a name only on an "a".
        const char* anchorName = IsTag(element, "a") ? element->get_attr("name") : nullptr;
        if ((id && name == id) || (anchorName && name == anchorName)) found = element;
        return !found;
    });
    return found;
}

bool View::HasAnchor(const std::string& name) {
    // A build is enough, since ids and names do not depend on the layout.
    if (needBuild_) Build();
    return FindAnchor(name) != nullptr;
}

bool View::ScrollToAnchor(const std::string& name) {
    // A rebuild replaces every element, so it has to happen before FindAnchor returns a pointer
    // into the document.
    if (needBuild_) Build();
    const litehtml::element* anchor = FindAnchor(name);
    if (!anchor) {
        // An unknown name also drops the anchor held from before, so later layouts leave the page
        // where it is.
        pendingAnchor_.clear();
        return false;
    }
    pendingAnchor_ = name;
    // The boxes are out of date or not there yet. The name is already stored, so the coming layout
    // calls this again and does the scrolling; true here means the anchor exists, not that the
    // page has moved.
    if (needLayout_ || laidOutWidth_ < 0) {
        ScheduleLayout();
        return true;
    }
    // An inline anchor has no box of its own: its first box, or the first after it.
    int top = -1;
    // Becomes true at the anchor and stays so for the rest of the walk, so boxes after the anchor
    // count as well. For an empty "a" followed by a paragraph, the paragraph's top is used.
    bool inside = false;
    Walk(document_->root(), [&](litehtml::element* element) {
        if (top >= 0) return false;
        if (element == anchor) inside = true;
        if (!inside) return true;
        litehtml::position box = element->get_placement();
        if (box.height > 0 && (IsLeaf(element) || IsBlock(element->get_display()))) {
            top = box.y;
            return false;
        }
        return true;
    });
    ScrollingSelf self(scrollingSelf_);
    // With no box from the anchor on, the page's height is asked for, and ScrollTo limits that to
    // the bottom.
    ScrollTo(top < 0 ? document_->height() : top);
    return true;
}

void View::ScrollTo(double y) {
    GtkAdjustment* v = gtk_layout_get_vadjustment(GTK_LAYOUT(layout_));
    if (!v) return;
    double upper = gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v);
    // Limited in the same order as in ScrollKey, so a page shorter than the window stays at its
    // start.
    gtk_adjustment_set_value(v, std::max(gtk_adjustment_get_lower(v), std::min(y, upper)));
}

// --- pictures for the test hooks ---

ImageState View::GetImageState(const Resource& resource, int* width, int* height) {
    Flush();
    *width = *height = 0;
    ImageState state = resource.State();
    if (state != ImageState::Shown) return state;
    // Gives the laid-out box of the first element that shows this resource. With no such element,
    // or before the first layout, the natural size is given instead; a picture that is not shown
    // yields 0 by 0.
    for (const auto& entry : pictures_) {
        if (entry.second.resource != &resource) continue;
        litehtml::position box = entry.second.element->get_placement();
        if (laidOutWidth_ >= 0) {
            *width = box.width;
            *height = box.height;
            return state;
        }
    }
    *width = resource.NaturalWidth();
    *height = resource.NaturalHeight();
    return state;
}

// --- form controls for the test hooks ---

bool View::FocusField(int form, const std::string& name) {
    // The controls come from the build and are placed by the layout, so pending work is done
    // first; the three functions below rely on the same.
    Flush();
    return forms_.FocusField(form, name);
}

bool View::SetField(int form, const std::string& name, const std::string& value) {
    Flush();
    return forms_.SetField(form, name, value);
}

bool View::SetChecked(int form, const std::string& name, const char* value, bool checked) {
    Flush();
    return forms_.SetChecked(form, name, value, checked);
}

bool View::SubmitForm(int form, const char* buttonName) {
    Flush();
    // The host may replace the page while it handles a submission, so nothing here touches the
    // page after the call.
    return forms_.SubmitForm(form, buttonName);
}

}  // namespace standin
