#include "inetstandards/core/qp_core.h"
#include "foundation/counts.h"
#include "foundation/hexdigits.h"

#include <cstring>

#include "foundation/simd.h"

namespace quotedprintable {

namespace {

constexpr const char* kHexDigits = hexdigits::kUpper;
const unsigned char kCR = 0x0D;
const unsigned char kLF = 0x0A;

// Literal characters run to 75 columns before a soft break, and an escape never starts at
// column 68 or later, so no line is longer than 76 characters with its "=".
const size_t kMaxLiteralColumn = 74;
const size_t kMaxEscapeEnd = 71;
// Literals in a row after which the table walk hands over to the run scan.
const unsigned kStreak = 8;



// Byte classes, one table lookup per byte.
enum : unsigned char {
    kPlain = 0,    // encoder: literal; decoder: copied
    kEquals = 1,   // "="
    kBlank = 2,    // space or tab
    kBreak = 3,    // CR or LF
    kOther = 4,    // encoder: escaped; decoder: copied
};

struct Tables {
    unsigned char decodeClass[256];  // kPlain, kEquals, kBlank or kBreak
    unsigned char encodeClass[256];  // kPlain, kBlank or kOther
    unsigned char hexValue[256];     // digit value in either case, 0 for a non-digit
    unsigned char escape[256][4];    // "=" and two upper-case digits (and a spare byte)
    unsigned char form[2][256][4];   // what the encoder writes for the byte, with spare bytes;
                                     // [1]: for a blank before a line break, its escape
    unsigned char blank[256];        // 1 for a space or a tab
    unsigned char lineEnd[256];      // 1 for CR or LF
    unsigned char formLength[256];   // 1 for a literal or a blank, 3 for an escape, 0 for CR
};

constexpr Tables MakeTables() {
    Tables t{};
    for (int b = 0; b < 256; ++b) {
        unsigned char c = kPlain;
        if (b == '=') c = kEquals;
        else if (b == ' ' || b == '\t') c = kBlank;
        else if (b == kCR || b == kLF) c = kBreak;
        t.decodeClass[b] = c;
        if (b >= 0x21 && b <= 0x7E && b != '=') t.encodeClass[b] = kPlain;
        else if (b == ' ' || b == '\t') t.encodeClass[b] = kBlank;
        else t.encodeClass[b] = kOther;
        int v = hexdigits::Value(static_cast<unsigned char>(b));
        t.hexValue[b] = static_cast<unsigned char>(v < 0 ? 0 : v);
        t.escape[b][0] = '=';
        t.escape[b][1] = static_cast<unsigned char>(kHexDigits[b >> 4]);
        t.escape[b][2] = static_cast<unsigned char>(kHexDigits[b & 0x0F]);
        bool literal = t.encodeClass[b] != kOther;
        for (int k = 0; k < 4; ++k) {
            t.form[0][b][k] = literal ? (k == 0 ? static_cast<unsigned char>(b) : 0) : t.escape[b][k];
            t.form[1][b][k] = t.escape[b][k];
        }
        t.blank[b] = b == ' ' || b == '\t';
        t.lineEnd[b] = b == kCR || b == kLF;
        t.formLength[b] = b == kCR ? 0 : (literal ? 1 : 3);
    }
    return t;
}

constexpr Tables kTables = MakeTables();

// The counting pass: a sink that only adds up. The caller picks a count type wide enough
// that its input cannot wrap it.
template <class Size>
struct Counter {
    Size size = 0;
    void PutForm(const unsigned char*, unsigned n) { size += n; }
    void Put3(const unsigned char*) { size += 3; }
    void Put(unsigned char) { ++size; }
    void Put(const unsigned char*, size_t n) { size += static_cast<Size>(n); }
    // Input bytes whose output the counting pass has counted already, with their "=".
    void Skip(size_t n) { size += static_cast<Size>(n); }
};

// The filling pass: a sink that writes into the caller's buffer.
struct Writer {
    char* p;
    // How far stores may reach, the end of the result; and the end of the input, for reads
    // ahead.
    char* end;
    const unsigned char* inEnd;
    // Four bytes stored, n of them kept: the caller makes sure that at least three more
    // bytes of output follow, so the spare ones land where later output goes.
    void PutForm(const unsigned char* form, unsigned n) {
        std::memcpy(p, form, 4);
        p += n;
    }
    void Put(unsigned char b) { *p++ = static_cast<char>(b); }
    void Skip(size_t) {}
    // Three bytes from a table (an escape or a soft break).
    void Put3(const unsigned char* s) {
        std::memcpy(p, s, 3);
        p += 3;
    }
    // n bytes of the input.
    void Put(const unsigned char* s, size_t n) {
        // Most runs are short: sixteen bytes stored at once where both ends have room
        // (the ones past n are written over later), else a call to memcpy would cost more
        // than the copy.
        if (n <= 16 && end - p >= 16 && inEnd - s >= 16) {
            std::memcpy(p, s, 16);
        } else if (n > 32) {
            std::memcpy(p, s, n);
        } else {
            size_t k = 0;
            for (; n - k >= 4; k += 4)
                std::memcpy(p + k, s + k, 4);
            for (; k < n; ++k)
                p[k] = static_cast<char>(s[k]);
        }
        p += n;
    }
};

Writer MakeWriter(char* out, int32_t room, const char* data, size_t length) {
    return Writer{out, out + room, reinterpret_cast<const unsigned char*>(data) + length};
}

template <class Sink>
void SoftBreak(Sink& sink) {
    static const unsigned char kSoftBreak[3] = {'=', kCR, kLF};
    sink.Put3(kSoftBreak);
}

// The escape of `b` at column `col`, after a soft break where it would end past its column.
template <class Sink>
inline void PutEscape(Sink& sink, unsigned char b, size_t& col) {
    if (col + 4 > kMaxEscapeEnd) {
        SoftBreak(sink);
        col = 0;
    }
    sink.Put3(kTables.escape[b]);
    col += 3;
}

inline bool IsLineEnd(unsigned char b) {
    return b == kCR || b == kLF;
}

// Whether in[j] is written as it is: printable ASCII but "=", or a blank that neither ends
// the data nor stands before a CR or an LF.
inline bool IsLiteral(const unsigned char* in, size_t j, size_t length) {
    unsigned char c = kTables.encodeClass[in[j]];
    return c == kPlain || (c == kBlank && j + 1 < length && !IsLineEnd(in[j + 1]));
}

// The end of the run of literals from i, at most up to stop.
inline size_t LiteralRunPortable(const unsigned char* in, size_t i, size_t stop, size_t length) {
    // Four plain bytes (0x21 to 0x7E, not "=") at a time: no byte below 0x21, none above
    // 0x7E and none equal to "=".
    const uint32_t ones = 0x01010101u, highs = 0x80808080u;
    while (stop - i >= 4) {
        uint32_t w;
        std::memcpy(&w, in + i, 4);
        uint32_t e = w ^ (ones * '=');
        uint32_t outside = (((w - ones * 0x21) & ~w) | ((w + ones * (0x7F - 0x7E)) | w) | ((e - ones) & ~e)) & highs;
        if (outside)
            break;
        i += 4;
    }
    while (i < stop && IsLiteral(in, i, length))
        ++i;
    return i;
}

#if HAVE_SSE2_WALKS
SSE2_TARGET inline size_t LiteralRunSSE2(const unsigned char* in, size_t i, size_t stop, size_t length) {
    const __m128i below = _mm_set1_epi8(0x20), above = _mm_set1_epi8(0x7F), equals = _mm_set1_epi8('=');
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    while (stop - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // Signed compares: bytes from 0x80 up are below 0x20.
        __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmpgt_epi8(above, v));
        __m128i plain = _mm_andnot_si128(_mm_cmpeq_epi8(v, equals), printable);
        __m128i kept = _mm_or_si128(plain, _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)));
        unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(kept)) & 0xFFFFu;
        if (other == 0) {
            // Only a blank in the last place can still be cut short, by what follows it.
            if (kTables.encodeClass[in[i + 15]] == kBlank && (i + 16 == length || IsLineEnd(in[i + 16])))
                return i + 15;
            i += 16;
            continue;
        }
        size_t r = i + static_cast<unsigned>(__builtin_ctz(other));
        // Before the first other byte only a blank directly before a CR or an LF is no
        // literal.
        if (r > i && IsLineEnd(in[r]) && kTables.encodeClass[in[r - 1]] == kBlank)
            return r - 1;
        return r;
    }
    return LiteralRunPortable(in, i, stop, length);
}
#endif

