#include "foundation/rect.h"

bool InRect(VN::Rect const& a, VN::Rect const& b) {
    return a.top >= b.top && a.left >= b.left && a.bottom <= b.bottom && a.right <= b.right;
}

bool SmallerRect(VN::Rect const& a, VN::Rect const& b) {
    // int arithmetic: the differences of 16-bit edges do not overflow
    return (a.bottom - a.top) < (b.bottom - b.top) && (a.right - a.left) < (b.right - b.left);
}
