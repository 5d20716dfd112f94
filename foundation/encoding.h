#pragma once

// Encoding ids, the encoding two strings meet in, and conversion through iconv.
// No function reports an error: a conversion that cannot be done gives the source
// unchanged, with its own label; callers that need to know compare labels.

#include "foundation/string.h"

// kEncodingUTF8 gives base 0x100, variant 0, format 2; any other id base = enc.
void GetEncodingAttributes(unsigned long enc, int& base, int& variant, int& format);

// 16-bit Unicode (ids 0x100 to 0x1FF) or UTF-32: text whose bytes cannot be taken
// as ASCII even when each is below 0x80.
bool IsWideEncoding(unsigned long enc);

// Whether ASCII text is, byte for byte, text of this encoding: false for the wide
// encodings and for EBCDIC (ids 3073, 3074), where "A" is 0xC1 and 0x41 is no letter.
bool IsASCIICompatible(unsigned long enc);

// Whether the bytes of s, labelled enc, are ASCII text: every byte below 0x80 in an
// ASCII-compatible encoding, and for ISO-2022-JP (id 2080) no escape byte either,
// since its shift sequences are 7-bit too.
bool BytesAreASCIIText(unsigned char const* p, unsigned long n, unsigned long enc);

// The iconv name of an id, or null when it has none (kEncodingUnknown stands for
// the system encoding).
char const* GetIconvEncodingName(unsigned long enc);

// src's bytes converted from `from` to `to`: a new storage labelled `to`, or src
// itself when the conversion cannot be done; either way one reference for the caller.
// Invalid or incomplete input bytes become one "?" each.
stringStorage* ConvertTextUnix(stringStorage* src, unsigned long from, unsigned long to);

// s in encoding `to`; ASCII-only text is relabelled, the last result is cached.
string ConvertEncoding(string s, unsigned long to);

// The encoding in which text of a and of b can be joined without converting either
// (ASCII joins any ASCII-compatible encoding);
// with allowWide, otherwise the Unicode encoding both should be converted to;
// kEncodingUnknown when there is none.
unsigned long CommonEncoding(unsigned long a, unsigned long b, unsigned char allowWide);

// Brings *a and *b into one encoding (re-pointing the handles) and returns it;
// kEncodingUnknown when a label is unknown or a conversion came back empty or
// could not be done (*a may then already be converted).
unsigned long ConvertToSameEncoding(string* a, string* b);

unsigned long GetEncodingFromFont(string fontName);  // kEncodingUTF8 for every font
unsigned long GetSystemEncoding();                    // kEncodingUTF8, computed once
string ConvertToSystemEncoding(string s);
