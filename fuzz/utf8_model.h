// A strict UTF-8 reader written apart from the library, for the fuzz targets' models:
// shortest forms only, up to U+10FFFF (surrogate code points allowed, as the library
// encodes them like any other).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace fuzz {

// The code points of text, or false when it is not well-formed UTF-8.
inline bool StrictUTF8(std::string const& text, std::vector<uint32_t>* out) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char l = text[i];
        int n;
        uint32_t cp, min;
        if (l < 0x80) { n = 1; cp = l; min = 0; }
        else if ((l & 0xE0) == 0xC0) { n = 2; cp = l & 0x1F; min = 0x80; }
        else if ((l & 0xF0) == 0xE0) { n = 3; cp = l & 0x0F; min = 0x800; }
        else if ((l & 0xF8) == 0xF0) { n = 4; cp = l & 0x07; min = 0x10000; }
        else return false;
        if (text.size() - i < static_cast<size_t>(n)) return false;
        for (int k = 1; k < n; ++k) {
            unsigned char c = text[i + k];
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF) return false;
        if (out) out->push_back(cp);
        i += n;
    }
    return true;
}

inline void AppendUTF8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace fuzz