struct PortableRun {
    static size_t End(const unsigned char* in, size_t i, size_t stop, size_t length) {
        return LiteralRunPortable(in, i, stop, length);
    }
};

#if HAVE_SSE2_WALKS
struct SSE2Run {
    SSE2_TARGET static size_t End(const unsigned char* in, size_t i, size_t stop, size_t length) {
        return LiteralRunSSE2(in, i, stop, length);
    }
};
#endif

template <class Run, class Sink>
inline void EncodeWalk(const unsigned char* in, size_t length, Sink& sink) {
    size_t col = 0;  // at most kMaxLiteralColumn + 1: a break is then due before the next byte
    size_t i = 0;
    while (i < length) {
        // While three more bytes follow (so that every byte has its output after it): one
        // byte at a time with no branch on its kind, its form and length from the tables;
        // a blank before a CR or an LF is escaped, and a CR leaves the loop. Random bytes
        // go this way.
        // A streak of literals hands over to the run scan, which is quicker on text.
        unsigned streak = 0;
        while (length - i > 3 && streak < kStreak) {
            unsigned char b = in[i];
            unsigned n = kTables.formLength[b];
            if (n == 0)
                break;
            // A blank before a line break is escaped: 1 or 0, no branch.
            unsigned blankBeforeBreak = kTables.blank[b] & kTables.lineEnd[in[i + 1]];
            n += 2 * blankBeforeBreak;
            const unsigned char* form = kTables.form[blankBeforeBreak][b];
            unsigned literal = 1u - (n >> 1);  // n is 1 or 3
            streak = (streak + 1) * literal;
            // A literal may end at column 75, an escape at 71.
            if (col + n > kMaxEscapeEnd - 1 + (kMaxLiteralColumn + 2 - kMaxEscapeEnd) * literal) {
                SoftBreak(sink);
                col = 0;
            }
            sink.PutForm(form, n);
            col += n;
            ++i;
        }
        if (i == length)
            return;
        if (col > kMaxLiteralColumn) {
            SoftBreak(sink);
            col = 0;
        }
        // A run of literals, as far as the line has room for them.
        size_t room = kMaxLiteralColumn + 1 - col;
        size_t stop = length - i > room ? i + room : length;
        size_t j = Run::End(in, i, stop, length);
        if (j > i) {
            sink.Put(in + i, j - i);
            col += j - i;
            i = j;
            continue;
        }
        unsigned char b = in[i];
        if (b == kCR && i + 1 < length && in[i + 1] == kLF) {
            sink.Put(in + i, 2);
            col = 0;
            i += 2;
            continue;
        }
        PutEscape(sink, b, col);
        ++i;
    }
}

