// "EncodeBase64" and "DecodeBase64" on host strings, over the Base64 byte core.
#include "inetstandards/core/base64_core.h"
#include "inetstandards/hoststring.h"
#include "inetstandards/inetstandards.h"

VORNstringStruct* EncodeBase64Routine(VORNstringStruct* data, int32_t lineWrap) {
    if (!data)
        return nullptr;
    VORNLockString(data);
    const char* text = data->CString();
    const uint32_t length = data->Length();
    VORNstringStruct* result = BuildFilledString(base64::EncodedLength(length, lineWrap), [&](char* out) {
        return base64::Encode(text, length, lineWrap, out);
    });
    VORNUnlockString(data);
    if (result)
        VORNSetStringEncoding(result, kEncodingASCII);
    return result;
}

VORNstringStruct* DecodeBase64Routine(VORNstringStruct* data, VORNtextEncodingStruct* encoding) {
    if (!data)
        return nullptr;
    VORNLockString(data);
    const char* text = data->CString();
    const uint32_t length = data->Length();
    const size_t decodable = base64::CountDecodable(text, length);
    VORNstringStruct* result = BuildFilledString(base64::DecodedLength(decodable), [&](char* out) {
        return base64::Decode(text, length, decodable, out);
    });
    VORNUnlockString(data);
    if (!result)
        return nullptr;
    return DefineResultEncoding(result, encoding);
}
