#include "foundation/bmsearch.h"

#include <string.h>

int gSkipTable[256];

void initskip(unsigned char* pattern, int m) {
    for (int c = 0; c < 256; ++c) gSkipTable[c] = m;
    for (int j = 0; j < m; ++j) gSkipTable[pattern[j]] = m - 1 - j;
}

int bmsearch(unsigned char* pattern, int m, unsigned char* text, int n) {
    if (m <= 0) return 0;
    // The first comparison looks at text[m - 1]: it must exist.
    if (m > n) return n;
    initskip(pattern, m);
    unsigned char const last = pattern[m - 1];
    // Once the last byte matched, the pattern may also move to the previous occurrence of
    // that byte in it (Horspool's shift); the larger of that and the bad-character shift
    // skips no occurrence.
    int lastShift = m;
    for (int k = m - 2; k >= 0; --k) {
        if (pattern[k] == last) {
            lastShift = m - 1 - k;
            break;
        }
    }
    // The bad-character rule alone compares up to m bytes per one-byte shift on texts like
    // "aaa..." with patterns like "baa...a". Once the bytes compared behind a matching last
    // byte pass a quarter of the text, the rest goes to the C library's search, whose time
    // is linear whatever the bytes; every earlier position is already ruled out, so the
    // answer is the same.
    long long budget = n / 4 + 64;
    int i = m - 1;  // text position under the pattern's last byte
    for (;;) {
        // The last byte's entry is 0, so shifting on past it stays put: four shifts per
        // test while four whole shifts (at most m each) stay inside the text.
        while (i < n - 4 * m && text[i] != last) {
            i += gSkipTable[text[i]];
            i += gSkipTable[text[i]];
            i += gSkipTable[text[i]];
            i += gSkipTable[text[i]];
        }
        while (text[i] != last) {
            i += gSkipTable[text[i]];  // at least 1 for any byte but the last one
            if (i >= n) return n;
        }
        int j = m - 2;  // pattern position
        int k = i - 1;  // text position; k >= j throughout
        while (j >= 0 && text[k] == pattern[j]) {
            --j;
            --k;
        }
        if (j < 0) return k + 1;
        budget -= i - k;
        int t = gSkipTable[text[k]];
        int badCharacter = k + (t > m - j ? t : m - j);
        i = badCharacter > i + lastShift ? badCharacter : i + lastShift;
        if (i >= n) return n;
        if (budget < 0) {
            int from = i - (m - 1);
            void const* found = memmem(text + from, static_cast<size_t>(n - from), pattern, static_cast<size_t>(m));
            return found ? static_cast<int>(static_cast<unsigned char const*>(found) - text) : n;
        }
    }
}