#if HAVE_SSE2_WALKS
SSE2_WALK void EncodeSSE2(const unsigned char* in, size_t length, Writer& sink) {
    EncodeWalk<SSE2Run>(in, length, sink);
}
#endif

// The first "=", CR or LF at or after i, or length: four bytes at a time, each word tested
// for the three byte values at once (a byte equal to one of them becomes a zero byte of
// the word xored with it; the lowest flagged byte is the first, little-endian).
inline size_t NextSpecialPortable(const unsigned char* in, size_t i, size_t length) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint32_t ones = 0x01010101u, highs = 0x80808080u;
    while (length - i >= 4) {
        uint32_t w;
        std::memcpy(&w, in + i, 4);
        uint32_t e = w ^ (ones * '='), r = w ^ (ones * kCR), l = w ^ (ones * kLF);
        uint32_t zero = (((e - ones) & ~e) | ((r - ones) & ~r) | ((l - ones) & ~l)) & highs;
        if (zero)
            return i + (static_cast<unsigned>(__builtin_ctz(zero)) >> 3);
        i += 4;
    }
#endif
    while (i < length && kTables.decodeClass[in[i]] != kEquals && kTables.decodeClass[in[i]] != kBreak)
        ++i;
    return i;
}

#if HAVE_SSE2_WALKS
SSE2_TARGET inline size_t NextSpecialSSE2(const unsigned char* in, size_t i, size_t length) {
    const __m128i equals = _mm_set1_epi8('='), cr = _mm_set1_epi8(kCR), lf = _mm_set1_epi8(kLF);
    while (length - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, equals), _mm_cmpeq_epi8(v, cr)),
                                   _mm_cmpeq_epi8(v, lf));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask)
            return i + static_cast<unsigned>(__builtin_ctz(mask));
        i += 16;
    }
    return NextSpecialPortable(in, i, length);
}
#endif

struct PortableScan {
    static size_t Next(const unsigned char* in, size_t i, size_t length) {
        return NextSpecialPortable(in, i, length);
    }
};

#if HAVE_SSE2_WALKS
struct SSE2Scan {
    SSE2_TARGET static size_t Next(const unsigned char* in, size_t i, size_t length) {
        return NextSpecialSSE2(in, i, length);
    }
};
#endif

inline bool IsBlank(unsigned char b) {
    return b == ' ' || b == '\t';
}

