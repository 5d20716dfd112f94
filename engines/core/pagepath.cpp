/*
 * Holds one process-wide page path in a plain, unlocked global.
 */
#include "pagepath.h"

namespace standin {

namespace {
PagePath gPath = PagePath::kAsItIs;
}

PagePath CurrentPagePath() { return gPath; }
void SetPagePath(PagePath path) { gPath = path; }

}  // namespace standin
