/*
 * Converts between code points and UTF-8 bytes and moves cursors over UTF-8 text. Decoding takes
 * the sequence length from the lead byte alone, then gathers payload bits without checking the
 * bytes that follow. Cursor stepping instead looks for runs of continuation bytes, so on malformed
 * text the two can stop at different places.
 */
#include "foundation/unicode.h"

namespace {

bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

unsigned long DecodeSequence(unsigned char const* p, int n) {
    switch (n) {
        case 1:
            return p[0];
        case 2:
            return (static_cast<unsigned long>(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        case 3:
            return (static_cast<unsigned long>(p[0] & 0x0F) << 12) | (static_cast<unsigned long>(p[1] & 0x3F) << 6) |
                   (p[2] & 0x3F);
        default:
            return (static_cast<unsigned long>(p[0] & 0x07) << 18) | (static_cast<unsigned long>(p[1] & 0x3F) << 12) |
                   (static_cast<unsigned long>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    }
}

}  // namespace

// A stray continuation byte (0x80 to 0xBF) and 0xF8 and up also fall through to 4.
int UTF8SequenceLength(unsigned char l) {
    if (l < 0x80) return 1;
    if ((l & 0xE0) == 0xC0) return 2;
    if ((l & 0xF0) == 0xE0) return 3;
    return 4;
}

// Stops early at end. A stray continuation byte counts as one character together with the
// continuation bytes after it.
void AdvanceUTF8(unsigned char** cursor, unsigned char const* end, int n) {
    unsigned char* p = *cursor;
    for (int i = 0; i < n && p < end; i++) {
        p++;
        while (p < end && IsContinuation(*p)) p++;
    }
    *cursor = p;
}

void BackupUTF8(unsigned char** cursor, unsigned char const* begin, int n) {
    unsigned char* p = *cursor;
    for (int i = 0; i < n && p > begin; i++) {
        p--;
        while (p > begin && IsContinuation(*p)) p--;
    }
    *cursor = p;
}

// Needs room for five bytes, the closing zero included. For example, 0x20AC becomes E2 82 AC.
// Surrogates are encoded like other values; above 0x1FFFFF the result is empty and 0 is returned.
int UTF8Encode(unsigned long cp, unsigned char* out) {
    int n;
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp <= 0xFFFF) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 3;
    } else if (cp <= 0x1FFFFF) {
        out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 4;
    } else {
        n = 0;
    }
    out[n] = 0;
    return n;
}

// Unbounded: up to three bytes after the first must be readable.
unsigned long UTF8Decode(unsigned char* p) { return DecodeSequence(p, UTF8SequenceLength(*p)); }

unsigned long UTF8DecodeAndAdvance(unsigned char** cursor) {
    int const n = UTF8SequenceLength(**cursor);
    unsigned long const cp = DecodeSequence(*cursor, n);
    *cursor += n;
    return cp;
}

// 0 means either the end or a real zero byte.
unsigned long UTF8Decode(unsigned char const* p, unsigned char const* end) {
    if (p >= end) return 0;
    int const n = UTF8SequenceLength(*p);
    if (end - p < n) return kReplacementChar;
    return DecodeSequence(p, n);
}

unsigned long UTF8DecodeAndAdvance(unsigned char** cursor, unsigned char const* end) {
    unsigned char* p = *cursor;
    if (p >= end) return 0;
    int const n = UTF8SequenceLength(*p);
    // A cut-off sequence consumes the whole remainder, so a loop up to end still finishes.
    if (end - p < n) {
        *cursor = const_cast<unsigned char*>(end);
        return kReplacementChar;
    }
    *cursor = p + n;
    return DecodeSequence(p, n);
}
