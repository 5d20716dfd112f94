// The engine's default style sheet: what every page starts from before its own styles.
#pragma once

namespace standin {

extern const char kDefaultStyleSheet[];
// Added to it for pages in quirks mode.
extern const char kQuirksStyleSheet[];

}  // namespace standin
