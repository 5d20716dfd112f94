// What the host sees of the plug-in: the global methods of methods.def, registered in its order.
#include "inetstandards/inetstandards.h"

#include <string.h>

namespace {
// The host's option bits for these methods.
constexpr uint32_t kMethodFlags = 4;
}

#define VORN_CODEC(name, kind, declaration) \
    VORNmethodDefinition name##Method = {reinterpret_cast<const void*>(&name##Routine), 0, declaration, kMethodFlags};
#include "inetstandards/methods.def"

VORNmethodDefinition InternetStandardsMethods[kInternetStandardsMethodCount];
static_assert(sizeof InternetStandardsMethods == 16 * kInternetStandardsMethodCount,
              "16-byte records, as the host reads them");

VORNmoduleDefinition InternetStandardsModule = {
    kVORNInterfaceVersion, "InternetStandards", InternetStandardsMethods, kInternetStandardsMethodCount, {}};

namespace {
// Run by the loader before VORNPluginMain.
struct FillMethodTable {
    FillMethodTable() {
        const VORNmethodDefinition* inOrder[] = {
#define VORN_CODEC(name, kind, declaration) &name##Method,
#include "inetstandards/methods.def"
        };
        for (int i = 0; i < kInternetStandardsMethodCount; ++i)
            memcpy(&InternetStandardsMethods[i], inOrder[i], sizeof(VORNmethodDefinition));
    }
} gFillMethodTable;
}  // namespace

extern "C" void PluginEntry() {
#define VORN_CODEC(name, kind, declaration) VORNRegisterMethod(&name##Method);
#include "inetstandards/methods.def"
}