// From one "=", CR or LF to the next everything is copied, less the blanks that end the
// stretch when a line break or the end of the data follows them; then the special byte.
// One such step from i, where no escape is pending and no blank is held; returns where
// the next step starts.
template <class Scan, class Sink>
inline size_t DecodeStep(const unsigned char* in, size_t i, size_t length, Sink& sink) {
    size_t k = Scan::Next(in, i, length);
    size_t end = k;
    if (k == length || in[k] != '=') {
        while (end > i && IsBlank(in[end - 1]))
            --end;
    }
    sink.Put(in + i, end - i);
    if (k == length)
        return length;
    i = k;
    unsigned char b = in[i];
    if (b != '=') {
        sink.Put(b);
        return i + 1;
    }
    size_t after = length - i - 1;  // bytes after the "="
    if (after >= 1 && in[i + 1] == kCR)
        return i + ((after >= 2 && in[i + 2] == kLF) ? 3 : 2);
    if (after >= 1 && in[i + 1] == kLF)
        return i + 2;
    // An escape; digits cut off by the end of the data count as zero bits.
    unsigned high = after >= 1 ? kTables.hexValue[in[i + 1]] : 0;
    unsigned low = after >= 2 ? kTables.hexValue[in[i + 2]] : 0;
    sink.Put(static_cast<unsigned char>((high << 4) | low));
    return i + (after >= 2 ? 3 : after + 1);
}

template <class Scan, class Sink>
inline void DecodeWalk(const unsigned char* in, size_t i, size_t length, Sink& sink) {
    while (i < length)
        i = DecodeStep<Scan>(in, i, length, sink);
}

#if HAVE_SSE2_WALKS
// The block walks: sixteen bytes at a time with no branch on their kind. Where no "="
// stands within two bytes of another, every "=" starts an escape or a soft break: an
// escape ("=" and two bytes) makes one byte of three, the soft breaks "=" CR and "=" LF
// none of two and "=" CR LF none of three. A block with an "=" that close to another, or
// with a blank before a CR or an LF (blanks dropped, or a run of them that goes on past
// the block), goes to the step walk, which takes one stretch and its special byte; the
// blocks then go on from there, looking back at nothing before it.
SSE2_TARGET inline __m128i Is(__m128i v, unsigned char c) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

SSE2_TARGET inline __m128i Load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

SSE2_TARGET inline __m128i IsBreak(__m128i v) {
    return _mm_or_si128(Is(v, kCR), Is(v, kLF));
}

SSE2_TARGET inline __m128i IsBlankByte(__m128i v) {
    return _mm_or_si128(Is(v, ' '), Is(v, '\t'));
}

// A blank that ends the block and goes on into the next: where the run ends decides.
inline unsigned HeldAtTheEnd(const unsigned char* in, size_t i) {
    return kTables.blank[in[i + 15]] & kTables.blank[in[i + 16]];
}

// Where the step walk starts when the block at i is odd and the one before went the block
// way: past what an "=" in its last two bytes takes of this one. The block before had 18
// bytes from its start, so in[i + 1] is there.
inline size_t StepStart(const unsigned char* in, size_t i) {
    if (in[i - 1] == '=')
        return i + ((in[i] == kCR && in[i + 1] == kLF) || !IsLineEnd(in[i]) ? 2 : 1);
    if (in[i - 2] == '=')
        return i + (!IsLineEnd(in[i - 1]) || (in[i - 1] == kCR && in[i] == kLF) ? 1 : 0);
    return i;
}

// The step walk for an odd block at i (or for the tail), into `sink`; returns where the
// blocks go on. Kept out of the block loops, whose registers it would otherwise take.
template <class Sink>
__attribute__((noinline)) SSE2_WALK size_t OddBlock(const unsigned char* in, size_t i, size_t length, bool fresh,
                                                    bool tail, Sink& sink) {
    // The bytes that an "=" of the block before took are its own.
    size_t start = fresh ? i : StepStart(in, i);
    sink.Skip(start - i);
    if (tail) {
        DecodeWalk<SSE2Scan>(in, start, length, sink);
        return length;
    }
    return DecodeStep<SSE2Scan>(in, start, length, sink);
}

