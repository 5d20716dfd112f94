#include "elements.h"

#include <glib.h>
#include <litehtml/el_anchor.h>
#include <litehtml/el_body.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_para.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_tr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "container.h"
#include "layoutbounds.h"
#include "pagepath.h"

namespace standin {

namespace {

// A null on either side is simply no match, so the result of get_attr can be passed in without a
// check. Just ASCII letters are folded, whatever the locale.
bool Is(const char* a, const char* b) { return a && b && g_ascii_strcasecmp(a, b) == 0; }

// What an element's font size is made of: a keyword of the font-size scale (medium when
// none was written) times the factors of relative sizes since, as long as no absolute size
// came between. Browsers size such text from the medium size of its own family's kind:
// 13 px for text that is only `monospace`, 16 px for the rest.
struct FontSizeState {
    bool relative = true;
    int keyword = 3;  // xx-small .. xx-large
    double factor = 1.0;
};

class TableCellStyle;

class BoxState {
public:
    virtual ~BoxState() = default;
    FontSizeState fontSize;
    // The top or bottom margin (its own, or one joined with it from a child) is a default one
    // that a table cell or the body in quirks mode drops when the element comes first or last.
    bool quirkyTop = false;
    bool quirkyBottom = false;
    // The page is in quirks mode (its root has the mark of the quirks sheet).
    bool quirks = false;
    // The line height, in pixels, that an element below takes when it has none of its own:
    // an em or percent line height here or above, worked out where it was written; -1 when
    // the nearest one is of another kind (or there is none), which the layout engine handles.
    int lineHeightBelow = -1;
    // A table's <col> widths, column by column ("" where a column has none).
    std::vector<std::string> columns;
    // A table cell's: its table's hints, shared with the table's other cells (see Cell).
    std::shared_ptr<const TableCellStyle> tableHints;

