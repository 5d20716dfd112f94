/*
 * Converts shorts, 4-byte longs and doubles between little-endian machine order and big-endian
 * order by reversing their bytes. The value conversions and the typed loads and stores share one
 * templated reversal built on swapBytes, and they reach memory through byte copies rather than
 * typed pointers. hstoredouble8 is the exception: it copies without reversing.
 */
#include "foundation/byteorder.h"

#include <stdint.h>

#include "foundation/bytestring.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the network-order conversions reverse unconditionally");
static_assert(sizeof(double) == 8, "doubles travel as 8 bytes");

void swapBytes(char* p, int n) {
    // Stopping at n / 2 leaves the middle byte of an odd run in place; going on to n would swap
    // each pair back.
    for (int i = 0; i < n / 2; ++i) {
        char c = p[i];
        p[i] = p[n - 1 - i];
        p[n - 1 - i] = c;
    }
}

namespace {

template <typename T>
T Reversed(T v) {
    swapBytes(reinterpret_cast<char*>(&v), sizeof v);
    return v;
}

template <typename T>
void StoreReversed(void* dst, T v) {
    v = Reversed(v);
    umemcpy(dst, &v, sizeof v);
}

template <typename T>
T LoadReversed(void const* src) {
    T v;
    umemcpy(&v, src, sizeof v);
    return Reversed(v);
}

}  // namespace

// Narrowing to 32 bits first matters where long has 8 bytes: 1 becomes 0x01000000 instead of
// landing in the upper half.
unsigned long uhtonl(unsigned long v) { return Reversed(static_cast<uint32_t>(v)); }
short uhtons(short v) { return Reversed(v); }
double uhtond(double v) { return Reversed(v); }

long SwapEndianLong(long v) { return Reversed(static_cast<int32_t>(v)); }
short SwapEndianShort(short v) { return Reversed(v); }
double SwapEndianDouble(double v) { return Reversed(v); }

void nstoreshort(void* dst, short v) { StoreReversed(dst, v); }
void nstorelong(void* dst, long v) { StoreReversed(dst, static_cast<int32_t>(v)); }

void nloadshort(short* out, void* src) { *out = LoadReversed<short>(src); }
short nloadshort(void* src) { return LoadReversed<short>(src); }
// Loading as int32_t carries the sign into a wider long: bytes FF FF FF FE give -2.
void nloadlong(long* out, void* src) { *out = LoadReversed<int32_t>(src); }
long nloadlong(void* src) { return LoadReversed<int32_t>(src); }

void nstorebytes(void* dst, void* src, int n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    unsigned char const* s = static_cast<unsigned char const*>(src);
    for (int i = 0; i < n; ++i) d[i] = s[n - 1 - i];
}

void hstoredouble8(void* dst, double v) { umemcpy(dst, &v, sizeof v); }
double hloaddouble8(void* src) { return LoadReversed<double>(src); }
