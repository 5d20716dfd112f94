#pragma once

// Memory and zero-terminated string primitives under one set of names.

// Identity except a-z and the 30 Mac Roman lower-case letters, mapped to capitals.
extern const unsigned char kUpperCaseTable[256];

// Both tolerate overlapping areas.
void umemcpy(void* dst, void const* src, unsigned n);
void umemmove(void* dst, void const* src, unsigned n);
void umemset(void* p, char c, unsigned n);
void umemzero(void* p, unsigned n);
// 0-based position of the first occurrence of pattern in text, or -1 (also for an
// empty pattern or an empty text).
int umemcmp(void const* text, void const* pattern, unsigned patternLen, unsigned textLen);

// Leading spaces (0x20 only), an optional sign, decimal digits up to the first
// non-digit; no digits gives 0. 32-bit arithmetic that wraps on overflow.
long uatol(char const* s);
// The same, reading only positions below len.
long uatol(char const* s, int len);
double uatod(char const* s);

unsigned long ustrlen(char const* s);
char* ustrcpy(char* dst, char const* src);
char* OSstrdup(char const* s);  // freed with free
// Appends src to the text at *dst in place; the caller provides the room.
void ustrcat(char** dst, char const* src);
unsigned char utoupper(unsigned char c);

int ustrcmp(char const* a, char const* b);
// Null a: 0 if b is null too, else -1; null b: 1; else strcasecmp.
int ustrcmpi(char const* a, char const* b);
// Length-bounded: equal lengths use strncmp; otherwise bytes (unsigned) up to the
// shorter length decide, then the shorter sorts first.
int ustrcmp(char const* a, unsigned alen, char const* b, unsigned blen);
// As above ignoring case: strncasecmp for equal lengths, otherwise bytes mapped
// through kUpperCaseTable.
int ustrcmpi(char const* a, unsigned alen, char const* b, unsigned blen);
