// The byte cores count in 64 bits, so that no input length can wrap a count, and hand the
// count over as the 32-bit size a host string takes.
#pragma once

#include <stdint.h>

// `size` as a 32-bit count, or `tooLong` (the core's own negative marker) when it does not fit.
constexpr int32_t FitCount(uint64_t size, int32_t tooLong) {
    return size > INT32_MAX ? tooLong : static_cast<int32_t>(size);
}
