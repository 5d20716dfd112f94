/*
 * Formats bytes as spaced hex pairs, high digit first, and marks with dots that the limit left
 * some out.
 */
#include "tests/support/hex.h"

namespace testsupport {

std::string Hex(const void* bytes, size_t n, size_t limit) {
    static const char digits[] = "0123456789ABCDEF";
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    std::string s;
    for (size_t i = 0; i < n && i < limit; ++i) {
        if (i) s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    if (n > limit) s += " ...";
    return s;
}

}  // namespace testsupport
