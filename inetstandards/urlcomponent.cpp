// "EncodeURLComponent" and "DecodeURLComponent" on host strings, over the URL-component
// byte core that the foundation functions share.
#include "foundation/urlcomponent_core.h"
#include "inetstandards/hoststring.h"
#include "inetstandards/inetstandards.h"

VORNstringStruct* EncodeURLComponentRoutine(VORNstringStruct* data) {
    if (!data)
        return nullptr;
    VORNLockString(data);
    const char* text = data->CString();
    const uint32_t length = data->Length();
    VORNstringStruct* result = BuildFilledString(urlcomponent::EncodedLength(text, length), [&](char* out) {
        return urlcomponent::Encode(text, length, out);
    });
    VORNUnlockString(data);
    if (result)
        VORNSetStringEncoding(result, kEncodingASCII);
    return result;
}

VORNstringStruct* DecodeURLComponentRoutine(VORNstringStruct* data, VORNtextEncodingStruct* encoding) {
    if (!data)
        return nullptr;
    VORNLockString(data);
    const char* text = data->CString();
    const uint32_t length = data->Length();
    VORNstringStruct* result = BuildFilledString(urlcomponent::DecodedLength(text, length), [&](char* out) {
        return urlcomponent::Decode(text, length, out);
    });
    VORNUnlockString(data);
    if (!result)
        return nullptr;
    return DefineResultEncoding(result, encoding);
}
