// Base64 content-transfer encoding (standard alphabet, "=" padding, CR LF line breaks) on
// plain bytes. The caller sizes the result with EncodedLength / DecodedLength, allocates it
// once and lets Encode / Decode fill it; no host or string type is involved.
//
//
// The cores' shape and their "too long" count: foundation/counts.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/counts.h"

namespace base64 {

// The 64 characters, value 0 to 63 in order.
extern const char kBase64Alphabet[65];

// Value of each byte as an alphabet character, 0xFF for every other byte ("=" included):
// a table of 256 entries, made at compile time.
const unsigned char* Base64DecodeTable();

// The wrap width rounded down to a multiple of 4 (77 -> 76, 1..3 -> 0); 0 or below means
// no line breaks.
int32_t LineWidth(int32_t lineWrap);

// Encoding. The arithmetic alone: ((length + 2) / 3) * 4 characters, plus CR LF after
// every full line of LineWidth characters, the last line included.
int32_t EncodedLengthFor(size_t length, int32_t lineWrap);
// EncodedLengthFor(length, lineWrap); the bytes themselves are not read.
int32_t EncodedLength(const char* data, size_t length, int32_t lineWrap);
// Reads nothing past data + length.
int32_t Encode(const char* data, size_t length, char* out, int32_t room, int32_t lineWrap);

// Four characters from in[0..2]; remaining is the number of input bytes not yet consumed
// (1, 2, or 3 and more). Bytes past the end must be passed as 0.
void EncodeBase64Group(const unsigned char in[3], size_t remaining, char out[4]);

// Decoding. Number of alphabet characters before the first "=" (or the end). Everything
// else is skipped by the decoder, and everything from the first "=" on is ignored.
size_t CountDecodable(const char* data, size_t length);
// The arithmetic alone: (3 * decodable) / 4 bytes; a trailing pair gives one byte, a triple
// two, and a single leftover character nothing.
int32_t DecodedLengthFor(size_t decodable);
// DecodedLengthFor(CountDecodable(data, length)).
int32_t DecodedLength(const char* data, size_t length);
// The first `room` bytes that the alphabet characters make: room counts only the
// characters before the first "=", so the filler stops before any that follow it.
int32_t Decode(const char* data, size_t length, char* out, int32_t room);

// Writes out[0], then out[1] unless c[2] is "=", then out[2] unless c[3] is "="; returns
// the number of bytes written.
int DecodeBase64Group(const char c[4], unsigned char out[3]);

}  // namespace base64