// The counting pass: what each "=" of a block drops is counted at the "=" (two bytes, or
// three for "=" CR LF), added up across the lanes; the blocks look only ahead (v1, v2: the
// bytes one and two on), so whatever took the bytes before a block is already counted.
SSE2_WALK size_t DecodedCountSSE2(const unsigned char* in, size_t length) {
    size_t made = 0;          // by the blocks, before what they dropped
    Counter<size_t> stepped;  // by the step walk, with the bytes it skipped
    size_t i = 0;
    bool fresh = true;
    __m128i dropped = _mm_setzero_si128();
    while (length - i >= 18) {
        const unsigned char* at = in + i;
        const __m128i v0 = Load(at), v1 = Load(at + 1), v2 = Load(at + 2);
        const __m128i equals = Is(v0, '=');
        const __m128i close = _mm_and_si128(equals, _mm_or_si128(Is(v1, '='), Is(v2, '=')));
        const __m128i blankBeforeBreak = _mm_and_si128(IsBlankByte(v0), IsBreak(v1));
        const unsigned odd =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(close, blankBeforeBreak))) | HeldAtTheEnd(in, i);
        if (odd == 0) {
            const __m128i softCRLF = _mm_and_si128(_mm_and_si128(equals, Is(v1, kCR)), Is(v2, kLF));
            const __m128i drops = _mm_sub_epi8(_mm_sub_epi8(_mm_sub_epi8(_mm_setzero_si128(), equals), equals), softCRLF);
            dropped = _mm_add_epi64(dropped, _mm_sad_epu8(drops, _mm_setzero_si128()));
            made += 16;
            i += 16;
            fresh = false;
            continue;
        }
        i = OddBlock(in, i, length, fresh, false, stepped);
        fresh = true;
    }
    if (i < length)
        OddBlock(in, i, length, fresh, true, stepped);
    const uint32_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(dropped));
    const uint32_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(dropped, 8)));
    return made + stepped.size - low - high;
}
#endif

#if HAVE_SSSE3_WALKS
// For each 8-bit mask of bytes to keep, the shuffle that gathers them to the front of the
// low half ([0]) or of the high half ([1]) of a block, and how many there are.
struct Compaction {
    unsigned char gather[2][256][8];
    unsigned char kept[256];
};

constexpr Compaction MakeCompaction() {
    Compaction c{};
    for (int half = 0; half < 2; ++half) {
        for (int m = 0; m < 256; ++m) {
            int n = 0;
            for (int b = 0; b < 8; ++b)
                if (m & (1 << b))
                    c.gather[half][m][n++] = static_cast<unsigned char>(8 * half + b);
            c.kept[m] = static_cast<unsigned char>(n);
            for (int k = n; k < 8; ++k)
                c.gather[half][m][k] = 0x80;  // a zero byte, written over later
        }
    }
    return c;
}

constexpr Compaction kCompaction = MakeCompaction();

// The value of each byte as a hexadecimal digit in either case, 0 for a non-digit.
SSE2_TARGET inline __m128i HexValues(__m128i v) {
    const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    return _mm_or_si128(_mm_and_si128(isDigit, digit),
                        _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// The filling pass: the blocks look back too (back1, back2: the bytes one and two back),
// for the bytes that an "=" before them took. Each block's escapes are replaced by their
// values, then its kept bytes gathered to the front of each half by one byte shuffle and
// stored as two groups of eight, while sixteen bytes of the result are left to store into.
SSSE3_WALK char* DecodeFillSSSE3(const unsigned char* in, size_t length, char* out, char* end) {
    size_t i = 0;
    bool fresh = true;
    Writer writer{out, end, in + length};
    char* p = out;
    while (length - i >= 18) {
        const __m128i v0 = Load(in + i), v1 = Load(in + i + 1);
        __m128i back1, back2;
        if (fresh) {
            back1 = _mm_slli_si128(v0, 1);
            back2 = _mm_slli_si128(v0, 2);
        } else {
            back1 = Load(in + i - 1);
            back2 = Load(in + i - 2);
        }
        const __m128i equals = Is(v0, '='), equals1 = Is(back1, '='), equals2 = Is(back2, '=');
        const __m128i breakNext = IsBreak(v1);
        const __m128i close = _mm_and_si128(equals, _mm_or_si128(equals1, equals2));
        const __m128i blankBeforeBreak = _mm_and_si128(IsBlankByte(v0), breakNext);
        const unsigned odd =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(close, blankBeforeBreak))) | HeldAtTheEnd(in, i);
        if (odd == 0 && end - p >= 16) {
            // Dropped: the byte after an "=", the one after that unless the "=" and a lone
            // CR or LF are a soft break of two, and the "=" of a soft break.
            const __m128i crBefore = Is(back1, kCR);
            const __m128i breakBefore = _mm_or_si128(crBefore, Is(back1, kLF));
            const __m128i twoOn =
                _mm_andnot_si128(_mm_andnot_si128(_mm_and_si128(crBefore, Is(v0, kLF)), breakBefore), equals2);
            const __m128i drop = _mm_or_si128(_mm_or_si128(equals1, twoOn), _mm_and_si128(equals, breakNext));
            const __m128i escape = _mm_andnot_si128(breakNext, equals);
            // Each byte's value as the start of an escape: 16 times the digit one on plus the
            // digit two on, for the even bytes from the digits in place and for the odd ones
            // from the digits a byte along (the last one's second digit from past the block).
            const __m128i digits = HexValues(v1);
            const __m128i weights = _mm_set1_epi16(0x0110);
            const __m128i even = _mm_maddubs_epi16(digits, weights);
            const int last = (kTables.hexValue[in[i + 16]] << 4) | kTables.hexValue[in[i + 17]];
            const __m128i odd = _mm_insert_epi16(_mm_maddubs_epi16(_mm_srli_si128(digits, 1), weights), last, 7);
            const __m128i value = _mm_or_si128(even, _mm_slli_epi16(odd, 8));
            const __m128i bytes = _mm_or_si128(_mm_and_si128(escape, value), _mm_andnot_si128(escape, v0));
            const unsigned keep = ~static_cast<unsigned>(_mm_movemask_epi8(drop)) & 0xFFFFu;
            const unsigned keepLow = keep & 0xFFu, keepHigh = keep >> 8;
            const __m128i gather = _mm_castps_si128(_mm_loadh_pi(
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompaction.gather[0][keepLow]))),
                reinterpret_cast<const __m64*>(kCompaction.gather[1][keepHigh])));
            const __m128i packed = _mm_shuffle_epi8(bytes, gather);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
            p += kCompaction.kept[keepLow];
            _mm_storeh_pi(reinterpret_cast<__m64*>(p), _mm_castsi128_ps(packed));
            p += kCompaction.kept[keepHigh];
            i += 16;
            fresh = false;
            continue;
        }
        writer.p = p;
        i = OddBlock(in, i, length, fresh, false, writer);
        p = writer.p;
        fresh = true;
    }
    writer.p = p;
    if (i < length)
        OddBlock(in, i, length, fresh, true, writer);
    return writer.p;
}
#endif

