#include "foundation/bmsearch.h"

#include <string.h>

#include "foundation/bmsearch_internal.h"

int gSkipTable[256];

void initskip(unsigned char* pattern, int m) {
    for (int c = 0; c < 256; ++c) gSkipTable[c] = m;
    for (int j = 0; j < m; ++j) gSkipTable[pattern[j]] = m - 1 - j;
}

namespace {

// Texts with fewer candidate positions than this many pattern lengths are searched in one
// stream: two would not pay for their set-up.
const int kTwoStreamsFrom = 32;

// The pattern and what the search derives from it.
struct Pattern {
    unsigned char const* bytes;
    int m;
    unsigned char last;
    // Once the last byte matched, the pattern may also move to the previous occurrence of
    // that byte in it (Horspool's shift); the larger of that and the bad-character shift
    // skips no occurrence.
    int lastShift;
    int const* skip;
};

// The text under the pattern's end at i holds the pattern's last byte: compares the rest
// backwards. A match gives true; otherwise i moves on by the larger of the bad-character
// and the last-byte shift, and `compared` grows by the bytes compared.
inline bool Verify(Pattern const& p, unsigned char const* text, int& i, long long& compared) {
    int j = p.m - 2;  // pattern position
    int k = i - 1;    // text position; k >= j throughout
    while (j >= 0 && text[k] == p.bytes[j]) {
        --j;
        --k;
    }
    if (j < 0) return true;
    compared += i - k;
    int t = p.skip[text[k]];
    int badCharacter = k + (t > p.m - j ? t : p.m - j);
    i = badCharacter > i + p.lastShift ? badCharacter : i + p.lastShift;
    return false;
}

// What a stretch of the search ended with.
enum Outcome { kMatch, kNone, kOverBudget };

// One stream: the pattern's end at i, moving on while i < end. kMatch leaves the match's
// start in i - (m - 1).
template <bool handOver>
Outcome Scan(Pattern const& p, unsigned char const* text, int& i, int end, long long& budget) {
    int const* const skip = p.skip;
    unsigned char const last = p.last;
    int const m = p.m;
    while (i < end) {
        // The last byte's entry is 0, so shifting on past it stays put: four shifts per
        // test while four whole shifts (at most m each) stay inside the window.
        while (i < end - 4 * m && text[i] != last) {
            i += skip[text[i]];
            i += skip[text[i]];
            i += skip[text[i]];
            i += skip[text[i]];
        }
        while (text[i] != last) {
            i += skip[text[i]];  // at least 1 for any byte but the last one
            if (i >= end) return kNone;
        }
        long long compared = 0;
        if (Verify(p, text, i, compared)) return kMatch;
        if (handOver && (budget -= compared) < 0) return kOverBudget;
    }
    return kNone;
}

// The whole search. The candidate positions are split in two halves searched at once, one
// shift of each in turn: a shift waits for the byte it depends on and for that byte's table
// entry, and the other half's shift fills that wait. The first half's match, if any, is the
// answer; the second half's counts only once the first half is known to hold none.
//
// The bad-character rule alone compares up to m bytes per one-byte shift on texts like
// "aaa..." with patterns like "baa...a". With handOver, once the bytes compared behind a
// matching last byte pass a quarter of the text, the rest goes to the C library's search,
// whose time is linear whatever the bytes; every earlier position is already ruled out,
// so the answer is the same.
template <bool handOver>
int Search(unsigned char* pattern, int m, unsigned char* text, int n) {
    if (m <= 0) return 0;
    // The first comparison looks at text[m - 1]: it must exist.
    if (m > n) return n;
    initskip(pattern, m);
    Pattern p{pattern, m, pattern[m - 1], m, gSkipTable};
    for (int k = m - 2; k >= 0; --k) {
        if (pattern[k] == p.last) {
            p.lastShift = m - 1 - k;
            break;
        }
    }
    long long budget = n / 4 + 64;
    int const starts = n - m + 1;  // candidate positions
    // Positions of the pattern's end: the first half's below endA, the second half's below n.
    int a = m - 1;
    int endA = n;
    int b = n;
    int foundB = -1;
    auto rest = [&](int i) {  // hands over from the pattern's end at i
        int from = i - (m - 1);
        void const* found = memmem(text + from, static_cast<size_t>(n - from), pattern, static_cast<size_t>(m));
        return found ? static_cast<int>(static_cast<unsigned char const*>(found) - text) : n;
    };
    if (starts / m >= kTwoStreamsFrom) {
        int const half = starts / 2;
        endA = half + m - 1;
        b = half + m - 1;
        int const* const skip = gSkipTable;
        unsigned char const last = p.last;
        int const limitA = endA - 4 * m;
        int const limitB = n - 4 * m;
        for (;;) {
            while (a < limitA && b < limitB && text[a] != last && text[b] != last) {
                a += skip[text[a]];
                b += skip[text[b]];
                a += skip[text[a]];
                b += skip[text[b]];
                a += skip[text[a]];
                b += skip[text[b]];
                a += skip[text[a]];
                b += skip[text[b]];
            }
            if (a >= limitA || b >= limitB) break;
            long long compared = 0;
            if (text[a] == last && Verify(p, text, a, compared)) return a - (m - 1);
            if (text[b] == last && Verify(p, text, b, compared)) {
                foundB = b - (m - 1);
                break;
            }
            if (handOver && (budget -= compared) < 0) return rest(a);
        }
    }
    switch (Scan<handOver>(p, text, a, endA, budget)) {
    case kMatch: return a - (m - 1);
    case kOverBudget: return rest(a);
    case kNone: break;
    }
    if (foundB >= 0) return foundB;
    if (b >= n) return n;
    switch (Scan<handOver>(p, text, b, n, budget)) {
    case kMatch: return b - (m - 1);
    case kOverBudget: return rest(b);
    case kNone: break;
    }
    return n;
}

}  // namespace

int bmsearch(unsigned char* pattern, int m, unsigned char* text, int n) { return Search<true>(pattern, m, text, n); }

int bmsearchSkipLoopOnly(unsigned char* pattern, int m, unsigned char* text, int n) {
    return Search<false>(pattern, m, text, n);
}
