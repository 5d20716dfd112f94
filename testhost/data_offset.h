#pragma once

#include <stdint.h>

namespace testhost {

// Where the plug-in's data starts inside a host record (the records hold C++ members, so
// offsetof is not available).
template <class Record>
uint32_t DataOffset() {
    static Record probe;
    return static_cast<uint32_t>(reinterpret_cast<char*>(&probe.data) - reinterpret_cast<char*>(&probe));
}

}  // namespace testhost