#if HAVE_SSE2_WALKS
// The step walk with the SSE2 scan: what fills when the CPU has SSE2 but not SSSE3.
SSE2_WALK void DecodeSSE2(const unsigned char* in, size_t length, Writer& sink) {
    DecodeWalk<SSE2Scan>(in, 0, length, sink);
}
#endif

// The encoder one token at a time from i, at column col: a CR LF pair, a literal or an
// escape, with a soft break first where the token would not fit the line. The rules of
// EncodeWalk, for the tail of the block walks. `split`: the block before ended with the CR
// of a pair, whose LF is at i.
template <class Sink>
void EncodeTokens(const unsigned char* in, size_t i, size_t length, size_t col, bool split, Sink& sink) {
    if (split) {
        sink.Put(kLF);
        col = 0;
        ++i;
    }
    while (i < length) {
        unsigned char b = in[i];
        if (b == kCR && i + 1 < length && in[i + 1] == kLF) {
            if (col > kMaxLiteralColumn)
                SoftBreak(sink);
            sink.Put(in + i, 2);
            col = 0;
            i += 2;
            continue;
        }
        if (IsLiteral(in, i, length)) {
            if (col > kMaxLiteralColumn) {
                SoftBreak(sink);
                col = 0;
            }
            sink.Put(b);
            ++col;
        } else {
            PutEscape(sink, b, col);
        }
        ++i;
    }
}

#if HAVE_SSE2_WALKS
// The encoder's block walks: sixteen bytes at a time, each a literal (one byte out), an
// escape (three) or half of a CR LF pair (one each, the LF ending the line). Below column
// 71 no token of a block needs a soft break; past it the block's columns are added up lane
// by lane to find the first token that does (one at most before a line ends: after a
// break a block cannot fill a line), and the block is cut there. A block needs the byte
// after it (a blank before a line break is escaped, and so is one that ends the data,
// which the tail takes).
struct EncodeLanes {
    __m128i literalToken;  // a literal, or the CR of a pair: breaks past column 75
    __m128i escape;        // breaks past column 68
    unsigned escapes;      // one bit per escape
    unsigned lineEnds;     // one bit per LF of a pair
};

SSE2_TARGET inline EncodeLanes ClassifyForEncoding(__m128i v0, __m128i v1, __m128i back1) {
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v0, _mm_set1_epi8(0x20)),
                                            _mm_cmpgt_epi8(_mm_set1_epi8(0x7F), v0));
    const __m128i plain = _mm_andnot_si128(Is(v0, '='), printable);
    const __m128i lfNext = Is(v1, kLF);
    const __m128i keptBlank = _mm_andnot_si128(_mm_or_si128(lfNext, Is(v1, kCR)), IsBlankByte(v0));
    const __m128i pairCR = _mm_and_si128(Is(v0, kCR), lfNext);
    const __m128i pairLF = _mm_and_si128(Is(v0, kLF), Is(back1, kCR));
    EncodeLanes lanes;
    lanes.literalToken = _mm_or_si128(_mm_or_si128(plain, keptBlank), pairCR);
    const __m128i kept = _mm_or_si128(lanes.literalToken, pairLF);
    lanes.escape = _mm_xor_si128(kept, _mm_set1_epi8(-1));
    lanes.escapes = static_cast<unsigned>(_mm_movemask_epi8(lanes.escape));
    lanes.lineEnds = static_cast<unsigned>(_mm_movemask_epi8(pairLF));
    return lanes;
}

