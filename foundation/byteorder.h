// Byte order: reversing byte runs, converting between machine order and network
// (big-endian) order, and storing or loading such values at unaligned addresses.
// The target machine is little-endian, so every host-to-network conversion is a
// reversal. "long" values are 4 bytes on the wire whatever the width of long.
#pragma once

// Reverses the n bytes at p in place; n of 1 or less changes nothing.
void swapBytes(char* p, int n);

unsigned long uhtonl(unsigned long v);  // the low 4 bytes of v, reversed
short uhtons(short v);
double uhtond(double v);
long SwapEndianLong(long v);            // the low 4 bytes of v, reversed, as a signed value
short SwapEndianShort(short v);
double SwapEndianDouble(double v);

// Most significant byte first; dst and src need no alignment.
void nstoreshort(void* dst, short v);
void nstorelong(void* dst, long v);     // 4 bytes
void nloadshort(short* out, void* src);
short nloadshort(void* src);
void nloadlong(long* out, void* src);   // 4 bytes, sign-extended into a wider long
long nloadlong(void* src);

// dst byte i := src byte n - 1 - i; n of 0 or less copies nothing. The areas must
// not overlap.
void nstorebytes(void* dst, void* src, int n);

// The 8 bytes of v in machine order, unchanged.
void hstoredouble8(void* dst, double v);
// The 8 bytes at src in reverse order: the inverse of nstorebytes of a double, not of
// hstoredouble8.
double hloaddouble8(void* src);
