/*
 * Wraps C library memory and string routines, and adds a byte search, a decimal parser and
 * comparisons of counted strings. Both uatol forms run one parser that differs only in its read
 * limit. The counted comparisons split on length: equal lengths go to the C library, unequal ones
 * to a shared loop that can fold case through kUpperCaseTable.
 */
#include "foundation/bytestring.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

// clang-format off
const unsigned char kUpperCaseTable[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,  // a-o
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,  // p-z
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0xE7, 0xCB, 0xE5, 0x80, 0xCC, 0x81, 0x82, 0x83, 0xE9,  // Mac Roman
    0xE6, 0xE8, 0xEA, 0xED, 0xEB, 0xEC, 0x84, 0xEE, 0xF1, 0xEF, 0x85, 0xCD, 0xF2, 0xF4, 0xF3, 0x86,  // accented
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xAE, 0xAF,  // ae, o-slash
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCE,  // oe
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD9, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,  // y-diaeresis
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0x49, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,  // dotless i
};
// clang-format on

// n 0 returns before the system call, so empty copies may pass null pointers.
void umemcpy(void* dst, void const* src, unsigned n) {
    // memmove rather than memcpy, so overlapping areas copy correctly too.
    if (n) memmove(dst, src, n);
}
void umemmove(void* dst, void const* src, unsigned n) {
    if (n) memmove(dst, src, n);
}
void umemset(void* p, char c, unsigned n) {
    if (n) memset(p, c, n);
}
void umemzero(void* p, unsigned n) {
    if (n) memset(p, 0, n);
}

int umemcmp(void const* text, void const* pattern, unsigned patternLen, unsigned textLen) {
    // An empty pattern counts as not found. The length test also keeps the unsigned textLen -
    // patternLen below from wrapping around.
    if (patternLen == 0 || textLen == 0 || patternLen > textLen) return -1;
    unsigned char const* t = static_cast<unsigned char const*>(text);
    // The last start that still fits is included: 5 bytes of text and a 2-byte pattern try offsets
    // 0 to 3.
    for (unsigned s = 0; s <= textLen - patternLen; s++) {
        if (memcmp(t + s, pattern, patternLen) == 0) return static_cast<int>(s);
    }
    return -1;
}

namespace {

// The shared body of both uatol forms; limit -1 reads up to the first non-digit.
long ParseDecimal(char const* s, long limit) {
    if (!s) return 0;
    long i = 0;
    // Checked before every read of s[i], so a counted string needs no terminator. Without a limit,
    // the terminating zero ends the scan because it is neither space, sign nor digit.
    auto more = [&] { return limit < 0 || i < limit; };
    while (more() && s[i] == ' ') i++;
    bool negative = false;
    // At most one sign is taken: "--5" stops at the second one and gives 0.
    if (more() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        i++;
    }
    uint32_t value = 0;  // 32-bit and wrapping, as on the target
    while (more() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10u + static_cast<uint32_t>(s[i] - '0');
        i++;
    }
    // Negating while still unsigned avoids signed overflow: "-2147483648" stays 0x80000000 and
    // converts to the lowest 32-bit value.
    if (negative) value = 0u - value;
    return static_cast<long>(static_cast<int32_t>(value));
}

// Byte by byte over the shorter length, then the shorter sorts first. Bytes are
// compared unsigned, as the equal-length paths (strncmp, strncasecmp) do.
int CompareUnequalLengths(char const* a, unsigned alen, char const* b, unsigned blen,
                          unsigned char const* map) {
    unsigned const common = alen < blen ? alen : blen;
    for (unsigned i = 0; i < common; i++) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        // Both bytes are mapped before comparing, so the order follows upper-case values as well:
        // '_' (0x5F) sorts after 'a' (mapped to 0x41).
        if (map) {
            ca = map[ca];
            cb = map[cb];
        }
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // Both callers handle equal lengths themselves, so a tie here means one string is a prefix of
    // the other: "ab" against "abc" gives -1.
    return alen < blen ? -1 : 1;
}

}  // namespace

long uatol(char const* s) { return ParseDecimal(s, -1); }
// A length of 0 or less must stop here, because the parser takes a negative limit as no limit.
long uatol(char const* s, int len) { return len <= 0 ? 0 : ParseDecimal(s, len); }
double uatod(char const* s) { return strtod(s, nullptr); }

unsigned long ustrlen(char const* s) { return strlen(s); }
char* ustrcpy(char* dst, char const* src) { return strcpy(dst, src); }
// The copy comes from malloc; the caller releases it with free.
char* OSstrdup(char const* s) { return strdup(s); }
// The buffer must already have room for both strings and the terminator; nothing is reallocated
// and *dst keeps its value.
void ustrcat(char** dst, char const* src) { strcat(*dst, src); }
unsigned char utoupper(unsigned char c) { return kUpperCaseTable[c]; }

int ustrcmp(char const* a, char const* b) { return strcmp(a, b); }

int ustrcmpi(char const* a, char const* b) {
    // Null sorts before any string and equals another null; strcasecmp itself needs two valid
    // pointers.
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    return strcasecmp(a, b);
}

int ustrcmp(char const* a, unsigned alen, char const* b, unsigned blen) {
    // Length 0 is settled without touching the pointers, so they may be null.
    if (alen == blen) return alen ? strncmp(a, b, alen) : 0;
    return CompareUnequalLengths(a, alen, b, blen, nullptr);
}

int ustrcmpi(char const* a, unsigned alen, char const* b, unsigned blen) {
    if (alen == blen) {
        // Null is told apart even at length 0: null against a non-null empty string gives -1,
        // where the case-sensitive form gives 0.
        if (!a) return b ? -1 : 0;
        if (!b) return 1;
        return alen ? strncasecmp(a, b, alen) : 0;
    }
    return CompareUnequalLengths(a, alen, b, blen, kUpperCaseTable);
}