// The first lane whose token needs a soft break at column col, before the first line end;
// 16 for none.
SSE2_TARGET inline unsigned BreakLane(const EncodeLanes& lanes, size_t col, unsigned beforeLineEnd) {
    // Each lane's column: col and the widths of the lanes before it (1 or 3).
    const __m128i width = _mm_or_si128(_mm_and_si128(lanes.escape, _mm_set1_epi8(2)), _mm_set1_epi8(1));
    __m128i at = _mm_slli_si128(width, 1);
    at = _mm_add_epi8(at, _mm_slli_si128(at, 1));
    at = _mm_add_epi8(at, _mm_slli_si128(at, 2));
    at = _mm_add_epi8(at, _mm_slli_si128(at, 4));
    at = _mm_add_epi8(at, _mm_slli_si128(at, 8));
    at = _mm_add_epi8(at, _mm_set1_epi8(static_cast<char>(col)));
    const __m128i late = _mm_or_si128(
        _mm_and_si128(lanes.literalToken, _mm_cmpgt_epi8(at, _mm_set1_epi8(kMaxLiteralColumn))),
        _mm_and_si128(lanes.escape, _mm_cmpgt_epi8(at, _mm_set1_epi8(kMaxEscapeEnd - 4))));
    const unsigned breaks = static_cast<unsigned>(_mm_movemask_epi8(late)) & beforeLineEnd;
    return breaks ? static_cast<unsigned>(__builtin_ctz(breaks)) : 16u;
}

// What a block makes from its first `lanes` lanes: one byte each and two more per escape.
inline unsigned BlockWidth(unsigned escapes, unsigned lanes) {
    return lanes + 2 * simd::BitCount16(escapes & ((1u << lanes) - 1u));
}

// One block at column col: how many of its lanes go out before a soft break (16: all, no
// break) and what they make (`width`), and the column after them.
SSE2_TARGET inline unsigned PlanEncodeBlock(const EncodeLanes& lanes, size_t& col, unsigned& width) {
    const unsigned all = 16 + 2 * simd::BitCount16(lanes.escapes);
    // The lanes up to the first line end, or all of them.
    const unsigned firstEnd = static_cast<unsigned>(__builtin_ctz(lanes.lineEnds | 0x10000u));
    const unsigned before = firstEnd == 16 ? all : BlockWidth(lanes.escapes, firstEnd);
    if (col + before > kMaxEscapeEnd - 1) {
        const unsigned cut = BreakLane(lanes, col, (1u << firstEnd) - 1u);
        if (cut < 16) {
            width = BlockWidth(lanes.escapes, cut);
            col = 0;
            return cut;
        }
    }
    // After the last line end, the lanes that follow it.
    const unsigned lastEnd = 31u - static_cast<unsigned>(__builtin_clz(lanes.lineEnds | 1u));
    const unsigned after = all - BlockWidth(lanes.escapes, lastEnd + 1);
    col = lanes.lineEnds ? after : col + all;
    width = all;
    return 16;
}

SSE2_TARGET inline __m128i LookBackOne(const unsigned char* in, size_t i, bool fresh, __m128i v0) {
    return fresh ? _mm_slli_si128(v0, 1) : Load(in + i - 1);
}

template <class Count>
SSE2_WALK Count EncodedCountSSE2(const unsigned char* in, size_t length) {
    Count count = 0;
    size_t col = 0;
    size_t i = 0;
    bool fresh = true;
    while (length - i >= 17) {
        const __m128i v0 = Load(in + i);
        const EncodeLanes lanes = ClassifyForEncoding(v0, Load(in + i + 1), LookBackOne(in, i, fresh, v0));
        unsigned width;
        const unsigned cut = PlanEncodeBlock(lanes, col, width);
        fresh = false;
        // A branch rather than arithmetic on `cut`, so that the next block's loads need not
        // wait for this one's plan.
        if (__builtin_expect(cut == 16, 1)) {
            count += width;
            i += 16;
            continue;
        }
        count += width + 3;
        i += cut;
    }
    Counter<Count> tail;
    EncodeTokens(in, i, length, col, !fresh && i < length && in[i - 1] == kCR && in[i] == kLF, tail);
    return count + tail.size;
}
#endif

