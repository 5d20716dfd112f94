// Boyer-Moore byte search with the bad-character rule only.
#pragma once

// Indexed by byte value: the distance of the byte's last occurrence from the pattern's end,
// or the pattern length for bytes it lacks. One process-wide table, rebuilt by every search,
// so searches must not run at the same time.
extern int gSkipTable[256];

// Fills gSkipTable for the m-byte pattern.
void initskip(unsigned char* pattern, int m);

// Position of the first occurrence of the m-byte pattern in the n-byte text, or n when there
// is none. An empty pattern gives 0. A pattern longer than the text gives n without reading
// either of them. Once the bytes compared behind matching last bytes pass a quarter of the
// text, the rest of the text goes to the C library's linear-time search (same answer).
int bmsearch(unsigned char* pattern, int m, unsigned char* text, int n);
