#include "inetstandards/core/base64_core.h"
#include "foundation/counts.h"

#include <cstring>

#include "foundation/simd.h"

namespace base64 {

constexpr char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

const unsigned char kNotInAlphabet = 0xFF;

// The two characters of every 12-bit value, so that a whole group of three bytes is two
// lookups; built from the alphabet at compile time.
struct CharacterPairs {
    char pair[4096][2];
};

constexpr CharacterPairs MakePairs() {
    CharacterPairs t{};
    for (int v = 0; v < 4096; ++v) {
        t.pair[v][0] = kBase64Alphabet[v >> 6];
        t.pair[v][1] = kBase64Alphabet[v & 0x3F];
    }
    return t;
}

// Each character's value already in place for its position in a group of four, and bit
// 31 for a byte outside the alphabet, so that a group is four lookups, three ORs and one
// test.
struct ShiftedValues {
    uint32_t at[4][256];
};

constexpr ShiftedValues MakeShifted() {
    ShiftedValues t{};
    for (int p = 0; p < 4; ++p)
        for (int b = 0; b < 256; ++b)
            t.at[p][b] = 0x80000000u;
    for (int v = 0; v < 64; ++v) {
        unsigned char c = static_cast<unsigned char>(kBase64Alphabet[v]);
        for (int p = 0; p < 4; ++p)
            t.at[p][c] = static_cast<uint32_t>(v) << (18 - 6 * p);
    }
    return t;
}

constexpr ShiftedValues kShifted = MakeShifted();

}  // namespace

namespace {

struct DecodeTable {
    unsigned char value[256];
};

constexpr DecodeTable MakeDecodeTable() {
    DecodeTable t{};
    for (int b = 0; b < 256; ++b)
        t.value[b] = kNotInAlphabet;
    for (int v = 0; v < 64; ++v)
        t.value[static_cast<unsigned char>(kBase64Alphabet[v])] = static_cast<unsigned char>(v);
    return t;
}

constexpr DecodeTable kDecode = MakeDecodeTable();

}  // namespace

const unsigned char* Base64DecodeTable() {
    return kDecode.value;
}

int32_t LineWidth(int32_t lineWrap) {
    int32_t w = lineWrap - (lineWrap & 3);
    return w > 0 ? w : 0;
}

int32_t EncodedLengthFor(size_t length, int32_t lineWrap) {
    // The result is never shorter than the data; bounding it first keeps a 64-bit size_t
    // from wrapping the 64-bit arithmetic below.
    if (length > size_t(INT32_MAX))
        return kCountTooLong;
    uint64_t n = (uint64_t(length) + 2) / 3 * 4;
    int32_t w = LineWidth(lineWrap);
    if (w > 0)
        n += 2 * (n / uint64_t(w));
    return FitCount(n);
}

int32_t EncodedLength(const char*, size_t length, int32_t lineWrap) {
    return EncodedLengthFor(length, lineWrap);
}

void EncodeBase64Group(const unsigned char in[3], size_t remaining, char out[4]) {
    out[0] = kBase64Alphabet[in[0] >> 2];
    out[1] = kBase64Alphabet[((in[0] & 3) << 4) | (in[1] >> 4)];
    out[2] = remaining == 1 ? '=' : kBase64Alphabet[((in[1] & 0x0F) << 2) | (in[2] >> 6)];
    out[3] = remaining <= 2 ? '=' : kBase64Alphabet[in[2] & 0x3F];
}

namespace {

// A line of `w` characters (0: no lines) that is full ends with CR LF; returns where the
// output goes on.
inline char* EndLineIfFull(char* p, int32_t w, int32_t& col) {
    if (w > 0 && col >= w) {
        *p++ = '\r';
        *p++ = '\n';
        col = 0;
    }
    return p;
}

}  // namespace

