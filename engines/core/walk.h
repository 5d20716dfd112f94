// Walking the page's elements, shared by the view (its text, its forms and links) and the
// pointer (the runs of text that selection covers).
#pragma once

#include <litehtml.h>

#include <vector>

#include "elements.h"

namespace standin {

// What is laid out as page content: not hidden, not the inside of a form control (its
// widget shows that).
inline bool Shown(litehtml::element* element) {
    return element->get_display() != litehtml::display_none && !dynamic_cast<ControlElement*>(element);
}

inline bool IsLeaf(const litehtml::element* element) { return element->get_children_count() == 0; }

inline bool IsBlock(litehtml::style_display display) {
    switch (display) {
    case litehtml::display_block:
    case litehtml::display_list_item:
    case litehtml::display_table:
    case litehtml::display_table_caption:
    case litehtml::display_table_row:
    case litehtml::display_table_row_group:
    case litehtml::display_table_header_group:
    case litehtml::display_table_footer_group: return true;
    default: return false;
    }
}

// Visits the tree in document order without recursion (pages may nest deeply); `visit`
// returns false to skip an element's children, and `leave` runs after them.
template <typename Visit, typename Leave>
void Walk(const litehtml::element::ptr& root, Visit visit, Leave leave) {
    struct Frame {
        litehtml::element* element;
        size_t next;
    };
    if (!root) return;
    std::vector<Frame> stack;
    if (visit(root.get()))
        stack.push_back({root.get(), 0});
    else
        leave(root.get());
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.element->get_children_count()) {
            litehtml::element* done = top.element;
            stack.pop_back();
            leave(done);
            continue;
        }
        litehtml::element* child = top.element->get_child(static_cast<int>(top.next++)).get();
        if (visit(child))
            stack.push_back({child, 0});
        else
            leave(child);
    }
}

template <typename Visit>
void Walk(const litehtml::element::ptr& root, Visit visit) {
    Walk(root, visit, [](litehtml::element*) {});
}

}  // namespace standin
