#pragma once

#include "host/plugin.h"

namespace vorn {
// Looks a host routine up on first use. A null answer is not remembered, so a host that
// gains the routine later is asked again.
inline void* Resolve(void*& cache, const char* hostName) {
    if (!cache && gResolver) cache = gResolver(hostName);
    return cache;
}
}  // namespace vorn