    // A table's: what its attributes give each of its cells (made when the first cell asks),
    // null when they give them nothing.
    const std::shared_ptr<const TableCellStyle>& CellHints(const litehtml::element& table) const;

private:
    mutable bool cellHintsMade_ = false;
    mutable std::shared_ptr<const TableCellStyle> cellHints_;
};

bool QuirkyMargin(const litehtml::element& element, const char* side) {
    const char* value = element.get_style_property(side, false, nullptr);
    size_t length = value ? std::strlen(value) : 0;
    return length > 4 && std::strcmp(value + length - 4, "00em") == 0;
}

const BoxState* StateOf(const litehtml::element* element) { return dynamic_cast<const BoxState*>(element); }

// Sums of the layout's lengths, which hostile pages make as large as an int holds: worked out
// wide and kept within a range where the layout engine's own sums cannot overflow.
int Bounded(long long value) {
    const long long limit = 1 << 29;
    return static_cast<int>(std::max(-limit, std::min(limit, value)));
}

// The height of an element's border box, worked out without overflowing.
long long BorderHeight(const litehtml::element& element) {
    litehtml::element& e = const_cast<litehtml::element&>(element);
    litehtml::margins padding = e.get_paddings(), border = e.get_borders();
    return static_cast<long long>(e.get_position().height) + padding.top + padding.bottom + border.top + border.bottom;
}

long long BottomOf(const litehtml::box& box) { return static_cast<long long>(box.top()) + box.height(); }

// Whether an element takes no room at all: no size, padding, border or margin.
bool TakesNoRoom(const litehtml::element& element) {
    litehtml::element& e = const_cast<litehtml::element&>(element);
    litehtml::margins padding = e.get_paddings(), border = e.get_borders(), margin = e.get_margins();
    const litehtml::position& box = e.get_position();
    return box.width == 0 && box.height == 0 && padding.width() == 0 && padding.height() == 0 && border.width() == 0 &&
           border.height() == 0 && margin.width() == 0 && margin.height() == 0;
}

bool IsHeading(const char* tag) {
    // The tests run left to right, so a one-letter tag fails at the digit before tag[2] is read.
    // "h3" passes, "hr" fails at the digit and "h10" at the end check.
    return tag && (tag[0] == 'h' || tag[0] == 'H') && tag[1] >= '1' && tag[1] <= '6' && !tag[2];
}

// A length attribute: "20" is pixels, "50%" stays a percentage; anything else is no length.
bool Length(const char* value, std::string& out) {
    if (!value) return false;
    char* end = nullptr;
    double number = std::strtod(value, &end);
    // No digits at all, a negative number or a huge one is refused, and out keeps its old content.
    if (end == value || number < 0 || number > 100000) return false;
    char buffer[32];
    // Just the character right after the number is looked at: "20", "20px" and "20abc" all give
    // "20px", while "50%" gives "50%".
    g_snprintf(buffer, sizeof buffer, "%g%s", number, *end == '%' ? "%" : "px");
    out = buffer;
    return true;
}

// A table's border attribute asks for borders: present, and not a number that is 0.
bool HasBorder(const litehtml::element& table) {
    const char* border = table.get_attr("border");
    // An attribute without a value counts as 1. Text without a leading number reads as 0, so
    // "none" means no borders, like "0".
    return border && std::atoi(*border ? border : "1") != 0;
}

// The column a cell starts in: the columns its row's cells before it span.
size_t ColumnOf(const litehtml::element& cell) {
    auto row = cell.parent();
    if (!row) return 0;
    size_t column = 0;
    for (size_t i = 0; i < row->get_children_count(); ++i) {
        const litehtml::element* sibling = row->get_child(static_cast<int>(i)).get();
        if (sibling == &cell) break;
        if (IsTag(sibling, "td") || IsTag(sibling, "th")) {
            int span = std::atoi(sibling->get_attr("colspan", "1"));
            column += span > 0 && span < 1000 ? static_cast<size_t>(span) : 1;
        }
    }
    return column;
}

// What a cell's own attributes ask for, and its column's <col> width in `table` (or null).
void OwnCellHints(const litehtml::element& cell, const litehtml::element* table, StyleSink sink, void* target) {
    if (cell.get_attr("nowrap")) sink(target, "white-space", "nowrap");
    std::string length;
    if (Length(cell.get_attr("height"), length)) sink(target, "height", length);
    if (!table) return;
    // The width of its column's <col>, for a cell of one column that gives none itself.
    const BoxState* state = StateOf(table);
    bool before = CurrentPagePath() == PagePath::kBefore;  // which looked for the column regardless
    if (state && (before || !state->columns.empty()) && !cell.get_attr("width") &&
        std::atoi(cell.get_attr("colspan", "1")) <= 1) {
        size_t column = ColumnOf(cell);
        if (column < state->columns.size() && !state->columns[column].empty())
            sink(target, "width", state->columns[column]);
    }
}

// Gray, as the layout engine reads it fastest: by name it looks the colour up among some 150
// on every read, and a table's cells read their border colours 80 000 times in 20 000 cells.
// (The engine before, kept as the benchmark's reference, named it.)
const char* Gray() { return CurrentPagePath() == PagePath::kBefore ? "gray" : "#808080"; }

// What a table's attributes ask of every cell in it.
void TableCellHints(const litehtml::element& table, StyleSink sink, void* target) {
    std::string length;
    if (Length(table.get_attr("cellpadding"), length) && length.back() != '%') sink(target, "padding", length);
    if (HasBorder(table)) {
        sink(target, "border-width", "1px");
        sink(target, "border-style", "inset");
        sink(target, "border-color", Gray());
    }
}

void CellHints(const litehtml::element& cell, StyleSink sink, void* target) {
    const litehtml::element* table = Ancestor(cell, "table");
    OwnCellHints(cell, table, sink, target);
    if (table) TableCellHints(*table, sink, target);
}

// The longhands that the layout engine makes of a table's hints for its cells and reads back:
// border-<side>-<width|style|color>, then padding-<side>, sides from the top clockwise.
constexpr const char* kTableCellProperties[] = {
    "border-top-width", "border-top-style",    "border-top-color", "border-right-width",
    "border-right-style", "border-right-color", "border-bottom-width", "border-bottom-style",
    "border-bottom-color", "border-left-width", "border-left-style",  "border-left-color",
    "padding-top",      "padding-right",      "padding-bottom",      "padding-left"};
constexpr int kTableCellPropertyCount = sizeof kTableCellProperties / sizeof *kTableCellProperties;

// Whether `text` starts with `word`; past it if so.
inline bool Skip(const char*& text, const char* word) {
    const char* t = text;
    for (; *word; ++t, ++word)
        if (*t != *word) return false;
    text = t;
    return true;
}

// The index of `name` in kTableCellProperties, or -1; read letter by letter (the layout engine
// asks a cell for each of some 80 properties as it styles it, a third of them starting so).
inline int TableCellPropertyIndex(const char* name) {
    if (!name || !(name[0] == 'b' || name[0] == 'p')) return -1;
    bool border = Skip(name, "border-");
    if (!border && !Skip(name, "padding-")) return -1;
    int side;
    switch (*name) {
    case 't': side = Skip(name, "top") ? 0 : -1; break;
    case 'r': side = Skip(name, "right") ? 1 : -1; break;
    case 'b': side = Skip(name, "bottom") ? 2 : -1; break;
    case 'l': side = Skip(name, "left") ? 3 : -1; break;
    default: return -1;
    }
    if (side < 0) return -1;
    if (!border) return *name ? -1 : 12 + side;
    if (*name++ != '-') return -1;
    int part;
    switch (*name) {
    case 'w': part = Skip(name, "width") ? 0 : -1; break;
    case 's': part = Skip(name, "style") ? 1 : -1; break;
    case 'c': part = Skip(name, "color") ? 2 : -1; break;
    default: return -1;
    }
    return part >= 0 && !*name ? side * 3 + part : -1;
}

// The properties of a style, which litehtml keeps private and offers no way to list: a member
// named in an explicit instantiation is exempt from access checks, and this one hands it out.
const litehtml::props_map& PropertiesOf(const litehtml::style& style);
template <litehtml::props_map litehtml::style::*properties>
struct StyleProperties {
    friend const litehtml::props_map& PropertiesOf(const litehtml::style& style) { return style.*properties; }
};
template struct StyleProperties<&litehtml::style::m_properties>;

// A table's hints for its cells, parsed by the layout engine once for the whole table: every
// cell would otherwise parse the same three or four declarations again (a table of 20 000
// cells spent a tenth of its load on them).
class TableCellStyle {
public:
    explicit TableCellStyle(const litehtml::element& table) {
        litehtml::style parsed;
        Into into{&parsed, &table};
        TableCellHints(table, &Into::Add, &into);
        for (int i = 0; i < kTableCellPropertyCount; ++i)
            if (const char* value = parsed.get_property(kTableCellProperties[i])) {
                values_[i] = value;
                present_[i] = true;
                empty_ = false;
            }
    }
    bool Empty() const { return empty_; }
    // The value for the property `name`, or null.
    const char* Find(const char* name) const { return At(TableCellPropertyIndex(name)); }
    // The value for kTableCellProperties[i], or null.
    const char* At(int i) const { return i >= 0 && present_[i] ? values_[i].c_str() : nullptr; }

private:
    struct Into {
        litehtml::style* style;
        const litehtml::element* table;
        static void Add(void* self, const char* name, const std::string& value) {
            Into* into = static_cast<Into*>(self);
            into->style->add_property(name, value.c_str(), nullptr, false, into->table);
        }
    };
    std::string values_[kTableCellPropertyCount];
    bool present_[kTableCellPropertyCount] = {};
    bool empty_ = true;
};

const std::shared_ptr<const TableCellStyle>& BoxState::CellHints(const litehtml::element& table) const {
    if (!cellHintsMade_) {
        cellHintsMade_ = true;
        auto hints = std::make_shared<const TableCellStyle>(table);
        if (!hints->Empty()) cellHints_ = std::move(hints);
    }
    return cellHints_;
}

void ImageHints(const litehtml::element& image, StyleSink sink, void* target) {
    const char* align = image.get_attr("align");
    if (Is(align, "left") || Is(align, "right"))
        sink(target, "float", align);
    else if (Is(align, "middle") || Is(align, "absmiddle"))
        sink(target, "vertical-align", "middle");
    else if (Is(align, "top") || Is(align, "texttop"))
        sink(target, "vertical-align", "top");
    std::string length;
    // A border of 0 is a length too and is passed on as "0px".
    if (Length(image.get_attr("border"), length)) {
        sink(target, "border-width", length);
        sink(target, "border-style", "solid");
    }
    if (Length(image.get_attr("hspace"), length)) {
        sink(target, "margin-left", length);
        sink(target, "margin-right", length);
    }
    if (Length(image.get_attr("vspace"), length)) {
        sink(target, "margin-top", length);
        sink(target, "margin-bottom", length);
    }
    if (Length(image.get_attr("height"), length)) sink(target, "height", length);
}

void RuleHints(const litehtml::element& rule, StyleSink sink, void* target) {
    std::string length;
    if (Length(rule.get_attr("width"), length)) sink(target, "width", length);
    if (Length(rule.get_attr("size"), length) && length.back() != '%') {
        // The default sheet draws a 1px border above and below the rule, so these two pixels come
        // off the height: size 5 gives 3px plus borders, and sizes 2 and 1 give 0px. atoi stops at
        // the "px" that Length added.
        int size = std::atoi(length.c_str());
        sink(target, "height", std::to_string(size > 2 ? size - 2 : 0) + "px");
    }
    if (rule.get_attr("noshade")) {
        sink(target, "border-style", "solid");
        sink(target, "background-color", "gray");
    }
    const char* align = rule.get_attr("align");
    // The default sheet centres a rule with auto side margins. Setting one side to 0 leaves the
    // other auto, which pushes the rule to that side.
    if (Is(align, "left"))
        sink(target, "margin-left", "0");
    else if (Is(align, "right"))
        sink(target, "margin-right", "0");
}

// By keyword, xx-small to xx-large, for text of other families and for text only `monospace`.
const int kKeywordPixels[2][7] = {{9, 10, 13, kMediumFontPixels, 18, 24, 32},
                                  {9, 9, 10, kMediumMonospacePixels, 16, 20, 26}};

bool IsOnlyMonospace(const char* families) {
    if (!families) return false;
    std::string text = families;
    size_t first = text.find_first_not_of(" \t\r\n\f");
    size_t last = text.find_last_not_of(" \t\r\n\f");
    return first != std::string::npos && Is(text.substr(first, last - first + 1).c_str(), "monospace");
}

// The nearest element above with a state of its own (the layout engine's anonymous table
// parts have none, and set no font size).
const BoxState* StateAbove(const litehtml::element& element, const litehtml::element** at = nullptr) {
    for (auto p = element.parent(); p; p = p->parent())
        if (const BoxState* state = StateOf(p.get())) {
            if (at) *at = p.get();
            return state;
        }
    return nullptr;
}

// A block in the flow: laid out by the layout engine as a block box, its margins collapsing
// with its neighbours'.
bool InBlockFlow(const litehtml::element& child) {
    litehtml::style_display display = child.get_display();
    if (display != litehtml::display_block && display != litehtml::display_list_item &&
        display != litehtml::display_table)
        return false;
    litehtml::element_position position = child.get_element_position();
    return child.get_float() == litehtml::float_none && position != litehtml::element_position_absolute &&
           position != litehtml::element_position_fixed;
}

const litehtml::element* BlockOf(litehtml::box& box) {
    if (box.get_type() != litehtml::box_block) return nullptr;
    litehtml::elements_vector elements;
    box.get_elements(elements);
    return elements.empty() ? nullptr : elements.back().get();
}

// Every element the page is made of: the layout engine's own, with the presentational
// attributes of old pages mapped to styles, font sizes and line heights as browsers
// compute them, and the collapsing of block margins mended where the layout engine leaves a
// margin counted twice or not at all.
template <typename Base>
class Box : public Base, public BoxState {
public:
    using Base::Base;

