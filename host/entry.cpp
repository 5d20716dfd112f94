#include "host/plugin.h"
#include "host/resolve.h"

VORNResolver gResolver;

void VORNPluginMain(VORNResolver resolver) {
    gResolver = resolver;
    // A host without the version routine gets no announcement rather than a call through null.
    typedef void (*RegisterVersion)(int);
    if (RegisterVersion announce = reinterpret_cast<RegisterVersion>(resolver ? resolver("RegisterPluginVersion") : nullptr))
        announce(kVORNInterfaceVersion);
    PluginEntry();
}

void* HCallResolver(const char* entryName) {
    return gResolver(entryName);
}
