/*
 * Shows a page in a read-only GtkTextView: styles are text tags in its buffer, and pictures and
 * rules are embedded widgets. The constructor makes the fixed tags, and render() empties the
 * buffer, then lets a Renderer fill it from the page's tree. The links, anchors, images and rules
 * recorded for the page live until clear(). Later events work on those records: resourceFinished()
 * redraws the images of a resource, and a size change stretches the rules.
 */
#include "view.h"

#include "renderer.h"

namespace standin {

namespace {

// The value goes through a variable argument list, where GObject reads it by the property's type,
// so properties of type double or string do not fit this table.
struct NamedTag {
    const char *name;
    const char *property;
    int value;
};

// Integer-valued tag styles; the few others are set by hand in the constructor.
const NamedTag kIntTags[] = {
    {"bold",      "weight",        PANGO_WEIGHT_BOLD},
    {"italic",    "style",         PANGO_STYLE_ITALIC},
    {"underline", "underline",     PANGO_UNDERLINE_SINGLE},
    {"strike",    "strikethrough", TRUE},
    {"center",    "justification", GTK_JUSTIFY_CENTER},
    {"sub",       "rise",          -3 * PANGO_SCALE},
    {"sup",       "rise",          5 * PANGO_SCALE},
    {"pre",       "wrap-mode",     GTK_WRAP_NONE},
};

// Font scale by heading level, h1 first, so level 1 reads index 0.
const double kHeadingScale[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};

}  // namespace

View::View(ViewHost &host) : host_(host) {
    textView_ = gtk_text_view_new();
    // Turns the floating reference into one of ours, so the widget outlives its removal from a
    // container until the destructor lets go.
    g_object_ref_sink(textView_);
    // Our own reference: destroying the text view drops its buffer, and clear() still runs.
    buffer_ = GTK_TEXT_BUFFER(g_object_ref(gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView_))));
    GtkTextView *tv = GTK_TEXT_VIEW(textView_);
    gtk_text_view_set_editable(tv, FALSE);
    gtk_text_view_set_cursor_visible(tv, FALSE);
    gtk_text_view_set_wrap_mode(tv, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(tv, 8);
    gtk_text_view_set_right_margin(tv, 8);
    gtk_text_view_set_pixels_above_lines(tv, 1);
    gtk_text_view_set_pixels_below_lines(tv, 1);

    // GTK gives a later tag the higher priority where two set the same property. The order of
    // creation therefore matters: a heading's scale wins over "small".
    for (const NamedTag &t : kIntTags)
        gtk_text_buffer_create_tag(buffer_, t.name, t.property, t.value, NULL);
    gtk_text_buffer_create_tag(buffer_, "mono", "family", "monospace", NULL);
    gtk_text_buffer_create_tag(buffer_, "small", "scale", PANGO_SCALE_SMALL, NULL);
    gtk_text_buffer_create_tag(buffer_, "big", "scale", PANGO_SCALE_LARGE, NULL);
    gtk_text_buffer_create_tag(buffer_, "subscale", "scale", PANGO_SCALE_SMALL, NULL);
    for (int level = 1; level <= 6; ++level) {
        // Spells "h1" to "h6", closed by the zeros.
        char name[4] = {'h', static_cast<char>('0' + level), 0, 0};
        gtk_text_buffer_create_tag(buffer_, name, "weight", PANGO_WEIGHT_BOLD, "scale",
                                   kHeadingScale[level - 1], "pixels-above-lines", 4, NULL);
    }
    gtk_text_buffer_create_tag(buffer_, "focus", "background", "#c8d8f0", NULL);

    // Passing `this` as data is what lets the destructor find and disconnect these handlers.
    g_signal_connect(textView_, "event-after", G_CALLBACK(OnEventAfter), this);
    g_signal_connect(textView_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(textView_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(textView_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
    gtk_widget_show(textView_);
}

View::~View() {
    // Handlers go first: the teardown below can still emit signals, and the widget may live on
    // through references held elsewhere.
    g_signal_handlers_disconnect_matched(textView_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    clear();
    if (linkCursor_)
        gdk_cursor_unref(linkCursor_);
    if (textCursor_)
        gdk_cursor_unref(textCursor_);
    g_object_unref(buffer_);
    g_object_unref(textView_);
}

GtkTextTag *View::tag(const char *name) const {
    return gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer_), name);
}

// Makes tags on demand up to `level`, which must be at least 1. Level 2 on a new view creates
// margins of 32 and 56 pixels. The tags stay across clear() and serve later pages.
GtkTextTag *View::indentTag(int level) {
    while (static_cast<int>(indentTags_.size()) < level) {
        int margin = 8 + 24 * static_cast<int>(indentTags_.size() + 1);
        indentTags_.push_back(gtk_text_buffer_create_tag(buffer_, nullptr, "left-margin", margin, NULL));
    }
    return indentTags_[level - 1];
}

void View::clear() {
    // Destroy the embedded widgets first: deleting the text alone leaves them to the view.
    // Each is held by a reference of ours, as the view may have been destroyed already.
    std::vector<GtkWidget *> children;
    // The list is emptied before anything is destroyed, so code run by a destroy signal does not
    // find half-dead children in it.
    children.swap(children_);
    for (GtkWidget *child : children) {
        gtk_widget_destroy(child);
        g_object_unref(child);
    }
    // Link tags belong to one page, unlike the constructor's; left in the table they would pile up
    // from page to page.
    GtkTextTagTable *table = gtk_text_buffer_get_tag_table(buffer_);
    for (const Link &link : links_)
        gtk_text_tag_table_remove(table, link.tag);
    links_.clear();
    // Marks outlive the text around them, so emptying the buffer would not remove them.
    for (auto &anchor : anchors_)
        gtk_text_buffer_delete_mark(buffer_, anchor.second);
    anchors_.clear();
    images_.clear();
    forms_.clear();
    rules_.clear();
    focusedLink_ = -1;
    gtk_text_buffer_set_text(buffer_, "", 0);
}

void View::render(const Page &page) {
    clear();
    if (page.root()) {
        Renderer renderer(*this);
        renderer.run(page.root());
    }
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer_, &start);
    gtk_text_buffer_place_cursor(buffer_, &start);
    // New rules need the width now, because OnSizeAllocate does nothing while the width stays the
    // same.
    sizeRules(ruleWidth_);
}

void View::showImage(const ImageSlot &slot) {
    GtkImage *image = GTK_IMAGE(slot.image);
    ImageState state = slot.resource ? slot.resource->state() : ImageState::Broken;
    // A cleared image has the empty storage type, which imageState() reports as Loading. The
    // placeholder keeps the given size, or 16 pixels where none is given.
    if (state == ImageState::Loading) {
        gtk_image_clear(image);
        gtk_widget_set_size_request(slot.image, slot.width > 0 ? slot.width : 16,
                                    slot.height > 0 ? slot.height : 16);
        return;
    }
    // Lifts the placeholder's size request so that the picture or icon sets the size.
    gtk_widget_set_size_request(slot.image, -1, -1);
    if (state == ImageState::Broken) {
        gtk_image_set_from_stock(image, GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_LARGE_TOOLBAR);
        return;
    }
    GdkPixbuf *pixbuf = slot.resource->pixbuf();
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    // Like a browser: one given dimension scales the other in proportion.
    int wantWidth = slot.width > 0 ? slot.width : (slot.height > 0 ? width * slot.height / height : width);
    // A 200 by 100 picture with only a width of 50 given gets a height of 100 * 50 / 200 = 25.
    int wantHeight = slot.height > 0 ? slot.height : (slot.width > 0 ? height * slot.width / width : height);
    // Integer division can reach 0 for a flat picture: 1000 by 2 at width 100 gives height 0, and
    // a scaled pixbuf needs at least 1.
    if (wantWidth < 1)
        wantWidth = 1;
    if (wantHeight < 1)
        wantHeight = 1;
    if (wantWidth == width && wantHeight == height) {
        gtk_image_set_from_pixbuf(image, pixbuf);
    } else {
        GdkPixbuf *scaled = gdk_pixbuf_scale_simple(pixbuf, wantWidth, wantHeight, GDK_INTERP_BILINEAR);
        gtk_image_set_from_pixbuf(image, scaled);
        // The image widget holds its own reference by now.
        g_object_unref(scaled);
    }
}

void View::resourceFinished(const Resource &resource) {
    // Goes through the whole list, since one resource may fill several images.
    for (const ImageSlot &slot : images_)
        if (slot.resource == &resource)
            showImage(slot);
}

// Reports what the first widget for the resource really holds, not what the resource claims. The
// sizes are therefore those after scaling. With no such widget the resource itself answers.
ImageState View::imageState(const Resource &resource, int *width, int *height) const {
    *width = *height = 0;
    for (const ImageSlot &slot : images_) {
        if (slot.resource != &resource)
            continue;
        GtkImage *image = GTK_IMAGE(slot.image);
        switch (gtk_image_get_storage_type(image)) {
        case GTK_IMAGE_PIXBUF: {
            GdkPixbuf *pixbuf = gtk_image_get_pixbuf(image);
            *width = gdk_pixbuf_get_width(pixbuf);
            *height = gdk_pixbuf_get_height(pixbuf);
            return ImageState::Shown;
        }
        case GTK_IMAGE_STOCK:
            return ImageState::Broken;
        default:
            return ImageState::Loading;
        }
    }
    if (resource.pixbuf()) {
        *width = gdk_pixbuf_get_width(resource.pixbuf());
        *height = gdk_pixbuf_get_height(resource.pixbuf());
    }
    return resource.state();
}

bool View::hasAnchor(const std::string &name) const {
    return anchors_.count(name) != 0;
}

bool View::scrollToAnchor(const std::string &name) {
    auto found = anchors_.find(name);
    if (found == anchors_.end())
        return false;
    // Deferred by GTK until the lines above are laid out, so it lands right on a fresh page.
    gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(textView_), found->second, 0.0, TRUE, 0.0, 0.0);
    return true;
}

std::string View::text() const {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_, &start, &end);
    // FALSE leaves out invisible text; embedded widgets add no characters either.
    gchar *text = gtk_text_buffer_get_text(buffer_, &start, &end, FALSE);
    std::string result(text);
    g_free(text);
    return result;
}

// The pointer is good until links_ changes, at the latest in clear().
const std::string *View::linkHref(int index) const {
    if (index < 0 || index >= linkCount())
        return nullptr;
    return &links_[index].href;
}

void View::sizeRules(int width) {
    ruleWidth_ = width;
    for (GtkWidget *rule : rules_)
        gtk_widget_set_size_request(rule, width, 8);
}

void View::OnSizeAllocate(GtkWidget *, GtkAllocation *allocation, gpointer self) {
    View *view = static_cast<View *>(self);
    // A very narrow allocation would go negative here: 30 gives -10, raised to 20.
    int width = allocation->width - 40;
    if (width < 20)
        width = 20;
    // Only on a real change: resizing the rules makes the view allocate again.
    if (width != view->ruleWidth_)
        view->sizeRules(width);
}

}  // namespace standin
