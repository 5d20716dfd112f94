#include "layoutbounds.h"

#include <litehtml/html_tag.h>

#include <algorithm>
#include <array>

namespace standin {

namespace {

// litehtml keeps an element's cascaded style protected and offers no other way to add to it.
struct StyleOf : litehtml::html_tag {
    static litehtml::style& Get(litehtml::html_tag& element) { return element.*(&StyleOf::m_style); }
};

// The style attribute joins the element's style only as litehtml reads the styles, over what
// Override adds: it joins here instead, and litehtml finds it empty. (Only restyling the page,
// which these engines never ask for, reads it again.)
void TakeStyleAttribute(litehtml::html_tag& element) {
    const char* style = element.get_attr("style");
    if (!style || !*style) return;
    StyleOf::Get(element).add(style, nullptr, &element);
    element.set_attr("style", "");
}

void Override(litehtml::html_tag& element, const char* name, const char* value) {
    StyleOf::Get(element).add_property(name, value, nullptr, true, &element);
}

// Where a box sits in a table: a table 0, row groups 1, rows 2, cells 3; -1 for other boxes.
int TableRank(litehtml::style_display d) {
    switch (d) {
    case litehtml::display_table:
    case litehtml::display_inline_table: return 0;
    case litehtml::display_table_row_group:
    case litehtml::display_table_header_group:
    case litehtml::display_table_footer_group: return 1;
    case litehtml::display_table_row: return 2;
    case litehtml::display_table_cell: return 3;
    default: return -1;
    }
}

bool IsTableBox(litehtml::style_display d) {
    return TableRank(d) >= 0 || d == litehtml::display_table_caption || d == litehtml::display_table_column ||
           d == litehtml::display_table_column_group;
}

// Whether a box of `display` in one of `parent` starts a table: a table, or a row group, row
// or cell that is not inside what holds it (a cell in a cell, say), which the layout engine
// wraps in a table of its own.
bool OpensTable(litehtml::style_display display, litehtml::style_display parent) {
    int rank = TableRank(display);
    int parentRank = TableRank(parent);
    return rank == 0 || (rank > 0 && (parentRank < 0 || parentRank >= rank));
}

struct Placed {
    litehtml::html_tag* element;
    int tables;
    bool tableBox;
};

class Planner {
public:
    void Run(litehtml::element& root) {
        std::vector<Pending> stack{{&root, litehtml::display_block, 0, 0, {}}};
        while (!stack.empty()) {
            Pending at = stack.back();
            stack.pop_back();
            litehtml::style_display display = at.parent;
            if (auto* tag = dynamic_cast<litehtml::html_tag*>(at.element)) {
                TakeStyleAttribute(*tag);
                display = Display(*tag);
                if (display == litehtml::display_none) continue;
                if (OpensTable(display, at.parent)) ++at.tables;
                bool box = IsTableBox(display);
                placed_.push_back({tag, at.tables, box});
                if (box && at.tables <= kMaxTableNesting) at.cell[at.tables] = at.depth;
            }
            Count(at);
            for (size_t i = at.element->get_children_count(); i > 0; --i)
                stack.push_back(
                    {at.element->get_child(static_cast<int>(i - 1)).get(), display, at.tables, at.depth + 1, at.cell});
        }
        int keep = 1;
        for (int k = kMaxTableNesting; k > 1 && keep == 1; --k)
            if (work_[k] <= kMaxTableWork) keep = k;
        for (const Placed& p : placed_)
            if (p.tableBox && p.tables > keep) Override(*p.element, "display", "block");
    }

private:
    struct Pending {
        litehtml::element* element;
        litehtml::style_display parent;
        int tables;  // tables around it
        int depth;   // elements around it
        // The depth of the innermost table box of each level around it.
        std::array<int, kMaxTableNesting + 1> cell;
    };

    // What the element adds to the page's layout with `k` levels of tables kept, for each k:
    // laid out once per layout of its innermost kept table, and each time at the cost of
    // the blocks between (each one asks the box around for the room floats leave).
    void Count(const Pending& at) {
        for (int k = 1; k <= kMaxTableNesting; ++k) {
            int level = std::min(at.tables, k);
            work_[k] += (1.0 + at.depth - at.cell[level]) * kLayouts[level];
        }
    }

    // The display the layout engine will give `element`, the float bound applied first (in
    // document order, as the elements come).
    litehtml::style_display Display(litehtml::html_tag& element) {
        auto display = static_cast<litehtml::style_display>(litehtml::value_index(
            element.get_style_property("display", false, "inline"), style_display_strings, litehtml::display_inline));
        auto floated = static_cast<litehtml::element_float>(litehtml::value_index(
            element.get_style_property("float", false, "none"), element_float_strings, litehtml::float_none));
        if (display == litehtml::display_none || floated == litehtml::float_none) return display;
        if (++floats_ > kMaxFloats) {
            Override(element, "float", "none");
            return display;
        }
        return litehtml::display_block;  // as the layout engine makes every float
    }

    // How often content d tables deep is laid out (measured: 2.4 to 2.7 times per level).
    static constexpr std::array<double, kMaxTableNesting + 1> kLayouts = [] {
        std::array<double, kMaxTableNesting + 1> layouts{};
        double times = 1;
        for (double& l : layouts) {
            l = times;
            times *= 2.5;
        }
        return layouts;
    }();

    std::array<double, kMaxTableNesting + 1> work_{};
    std::vector<Placed> placed_;
    int floats_ = 0;
};

}  // namespace

void BoundLayout(litehtml::element& root) { Planner().Run(root); }

}  // namespace standin
