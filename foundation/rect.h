#pragma once

#include <stdint.h>

namespace VN {
// The host's rectangle: top and left are the low edges, bottom and right the high ones.
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(Rect) == 8, "host rectangle is four 16-bit edges");
}

// a lies within b; touching edges count as inside.
bool InRect(VN::Rect const& a, VN::Rect const& b);
// a is strictly smaller than b on both axes.
bool SmallerRect(VN::Rect const& a, VN::Rect const& b);
