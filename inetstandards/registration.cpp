// What the host sees of the plug-in: six global methods, registered in a fixed order.
#include "inetstandards/inetstandards.h"

#include <string.h>

namespace {
// The host's option bits for these methods.
constexpr uint32_t kMethodFlags = 4;
}

VORNmethodDefinition EncodeBase64Method = {
    reinterpret_cast<const void*>(&EncodeBase64Routine), 0,
    "EncodeBase64(data As String, lineWrap As Integer = 76) As String", kMethodFlags};
VORNmethodDefinition DecodeBase64Method = {
    reinterpret_cast<const void*>(&DecodeBase64Routine), 0,
    "DecodeBase64(data As String, encoding as TextEncoding = nil) As String", kMethodFlags};
VORNmethodDefinition EncodeQuotedPrintableMethod = {
    reinterpret_cast<const void*>(&EncodeQuotedPrintableRoutine), 0,
    "EncodeQuotedPrintable(data As String) As String", kMethodFlags};
VORNmethodDefinition DecodeQuotedPrintableMethod = {
    reinterpret_cast<const void*>(&DecodeQuotedPrintableRoutine), 0,
    "DecodeQuotedPrintable(data As String, encoding as TextEncoding = nil) As String", kMethodFlags};
VORNmethodDefinition EncodeURLComponentMethod = {
    reinterpret_cast<const void*>(&EncodeURLComponentRoutine), 0,
    "EncodeURLComponent(data As String) As String", kMethodFlags};
VORNmethodDefinition DecodeURLComponentMethod = {
    reinterpret_cast<const void*>(&DecodeURLComponentRoutine), 0,
    "DecodeURLComponent(data As String, encoding as TextEncoding = nil) As String", kMethodFlags};

VORNmethodDefinition InternetStandardsMethods[6];
static_assert(sizeof InternetStandardsMethods == 96, "six 16-byte records, as the host reads them");

VORNmoduleDefinition InternetStandardsModule = {
    kVORNInterfaceVersion, "InternetStandards", InternetStandardsMethods, 6, {}};

namespace {
// Run by the loader before VORNPluginMain.
struct FillMethodTable {
    FillMethodTable() {
        const VORNmethodDefinition* inOrder[6] = {
            &EncodeBase64Method,          &DecodeBase64Method,
            &EncodeQuotedPrintableMethod, &DecodeQuotedPrintableMethod,
            &EncodeURLComponentMethod,    &DecodeURLComponentMethod,
        };
        for (int i = 0; i < 6; ++i)
            memcpy(&InternetStandardsMethods[i], inOrder[i], sizeof(VORNmethodDefinition));
    }
} gFillMethodTable;
}  // namespace

extern "C" void PluginEntry() {
    VORNRegisterMethod(&EncodeBase64Method);
    VORNRegisterMethod(&DecodeBase64Method);
    VORNRegisterMethod(&EncodeQuotedPrintableMethod);
    VORNRegisterMethod(&DecodeQuotedPrintableMethod);
    VORNRegisterMethod(&EncodeURLComponentMethod);
    VORNRegisterMethod(&DecodeURLComponentMethod);
}
