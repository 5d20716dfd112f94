// "EncodeQuotedPrintable" and "DecodeQuotedPrintable" on host strings, over the
// quoted-printable byte core.
#include "inetstandards/core/qp_core.h"
#include "inetstandards/hoststring.h"

VORNstringStruct* EncodeQuotedPrintableRoutine(VORNstringStruct* data) {
    return EncoderRoutine(data, quotedprintable::EncodedLength, quotedprintable::Encode);
}

VORNstringStruct* DecodeQuotedPrintableRoutine(VORNstringStruct* data, VORNtextEncodingStruct* encoding) {
    return DecoderRoutine(data, encoding, quotedprintable::DecodedLength, quotedprintable::Decode);
}
