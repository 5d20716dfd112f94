// "EncodeQuotedPrintable" and "DecodeQuotedPrintable" on host strings, over the
// quoted-printable byte core.
#include "inetstandards/core/qp_core.h"
#include "inetstandards/hoststring.h"
#include "inetstandards/inetstandards.h"

VORNstringStruct* EncodeQuotedPrintableRoutine(VORNstringStruct* data) {
    if (!data)
        return nullptr;
    VORNLockString(data);
    const char* text = data->CString();
    const uint32_t length = data->Length();
    const int32_t size = quotedprintable::EncodedLength(text, length);
    VORNstringStruct* result = BuildFilledString(size, [&](char* out) {
        return quotedprintable::Encode(text, length, out, size);
    });
    VORNUnlockString(data);
    if (result)
        VORNSetStringEncoding(result, kEncodingASCII);
    return result;
}

VORNstringStruct* DecodeQuotedPrintableRoutine(VORNstringStruct* data, VORNtextEncodingStruct* encoding) {
    if (!data)
        return nullptr;
    VORNLockString(data);
    const char* text = data->CString();
    const uint32_t length = data->Length();
    const int32_t size = quotedprintable::DecodedLength(text, length);
    VORNstringStruct* result = BuildFilledString(size, [&](char* out) {
        return quotedprintable::Decode(text, length, out, size);
    });
    VORNUnlockString(data);
    if (!result)
        return nullptr;
    return DefineResultEncoding(result, encoding);
}
