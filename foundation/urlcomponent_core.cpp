#include "foundation/urlcomponent_core.h"
#include "foundation/counts.h"
#include "foundation/hexdigits.h"

#include <cstring>

#include "foundation/simd.h"

namespace urlcomponent {

namespace {

constexpr const char* kHexDigits = hexdigits::kUpper;

// 1 for the unreserved bytes; 0x80 to 0xFF are all reserved.
constexpr unsigned char kUnreserved[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00 controls
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10 controls
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0,  // 0x20  !"#$%&'()*+,-./
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0,  // 0x30 0123456789:;<=>?
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x40 @ABCDEFGHIJKLMNO
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1,  // 0x50 PQRSTUVWXYZ[\]^_
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x60 `abcdefghijklmno
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,  // 0x70 pqrstuvwxyz{|}~ DEL
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xA0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xB0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xC0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xD0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xE0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xF0
};

// What the encoder writes for each byte, as four bytes ("%XY" and a spare one, or the byte
// itself and three spare ones), so that the filler stores one whole entry and moves on by
// its length.
struct Forms {
    char form[256][4];
    unsigned char length[256];
};

constexpr Forms MakeForms() {
    Forms f{};
    for (int b = 0; b < 256; ++b) {
        f.length[b] = kUnreserved[b] ? 1 : 3;
        if (kUnreserved[b]) {
            f.form[b][0] = static_cast<char>(b);
        } else {
            f.form[b][0] = '%';
            f.form[b][1] = kHexDigits[b >> 4];
            f.form[b][2] = kHexDigits[b & 0x0F];
        }
    }
    return f;
}

constexpr Forms kForms = MakeForms();

// Value of a hexadecimal digit in either case; any other byte counts as 0.
struct HexValues {
    unsigned char value[256];
};

constexpr HexValues MakeHexValues() {
    HexValues h{};
    for (int c = 0; c < 256; ++c) {
        int v = hexdigits::Value(static_cast<unsigned char>(c));
        h.value[c] = static_cast<unsigned char>(v < 0 ? 0 : v);
    }
    return h;
}

constexpr HexValues kHex = MakeHexValues();

}  // namespace

bool IsUnreserved(unsigned char b) {
    return kUnreserved[b] != 0;
}

namespace {

size_t CountReservedPortable(const unsigned char* in, size_t length) {
    return CountBytes(in, length, [](unsigned char c) -> size_t { return kUnreserved[c] ^ 1u; });
}

#if HAVE_SSE2_WALKS
using simd::BitCount16;
using simd::InRange;

// 0xFF for the unreserved bytes of v.
SSE2_TARGET inline __m128i UnreservedBytes(__m128i v) {
    __m128i letters = _mm_or_si128(InRange(v, 'A', 'Z'), InRange(v, 'a', 'z'));
    __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
    return _mm_or_si128(letters, _mm_or_si128(InRange(v, '0', '9'), marks));
}

SSE2_TARGET size_t CountReservedSSE2(const unsigned char* in, size_t length) {
    size_t reserved = 0;
    size_t i = 0;
    for (; length - i >= 16; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        reserved += 16 - BitCount16(static_cast<unsigned>(_mm_movemask_epi8(UnreservedBytes(v))));
    }
    return reserved + CountReservedPortable(in + i, length - i);
}
#endif

}  // namespace

size_t CountReserved(const char* data, size_t length) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
#if HAVE_SSE2_WALKS
    if (simd::UseSSE2())
        return CountReservedSSE2(in, length);
#endif
    return CountReservedPortable(in, length);
}

int32_t EncodedLengthFor(size_t length, size_t reservedCount) {
    // Bounded first so that a 64-bit size_t cannot wrap the 64-bit sum.
    if (length > size_t(INT32_MAX) || reservedCount > length)
        return kCountTooLong;
    return FitCount(uint64_t(length) + 2 * uint64_t(reservedCount));
}

int32_t EncodedLength(const char* data, size_t length) {
    return EncodedLengthFor(length, CountReserved(data, length));
}

namespace {

#if HAVE_SSSE3_WALKS
// Sixteen bytes at a time, the reserved ones expanded by byte shuffles, while 64 bytes of
// the result are left to store into; returns how many input bytes it took.
SSSE3_WALK size_t EncodeSSSE3(const unsigned char* in, size_t length, char*& p, char* end) {
    size_t i = 0;
    while (length - i >= 16 && end - p >= 64) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const unsigned reserved = ~static_cast<unsigned>(_mm_movemask_epi8(UnreservedBytes(v))) & 0xFFFFu;
        p = simd::ExpandEscapes(p, v, reserved, '%');
        i += 16;
    }
    return i;
}
#endif

}  // namespace

int32_t Encode(const char* data, size_t length, char* out, int32_t room) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
    char* p = out;
    size_t i = 0;
#if HAVE_SSSE3_WALKS
    if (simd::UseSSSE3())
        i = EncodeSSSE3(in, length, p, out + room);
#endif
    // Whole entries while three more input bytes follow: each writes at least one byte,
    // so the spare bytes land where later output goes, never past the result.
    for (; i + 3 < length; ++i) {
        unsigned char b = in[i];
        std::memcpy(p, kForms.form[b], 4);
        p += kForms.length[b];
    }
    for (; i < length; ++i) {
        unsigned char b = in[i];
        if (kUnreserved[b]) {
            *p++ = static_cast<char>(b);
        } else {
            *p++ = '%';
            *p++ = kHexDigits[b >> 4];
            *p++ = kHexDigits[b & 0x0F];
        }
    }
    return static_cast<int32_t>(p - out);
}

namespace {

// 0x80 in each byte of the word that is "%", 0 elsewhere.
inline uint32_t PercentBytes(uint32_t w) {
    uint32_t x = w ^ 0x25252525u;
    return ~(((x & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | x | 0x7F7F7F7Fu);
}

// Escapes from i on, i being where no escape's digits are pending; the plain walk.
size_t CountEscapesFrom(const unsigned char* in, size_t i, size_t length, size_t escapes) {
    // While two more bytes follow, every "%" starts an escape; a shorter tail is plain bytes.
    while (length - i > 2) {
        if (in[i] == '%') {
            ++escapes;
            i += 3;
        } else {
            ++i;
        }
    }
    return escapes;
}

// Words without a "%" are passed over whole.
size_t CountEscapesPortable(const unsigned char* in, size_t length) {
    size_t escapes = 0;
    size_t i = 0;
    while (length - i > 6) {
        uint32_t w;
        std::memcpy(&w, in + i, 4);
        if (PercentBytes(w) == 0) {
            i += 4;
            continue;
        }
        // The "%" in this word are taken one by one; i then stands after them.
        size_t stop = i + 4;
        while (i < stop) {
            if (in[i] == '%') {
                ++escapes;
                i += 3;
            } else {
                ++i;
            }
        }
    }
    return CountEscapesFrom(in, i, length, escapes);
}

#if HAVE_SSE2_WALKS
// Sixteen bytes at a time: the "%" of a block all start escapes unless one stands within
// two bytes after another (or after the last of the block before), which is taken in order.
SSE2_TARGET size_t CountEscapesSSE2(const unsigned char* in, size_t length) {
    const __m128i percent = _mm_set1_epi8('%');
    size_t escapes = 0;
    size_t i = 0;
    unsigned pending = 0;  // leading bytes of the block that are the last escape's digits
    while (length - i >= 18) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, percent)));
        mask &= ~((1u << pending) - 1u);
        if (mask == 0) {
            pending = 0;
        } else if ((mask & ((mask >> 1) | (mask >> 2))) == 0) {
            escapes += BitCount16(mask);
            unsigned last = 31u - static_cast<unsigned>(__builtin_clz(mask));
            pending = last + 3 > 16 ? last + 3 - 16 : 0;
        } else {
            unsigned last = 0;
            while (mask) {
                last = static_cast<unsigned>(__builtin_ctz(mask));
                ++escapes;
                mask &= ~(7u << last);
            }
            pending = last + 3 > 16 ? last + 3 - 16 : 0;
        }
        i += 16;
    }
    return CountEscapesFrom(in, i + pending, length, escapes);
}
#endif

}  // namespace

size_t CountEscapes(const char* data, size_t length) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
#if HAVE_SSE2_WALKS
    if (simd::UseSSE2())
        return CountEscapesSSE2(in, length);
#endif
    return CountEscapesPortable(in, length);
}

int32_t DecodedLengthFor(size_t length, size_t escapeCount) {
    if (escapeCount > length / 3)
        return kCountTooLong;  // more escapes than the input can hold
    return FitCount(uint64_t(length) - 2 * uint64_t(escapeCount));
}

int32_t DecodedLength(const char* data, size_t length) {
    return DecodedLengthFor(length, CountEscapes(data, length));
}

namespace {

// From i on, i being where no escape's digits are pending: the plain walk.
char* DecodeFrom(const unsigned char* in, size_t i, size_t length, char* p) {
    // While two more bytes follow, a "%" is an escape.
    while (length - i > 2) {
        unsigned char b = in[i];
        if (b == '%') {
            *p++ = static_cast<char>((kHex.value[in[i + 1]] << 4) | kHex.value[in[i + 2]]);
            i += 3;
        } else {
            *p++ = static_cast<char>(b);
            ++i;
        }
    }
    // A shorter tail is copied as it is.
    for (; i < length; ++i)
        *p++ = static_cast<char>(in[i]);
    return p;
}

// Words without a "%" are copied whole.
char* DecodePortable(const unsigned char* in, size_t length, char* p) {
    size_t i = 0;
    while (length - i > 6) {
        uint32_t w;
        std::memcpy(&w, in + i, 4);
        if (PercentBytes(w) == 0) {
            std::memcpy(p, &w, 4);
            p += 4;
            i += 4;
            continue;
        }
        size_t stop = i + 4;
        while (i < stop) {
            unsigned char b = in[i];
            if (b == '%') {
                *p++ = static_cast<char>((kHex.value[in[i + 1]] << 4) | kHex.value[in[i + 2]]);
                i += 3;
            } else {
                *p++ = static_cast<char>(b);
                ++i;
            }
        }
    }
    return DecodeFrom(in, i, length, p);
}

#if HAVE_SSE2_WALKS
// Each block of sixteen bytes is stored whole and the output moves on to its first "%".
// That is safe while 48 or more bytes are left: they decode to at least sixteen.
SSE2_TARGET char* DecodeSSE2(const unsigned char* in, size_t length, char* p) {
    const __m128i percent = _mm_set1_epi8('%');
    size_t i = 0;
    while (length - i >= 48) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, percent)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        if (mask == 0) {
            p += 16;
            i += 16;
            continue;
        }
        unsigned t = static_cast<unsigned>(__builtin_ctz(mask));
        p += t;
        i += t;
        *p++ = static_cast<char>((kHex.value[in[i + 1]] << 4) | kHex.value[in[i + 2]]);
        i += 3;
    }
    return DecodeFrom(in, i, length, p);
}
#endif

}  // namespace

int32_t Decode(const char* data, size_t length, char* out, int32_t) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
#if HAVE_SSE2_WALKS
    if (simd::UseSSE2())
        return static_cast<int32_t>(DecodeSSE2(in, length, out) - out);
#endif
    return static_cast<int32_t>(DecodePortable(in, length, out) - out);
}

}  // namespace urlcomponent
