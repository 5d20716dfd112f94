// The byte cores' vector walks. The build targets plain i686, so SSE2 and SSSE3 code is
// compiled only into functions marked SSE2_TARGET / SSSE3_TARGET and run only when the CPU
// says it has the instructions; every core keeps its portable walk, which gives the same
// bytes and is what runs otherwise. Tests and fuzzers cap the walks to run the same inputs
// through each one the CPU has.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#define HAVE_SSE2_WALKS 1
#define HAVE_SSSE3_WALKS 1
#define SSE2_TARGET __attribute__((target("sse2")))
#define SSSE3_TARGET __attribute__((target("ssse3")))
// The outer function of a vector walk: what it calls is inlined into it, where the vector
// helpers may go, so that no call is left in the loop.
#define SSE2_WALK __attribute__((target("sse2"), flatten))
#define SSSE3_WALK __attribute__((target("ssse3"), flatten))
#include <emmintrin.h>
#include <tmmintrin.h>
#else
#define HAVE_SSE2_WALKS 0
#define HAVE_SSSE3_WALKS 0
#define SSE2_TARGET
#define SSSE3_TARGET
#define SSE2_WALK
#define SSSE3_WALK
#endif

namespace simd {

// The walks from the plainest up; each needs what the ones before it need.
enum class Walk { kPortable, kSSE2, kSSSE3 };

namespace detail {

inline Walk CpuBestWalk() {
#if HAVE_SSE2_WALKS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse2"))
        return Walk::kSSSE3;
    if (__builtin_cpu_supports("sse2"))
        return Walk::kSSE2;
#endif
    return Walk::kPortable;
}

inline Walk& Cap() {
    static Walk cap = Walk::kSSSE3;
    return cap;
}

}  // namespace detail

// The best walk the CPU can run, whatever SetWalkCap said.
inline Walk BestWalk() {
    static const Walk best = detail::CpuBestWalk();
    return best;
}

// The walk the cores take: the best the CPU has, up to the cap.
inline Walk CurrentWalk() {
    Walk best = BestWalk(), cap = detail::Cap();
    return best < cap ? best : cap;
}

inline bool UseSSE2() { return CurrentWalk() >= Walk::kSSE2; }
inline bool UseSSSE3() { return CurrentWalk() >= Walk::kSSSE3; }
inline bool HaveSSE2() { return BestWalk() >= Walk::kSSE2; }

// For tests and fuzzers: the best walk the cores may take (kPortable: the portable walks
// only); SetWalkCap(Walk::kSSSE3) undoes it.
inline void SetWalkCap(Walk cap) { detail::Cap() = cap; }

inline const char* WalkName(Walk w) {
    switch (w) {
    case Walk::kPortable: return "portable";
    case Walk::kSSE2: return "SSE2";
    case Walk::kSSSE3: return "SSSE3";
    }
    return "?";
}

#if HAVE_SSSE3_WALKS
namespace detail {

// For each 4-bit mask of escapes among four lanes, where their output comes from in the
// lanes' interleaved forms (the byte, its two hexadecimal digits and the escape's marker:
// four bytes a lane), and how long it is.
struct Expansion {
    unsigned char from[16][16];
    unsigned char length[16];
};

constexpr Expansion MakeExpansion() {
    Expansion e{};
    for (int m = 0; m < 16; ++m) {
        int n = 0;
        for (int k = 0; k < 4; ++k) {
            if (m & (1 << k)) {
                e.from[m][n++] = static_cast<unsigned char>(4 * k + 3);
                e.from[m][n++] = static_cast<unsigned char>(4 * k + 1);
                e.from[m][n++] = static_cast<unsigned char>(4 * k + 2);
            } else {
                e.from[m][n++] = static_cast<unsigned char>(4 * k);
            }
        }
        e.length[m] = static_cast<unsigned char>(n);
        for (int k = n; k < 16; ++k)
            e.from[m][k] = 0x80;
    }
    return e;
}

inline constexpr Expansion kExpansion = MakeExpansion();

SSSE3_TARGET inline char* ExpandQuarter(char* p, __m128i forms, unsigned escapes) {
    const unsigned m = escapes & 15u;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_shuffle_epi8(forms, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kExpansion.from[m]))));
    return p + kExpansion.length[m];
}

}  // namespace detail

// The sixteen bytes of v stored from p on, each as it is or, where its bit in `escapes` is
// set, as `marker` and its two upper-case hexadecimal digits; returns where they end. Four
// lanes are expanded by one byte shuffle at a time, and each stores sixteen bytes: up to
// 52 bytes past p are written, so 64 must be there to write into.
SSSE3_TARGET inline char* ExpandEscapes(char* p, __m128i v, unsigned escapes, char marker) {
    const __m128i digits = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(v, nibble));
    const __m128i byteHigh0 = _mm_unpacklo_epi8(v, high), byteHigh1 = _mm_unpackhi_epi8(v, high);
    const __m128i lowMarker0 = _mm_unpacklo_epi8(low, _mm_set1_epi8(marker)),
                  lowMarker1 = _mm_unpackhi_epi8(low, _mm_set1_epi8(marker));
    p = detail::ExpandQuarter(p, _mm_unpacklo_epi16(byteHigh0, lowMarker0), escapes);
    p = detail::ExpandQuarter(p, _mm_unpackhi_epi16(byteHigh0, lowMarker0), escapes >> 4);
    p = detail::ExpandQuarter(p, _mm_unpacklo_epi16(byteHigh1, lowMarker1), escapes >> 8);
    return detail::ExpandQuarter(p, _mm_unpackhi_epi16(byteHigh1, lowMarker1), escapes >> 12);
}
#endif

#if HAVE_SSE2_WALKS
// The bytes of v from low to high (ASCII ranges). Signed compares: every byte from 0x80 up
// is below all of them.
SSE2_TARGET inline __m128i InRange(__m128i v, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(high + 1)), v));
}
#endif

namespace detail {

struct ByteBits {
    unsigned char count[256];
};

constexpr ByteBits MakeByteBits() {
    ByteBits b{};
    for (int v = 0; v < 256; ++v)
        b.count[v] = static_cast<unsigned char>((v & 1) + ((v >> 1) & 1) + ((v >> 2) & 1) + ((v >> 3) & 1) +
                                                ((v >> 4) & 1) + ((v >> 5) & 1) + ((v >> 6) & 1) + (v >> 7));
    return b;
}

inline constexpr ByteBits kByteBits = MakeByteBits();

}  // namespace detail

// The set bits of a 16-bit byte mask (from _mm_movemask_epi8): two lookups, which the plain
// i686 target has no instruction for.
inline unsigned BitCount16(unsigned v) {
    return detail::kByteBits.count[v & 0xFFu] + detail::kByteBits.count[(v >> 8) & 0xFFu];
}

}  // namespace simd
