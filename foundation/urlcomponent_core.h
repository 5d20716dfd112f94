// Percent-encoding of URL components on plain bytes, shared by the inetstandards methods
// and the foundation string functions. No string type is involved: the caller counts,
// allocates once at the exact size and lets the filler write into its buffer.
//
// Unreserved bytes are A-Z, a-z, 0-9, "-", "_" and "."; every other byte, 0x80 and up
// included, is written as "%" and two upper-case hexadecimal digits. The decoder reads the
// digits in either case; a non-digit contributes four zero bits ("%G1" gives 0x01). Every
// other byte, "+" included, is copied unchanged.
//
// A "%" with fewer than two bytes after it ("ab%", "ab%4") starts no escape: it and what
// follows it are copied as they are. Nothing beyond the input is ever read.
//
// The cores' shape and their "too long" count: foundation/counts.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/counts.h"

namespace urlcomponent {

// True for the 65 byte values that are copied unchanged by the encoder.
bool IsUnreserved(unsigned char b);

// Encoding: one counting pass, then the filler.
size_t CountReserved(const char* data, size_t length);
// Arithmetic part of the count: length + 2 per reserved byte, or kCountTooLong (also for
// a reserved count above the length).
int32_t EncodedLengthFor(size_t length, size_t reservedCount);
// EncodedLengthFor(length, CountReserved(data, length)).
int32_t EncodedLength(const char* data, size_t length);
int32_t Encode(const char* data, size_t length, char* out, int32_t room);

// Decoding: the number of complete escapes ("%" and two more bytes, scanning with each
// escape taken as three bytes, so "%%41" holds one escape), then the filler.
size_t CountEscapes(const char* data, size_t length);
// Arithmetic part of the count: length - 2 per escape, or kCountTooLong (also for more
// escapes than length / 3).
int32_t DecodedLengthFor(size_t length, size_t escapeCount);
// DecodedLengthFor(length, CountEscapes(data, length)).
int32_t DecodedLength(const char* data, size_t length);
int32_t Decode(const char* data, size_t length, char* out, int32_t room);

}  // namespace urlcomponent