    void parse_attributes() override {
        Base::parse_attributes();
        if (CurrentPagePath() == PagePath::kNoHints) return;
        if constexpr (std::is_same_v<Base, litehtml::el_td>)
            if (ShareTableHints()) return;
        MapPresentationalHints(*this, &Box::Add, this);
    }

    bool appendChild(const litehtml::element::ptr& child) override {
        // The layout engine keeps no <col> in a table: their widths are kept here.
        if (child && IsTag(this, "table") && (IsTag(child.get(), "col") || IsTag(child.get(), "colgroup"))) {
            if (IsTag(child.get(), "colgroup") && child->get_children_count() > 0) {
                for (size_t i = 0; i < child->get_children_count(); ++i)
                    if (IsTag(child->get_child(static_cast<int>(i)).get(), "col"))
                        AddColumns(*child->get_child(static_cast<int>(i)), child->get_attr("width"));
            } else {
                AddColumns(*child, nullptr);
            }
        }
        return Base::appendChild(child);
    }

    void parse_styles(bool is_reparse) override {
        // The page's root bounds the layout's work once the styles are applied and before
        // they are read.
        if (!this->have_parent()) BoundLayout(*this);
        aboveElement_ = nullptr;
        above_ = StateAbove(*this, &aboveElement_);
        quirks = above_ ? above_->quirks : this->get_style_property("-standin-quirks-mode", false, nullptr) != nullptr;
        Base::parse_styles(is_reparse);
        if (!ownLineHeight_ && lineHeightBelow >= 0) this->m_line_height = lineHeightBelow;
        ownQuirkyTop_ = QuirkyMargin(*this, "margin-top");
        ownQuirkyBottom_ = QuirkyMargin(*this, "margin-bottom");
        CenterInCenteredBlock();
        NoMarginsInsideTables();
        // A table as wide as its container never fits beside a float: it goes below, where
        // the layout engine would narrow it to the room beside (Doxygen's member boxes beside
        // their floated titles).
        if (this->get_display() == litehtml::display_table &&
            this->m_css_width.units() == litehtml::css_units_percentage && this->m_css_width.val() >= 100 &&
            this->get_float() == litehtml::float_none)
            this->m_clear = litehtml::clear_both;
    }