#if HAVE_SSSE3_WALKS
namespace {

// Twelve bytes into sixteen characters at a time: the bytes spread to one group per 32-bit
// lane, each group's four 6-bit values moved into bytes of their own by two multiplies,
// and the values turned into characters by the offset of their range, found with one byte
// shuffle. Sixteen characters are stored each time and only as many kept as the line has
// room for, so the output needs sixteen bytes past the characters kept (and the input
// sixteen past the bytes read: four are read and not used).
SSSE3_TARGET inline __m128i EncodeBlock(__m128i bytes) {
    const __m128i spread = _mm_shuffle_epi8(bytes, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    const __m128i high = _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(high, low);
    // 0 for 0-25 (then 13, below), 0 for 26-51, 1-10 for the digits, 11 for 62, 12 for 63.
    __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
    range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range));
}

// Whole groups from i while sixteen input bytes and eighteen bytes of room remain; i, p and
// col move on as the group loop's do.
SSSE3_WALK void EncodeBlocks(const unsigned char* in, size_t length, size_t& i, char*& p, char* end, int32_t w,
                             int32_t& col) {
    while (length - i >= 16 && end - p >= 18) {
        const __m128i chars = EncodeBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), chars);
        const int32_t groups = w > 0 && (w - col) / 4 < 4 ? (w - col) / 4 : 4;
        p += 4 * groups;
        i += 3 * static_cast<size_t>(groups);
        col += 4 * groups;
        p = EndLineIfFull(p, w, col);
    }
}

}  // namespace
#endif

int32_t Encode(const char* data, size_t length, char* out, int32_t room, int32_t lineWrap) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
    const int32_t w = LineWidth(lineWrap);
    char* p = out;
    int32_t col = 0;
    size_t i = 0;
    // Whole groups through the pair table while a full group remains; the line breaks as
    // below. The last group (and any short one) goes the general way.
    static constexpr CharacterPairs kPairs = MakePairs();
#if HAVE_SSSE3_WALKS
    if (simd::UseSSSE3())
        EncodeBlocks(in, length, i, p, out + room, w, col);
#endif
    while (length - i > 3) {
        // As many groups as both the line and the data have room for, with no test of the
        // column between them. Four bytes are read per group (the fourth belongs to the
        // next group or is the data's last byte, never past the end).
        size_t groups = (length - i - 1) / 3;
        if (w > 0 && groups > static_cast<size_t>((w - col) / 4))
            groups = static_cast<size_t>((w - col) / 4);
        for (size_t g = 0; g < groups; ++g, i += 3) {
            uint32_t word;
            std::memcpy(&word, in + i, 4);
            uint32_t v = __builtin_bswap32(word) >> 8;  // the group's 24 bits, first byte highest
            std::memcpy(p, kPairs.pair[v >> 12], 2);
            std::memcpy(p + 2, kPairs.pair[v & 0xFFF], 2);
            p += 4;
        }
        col += static_cast<int32_t>(4 * groups);
        p = EndLineIfFull(p, w, col);
    }
    for (; i < length; i += 3) {
        size_t remaining = length - i;
        const unsigned char* group = in + i;
        unsigned char tail[3] = {0, 0, 0};
        if (remaining < 3) {
            // The missing bytes count as 0; copy so nothing past the data is read.
            std::memcpy(tail, group, remaining);
            group = tail;
        }
        EncodeBase64Group(group, remaining, p);
        p += 4;
        col += 4;
        p = EndLineIfFull(p, w, col);
    }
    return static_cast<int32_t>(p - out);
}

