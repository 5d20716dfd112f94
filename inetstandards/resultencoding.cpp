#include "inetstandards/inetstandards.h"

namespace {

typedef VORNstringStruct* (*DefineEncodingRoutine)(VORNstringStruct* s, VORNtextEncodingStruct* enc);

// The host's DefineEncoding; a null answer is not kept, so it is asked for again.
DefineEncodingRoutine gDefineEncoding = nullptr;

}  // namespace

VORNstringStruct* DefineResultEncoding(VORNstringStruct* decoded, VORNtextEncodingStruct* encoding) {
    if (!gDefineEncoding)
        gDefineEncoding = reinterpret_cast<DefineEncodingRoutine>(
            VORNLoadGlobalMethod(nullptr, "DefineEncoding( s as String, enc as TextEncoding ) as String"));
    if (!gDefineEncoding)
        return decoded;
    VORNstringStruct* labelled = gDefineEncoding(decoded, encoding);
    VORNUnlockString(decoded);
    return labelled;
}
