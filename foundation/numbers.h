// Numbers to text and back: radix parsing of digit runs, decimal and radix formatting,
// four-character codes and two- and four-byte values packed into strings. Nothing here
// fails: malformed text yields the value of what could be read. Formatted results are
// labelled kEncodingASCII, four-character codes kEncodingMacRoman.
#pragma once

#include "foundation/string.h"

// How the radix formatters read the value behind a pointer. Each signed/unsigned pair
// formats the bits the same way, as an unsigned number; any other value gives "".
enum eInterpretAs {
    kInterpretAsSInt8 = 0,
    kInterpretAsUInt8 = 1,
    kInterpretAsSInt16 = 2,
    kInterpretAsUInt16 = 3,
    kInterpretAsSInt32 = 4,
    kInterpretAsUInt32 = 5,
    kInterpretAsSInt64 = 6,
    kInterpretAsUInt64 = 7
};

// Value of the digits among the len bytes at s (32-bit, wrapping). Any other byte is
// skipped and sets *bad (when bad is given); parsing goes on after it.
int HexVal(unsigned char* s, int len, unsigned char* bad);
int OctVal(unsigned char* s, int len, unsigned char* bad);
int BinVal(unsigned char* s, int len, unsigned char* bad);

string ultoa(long v);                   // decimal, "%ld"
string ulltoa(long long v);             // decimal, "-" before negative values
string uulltoa(unsigned long long v);
// "%e" when scientific, else "%g"; a zero of either sign prints as positive zero.
string udtoa(double x, unsigned char scientific);
// Exactly 8 upper-case hexadecimal digits of the low 32 bits.
string ultohexa(unsigned long v);

// Digits of v read as an unsigned 32-bit value; no leading zeros, no prefix; 0 is "0".
string HexToString(long v);
string OctToString(long v);
string BinToString(long v);
// The same for the value of the width given by how, read at p in machine order.
string HexToString(void* p, eInterpretAs how);
string OctToString(void* p, eInterpretAs how);
string BinToString(void* p, eInterpretAs how);

// Four bytes, the most significant first.
string FourCharCodeToString(unsigned long code);
// s in Mac Roman; exactly 4 bytes are read most significant first, any other length
// gives '????' (0x3F3F3F3F).
unsigned long StringToFourCharCode(string s);

string WriteShortAsBits(unsigned short v);  // low byte, then high byte
string WriteLongAsBits(unsigned long v);    // 4 bytes, most significant first
unsigned short ReadShortAsBits(unsigned char const* p);
unsigned long ReadLongAsBits(unsigned char const* p);

// Copies the Pascal string src (length byte and that many bytes); the areas may overlap.
void pstrcpy(unsigned char* dst, unsigned char const* src);