    // Called by the layout engine once this element's own style is complete, before its
    // children's styles are worked out.
    void init_font() override {
        if (!SameFontAsParent()) {
            SizeFont();
            LoadFont();
        }
        LineHeightBelow();
    }

    int place_element(const litehtml::element::ptr& child, int max_width) override {
        if (child && child->is_break()) return PlaceBreak(child, max_width);
        // A block that clears floats is placed below them; its margins are left as they are.
        if (!child || !InBlockFlow(*child) || ClearsFloats(*child)) return Base::place_element(child, max_width);
        // The layout engine moves a block up by the overlap of its margin with the one before
        // before laying it out, taking its own top margin as the style gives it (not yet
        // joined with its first child's), ignoring the bottom margin of a block with a bottom
        // border or padding, and not letting margins collapse through an empty block: put it
        // where the collapsed margins say.
        child->calc_outlines(max_width);
        int styled = child->margin_top();
        int ret = Base::place_element(child, max_width);
        auto& boxes = this->m_boxes;
        if (boxes.empty() || BlockOf(*boxes.back()) != child.get()) return ret;
        litehtml::box& placed = *boxes.back();
        int top = child->margin_top();
        if (boxes.size() == 1) {
            if (IsQuirkContainer() && StateOf(child.get()) && StateOf(child.get())->quirkyTop) {
                Move(placed, child, Bounded(static_cast<long long>(placed.top()) + top));
                droppedTop_ = true;
            } else if (this->collapse_top_margin()) {
                Move(placed, child, Bounded(static_cast<long long>(top >= 0 ? top : 0) - (styled >= 0 ? styled : 0)));
            }
            return ret;
        }
        // The margins that adjoin: this block's top, those of the empty blocks just before,
        // and the bottom margin of the block before them.
        int highest = std::max(0, top), lowest = std::min(0, top);
        size_t at = boxes.size() - 1;
        while (at > 0) {
            const litehtml::element* before = BlockOf(*boxes[at - 1]);
            if (!before) return ret;  // text before: nothing collapses
            int bottom = before->margin_bottom();
            highest = std::max(highest, bottom);
            lowest = std::min(lowest, bottom);
            if (!IsEmptyBlock(*before)) break;
            highest = std::max(highest, before->margin_top());
            lowest = std::min(lowest, before->margin_top());
            --at;
        }
        if (at == 0) return ret;  // empty blocks up to the start: left as they are
        const litehtml::box& previous = *boxes[at - 1];
        long long borderBottom = BottomOf(previous) - BlockOf(*boxes[at - 1])->margin_bottom();
        long long wantedTop = borderBottom + highest + lowest - top;
        Move(placed, child, Bounded(placed.top() - wantedTop));
        return ret;
    }

    int render(int x, int y, int max_width, bool second_pass) override {
        droppedTop_ = false;
        int ret = Base::render(x, y, max_width, second_pass);
        auto& boxes = this->m_boxes;
        bool before = CurrentPagePath() == PagePath::kBefore;  // which read them at every layout
        quirkyTop = before ? QuirkyMargin(*this, "margin-top") : ownQuirkyTop_;
        quirkyBottom = before ? QuirkyMargin(*this, "margin-bottom") : ownQuirkyBottom_;
        if (this->get_display() == litehtml::display_table || this->get_display() == litehtml::display_inline_table) {
            // A table of a given width needs that width (its columns fitted into it): the
            // layout engine answers the width its columns would take unbounded, and a table of
            // 100 % around another one then grows by the other columns of its row.
            if (!this->get_css_width().is_predefined())
                ret = std::min(ret, Bounded(static_cast<long long>(this->m_pos.width) + this->m_margins.width() +
                                            this->m_padding.width() + this->m_borders.width()));
            return ret;
        }
        int ownTop = this->m_css_margins.top.calc_percent(max_width);
        int ownBottom = this->m_css_margins.bottom.calc_percent(max_width);
        // A box of a set height keeps its last child's bottom margin to itself.
        if (!this->get_css_height().is_predefined() && this->collapse_bottom_margin())
            this->m_margins.bottom = ownBottom;
        if (boxes.empty()) return ret;
        if (quirks) CloseEmptyLines();
        const litehtml::element* firstBlock = BlockOf(*boxes.front());
        const litehtml::element* lastBlock = BlockOf(*boxes.back());
        if (droppedTop_) {
            // The first child's default margin is gone, in this element's margin too.
            int less = Bounded(static_cast<long long>(this->m_margins.top) - std::max(ownTop, 0));
            if (less > 0 && this->collapse_top_margin()) {
                this->m_margins.top -= less;
                this->m_pos.y = Bounded(static_cast<long long>(this->m_pos.y) - less);
                this->update_floats(-less, this->shared_from_this());
            }
            firstBlock = nullptr;
        } else if (firstBlock && StateOf(firstBlock) && StateOf(firstBlock)->quirkyTop && this->collapse_top_margin() &&
                   ownTop == 0) {
            quirkyTop = true;
        }
        if (lastBlock && StateOf(lastBlock) && StateOf(lastBlock)->quirkyBottom) {
            if (IsQuirkContainer()) {
                if (this->collapse_bottom_margin()) {
                    this->m_margins.bottom = std::max(ownBottom, 0);
                } else if (this->m_pos.height == BottomOf(*boxes.back()) && this->get_css_height().is_predefined()) {
                    this->m_pos.height = Bounded(static_cast<long long>(this->m_pos.height) -
                                                 std::max(0, lastBlock->margin_bottom()));
                }
                lastBlock = nullptr;
            } else if (this->collapse_bottom_margin() && ownBottom == 0) {
                quirkyBottom = true;
            }
        }
        // A first or last child with a border or padding of its own still joins its margin
        // with this element's, which the layout engine leaves out.
        const litehtml::element* first = firstBlock;
        if (first && this->collapse_top_margin() && !first->collapse_top_margin() &&
            first->margin_top() > this->m_margins.top) {
            int grow = Bounded(static_cast<long long>(first->margin_top()) - this->m_margins.top);
            this->m_margins.top = Bounded(static_cast<long long>(this->m_margins.top) + grow);
            this->m_pos.y = Bounded(static_cast<long long>(this->m_pos.y) + grow);
            this->update_floats(grow, this->shared_from_this());
        }
        const litehtml::element* last = lastBlock;
        if (last && this->collapse_bottom_margin() && !last->collapse_bottom_margin() && last->margin_bottom() > 0 &&
            this->m_pos.height == BottomOf(*boxes.back()) && this->get_css_height().is_predefined()) {
            this->m_pos.height = Bounded(static_cast<long long>(this->m_pos.height) - last->margin_bottom());
            this->m_margins.bottom = std::max(this->m_margins.bottom, last->margin_bottom());
        }
        return ret;
    }

