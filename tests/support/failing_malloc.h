// For a test program linked with -Wl,--wrap=malloc: the calls of malloc in the objects
// linked into it (not those inside shared libraries) come here, and fail while the switch
// is on. Include it in exactly one source of the program.
#pragma once

#include <cstddef>

namespace testsupport {
inline bool gMallocFails = false;
}  // namespace testsupport

extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size) {
    return testsupport::gMallocFails ? nullptr : __real_malloc(size);
}
