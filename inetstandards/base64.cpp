// "EncodeBase64" and "DecodeBase64" on host strings, over the Base64 byte core.
#include "inetstandards/core/base64_core.h"
#include "inetstandards/hoststring.h"

VORNstringStruct* EncodeBase64Routine(VORNstringStruct* data, int32_t lineWrap) {
    return EncoderRoutine(data, base64::EncodedLength, base64::Encode, lineWrap);
}

VORNstringStruct* DecodeBase64Routine(VORNstringStruct* data, VORNtextEncodingStruct* encoding) {
    return DecoderRoutine(data, encoding, base64::DecodedLength, base64::Decode);
}