    // The page's size covers the boxes of its elements, borders included and margins not, as
    // browsers measure what there is to scroll to (the root's box still holds the body's
    // margins).
    void calc_document_size(litehtml::size& size, int x, int y) override {
        if (!this->have_parent()) {
            Base::calc_document_size(size, x, y);
            return;
        }
        if (!this->is_visible() || this->get_element_position() == litehtml::element_position_fixed) return;
        const litehtml::position& box = this->m_pos;
        size.width = std::max(size.width, Bounded(static_cast<long long>(x) + box.x + box.width + this->m_padding.right +
                                                  this->m_borders.right));
        size.height = std::max(size.height, Bounded(static_cast<long long>(y) + box.y + box.height +
                                                    this->m_padding.bottom + this->m_borders.bottom));
        if (this->get_overflow() != litehtml::overflow_visible) return;
        // Text reaches as far as its line does: a font taller than the line height sticks out
        // of its line box without making more to scroll.
        for (const auto& child : this->m_children)
            if (child->get_display() != litehtml::display_inline_text)
                child->calc_document_size(size, Bounded(static_cast<long long>(x) + box.x),
                                          Bounded(static_cast<long long>(y) + box.y));
    }

private:
    // A cell's hints: its own attributes' in its style, its table's shared (see Cell). False
    // when they are to be mapped into its style as any element's are.
    bool ShareTableHints() {
        const litehtml::element* table = Ancestor(*this, "table");
        const BoxState* state = CurrentPagePath() == PagePath::kAsItIs ? StateOf(table) : nullptr;
        if (!state) return false;
        OwnCellHints(*this, table, &Box::Add, this);
        tableHints = state->CellHints(*table);
        if (!tableHints) return true;
        // The cell's style holds the user agent's sheet and its own attributes alone yet (a few
        // properties), and the hints go over the sheet: read through once, where a look-up of
        // each hint would make a string of every name.
        int over[kTableCellPropertyCount];
        int count = 0;
        for (const auto& property : PropertiesOf(this->m_style)) {
            int i = TableCellPropertyIndex(property.first.c_str());
            if (tableHints->At(i)) over[count++] = i;
        }
        for (int k = 0; k < count; ++k)
            this->m_style.add_property(kTableCellProperties[over[k]], tableHints->At(over[k]), nullptr, false, this);
        return true;
    }

    // Table cells and the body drop the default margins of what comes first and last in them
    // (only pages in quirks mode have margins that say so).
    bool IsQuirkContainer() const {
        return this->get_display() == litehtml::display_table_cell || this->is_body();
    }

    bool droppedTop_ = false;
    // The nearest element above with a state, found as the styles are worked out.
    const BoxState* above_ = nullptr;
    const litehtml::element* aboveElement_ = nullptr;
    // This element's own line-height (not "inherit"), and its margins from the quirks sheet.
    bool ownLineHeight_ = false;
    bool ownQuirkyTop_ = false;
    bool ownQuirkyBottom_ = false;

    // An element whose own style says nothing of its font, under an element of the page
    // (not one of the layout engine's anonymous boxes), has its parent's font: size, family,
    // weight, style and decoration are all inherited from it. Taken over as they are, where
    // working them out again would look each of them up through every ancestor.
    bool SameFontAsParent() {
        auto parent = this->parent();
        if (!above_ || !parent || parent.get() != aboveElement_ || CurrentPagePath() == PagePath::kBefore) return false;
        for (const auto& property : PropertiesOf(this->m_style)) {
            const char* name = property.first.c_str();
            if (std::strncmp(name, "font", 4) == 0 || std::strcmp(name, "text-decoration") == 0) return false;
        }
        this->m_font = parent->get_font(&this->m_font_metrics);
        this->m_font_size = parent->get_font_size();
        fontSize = above_->fontSize;
        return true;
    }

