// "EncodeURLComponent" and "DecodeURLComponent" on host strings, over the URL-component
// byte core that the foundation functions share.
#include "foundation/urlcomponent_core.h"
#include "inetstandards/hoststring.h"

VORNstringStruct* EncodeURLComponentRoutine(VORNstringStruct* data) {
    return EncoderRoutine(data, urlcomponent::EncodedLength, urlcomponent::Encode);
}

VORNstringStruct* DecodeURLComponentRoutine(VORNstringStruct* data, VORNtextEncodingStruct* encoding) {
    return DecoderRoutine(data, encoding, urlcomponent::DecodedLength, urlcomponent::Decode);
}
