/*
 * Walks the parsed tree once and appends its content to the end of a GtkTextBuffer. node passes
 * text to text and elements to element, which picks a handler by name. Handlers change shared
 * state such as the tag stack, indent and list levels, render the children and then restore it.
 * insert and embed apply that state to what they add and record how the buffer now ends, which
 * block and the white-space code use to decide on line ends and spaces.
 */
#include "renderer.h"

#include <cstdlib>
#include <cstring>

namespace standin {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool OneOf(const std::string &name, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

std::string Lower(std::string s) {
    for (char &c : s)
        c = g_ascii_tolower(c);
    return s;
}

// Gives 0 when there is no usable size. strtol stops at the first non-digit, so "120px" gives 120,
// while "50%", "-5" and "10000" give 0.
int NumberAttribute(xmlNodePtr node, const char *name) {
    std::string text = Attribute(node, name);
    // "50%" and the like are not pixel sizes.
    if (text.empty() || text.find('%') != std::string::npos)
        return 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    return value > 0 && value < 10000 ? static_cast<int>(value) : 0;
}

const char *const kBullets[] = {"\xE2\x80\xA2 ", "\xE2\x97\xA6 ", "\xE2\x96\xAA "};

}  // namespace

Renderer::Renderer(View &view) : view_(view), buffer_(view.buffer_) {}

void Renderer::run(xmlNodePtr root) {
    node(root);
}

void Renderer::children(xmlNodePtr parent) {
    for (xmlNodePtr child = parent->children; child; child = child->next)
        node(child);
}

void Renderer::node(xmlNodePtr n) {
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        if (n->content)
            text(reinterpret_cast<const char *>(n->content));
        break;
    case XML_ELEMENT_NODE:
        // The mark is set before the element is handled, so it sits ahead of the content, and an
        // element that shows nothing can still be a jump target.
        if (HasAttribute(n, "id"))
            anchor(Attribute(n, "id"));
        element(n, Lower(reinterpret_cast<const char *>(n->name)));
        break;
    default:
        break;
    }
}

// Expects a lower-case name, which node provides. The hidden names are tested first, and returning
// there drops the whole subtree, not just the element itself.
void Renderer::element(xmlNodePtr n, const std::string &name) {
    // Never shown: scripts, styles, the head, and what embeds other documents or programs.
    if (OneOf(name, {"script", "style", "head", "title", "template", "iframe", "frame", "object",
                     "applet", "embed", "noembed", "param", "meta", "link", "base", "option", "optgroup"}))
        return;
    if (name == "a")
        return link(n);
    if (name == "br")
        return lineBreak();
    if (name == "hr")
        return rule();
    if (name == "img")
        return image(n);
    if (name == "form")
        return form(n);
    if (name == "input")
        return input(n);
    if (name == "textarea")
        return textArea(n);
    if (name == "select")
        return select(n);
    if (name == "button")
        return button(n);
    // Only h1 to h6 get here; a name such as "h7" falls through to the end and shows its content
    // plainly.
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        return heading(n, name[1] - '0');
    if (name == "p")
        return blockElement(n, 2);
    if (name == "pre" || name == "listing" || name == "xmp" || name == "plaintext")
        return preformatted(n);
    if (name == "ul" || name == "menu" || name == "dir")
        return list(n, false);
    if (name == "ol")
        return list(n, true);
    if (name == "li")
        return listItem(n);
    if (name == "dd")
        return indented(n, 1);
    if (name == "blockquote")
        return indented(n, 2);
    if (name == "tr")
        return tableRow(n);
    if (name == "td" || name == "th")
        return tableCell(n, name == "th");
    if (name == "center") {
        block(1);
        styled(n, "center");
        block(1);
        return;
    }
    if (OneOf(name, {"div", "address", "section", "article", "header", "footer", "nav", "main", "aside",
                     "figure", "figcaption", "fieldset", "legend", "caption", "table", "dl", "dt",
                     "details", "summary", "hgroup", "noscript", "noframes", "frameset"}))
        return blockElement(n, 1);
    if (name == "b" || name == "strong")
        return styled(n, "bold");
    if (OneOf(name, {"i", "em", "cite", "var", "dfn"}))
        return styled(n, "italic");
    if (name == "u" || name == "ins")
        return styled(n, "underline");
    if (OneOf(name, {"s", "strike", "del"}))
        return styled(n, "strike");
    if (OneOf(name, {"tt", "code", "kbd", "samp"}))
        return styled(n, "mono");
    if (name == "small")
        return styled(n, "small");
    if (name == "big")
        return styled(n, "big");
    if (name == "sub" || name == "sup") {
        // This tag lies under the one styled pushes, so the content carries both. styled pops only
        // its own.
        tags_.push_back(view_.tag("subscale"));
        styled(n, name.c_str());
        tags_.pop_back();
        return;
    }
    // Anything else (html, body, span, font, label, unknown names): its content is shown.
    children(n);
}

