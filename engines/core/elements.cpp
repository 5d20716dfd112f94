#include "elements.h"

#include <glib.h>
#include <litehtml/el_body.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_para.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_tr.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "container.h"
#include "layoutbounds.h"
#include "pagepath.h"

namespace standin {

namespace {

bool Is(const char* a, const char* b) { return a && b && g_ascii_strcasecmp(a, b) == 0; }

bool IsHeading(const char* tag) {
    return tag && (tag[0] == 'h' || tag[0] == 'H') && tag[1] >= '1' && tag[1] <= '6' && !tag[2];
}

// A length attribute: "20" is pixels, "50%" stays a percentage; anything else is no length.
bool Length(const char* value, std::string& out) {
    if (!value) return false;
    char* end = nullptr;
    double number = std::strtod(value, &end);
    if (end == value || number < 0 || number > 100000) return false;
    char buffer[32];
    g_snprintf(buffer, sizeof buffer, "%g%s", number, *end == '%' ? "%" : "px");
    out = buffer;
    return true;
}

// A table's border attribute asks for borders: present, and not a number that is 0.
bool HasBorder(const litehtml::element& table) {
    const char* border = table.get_attr("border");
    return border && std::atoi(*border ? border : "1") != 0;
}

// What a cell's own attributes ask for.
void OwnCellHints(const litehtml::element& cell, StyleSink sink, void* target) {
    if (cell.get_attr("nowrap")) sink(target, "white-space", "nowrap");
    std::string length;
    if (Length(cell.get_attr("height"), length)) sink(target, "height", length);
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
    OwnCellHints(cell, sink, target);
    if (const litehtml::element* table = Ancestor(cell, "table")) TableCellHints(*table, sink, target);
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
        int size = std::atoi(length.c_str());
        sink(target, "height", std::to_string(size > 2 ? size - 2 : 0) + "px");
    }
    if (rule.get_attr("noshade")) {
        sink(target, "border-style", "solid");
        sink(target, "background-color", "gray");
    }
    const char* align = rule.get_attr("align");
    if (Is(align, "left"))
        sink(target, "margin-left", "0");
    else if (Is(align, "right"))
        sink(target, "margin-right", "0");
}

template <typename Base>
class Hinted final : public Base {
public:
    using Base::Base;
    void parse_attributes() override {
        Base::parse_attributes();
        if (CurrentPagePath() != PagePath::kNoHints) MapPresentationalHints(*this, &Hinted::Add, this);
    }

private:
    static void Add(void* self, const char* name, const std::string& value) {
        Hinted* element = static_cast<Hinted*>(self);
        element->m_style.add_property(name, value.c_str(), nullptr, false, element);
    }
};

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

class HintedTable final : public litehtml::el_table {
public:
    using el_table::el_table;
    void parse_attributes() override {
        el_table::parse_attributes();
        if (CurrentPagePath() != PagePath::kNoHints) MapPresentationalHints(*this, &HintedTable::Add, this);
    }

    // What its attributes give each of its cells (made when the first cell asks); null when
    // they give them nothing.
    const std::shared_ptr<const TableCellStyle>& CellStyle() const {
        if (!cellStyleMade_) {
            cellStyleMade_ = true;
            auto style = std::make_shared<const TableCellStyle>(*this);
            if (!style->Empty()) cellStyle_ = std::move(style);
        }
        return cellStyle_;
    }

private:
    static void Add(void* self, const char* name, const std::string& value) {
        HintedTable* table = static_cast<HintedTable*>(self);
        table->m_style.add_property(name, value.c_str(), nullptr, false, table);
    }

