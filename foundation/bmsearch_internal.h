// The Boyer-Moore search without its hand-over, for the benchmarks and tests that measure
// and check the skip loop itself.
#pragma once

// bmsearch's own skip loop to the end of the text, however many bytes its partial matches
// compare: the same answer as bmsearch, in time up to m * n on texts like "aaa..." with
// patterns like "baa...a".
int bmsearchSkipLoopOnly(unsigned char* pattern, int m, unsigned char* text, int n);