// The pending space is written before the tag is pushed, so in "a <b>b</b>" it stays plain. Each
// push needs its pop, since insert applies the whole stack.
void Renderer::styled(xmlNodePtr n, const char *tagName) {
    flushSpace();
    tags_.push_back(view_.tag(tagName));
    children(n);
    tags_.pop_back();
}

// The breaks on both sides do not add up, because block only tops up: two paragraphs in a row are
// parted by two line ends, not four.
void Renderer::blockElement(xmlNodePtr n, int lines) {
    block(lines);
    children(n);
    block(lines);
}

void Renderer::heading(xmlNodePtr n, int level) {
    char name[3] = {'h', static_cast<char>('0' + level), 0};
    block(2);
    styled(n, name);
    block(2);
}

// pre_ is a counter, so the end of a nested element does not switch the outer one back to
// collapsing. skipNewline_ is cleared at the end as well, in case there was no text to use it up.
void Renderer::preformatted(xmlNodePtr n) {
    block(2);
    ++pre_;
    skipNewline_ = true;
    tags_.push_back(view_.tag("pre"));
    styled(n, "mono");
    tags_.pop_back();
    skipNewline_ = false;
    --pre_;
    block(2);
}

void Renderer::list(xmlNodePtr n, bool ordered) {
    // An outermost list gets a blank line around it; a nested one only starts on a new line.
    int lines = lists_.empty() ? 2 : 1;
    block(lines);
    // atoi gives 0 for a value that is not a number, so such a list counts from 0.
    int start = ordered && HasAttribute(n, "start") ? std::atoi(Attribute(n, "start").c_str()) : 1;
    lists_.push_back({ordered, start});
    ++indent_;
    children(n);
    --indent_;
    lists_.pop_back();
    block(lines);
}

void Renderer::listItem(xmlNodePtr n) {
    block(1);
    // An item outside any list has no level to take a marker from and becomes a plain block.
    if (lists_.empty()) {
        children(n);
        block(1);
        return;
    }
    // Use this reference only before children runs: a nested list pushes onto lists_, which may
    // move its elements.
    ListLevel &level = lists_.back();
    // An ordered list with start 3 yields "3. " and then "4. ". Bullets go by depth and repeat, so
    // the fourth level uses the first one again.
    std::string marker = level.ordered ? std::to_string(level.counter++) + ". "
                                       : kBullets[(lists_.size() - 1) % 3];
    insert(marker);
    space_ = false;
    children(n);
    block(1);
}

void Renderer::indented(xmlNodePtr n, int lines) {
    block(lines);
    ++indent_;
    children(n);
    --indent_;
    block(lines);
}

void Renderer::tableRow(xmlNodePtr n) {
    block(1);
    cell_ = 0;
    children(n);
    block(1);
}

void Renderer::tableCell(xmlNodePtr n, bool header) {
    // The count goes up even when no tab is written. A tab parts cells on one line; if the
    // previous cell ended its line, none is needed.
    if (cell_++ > 0 && !lineStart_) {
        insert("\t");
        space_ = false;
    }
    if (header)
        styled(n, "bold");
    else
        children(n);
}

void Renderer::link(xmlNodePtr n) {
    if (HasAttribute(n, "name"))
        anchor(Attribute(n, "name"));
    // Without href this is only a jump target, so the content gets no link style.
    if (!HasAttribute(n, "href")) {
        children(n);
        return;
    }
    flushSpace();
    // Each link has a tag of its own, because the tag is what leads from a place in the text back
    // to the link.
    GtkTextTag *tag = gtk_text_buffer_create_tag(buffer_, nullptr, "foreground", "#0000ee", "underline",
                                                 PANGO_UNDERLINE_SINGLE, NULL);
    // Stores the index plus one, as a lookup on a tag without this data gives null, which reads as
    // 0. The first link stores 1. The entry must be pushed straight after, before children can add
    // other links.
    g_object_set_data(G_OBJECT(tag), kLinkTagKey, GINT_TO_POINTER(static_cast<int>(view_.links_.size()) + 1));
    view_.links_.push_back({tag, Attribute(n, "href"), Attribute(n, "target")});
    tags_.push_back(tag);
    children(n);
    tags_.pop_back();
}

void Renderer::image(xmlNodePtr n) {
    std::string src = Attribute(n, "src");
    // An image without src still gets a widget and a slot, with a null resource.
    const Resource *resource = src.empty() ? nullptr : view_.host_.imageResource(src);
    GtkWidget *image = gtk_image_new();
    std::string alt = Attribute(n, "alt");
    if (!alt.empty())
        gtk_widget_set_tooltip_text(image, alt.c_str());
    View::ImageSlot slot{resource, image, NumberAttribute(n, "width"), NumberAttribute(n, "height")};
    view_.images_.push_back(slot);
    view_.showImage(slot);
    embed(image);
}

void Renderer::rule() {
    block(1);
    GtkWidget *separator = gtk_hseparator_new();
    view_.rules_.push_back(separator);
    embed(separator);
    // embed leaves the position in mid-line, so this puts the following content below the
    // separator.
    lineBreak();
}