    mutable bool cellStyleMade_ = false;
    mutable std::shared_ptr<const TableCellStyle> cellStyle_;
};

// A td or th. The hints of its own attributes join its style; its table's are shared with
// every other cell of the table and read where the cell's style holds no value of its own. A
// value in the cell's style then comes from the user agent's sheet (applied before the hints,
// which go over it: those few are copied in here), from an author's rule or from the style
// attribute (applied after, and going over the hints): as if each cell had the hints itself.
// (A restyle for :hover empties the cell's style and applies the sheets again: the shared
// hints stay, as in browsers, where hints in the cell's style were lost.)
class HintedCell final : public litehtml::el_td {
public:
    using el_td::el_td;
    void parse_attributes() override {
        el_td::parse_attributes();
        if (CurrentPagePath() == PagePath::kNoHints) return;
        OwnCellHints(*this, &HintedCell::Add, this);
        const litehtml::element* table = Ancestor(*this, "table");
        if (!table) return;
        const auto* shared = CurrentPagePath() == PagePath::kAsItIs ? dynamic_cast<const HintedTable*>(table) : nullptr;
        if (!shared) {
            TableCellHints(*table, &HintedCell::Add, this);
            return;
        }
        tableHints_ = shared->CellStyle();
        if (!tableHints_) return;
        // The cell's style holds the user agent's sheet and its own attributes alone yet (a few
        // properties): read through once, where a look-up of each hint would make a string of
        // every name.
        int over[kTableCellPropertyCount];
        int count = 0;
        for (const auto& property : PropertiesOf(m_style)) {
            int i = TableCellPropertyIndex(property.first.c_str());
            if (tableHints_->At(i)) over[count++] = i;
        }
        for (int k = 0; k < count; ++k)
            m_style.add_property(kTableCellProperties[over[k]], tableHints_->At(over[k]), nullptr, false, this);
    }

    const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                                const litehtml::tchar_t* def) const override {
        if (tableHints_)
            if (const char* hint = tableHints_->Find(name))
                if (!m_style.get_property(name)) return hint;
        return el_td::get_style_property(name, inherited, def);
    }

private:
    static void Add(void* self, const char* name, const std::string& value) {
        HintedCell* cell = static_cast<HintedCell*>(self);
        cell->m_style.add_property(name, value.c_str(), nullptr, false, cell);
    }

    std::shared_ptr<const TableCellStyle> tableHints_;
};

// The page's root bounds the layout's work once the styles are applied and before they are read.
class Root final : public litehtml::html_tag {
public:
    using html_tag::html_tag;
    void parse_styles(bool is_reparse) override {
        if (!have_parent()) BoundLayout(*this);
        html_tag::parse_styles(is_reparse);
    }
};

}  // namespace

bool IsTag(const litehtml::element* element, const char* tag) { return Is(element->get_tagName(), tag); }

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
    if (tag == "html") return std::make_shared<Root>(doc);
    if (tag == "body") return std::make_shared<Hinted<litehtml::el_body>>(doc);
    if (tag == "table") return std::make_shared<HintedTable>(doc);
    if (tag == "td" || tag == "th") return std::make_shared<HintedCell>(doc);
    if (tag == "tr") return std::make_shared<Hinted<litehtml::el_tr>>(doc);
    if (tag == "font") return std::make_shared<Hinted<litehtml::el_font>>(doc);
    if (tag == "hr" || tag == "ul" || tag == "ol" || tag == "caption" || IsHeading(tag.c_str()))
        return std::make_shared<Hinted<litehtml::html_tag>>(doc);
    return nullptr;
}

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
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, box.x + 0.5, box.y + 0.5, box.width - 1, box.height - 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    litehtml::position inner(box.x + 2, box.y + 2, box.width - 4, box.height - 4);
    client_.GetContainer().DrawTextClipped(cr, alt_, get_font(), get_color("color", true), inner);
}

ControlElement::ControlElement(const std::shared_ptr<litehtml::document>& doc, std::string key)
    : litehtml::el_image(doc), key_(std::move(key)) {}

void ControlElement::parse_attributes() {
    set_attr("src", key_.c_str());
    litehtml::el_image::parse_attributes();
}

}  // namespace standin
