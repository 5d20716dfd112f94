// Cutting, joining, appending, comparing, trimming, searching and splitting strings.
// Positions and counts are 0-based bytes. Out-of-range positions and counts never fail:
// they give the whole string or the empty string by the rules below. A result that is
// the whole argument shares its storage; any other non-empty result is a new storage
// with the argument's label. The members operator+=, CompareWithCase and Compare of
// string are defined with these functions.
#pragma once

#include "foundation/simplevector.h"
#include "foundation/string.h"

// The first n bytes; n <= 0 is empty, n >= Length() the whole string.
string left(string s, int n);
// The last n bytes; n <= 0 is empty, n >= Length() the whole string.
string right(string const& s, int n);
// From p to the end; p < 0 counts as 0, p >= Length() is empty.
string mid(string const& s, int p);
// min(n, Length() - p) bytes from p. A negative p shortens n by as much and starts at 0
// (so mid("abcdef", -2, 4) is "ab"); n <= 0 or p >= Length() is empty.
string mid(string const& s, int p, int n);

// a's bytes then b's. Different labels are first brought to one encoding
// (ConvertToSameEncoding); an empty side gives the other side itself.
string operator+(string const& a, string const& b);
// a's bytes then the byte ch, labelled kEncodingUnknown when ch is 0x80 or above (a
// lone byte of unknown meaning), kEncodingASCII when a is empty, else the encoding a
// and ASCII share (kEncodingUnknown for 16-bit Unicode).
string operator+(string const& a, char ch);

// Without leading / trailing / both spaces and tabs (carriage returns and line feeds are
// not white space).
string ltrim(string s);
string rtrim(string s);
string trim(string s);

// The code point cp as a one-character string in encoding enc: UTF-8 bytes, one UTF-16
// unit (the low 16 bits, no surrogate pair), or the UTF-8 form converted to enc.
string UnicodeChar(unsigned long cp, unsigned long enc);

// Replaces out's elements by the fields of s (as UTF-8) between occurrences of the code
// point delimiter, each labelled kEncodingUTF8. A delimiter at the very end adds no empty
// field after it; the empty string gives no field; a multi-byte sequence cut off by the
// end of s stays in the last field.
void SplitString(string s, long delimiter, SimpleVector<string>& out);

// Byte position of the first occurrence of needle in hay at or after start (start < 0
// counts as 0), or -1. Bytes are compared exactly; labels are ignored. An empty needle
// gives start unchanged (even a negative one) when hay is not empty.
int InternalInStrB(int start, string hay, string needle);
