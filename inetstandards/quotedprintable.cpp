// "EncodeQuotedPrintable" and "DecodeQuotedPrintable" on host strings, over the
// quoted-printable byte core.
#include "inetstandards/core/qp_core.h"
#include "inetstandards/hoststring.h"

// A single "=" counts as 3, so "=3D" fills a 3-byte string; a count of kQuotedPrintableTooLong is
// negative and skips the filler.
VORNstringStruct* EncodeQuotedPrintableRoutine(VORNstringStruct* data) {
    return EncoderRoutine(data, quotedprintable::EncodedLength, [](const char* text, uint32_t length, int32_t size, char* out) {
        return quotedprintable::Encode(text, length, out, size);
    });
}

// "=3D" counts as 1 and decodes to "="; the encoding plays no part until those bytes are written.
VORNstringStruct* DecodeQuotedPrintableRoutine(VORNstringStruct* data, VORNtextEncodingStruct* encoding) {
    return DecoderRoutine(data, encoding, quotedprintable::DecodedLength,
                          [](const char* text, uint32_t length, int32_t size, char* out) {
                              return quotedprintable::Decode(text, length, out, size);
                          });
}