#if HAVE_SSSE3_WALKS
// The filling pass: each block's lanes expanded by byte shuffles (simd::ExpandEscapes),
// while 64 bytes of the result are left to store into.
SSSE3_WALK char* EncodeFillSSSE3(const unsigned char* in, size_t length, char* out, char* end) {
    size_t col = 0;
    size_t i = 0;
    bool fresh = true;
    char* p = out;
    while (length - i >= 17 && end - p >= 64) {
        const __m128i v0 = Load(in + i);
        const EncodeLanes lanes = ClassifyForEncoding(v0, Load(in + i + 1), LookBackOne(in, i, fresh, v0));
        unsigned width;
        const unsigned cut = PlanEncodeBlock(lanes, col, width);
        char* q = simd::ExpandEscapes(p, v0, lanes.escapes, '=');
        fresh = false;
        if (__builtin_expect(cut == 16, 1)) {
            p = q;
            i += 16;
            continue;
        }
        p += width;
        std::memcpy(p, "=\r\n", 3);
        p += 3;
        i += cut;
    }
    Writer writer{p, end, in + length};
    EncodeTokens(in, i, length, col, !fresh && i < length && in[i - 1] == kCR && in[i] == kLF, writer);
    return writer.p;
}
#endif

const unsigned char* Bytes(const char* data) {
    return reinterpret_cast<const unsigned char*>(data);
}

void EncodeFillPortable(const unsigned char* in, size_t length, Writer& writer) {
    EncodeWalk<PortableRun>(in, length, writer);
}
void DecodeFillPortable(const unsigned char* in, size_t length, Writer& writer) {
    DecodeWalk<PortableScan>(in, 0, length, writer);
}

// A filling pass by the best walk the CPU has: the block walk (SSSE3), the SSE2 walk or the
// portable one.
typedef char* (*BlockFill)(const unsigned char* in, size_t length, char* out, char* end);
typedef void (*WalkFill)(const unsigned char* in, size_t length, Writer& writer);

int32_t Fill(const char* data, size_t length, char* out, int32_t room, BlockFill blocks, WalkFill sse2,
             WalkFill portable) {
#if HAVE_SSSE3_WALKS
    if (simd::UseSSSE3())
        return static_cast<int32_t>(blocks(Bytes(data), length, out, out + room) - out);
#endif
    Writer writer = MakeWriter(out, room, data, length);
    (simd::UseSSE2() ? sse2 : portable)(Bytes(data), length, writer);
    return static_cast<int32_t>(writer.p - out);
}

template <typename Count>
int32_t PortableEncodedLength(const char* data, size_t length) {
    Counter<Count> counter;
    EncodeWalk<PortableRun>(Bytes(data), length, counter);
    return FitCount(counter.size);
}

}  // namespace

int32_t EncodedLength(const char* data, size_t length) {
    // At most four output bytes per input byte (an escape and its share of soft breaks),
    // so a size_t count cannot wrap below that bound.
#if HAVE_SSE2_WALKS
    if (simd::UseSSE2())
        return FitCount(length <= SIZE_MAX / 4 ? EncodedCountSSE2<size_t>(Bytes(data), length)
                                               : EncodedCountSSE2<uint64_t>(Bytes(data), length));
#endif
    return length <= SIZE_MAX / 4 ? PortableEncodedLength<size_t>(data, length)
                                  : PortableEncodedLength<uint64_t>(data, length);
}

int32_t Encode(const char* data, size_t length, char* out, int32_t room) {
#if HAVE_SSSE3_WALKS
    return Fill(data, length, out, room, EncodeFillSSSE3, EncodeSSE2, EncodeFillPortable);
#else
    return Fill(data, length, out, room, nullptr, EncodeFillPortable, EncodeFillPortable);
#endif
}

int32_t DecodedLength(const char* data, size_t length) {
    // Decoding never grows the data, so a size_t count cannot wrap.
#if HAVE_SSE2_WALKS
    if (simd::UseSSE2())
        return FitCount(DecodedCountSSE2(Bytes(data), length));
#endif
    Counter<size_t> counter;
    DecodeWalk<PortableScan>(Bytes(data), 0, length, counter);
    return FitCount(counter.size);
}

int32_t Decode(const char* data, size_t length, char* out, int32_t room) {
#if HAVE_SSSE3_WALKS
    return Fill(data, length, out, room, DecodeFillSSSE3, DecodeSSE2, DecodeFillPortable);
#else
    return Fill(data, length, out, room, nullptr, DecodeFillPortable, DecodeFillPortable);
#endif
}

}  // namespace quotedprintable
