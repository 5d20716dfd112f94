// The codec byte cores (Base64, quoted-printable, URL component) share one shape: a counting
// call (input, length, then options) gives the exact size of the result, the caller makes
// the result once at that size, and a filling call (input, length, output, room, then
// options), room being what the counting call gave for the same input, writes exactly that
// many bytes (no zero byte) and returns the count. A filler may store whole blocks ahead
// anywhere below out + room (written over later), never past it, and reads nothing past
// input + length.
//
// The cores count in 64 bits, so that no input length can wrap a count, and hand the count
// over as the 32-bit size a host string takes; a result that would not fit is counted as
// kCountTooLong, and the caller must then make no result rather than a short one, and not
// call the filler.
#pragma once

#include <stddef.h>
#include <stdint.h>

// What a counting pass gives for a result that would not fit a 32-bit count: the caller
// must then make no result rather than a short one.
constexpr int32_t kCountTooLong = -1;

// `size` as a 32-bit count, or kCountTooLong when it does not fit.
constexpr int32_t FitCount(uint64_t size) {
    return size > INT32_MAX ? kCountTooLong : static_cast<int32_t>(size);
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
