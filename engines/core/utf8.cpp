#include "utf8.h"

#include <glib.h>

#include "pagepath.h"

namespace standin {

namespace {
const char kReplacement[] = "\xEF\xBF\xBD";

bool IsUnwantedControl(gunichar c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }

// Bytes that one U+FFFD stands for at an invalid position: the lead byte and whatever
// continuation bytes still fit it (the "maximal subpart" rule of Unicode and browsers).
size_t InvalidLength(const unsigned char* p, size_t n) {
    unsigned char lead = p[0];
    size_t need;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    size_t i = 1;
    for (; i <= need && i < n; ++i) {
        unsigned char b = p[i];
        bool fits = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!fits) break;
    }
    return i;
}
}  // namespace

std::string SanitizeUtf8(const char* bytes, size_t length) {
    std::string out;
    out.reserve(length);
    const bool runs = CurrentPagePath() != PagePath::kBefore;
    size_t i = 0;
    while (i < length) {
        // A run of printable ASCII and line breaks goes as it is, in one piece (most pages are
        // mostly that, and a character at a time is a call each).
        size_t run = i;
        while (runs && run < length) {
            unsigned char b = static_cast<unsigned char>(bytes[run]);
            if (b >= 0x7F || (b < 0x20 && b != '\t' && b != '\n' && b != '\r')) break;
            ++run;
        }
        out.append(bytes + i, run - i);
        i = run;
        if (i == length) break;
        const char* p = bytes + i;
        // g_utf8_get_char_validated never reads past max_len, so a truncated sequence at the
        // end is reported (-2) rather than over-read.
        gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(length - i));
        if (c == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out += kReplacement;
            i += InvalidLength(reinterpret_cast<const unsigned char*>(p), length - i);
            continue;
        }
        size_t n = static_cast<size_t>(g_utf8_next_char(p) - p);
        if (IsUnwantedControl(c))
            out += kReplacement;
        else
            out.append(p, n);
        i += n;
    }
    return out;
}

}  // namespace standin
