// The byte cores' SSE2 walks. The build targets plain i686, so SSE2 code is compiled only
// into functions marked SSE2_TARGET and run only when the CPU says it has SSE2; every core
// keeps its portable walk, which gives the same bytes and is what runs otherwise. Tests
// and fuzzers turn the SSE2 walks off to run the same inputs through both.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#define HAVE_SSE2_WALKS 1
#define SSE2_TARGET __attribute__((target("sse2")))
// The outer function of an SSE2 walk: what it calls is inlined into it, where the SSE2
// helpers may go, so that no call is left in the loop.
#define SSE2_WALK __attribute__((target("sse2"), flatten))
#include <emmintrin.h>
#else
#define HAVE_SSE2_WALKS 0
#define SSE2_TARGET
#define SSE2_WALK
#endif

namespace simd {

namespace detail {

inline bool CpuHasSSE2() {
#if HAVE_SSE2_WALKS
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

inline bool& SSE2Allowed() {
    static bool allowed = true;
    return allowed;
}

}  // namespace detail

// Whether the CPU has what the SSE2 walks need, whatever SetSSE2Allowed said.
inline bool HaveSSE2() {
    static const bool has = detail::CpuHasSSE2();
    return has;
}

// Whether the SSE2 walks run: the CPU has SSE2 and they have not been turned off.
inline bool UseSSE2() { return HaveSSE2() && detail::SSE2Allowed(); }

// For tests and fuzzers: false makes every core take its portable walk.
inline void SetSSE2Allowed(bool allowed) { detail::SSE2Allowed() = allowed; }

#if HAVE_SSE2_WALKS
// The bytes of v from low to high (ASCII ranges). Signed compares: every byte from 0x80 up
// is below all of them.
SSE2_TARGET inline __m128i InRange(__m128i v, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(high + 1)), v));
}
#endif

// The set bits of a 16-bit byte mask (from _mm_movemask_epi8).
inline unsigned BitCount16(unsigned v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return (v + (v >> 8)) & 0x1Fu;
}

}  // namespace simd
