#pragma once

// UTF-8 stepping and coding, Unicode case mapping of code points and of UTF-8 and
// UCS-2 texts, case-aware comparison. Code points above U+FFFF have no case mapping.

// Simple case foldings of Unicode 3.2 (statuses C and S, BMP), sorted by kCaseUpper;
// generated from foundation/data/casefolding-3.2.txt.
enum { kCaseTableSize = 724 };
extern const unsigned short kCaseUpper[kCaseTableSize];
extern const unsigned short kCaseLower[kCaseTableSize];

// The replacement character that a sequence cut off by the end of the text decodes to.
inline constexpr unsigned long kReplacementChar = 0xFFFD;

// Forward by n characters (one byte, then over continuation bytes); never past end.
void AdvanceUTF8(unsigned char** cursor, unsigned char const* end, int n);
// Back by n characters (one byte, then back over continuation bytes); never before begin.
void BackupUTF8(unsigned char** cursor, unsigned char const* begin, int n);

// Writes the UTF-8 form of cp and a zero byte (out needs 5 bytes); returns the
// length of the form, 1 to 4, or 0 (only the zero byte) for cp above 0x1FFFFF.
int UTF8Encode(unsigned long cp, unsigned char* out);

// Bytes of the sequence that lead byte l announces: 1 to 4 (a continuation byte
// 0x80-0xBF or a byte from 0xF0 announces 4).
int UTF8SequenceLength(unsigned char l);

// Decodes the sequence at p by its lead byte (1 to 4 bytes; continuation bytes are
// not validated, a stray one is taken as a 4-byte lead). Reads as many bytes as the
// lead announces: use the bounded forms when the text may end inside a sequence.
unsigned long UTF8Decode(unsigned char* p);
unsigned long UTF8DecodeAndAdvance(unsigned char** cursor);

// Bounded forms: nothing at or beyond end is read. A sequence cut off by end yields
// kReplacementChar and the cursor moves to end; at end itself 0 is returned and the
// cursor stays.
unsigned long UTF8Decode(unsigned char const* p, unsigned char const* end);
unsigned long UTF8DecodeAndAdvance(unsigned char** cursor, unsigned char const* end);

unsigned long UnicodeCharToUpper(unsigned long cp);
unsigned long UnicodeCharToLower(unsigned long cp);
// -1, 0 or 1; with ignoreCase both sides are upper-cased first.
int UnicodeCharCompare(unsigned long a, unsigned long b, unsigned char ignoreCase);

// Case mapping of a UTF-8 text of len bytes into a new array (freed with delete[]),
// zero-terminated; *outLen gets the bytes written. With both out and outLen null
// nothing is done; with out null the array is freed. No memory: *out null, *outLen 0.
void UTF8ToUpper(unsigned char* src, unsigned long len, unsigned char** out, unsigned long* outLen);
void UTF8ToLower(unsigned char* src, unsigned long len, unsigned char** out, unsigned long* outLen);
// Upper-cases the first character and each one after white space, lower-cases the rest.
void UTF8Capitalize(unsigned char* src, unsigned long len, unsigned char** out, unsigned long* outLen);
// True when no character occurs in the case table (the empty text is caseless).
bool UTF8IsCaseless(unsigned char* text, unsigned long len);
// Character by character; then the shorter byte length sorts first.
int UTF8StringCompare(unsigned char* a, unsigned long alen, unsigned char* b, unsigned long blen,
                      unsigned char ignoreCase);

// UCS-2 texts; lengths are in bytes (units = length / 2). The mapping functions return
// a new array of the units (freed with delete[]), null when len is below 2 or no
// memory can be had.
int UCS2StringCompare(unsigned short* a, unsigned long alen, unsigned short* b, unsigned long blen,
                      unsigned char ignoreCase);
unsigned short* UCS2ToUpper(unsigned short* src, unsigned long len);
unsigned short* UCS2ToLower(unsigned short* src, unsigned long len);
unsigned short* UCS2Capitalize(unsigned short* src, unsigned long len);