namespace {

size_t CountAlphabetPortable(const unsigned char* in, size_t end) {
    const unsigned char* table = Base64DecodeTable();
    // The table's 0xFF marks every byte outside the alphabet.
    return CountBytes(in, end, [table](unsigned char c) -> size_t { return (table[c] >> 7) ^ 1u; });
}

#if HAVE_SSE2_WALKS
using simd::BitCount16;
using simd::InRange;

SSE2_TARGET size_t CountAlphabetSSE2(const unsigned char* in, size_t end) {
    size_t k = 0;
    size_t i = 0;
    for (; end - i >= 16; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i letters = _mm_or_si128(InRange(v, 'A', 'Z'), InRange(v, 'a', 'z'));
        __m128i rest = _mm_or_si128(InRange(v, '0', '9'),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))));
        k += BitCount16(static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letters, rest))));
    }
    return k + CountAlphabetPortable(in + i, end - i);
}
#endif

}  // namespace

size_t CountDecodable(const char* data, size_t length) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
    // Everything from the first "=" on is ignored: find it first, then count.
    const void* pad = std::memchr(data, '=', length);
    size_t end = pad ? static_cast<size_t>(static_cast<const char*>(pad) - data) : length;
#if HAVE_SSE2_WALKS
    if (simd::UseSSE2())
        return CountAlphabetSSE2(in, end);
#endif
    return CountAlphabetPortable(in, end);
}

int32_t DecodedLengthFor(size_t decodable) {
    if (decodable / 4 > size_t(INT32_MAX / 3))
        return kCountTooLong;
    return FitCount(3 * uint64_t(decodable) / 4);
}

int32_t DecodedLength(const char* data, size_t length) {
    return DecodedLengthFor(CountDecodable(data, length));
}

int DecodeBase64Group(const char c[4], unsigned char out[3]) {
    const unsigned char* table = Base64DecodeTable();
    unsigned v0 = table[static_cast<unsigned char>(c[0])];
    unsigned v1 = table[static_cast<unsigned char>(c[1])];
    out[0] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
    if (c[2] == '=')
        return 1;
    unsigned v2 = table[static_cast<unsigned char>(c[2])];
    out[1] = static_cast<unsigned char>((v1 << 4) | (v2 >> 2));
    if (c[3] == '=')
        return 2;
    unsigned v3 = table[static_cast<unsigned char>(c[3])];
    out[2] = static_cast<unsigned char>((v2 << 6) | v3);
    return 3;
}

#if HAVE_SSSE3_WALKS
namespace {

// Sixteen characters into twelve bytes at a time: each character checked against the
// alphabet by its two halves (a byte shuffle each: a character is in the alphabet when the
// classes of its halves share no bit) and given its value by the offset of its range, then
// the four 6-bit values of each group joined by two multiply-adds and the groups' bytes
// gathered by one shuffle. Sixteen bytes are stored; the whole groups of alphabet
// characters that the block starts with are kept, and their number returned: 4 when all
// sixteen are, fewer when a byte outside the alphabet stands in the way.
SSSE3_TARGET inline unsigned DecodeBlock(const unsigned char* in, char* out) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(chars, 4), _mm_set1_epi8(0x0F));
    const __m128i lowClass = _mm_shuffle_epi8(
        _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A),
        _mm_and_si128(chars, _mm_set1_epi8(0x0F)));
    const __m128i highClass = _mm_shuffle_epi8(
        _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10),
        high);
    const __m128i inside = _mm_cmpeq_epi8(_mm_and_si128(lowClass, highClass), _mm_setzero_si128());
    const unsigned outside = ~static_cast<unsigned>(_mm_movemask_epi8(inside)) & 0xFFFFu;
    const unsigned whole = static_cast<unsigned>(__builtin_ctz(outside | 0x10000u)) / 4;
    // The offset by the high half, "/" one place before the rest of its half ("+").
    const __m128i slash = _mm_cmpeq_epi8(chars, _mm_set1_epi8('/'));
    const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i values = _mm_add_epi8(chars, _mm_shuffle_epi8(offsets, _mm_add_epi8(slash, high)));
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes =
        _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return whole;
}

}  // namespace
#endif

