// The byte cores count in 64 bits, so that no input length can wrap a count, and hand the
// count over as the 32-bit size a host string takes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// `size` as a 32-bit count, or `tooLong` (the core's own negative marker) when it does not fit.
constexpr int32_t FitCount(uint64_t size, int32_t tooLong) {
    return size > INT32_MAX ? tooLong : static_cast<int32_t>(size);
}

// How many of the `length` bytes at `in` are counted: `counted` gives 0 or 1 for a byte.
// Four sums side by side, so that the adds do not wait on each other.
template <class Counted>
size_t CountBytes(const unsigned char* in, size_t length, Counted counted) {
    size_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    size_t i = 0;
    for (; length - i >= 4; i += 4) {
        c0 += counted(in[i]);
        c1 += counted(in[i + 1]);
        c2 += counted(in[i + 2]);
        c3 += counted(in[i + 3]);
    }
    for (; i < length; ++i) c0 += counted(in[i]);
    return c0 + c1 + c2 + c3;
}
