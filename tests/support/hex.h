// Bytes in hex for failure messages.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace testsupport {

// Upper-case pairs separated by spaces ("00 41 FF"); past `limit` bytes, "..." stands for
// the rest.
std::string Hex(const void* bytes, size_t n, size_t limit = SIZE_MAX);
inline std::string Hex(const std::string& bytes, size_t limit = SIZE_MAX) {
    return Hex(bytes.data(), bytes.size(), limit);
}

}  // namespace testsupport