    // Whether `child`, placed next, clears a float that reaches below what is placed so far.
    bool ClearsFloats(const litehtml::element& child) const {
        int floats = 0;
        switch (child.get_clear()) {
        case litehtml::clear_left: floats = this->get_left_floats_height(); break;
        case litehtml::clear_right: floats = this->get_right_floats_height(); break;
        case litehtml::clear_both: floats = this->get_floats_height(); break;
        default: return false;
        }
        long long bottom = this->m_boxes.empty() ? 0 : BottomOf(*this->m_boxes.back());
        return floats > bottom;
    }

    // In quirks mode a line that holds nothing but empty inline blocks (the anchors of
    // generated documentation, `<a name>` made inline-block to be moved up) takes no height,
    // though it still keeps the margins around it apart: the boxes after it move up.
    void CloseEmptyLines() {
        auto& boxes = this->m_boxes;
        long long removed = 0;
        for (auto& box : boxes) {
            if (removed) box->y_shift(Bounded(-removed));
            if (box->get_type() != litehtml::box_line || box->height() <= 0) continue;
            litehtml::elements_vector items;
            box->get_elements(items);
            bool empty = !items.empty(), some = false;
            for (const auto& item : items) {
                if (item->is_white_space()) continue;
                some = true;
                if (item->is_break() || item->get_display() == litehtml::display_inline_text ||
                    item->get_display() == litehtml::display_inline || !TakesNoRoom(*item))
                    empty = false;
            }
            if (!empty || !some) continue;
            removed += box->height();
        }
        if (removed && this->get_css_height().is_predefined())
            this->m_pos.height = Bounded(std::max(0LL, this->m_pos.height - removed));
    }

    // Table cells, rows and row groups have no margins (the layout engine gives a cell the
    // margins a page's style sets on it, Doxygen's 4 px on every cell of its lists).
    void NoMarginsInsideTables() {
        switch (this->get_display()) {
        case litehtml::display_table_cell:
        case litehtml::display_table_row:
        case litehtml::display_table_row_group:
        case litehtml::display_table_header_group:
        case litehtml::display_table_footer_group: {
            bool before = CurrentPagePath() == PagePath::kBefore;  // which parsed each from "0"
            for (litehtml::css_length* side : {&this->m_css_margins.left, &this->m_css_margins.right,
                                               &this->m_css_margins.top, &this->m_css_margins.bottom})
                if (before)
                    side->fromString("0");
                else
                    side->set_value(0, litehtml::css_units_none);  // as "0" reads
            this->m_margins = litehtml::margins();
            break;
        }
        default: break;
        }
    }

    void AddColumns(const litehtml::element& col, const char* groupWidth) {
        int span = std::atoi(col.get_attr("span", "1"));
        span = span > 0 && span <= 1000 ? span : 1;
        std::string width;
        if (!Length(col.get_attr("width"), width) && !Length(groupWidth, width)) width.clear();
        if (columns.size() + static_cast<size_t>(span) > 1000) return;
        columns.insert(columns.end(), static_cast<size_t>(span), width);
    }

    // A table (or a block of a set width) inside <center> or an element aligned to the centre
    // by its `align` stands in the middle, as in browsers, unless a text-align of a style
    // came between.
    void CenterInCenteredBlock() {
        bool table = this->get_display() == litehtml::display_table;
        if (!table && (this->get_display() != litehtml::display_block || this->get_css_width().is_predefined()))
            return;
        if (this->get_style_property("margin-left", false, nullptr) ||
            this->get_style_property("margin-right", false, nullptr))
            return;
        for (auto p = this->parent(); p; p = p->parent()) {
            const char* align = p->get_style_property("text-align", false, nullptr);
            if (!align) continue;
            if (Is(align, "center") && (IsTag(p.get(), "center") || Is(p->get_attr("align"), "center"))) {
                this->m_css_margins.left.fromString("auto", "auto");
                this->m_css_margins.right.fromString("auto", "auto");
            }
            return;
        }
    }

    static bool IsEmptyBlock(const litehtml::element& block) {
        return BorderHeight(block) == 0;
    }

    // Moves the box just placed up by `up` pixels, with the floats inside it.
    void Move(litehtml::box& box, const litehtml::element::ptr& child, int up) {
        if (!up) return;
        box.y_shift(-up);
        this->update_floats(-up, child);
    }

    // A line break of preformatted text begins the line box it is put in: one that comes
    // first, before any text, also ends an empty line of its own, as browsers show the newline
    // of `<pre><b>` + newline.
    int PlaceBreak(const litehtml::element::ptr& child, int max_width) {
        auto& boxes = this->m_boxes;
        bool first = boxes.empty() || boxes.back()->get_type() != litehtml::box_line;
        size_t before = boxes.size();
        int ret = Base::place_element(child, max_width);
        if (first && boxes.size() > before && boxes.back()->get_type() == litehtml::box_line) {
            litehtml::line_context line = {};
            this->new_box(child, max_width, line);
        }
        return ret;
    }

    static void Add(void* self, const char* name, const std::string& value) {
        Box* element = static_cast<Box*>(self);
        element->m_style.add_property(name, value.c_str(), nullptr, false, element);
    }

    // The font its family, weight, style and decoration name, at the size SizeFont worked out.
    void LoadFont() {
        const char* family = this->get_style_property("font-family", true, "inherit");
        const char* weight = this->get_style_property("font-weight", true, "normal");
        const char* style = this->get_style_property("font-style", true, "normal");
        const char* decoration = this->get_style_property("text-decoration", true, "none");
        this->m_font = this->get_document()->get_font(family, this->m_font_size, weight, style, decoration,
                                                      &this->m_font_metrics);
    }

