// Bounds on the work of litehtml's layout, set on a parsed page before its styles are read.
// Two shapes of page make it explode: nested tables (each level lays out its cells for their
// narrowest, widest and final widths, so the content below d levels is laid out about 2.5^d
// times) and many floats in one block (each one placed against every float before it: n^3).
#pragma once

#include <litehtml.h>

namespace standin {

// Tables, and boxes that CSS makes tables, nest at most this deep; deeper ones are laid out
// as blocks (their rows and cells one under the other). Twelve levels of one-cell tables take
// 0.1 to 0.4 s, eight about 20 ms, and ordinary pages nest fewer.
inline constexpr int kMaxTableNesting = 8;
// ... and less deep where the page inside them would cost more than this to lay out: an
// element d tables deep counts 2.5^d (its layouts) times the blocks between it and its cell;
// the deepest levels become blocks until the page is within the bound (about 0.3 s). The
// outermost tables always stay.
inline constexpr double kMaxTableWork = 2e6;
// Elements floated after this many are laid out in the flow, as their display says: 1000
// floats of different sizes take 0.4 s, and 10 000 then 0.6 s.
inline constexpr int kMaxFloats = 1000;

// Adds to the elements under `root`, styles applied but not yet read, the properties that
// keep it within the bounds above.
void BoundLayout(litehtml::element& root);

}  // namespace standin
