// "EncodeBase64" and "DecodeBase64" on host strings, over the Base64 byte core.
#include "inetstandards/core/base64_core.h"
#include "inetstandards/hoststring.h"

VORNstringStruct* EncodeBase64Routine(VORNstringStruct* data, int32_t lineWrap) {
    return EncoderRoutine(
        data, [=](const char*, uint32_t length) { return base64::EncodedLength(length, lineWrap); },
        [=](const char* text, uint32_t length, int32_t, char* out) { return base64::Encode(text, length, lineWrap, out); });
}

VORNstringStruct* DecodeBase64Routine(VORNstringStruct* data, VORNtextEncodingStruct* encoding) {
    size_t decodable = 0;   // counted once, for the size and the fill
    return DecoderRoutine(
        data, encoding,
        [&](const char* text, uint32_t length) {
            decodable = base64::CountDecodable(text, length);
            return base64::DecodedLength(decodable);
        },
        [&](const char* text, uint32_t length, int32_t, char* out) {
            return base64::Decode(text, length, decodable, out);
        });
}
