/*
 * Changes and compares the case of UTF-8 and two-byte text through one table of pairs, kCaseUpper
 * and kCaseLower. Two hash maps turn a code point into its row in that table; the first lookup
 * fills them, and the single-character functions then read the opposite column of the row. The
 * string functions decode a character, pass it through MapChar and append the result to a new
 * buffer, while the comparisons walk both texts and let UnicodeCharCompare decide at the first
 * difference. Lengths are in bytes, for two-byte text too.
 */
#include <limits.h>

#include <new>

#include "foundation/intmap.h"
#include "foundation/unicode.h"

namespace {

// Made empty at load time, filled by the first case lookup.
IntMap<unsigned short> gUpperToIndex;
// Both maps hold row numbers, not characters, so a row found by either column leads to the other
// form.
IntMap<unsigned short> gLowerToIndex;
bool gCaseMapsBuilt = false;

// Entries of the upper column that are not capitals: lower-case letters and a mark
// that fold to a letter. They never stand for the capital of their folding, else
// upper-casing "mu" would give MICRO SIGN and "iota" a combining mark, and
// case-blind comparison would find "Mu" and "mu" different.
unsigned short const kFoldOnlySources[] = {
    0x00B5, 0x017F, 0x0345, 0x03C2, 0x03D0, 0x03D1, 0x03D5,
    0x03D6, 0x03F0, 0x03F1, 0x03F2, 0x03F5, 0x1E9B, 0x1FBE,
};

bool IsFoldOnlySource(unsigned short cp) {
    for (unsigned short s : kFoldOnlySources) {
        if (s == cp) return true;
    }
    return false;
}

// Downwards with overwriting: a lower-case code point that occurs several times ends
// mapped to its lowest index.
void BuildCaseMaps() {
    if (gCaseMapsBuilt) return;
    for (int i = kCaseTableSize - 1; i >= 0; i--) {
        // A code point that occurs several times in the upper column also ends at its lowest row.
        // Fold-only sources stay in this map, so lower-casing still folds them; only the way back
        // to them is left out below.
        gUpperToIndex.AddEntry(kCaseUpper[i], static_cast<unsigned short>(i));
        if (!IsFoldOnlySource(kCaseUpper[i]))
            gLowerToIndex.AddEntry(kCaseLower[i], static_cast<unsigned short>(i));
    }
    gCaseMapsBuilt = true;
}

// Decides where capitalisation starts a new word. Hyphen and apostrophe are not in the set, so
// "jean-luc" becomes "Jean-luc".
bool IsWhiteSpace(unsigned long cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           cp == 0x180E || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

enum class CaseMode { kUpper, kLower, kCapitalize };

// Maps one character; for capitalisation `upperNext` carries the state between calls.
unsigned long MapChar(unsigned long cp, CaseMode mode, bool& upperNext) {
    switch (mode) {
        case CaseMode::kUpper:
            return UnicodeCharToUpper(cp);
        case CaseMode::kLower:
            return UnicodeCharToLower(cp);
        case CaseMode::kCapitalize:
            break;
    }
    unsigned long const mapped = upperNext ? UnicodeCharToUpper(cp) : UnicodeCharToLower(cp);
    // Set from the unmapped character, after the mapping has used the old state. "hELLO wORLD"
    // gives "Hello World": the space sets the flag, "w" uses it, and "w" itself clears it for the
    // letters that follow.
    upperNext = IsWhiteSpace(cp);
    return mapped;
}

// Either output pointer may be null; without `out` the text is still mapped, to measure it, and
// then freed. Otherwise the caller owns the new[] buffer. Empty input gives a buffer holding just
// the zero, not null.
void MapUTF8(unsigned char* src, unsigned long len, unsigned char** out, unsigned long* outLen, CaseMode mode) {
    if (!out && !outLen) return;
    // The test keeps len + 5 from wrapping to a tiny allocation. A length that fails it and a
    // failed allocation both end as null with length 0.
    unsigned char* result = len <= ULONG_MAX - 5 ? new (std::nothrow) unsigned char[len + 5] : nullptr;
    if (!result) {
        if (out) *out = nullptr;
        if (outLen) *outLen = 0;
        return;
    }
    unsigned char* write = result;
    unsigned char* cursor = src;
    unsigned char const* const end = src + len;
    bool upperNext = true;
    // Each step appends at most 4 bytes and a zero while write <= result + len, so the
    // len + 5 bytes are never exceeded.
    while (cursor < end && write <= result + len) {
        // True when the lead byte announces more bytes than remain. What is there is decoded once,
        // and the cursor then goes straight to the end, so the loop stops instead of stepping by
        // the announced length.
        bool const cut = end - cursor < UTF8SequenceLength(*cursor);
        unsigned long const cp = UTF8Decode(cursor, end);
        write += UTF8Encode(MapChar(cp, mode, upperNext), write);
        if (cut) cursor = const_cast<unsigned char*>(end);
        else AdvanceUTF8(&cursor, end, 1);
    }
    *write = 0;
    // The terminating zero is not counted.
    if (outLen) *outLen = static_cast<unsigned long>(write - result);
    if (out) *out = result;
    else delete[] result;
}

// Unlike the UTF-8 version, the result has no terminator and its length is not reported: it has
// len / 2 units, an odd last byte being dropped. Null means fewer than two bytes of input or no
// memory; otherwise the caller owns the new[] array.
unsigned short* MapUCS2(unsigned short* src, unsigned long len, CaseMode mode) {
    unsigned long const units = len / 2;
    if (units == 0) return nullptr;
    unsigned short* result = new (std::nothrow) unsigned short[units];
    if (!result) return nullptr;
    bool upperNext = true;
    for (unsigned long i = 0; i < units; i++) result[i] = static_cast<unsigned short>(MapChar(src[i], mode, upperNext));
    return result;
}

}  // namespace

unsigned long UnicodeCharToUpper(unsigned long cp) {
    // The maps are keyed by 16-bit values, so higher code points have no entry and come back
    // unchanged.
    if (cp > 0xFFFF) return cp;
    BuildCaseMaps();
    unsigned short i;
    return gLowerToIndex.GetEntry(static_cast<int>(cp), i) ? kCaseUpper[i] : cp;
}

unsigned long UnicodeCharToLower(unsigned long cp) {
    if (cp > 0xFFFF) return cp;
    BuildCaseMaps();
    unsigned short i;
    return gUpperToIndex.GetEntry(static_cast<int>(cp), i) ? kCaseLower[i] : cp;
}

int UnicodeCharCompare(unsigned long a, unsigned long b, unsigned char ignoreCase) {
    if (a == b) return 0;
    if (ignoreCase) {
        // Order follows the capitals, which can differ from the plain order: "_" (0x5F) sorts
        // before "a" (0x61), but after it when case is ignored, since "a" then counts as 0x41.
        a = UnicodeCharToUpper(a);
        b = UnicodeCharToUpper(b);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

void UTF8ToUpper(unsigned char* src, unsigned long len, unsigned char** out, unsigned long* outLen) {
    MapUTF8(src, len, out, outLen, CaseMode::kUpper);
}

void UTF8ToLower(unsigned char* src, unsigned long len, unsigned char** out, unsigned long* outLen) {
    MapUTF8(src, len, out, outLen, CaseMode::kLower);
}

void UTF8Capitalize(unsigned char* src, unsigned long len, unsigned char** out, unsigned long* outLen) {
    MapUTF8(src, len, out, outLen, CaseMode::kCapitalize);
}

bool UTF8IsCaseless(unsigned char* text, unsigned long len) {
    // Needed here because the maps are queried directly, not through the functions that fill them
    // on demand. Empty text counts as caseless.
    BuildCaseMaps();
    unsigned char* cursor = text;
    unsigned char const* const end = text + len;
    while (cursor < end) {
        unsigned long const cp = UTF8DecodeAndAdvance(&cursor, end);
        unsigned short i;
        if (cp <= 0xFFFF &&
            (gUpperToIndex.GetEntry(static_cast<int>(cp), i) || gLowerToIndex.GetEntry(static_cast<int>(cp), i)))
            return false;
    }
    return true;
}

int UTF8StringCompare(unsigned char* a, unsigned long alen, unsigned char* b, unsigned long blen,
                      unsigned char ignoreCase) {
    unsigned char const* const aEnd = a + alen;
    unsigned char const* const bEnd = b + blen;
    while (a < aEnd && b < bEnd) {
        // The two decodes may run in either order; that is harmless because they advance separate
        // cursors.
        int const d = UnicodeCharCompare(UTF8DecodeAndAdvance(&a, aEnd), UTF8DecodeAndAdvance(&b, bEnd), ignoreCase);
        if (d != 0) return d;
    }
    // Reached when no difference was found before one text ran out: "ab" sorts before "abc". The
    // byte lengths decide, not the character counts.
    return alen < blen ? -1 : (alen > blen ? 1 : 0);
}

int UCS2StringCompare(unsigned short* a, unsigned long alen, unsigned short* b, unsigned long blen,
                      unsigned char ignoreCase) {
    unsigned long const aUnits = alen / 2;
    unsigned long const bUnits = blen / 2;
    for (unsigned long i = 0; i < aUnits && i < bUnits; i++) {
        int const d = UnicodeCharCompare(a[i], b[i], ignoreCase);
        if (d != 0) return d;
    }
    return alen < blen ? -1 : (alen > blen ? 1 : 0);
}

unsigned short* UCS2ToUpper(unsigned short* src, unsigned long len) { return MapUCS2(src, len, CaseMode::kUpper); }
unsigned short* UCS2ToLower(unsigned short* src, unsigned long len) { return MapUCS2(src, len, CaseMode::kLower); }
unsigned short* UCS2Capitalize(unsigned short* src, unsigned long len) {
    return MapUCS2(src, len, CaseMode::kCapitalize);
}
