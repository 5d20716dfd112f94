// "EncodeURLComponent" and "DecodeURLComponent" on host strings, over the URL-component
// byte core that the foundation functions share.
#include "foundation/urlcomponent_core.h"
#include "inetstandards/hoststring.h"

VORNstringStruct* EncodeURLComponentRoutine(VORNstringStruct* data) {
    return EncoderRoutine(data, urlcomponent::EncodedLength, [](const char* text, uint32_t length, int32_t, char* out) {
        return urlcomponent::Encode(text, length, out);
    });
}

VORNstringStruct* DecodeURLComponentRoutine(VORNstringStruct* data, VORNtextEncodingStruct* encoding) {
    return DecoderRoutine(data, encoding, urlcomponent::DecodedLength,
                          [](const char* text, uint32_t length, int32_t, char* out) {
                              return urlcomponent::Decode(text, length, out);
                          });
}
