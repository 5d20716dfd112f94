// PNG pictures too large to decode whole (GdkPixbuf's loader allocates every pixel before it
// scales): read row by row and averaged down to a bounded size as they are read.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace standin {

// A picture of at most `maxSide` pixels on its longer side, or null when `bytes` are not a
// non-interlaced PNG that decodes.
GdkPixbuf* DecodePngScaled(const std::string& bytes, int maxSide);

}  // namespace standin