    void SizeFont() {
        FontSizeState state = above_ ? above_->fontSize : FontSizeState();
        auto parent = this->parent();
        int medium = this->get_document()->container()->get_default_font_size();
        int parentSize = parent ? parent->get_font_size() : medium;
        int size = parentSize;
        const char* value = this->get_style_property("font-size", false, nullptr);
        if (value && !Is(value, "inherit")) {
            litehtml::css_length length;
            length.fromString(value, font_size_strings);
            if (length.is_predefined()) {
                int keyword = length.predef();
                if (keyword >= litehtml::fontSize_xx_small && keyword <= litehtml::fontSize_xx_large) {
                    state = FontSizeState();
                    state.keyword = keyword - litehtml::fontSize_xx_small;
                } else {
                    double factor = keyword == litehtml::fontSize_larger ? 1.2 : 1 / 1.2;
                    state.factor = std::min(1e9, state.factor * factor);
                    size = Bounded(std::llround(std::min(1e9, parentSize * factor)));
                }
            } else if (length.units() == litehtml::css_units_percentage || length.units() == litehtml::css_units_em) {
                double factor = length.units() == litehtml::css_units_em ? length.val() : length.val() / 100;
                state.factor = std::min(1e9, state.factor * factor);
                size = Bounded(std::llround(std::max(-1e9, std::min(1e9, parentSize * factor))));
            } else if (length.units() != litehtml::css_units_none) {
                state.relative = false;
                size = this->get_document()->cvt_units(length, parentSize);
            }
        }
        if (state.relative) {
            bool mono = IsOnlyMonospace(this->get_style_property("font-family", true, nullptr));
            double scale = medium == kMediumFontPixels ? 1.0 : medium / static_cast<double>(kMediumFontPixels);
            double base = kKeywordPixels[mono][state.keyword] * scale;
            size = Bounded(std::llround(std::max(-1e9, std::min(1e9, base * state.factor))));
        }
        fontSize = state;
        this->m_font_size = std::max(0, size);
    }

    // A line height in em or percent is worked out where it is written and inherited as a
    // length; the layout engine works it out again in every element's own font size. What
    // this element passes down is decided here, in its own font size; what it takes itself
    // is set once the layout engine has worked out its line height.
    void LineHeightBelow() {
        const char* value = this->get_style_property("line-height", false, nullptr);
        ownLineHeight_ = value && !Is(value, "inherit");
        if (ownLineHeight_) {
            lineHeightBelow = PassedDown(*this, value);
            return;
        }
        lineHeightBelow = -1;
        // Up to the nearest element with a state, which knows; the layout engine's anonymous
        // boxes between are read as they are (and every element above by the engine before).
        bool before = CurrentPagePath() == PagePath::kBefore;
        for (auto at = this->parent(); at; at = at->parent()) {
            if (above_ && at.get() == aboveElement_ && !before) {
                lineHeightBelow = above_->lineHeightBelow;
                return;
            }
            value = at->get_style_property("line-height", false, nullptr);
            if (!value || Is(value, "inherit")) continue;
            lineHeightBelow = PassedDown(*at, value);
            return;
        }
    }

    // The pixels of the line height `value` written on `at` that the elements below take, or -1
    // when it is not in em or percent.
    int PassedDown(const litehtml::element& at, const char* value) const {
        litehtml::css_length length;
        length.fromString(value, "normal");
        if (length.is_predefined() ||
            (length.units() != litehtml::css_units_em && length.units() != litehtml::css_units_percentage &&
             length.units() != litehtml::css_units_ex))
            return -1;
        int size = at.get_font_size();
        return this->get_document()->cvt_units(length, size, size);
    }
};

// A td or th. The hints of its own attributes join its style; its table's are shared with
// every other cell of the table and read where the cell's style holds no value of its own. A
// value in the cell's style then comes from the user agent's sheet (applied before the hints,
// which go over it: those few are copied in), from an author's rule or from the style
// attribute (applied after, and going over the hints): as if each cell had the hints itself.
// (A restyle for :hover empties the cell's style and applies the sheets again: the shared
// hints stay, as in browsers, where hints in the cell's style were lost.)
class Cell final : public Box<litehtml::el_td> {
public:
    using Box::Box;
    const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                                const litehtml::tchar_t* def) const override {
        if (tableHints)
            if (const char* hint = tableHints->Find(name))
                if (!m_style.get_property(name)) return hint;
        return Box::get_style_property(name, inherited, def);
    }
};

}  // namespace

bool IsTag(const litehtml::element* element, const char* tag) { return Is(element->get_tagName(), tag); }

// The search starts at the parent, so an element is never its own ancestor. The pointer returned
// owns nothing and is good just as long as the tree lives.
const litehtml::element* Ancestor(const litehtml::element& element, const char* tag) {
    for (auto p = element.parent(); p; p = p->parent())
        if (IsTag(p.get(), tag)) return p.get();
    return nullptr;
}

