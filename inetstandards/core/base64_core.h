// Base64 content-transfer encoding (standard alphabet, "=" padding, CR LF line breaks) on
// plain bytes. The caller sizes the result with EncodedLength / DecodedLength, allocates it
// once and lets Encode / Decode fill it; no host or string type is involved.
//
// Sizes are signed 32-bit counts, like the lengths of host strings; a result that would
// not fit one is reported as kBase64TooLong, and the caller must then make no result
// rather than a short one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base64 {

constexpr int32_t kBase64TooLong = -1;

// The 64 characters, value 0 to 63 in order.
extern const char kBase64Alphabet[65];

// Value of each byte as an alphabet character, 0xFF for every other byte ("=" included).
// Filled from kBase64Alphabet on first use.
const unsigned char* Base64DecodeTable();

// The wrap width rounded down to a multiple of 4 (77 -> 76, 1..3 -> 0); 0 or below means
// no line breaks.
int32_t LineWidth(int32_t lineWrap);

// ((length + 2) / 3) * 4 characters, plus CR LF after every full line of LineWidth
// characters, the last line included.
int32_t EncodedLength(size_t length, int32_t lineWrap);

// Four characters from in[0..2]; remaining is the number of input bytes not yet consumed
// (1, 2, or 3 and more). Bytes past the end must be passed as 0.
void EncodeBase64Group(const unsigned char in[3], size_t remaining, char out[4]);

// Writes exactly EncodedLength(length, lineWrap) characters (no zero byte) and returns
// that count. Reads nothing past data + length. Must not be called when the length is
// kBase64TooLong.
int32_t Encode(const char* data, size_t length, int32_t lineWrap, char* out);

// Number of alphabet characters before the first "=" (or the end). Everything else is
// skipped by the decoder, and everything from the first "=" on is ignored.
size_t CountDecodable(const char* data, size_t length);

// (3 * decodable) / 4 bytes: a trailing pair gives one byte, a triple two, and a single
// leftover character nothing.
int32_t DecodedLength(size_t decodable);

// Writes out[0], then out[1] unless c[2] is "=", then out[2] unless c[3] is "="; returns
// the number of bytes written.
int DecodeBase64Group(const char c[4], unsigned char out[3]);

// Writes exactly DecodedLength(decodable) bytes, where decodable is
// CountDecodable(data, length), and returns that count. Must not be called when the
// length is kBase64TooLong.
int32_t Decode(const char* data, size_t length, size_t decodable, char* out);

}  // namespace base64