// The first use of a name wins. id and name share the map, so an element with the same value in
// both makes one mark.
void Renderer::anchor(const std::string &name) {
    if (name.empty() || view_.anchors_.count(name))
        return;
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer_, &end);
    // Left gravity: text added later goes after the mark, so it stays where the anchor was.
    view_.anchors_[name] = gtk_text_buffer_create_mark(buffer_, nullptr, &end, TRUE);
}

void Renderer::text(const char *content) {
    // Preformatted text keeps its white space; only line ends are unified, so "a\r\nb\rc" becomes
    // "a\nb\nc".
    if (pre_) {
        std::string s;
        for (const char *p = content; *p; ++p) {
            if (*p == '\r') {
                if (p[1] != '\n')
                    s += '\n';
                continue;
            }
            s += *p;
        }
        // Only the first text after the opening tag may lose a line end, so the flag is cleared
        // whether or not one was found.
        if (skipNewline_ && !s.empty() && s[0] == '\n')
            s.erase(0, 1);
        skipNewline_ = false;
        if (!s.empty())
            insert(s);
        return;
    }
    std::string out;
    for (const char *p = content; *p; ++p) {
        if (IsSpace(*p)) {
            space_ = true;
            continue;
        }
        // space_ outlives the call: "a " followed by a node "b" gives "a" and then " b". At the
        // start of a line the space is dropped.
        if (space_ && (!out.empty() || !lineStart_))
            out += ' ';
        space_ = false;
        out += *p;
    }
    if (!out.empty())
        insert(out);
}

// Expects a non-empty string, since an empty one would clear lineStart_ without adding anything.
void Renderer::insert(const std::string &s) {
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer_, &end);
    // Kept as an offset because inserting invalidates iterators; the start is looked up again
    // afterwards.
    int startOffset = gtk_text_iter_get_offset(&end);
    gtk_text_buffer_insert(buffer_, &end, s.data(), static_cast<gint>(s.size()));
    GtkTextIter start;
    gtk_text_buffer_get_iter_at_offset(buffer_, &start, startOffset);
    gtk_text_buffer_get_end_iter(buffer_, &end);
    for (GtkTextTag *tag : tags_)
        gtk_text_buffer_apply_tag(buffer_, tag, &start, &end);
    if (indent_ > 0)
        gtk_text_buffer_apply_tag(buffer_, view_.indentTag(indent_), &start, &end);
    empty_ = false;
    size_t newlines = 0;
    while (newlines < s.size() && s[s.size() - 1 - newlines] == '\n')
        ++newlines;
    // A string of nothing but line ends extends the run already there: "a\n" sets 1, and a
    // following "\n" makes it 2. Other text starts the count afresh.
    trailingNewlines_ = newlines == s.size() ? trailingNewlines_ + static_cast<int>(newlines)
                                             : static_cast<int>(newlines);
    lineStart_ = newlines > 0;
}

// A space collapsed before a styled run belongs outside it (no underlined leading blank).
void Renderer::flushSpace() {
    // Preformatted text has already written its spaces, and a line does not begin with one. The
    // pending space is forgotten in either case.
    if (space_ && !lineStart_ && !pre_)
        insert(" ");
    space_ = false;
}

void Renderer::embed(GtkWidget *widget) {
    flushSpace();
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer_, &end);
    int offset = gtk_text_iter_get_offset(&end);
    GtkTextChildAnchor *childAnchor = gtk_text_buffer_create_child_anchor(buffer_, &end);
    GtkTextIter start;
    gtk_text_buffer_get_iter_at_offset(buffer_, &start, offset);
    gtk_text_buffer_get_end_iter(buffer_, &end);
    // The anchor carries the styles too, so an image inside a link is clickable.
    for (GtkTextTag *tag : tags_)
        gtk_text_buffer_apply_tag(buffer_, tag, &start, &end);
    if (indent_ > 0)
        gtk_text_buffer_apply_tag(buffer_, view_.indentTag(indent_), &start, &end);
    gtk_text_view_add_child_at_anchor(GTK_TEXT_VIEW(view_.textView_), widget, childAnchor);
    gtk_widget_show_all(widget);
    // The list holds a reference of its own, besides the one the text view takes.
    view_.children_.push_back(GTK_WIDGET(g_object_ref(widget)));
    // A widget counts as content in mid-line, so the next block starts with a line end.
    empty_ = false;
    lineStart_ = false;
    trailingNewlines_ = 0;
}

// Unlike block this adds a line end unconditionally, so two in a row leave an empty line.
void Renderer::lineBreak() {
    insert("\n");
    space_ = false;
}

// Raises the line ends at the end of the buffer to at least `lines`: after "a\n", block(2) adds
// one and a further block(1) none. Before any content it adds nothing, so a page does not open
// with blank lines.
void Renderer::block(int lines) {
    space_ = false;
    if (empty_)
        return;
    while (trailingNewlines_ < lines)
        insert("\n");
}

}  // namespace standin