void MapPresentationalHints(const litehtml::element& element, StyleSink sink, void* target) {
    const char* tag = element.get_tagName();
    std::string length;
    if (Is(tag, "body")) {
        if (const char* bgcolor = element.get_attr("bgcolor")) sink(target, "background-color", bgcolor);
        if (const char* text = element.get_attr("text")) sink(target, "color", text);
        if (const char* background = element.get_attr("background"))
            sink(target, "background-image", std::string("url('") + background + "')");
    } else if (Is(tag, "table")) {
        if (HasBorder(element)) {
            sink(target, "border-style", "outset");
            sink(target, "border-color", Gray());
            if (!*element.get_attr("border")) sink(target, "border-width", "1px");
        }
        if (Length(element.get_attr("height"), length)) sink(target, "height", length);
        if (const char* background = element.get_attr("background"))
            sink(target, "background-image", std::string("url('") + background + "')");
    } else if (Is(tag, "td") || Is(tag, "th")) {
        CellHints(element, sink, target);
    } else if (Is(tag, "tr")) {
        if (const char* background = element.get_attr("background"))
            sink(target, "background-image", std::string("url('") + background + "')");
    } else if (IsHeading(tag) || Is(tag, "caption")) {
        if (const char* align = element.get_attr("align")) sink(target, "text-align", align);
    } else if (Is(tag, "img")) {
        ImageHints(element, sink, target);
    } else if (Is(tag, "hr")) {
        RuleHints(element, sink, target);
    } else if (Is(tag, "a")) {
        // The link colour of the body's `link`.
        const litehtml::element* body = element.get_attr("href") ? Ancestor(element, "body") : nullptr;
        if (const char* link = body ? body->get_attr("link") : nullptr) sink(target, "color", link);
    } else if (Is(tag, "font")) {
        if (const char* face = element.get_attr("face")) sink(target, "font-family", face);
    } else if (Is(tag, "ul") || Is(tag, "ol")) {
        static const struct {
            const char* attribute;
            const char* style;
        } kTypes[] = {{"1", "decimal"},     {"a", "lower-alpha"}, {"A", "upper-alpha"}, {"i", "lower-roman"},
                      {"I", "upper-roman"}, {"disc", "disc"},     {"circle", "circle"}, {"square", "square"}};
        if (const char* type = element.get_attr("type"))
            for (const auto& t : kTypes)
                if (std::strcmp(type, t.attribute) == 0 || (t.attribute[1] && Is(type, t.attribute)))
                    sink(target, "list-style-type", t.style);
    }
}

std::shared_ptr<litehtml::element> NewHintedElement(const std::string& tag,
                                                    const std::shared_ptr<litehtml::document>& doc) {
    if (tag == "body") return std::make_shared<Box<litehtml::el_body>>(doc);
    if (tag == "table") return std::make_shared<Box<litehtml::el_table>>(doc);
    if (tag == "td" || tag == "th") return std::make_shared<Cell>(doc);
    if (tag == "tr") return std::make_shared<Box<litehtml::el_tr>>(doc);
    if (tag == "font") return std::make_shared<Box<litehtml::el_font>>(doc);
    if (tag == "div") return std::make_shared<Box<litehtml::el_div>>(doc);
    if (tag == "p") return std::make_shared<Box<litehtml::el_para>>(doc);
    if (tag == "a") return std::make_shared<Box<litehtml::el_anchor>>(doc);
    // These the layout engine reads itself (sheets, the title, the base, scripts, breaks).
    if (tag == "style" || tag == "link" || tag == "title" || tag == "base" || tag == "script" || tag == "br")
        return nullptr;
    return std::make_shared<Box<litehtml::html_tag>>(doc);
}

// The client is kept by reference and must outlive the element.
ImageElement::ImageElement(const std::shared_ptr<litehtml::document>& doc, ElementClient& client, std::string key)
    : litehtml::el_image(doc), client_(client), key_(std::move(key)) {}

void ImageElement::parse_attributes() {
    const char* src = get_attr("src");
    src_ = src ? src : "";
    const char* alt = get_attr("alt");
    alt_ = alt ? alt : "";
    set_attr("src", key_.c_str());
    litehtml::el_image::parse_attributes();
    if (CurrentPagePath() == PagePath::kNoHints) return;
    MapPresentationalHints(
        *this,
        [](void* self, const char* name, const std::string& value) {
            ImageElement* element = static_cast<ImageElement*>(self);
            element->m_style.add_property(name, value.c_str(), nullptr, false, element);
        },
        this);
}

litehtml::size ImageElement::AltSize() {
    litehtml::size size;
    litehtml::font_metrics metrics;
    litehtml::uint_ptr font = get_font(&metrics);
    if (alt_.empty()) {
        // A broken picture with nothing to say is a small empty frame, as in browsers.
        size.width = size.height = 16;
        return size;
    }
    // The 4 extra pixels are 2 on each side, the same inset that draw uses: text 50 wide in a font
    // 15 high asks for 54 x 19.
    size.width = client_.GetContainer().text_width(alt_.c_str(), font) + 4;
    size.height = metrics.height + 4;
    return size;
}

void ImageElement::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
    ImageState state = client_.GetImageState(*this);
    if (state == ImageState::Shown) {
        litehtml::el_image::draw(hdc, x, y, clip);
        return;
    }
    if (state == ImageState::Loading) return;
    cairo_t* cr = reinterpret_cast<cairo_t*>(hdc);
    litehtml::position box = m_pos;
    box.x += x;
    box.y += y;
    if (!cr || box.width <= 0 || box.height <= 0 || (clip && !box.does_intersect(clip))) return;
    client_.GetContainer().DrawBrokenFrame(cr, box);
    litehtml::position inner(box.x + 2, box.y + 2, box.width - 4, box.height - 4);
    client_.GetContainer().DrawTextClipped(cr, alt_, get_font(), get_color("color", true), inner);
}

ControlElement::ControlElement(const std::shared_ptr<litehtml::document>& doc, std::string key)
    : litehtml::el_image(doc), key_(std::move(key)) {}

int ControlElement::get_base_line() {
    const char* type = get_attr("type");
    bool line = IsTag(this, "button") || (IsTag(this, "input") && !Is(type, "checkbox") && !Is(type, "radio") &&
                                          !Is(type, "image"));
    if (IsTag(this, "select")) line = !get_attr("multiple") && std::atoi(get_attr("size", "1")) <= 1;
    if (!line) return 0;
    litehtml::font_metrics metrics;
    get_font(&metrics);
    long long inside = std::max(0LL, (static_cast<long long>(m_pos.height) - metrics.height) / 2) + metrics.descent;
    return Bounded(std::min<long long>(m_pos.height, inside) + m_margins.bottom + m_padding.bottom + m_borders.bottom);
}

void ControlElement::parse_attributes() {
    // The key must be in place before the base parses, as in ImageElement.
    set_attr("src", key_.c_str());
    litehtml::el_image::parse_attributes();
}

}  // namespace standin
