// Quoted-printable content-transfer encoding on plain bytes. The caller sizes the result
// with EncodedLength / DecodedLength, allocates it once and lets Encode / Decode fill it;
// counting and filling walk the input with one set of rules, so they always agree.
//
// Encoder: printable ASCII other than "=" is kept, CR LF pairs stay hard line breaks,
// everything else (a lone CR or LF included, and a space or tab before a line break or at
// the end) becomes "=" and two upper-case hexadecimal digits; soft line breaks ("=" CR LF)
// keep every line within 76 characters, and none is written after the last byte.
//
// Decoder: "=" CR LF, "=" CR and "=" LF are soft line breaks; "=" and two more bytes are
// an escape whose non-digits count as four zero bits; spaces and tabs before a CR, an LF
// or the end are dropped. An "=" cut off by the end of the data ("ab=", "ab=4") still
// yields its one byte, from the digits that are there, a missing digit counting as four
// zero bits like a non-digit: "ab=" gives "ab" and 0x00, "ab=4" gives "ab" and 0x40.
//
// The cores' shape and their "too long" count: foundation/counts.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/counts.h"

namespace quotedprintable {

int32_t EncodedLength(const char* data, size_t length);
int32_t Encode(const char* data, size_t length, char* out, int32_t room);

int32_t DecodedLength(const char* data, size_t length);
int32_t Decode(const char* data, size_t length, char* out, int32_t room);

}  // namespace quotedprintable
