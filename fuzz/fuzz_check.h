// Assertions of the fuzz targets: a failed property prints what broke and aborts, so
// libFuzzer keeps the input as a crash artifact.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <memory>

#define FUZZ_CHECK(cond)                                                             \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            abort();                                                                 \
        }                                                                            \
    } while (0)

namespace fuzz {

// A heap block of exactly n bytes, so that AddressSanitizer reports a write or read one
// byte past the size the code under test computed.
inline std::unique_ptr<char[]> ExactBuffer(size_t n) {
    return std::unique_ptr<char[]>(new char[n]);
}

}  // namespace fuzz