int32_t Decode(const char* data, size_t length, char* out, int32_t room) {
    const unsigned char* table = Base64DecodeTable();
    // The alphabet characters are taken in order, the others passed over. Each byte still
    // to make needs 4/3 characters that come before the first "=", so while m - written
    // bytes remain, at least 4 (m - written) / 3 such characters follow: groups read as
    // whole ones below lie before the "=", and the last short group is cut to m.
    const int32_t m = room;
    int32_t written = 0;
    size_t i = 0;
#if HAVE_SSSE3_WALKS
    const bool blocks = simd::UseSSSE3();
#endif
    while (written < m && i < length) {
#if HAVE_SSSE3_WALKS
        // Sixteen alphabet characters at a time while sixteen bytes of room remain (so all
        // of them come before the first "=").
        // A line break between whole groups is passed over here; one inside a group goes to
        // the group loop.
        if (blocks) {
            while (length - i >= 16 && m - written >= 16) {
                const unsigned groups = DecodeBlock(reinterpret_cast<const unsigned char*>(data + i), out + written);
                // A branch rather than arithmetic on `groups`, so that the next block's load
                // need not wait for this one's check.
                if (groups == 4) {
                    written += 12;
                    i += 16;
                    continue;
                }
                written += 3 * static_cast<int32_t>(groups);
                i += 4 * groups;
                if (table[static_cast<unsigned char>(data[i])] != kNotInAlphabet)
                    break;
                while (i < length && table[static_cast<unsigned char>(data[i])] == kNotInAlphabet)
                    ++i;
            }
        }
#endif
        // Two groups of four alphabet characters at a time while there is room to store
        // each group's three bytes as one word (the fourth byte is written over next).
        while (length - i >= 8 && m - written >= 8) {
            const unsigned char* g = reinterpret_cast<const unsigned char*>(data + i);
            uint32_t v0 = kShifted.at[0][g[0]] | kShifted.at[1][g[1]] | kShifted.at[2][g[2]] | kShifted.at[3][g[3]];
            uint32_t v1 = kShifted.at[0][g[4]] | kShifted.at[1][g[5]] | kShifted.at[2][g[6]] | kShifted.at[3][g[7]];
            if ((v0 | v1) & 0x80000000u)
                break;
            uint32_t w0 = __builtin_bswap32(v0 << 8), w1 = __builtin_bswap32(v1 << 8);
            std::memcpy(out + written, &w0, 4);
            std::memcpy(out + written + 3, &w1, 4);
            written += 6;
            i += 8;
        }
        // Four alphabet characters in a row (all but the groups across a line break):
        // three whole bytes, which m always has room for while four characters remain.
        if (m - written >= 3 && length - i >= 4) {
            const unsigned char* g = reinterpret_cast<const unsigned char*>(data + i);
            uint32_t v = kShifted.at[0][g[0]] | kShifted.at[1][g[1]] | kShifted.at[2][g[2]] | kShifted.at[3][g[3]];
            if ((v & 0x80000000u) == 0) {
                out[written] = static_cast<char>(v >> 16);
                out[written + 1] = static_cast<char>(v >> 8);
                out[written + 2] = static_cast<char>(v);
                written += 3;
                i += 4;
                continue;
            }
            // A line break or other byte outside the alphabet where a group would start
            // is passed over on its own.
            if (table[g[0]] == kNotInAlphabet) {
                ++i;
                continue;
            }
        }
        char c[4];
        for (int j = 0; j < 4; ++j) {
            while (i < length && table[static_cast<unsigned char>(data[i])] == kNotInAlphabet)
                ++i;
            if (i < length) {
                c[j] = data[i++];
            } else {
                c[j] = '=';
            }
        }
        unsigned char bytes[3];
        int n = DecodeBase64Group(c, bytes);
        // A single leftover character would decode to a byte that m does not count.
        if (n > m - written)
            n = m - written;
        std::memcpy(out + written, bytes, static_cast<size_t>(n));
        written += n;
    }
    return written;
}

}  // namespace base64
