#include "foundation/bmsearch.h"

int gSkipTable[256];

void initskip(unsigned char* pattern, int m)
{
    for (int c = 0; c < 256; ++c)
        gSkipTable[c] = m;
    for (int j = 0; j < m; ++j)
        gSkipTable[pattern[j]] = m - 1 - j;
}

int bmsearch(unsigned char* pattern, int m, unsigned char* text, int n)
{
    if (m <= 0)
        return 0;
    // The first comparison looks at text[m - 1]: it must exist.
    if (m > n)
        return n;
    initskip(pattern, m);
    int i = m - 1;  // text position
    int j = m - 1;  // pattern position
    // i >= j holds throughout, so i never drops below 0 while j does not.
    while (j >= 0) {
        while (text[i] != pattern[j]) {
            int t = gSkipTable[text[i]];
            i += (t > m - j) ? t : m - j;
            if (i >= n)
                return n;
            j = m - 1;
        }
        --i;
        --j;
    }
    return i + 1;
}
