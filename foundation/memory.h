#pragma once

#include <stdint.h>

// What to do when memory runs out; passed through, not acted on (callers pass 0).
enum MemFullHandling { kMemFullDefault = 0 };

// Sum of the sizes requested for small blocks now in use (large blocks not counted).
extern uint32_t gTotalAllocLen;

// malloc / free between the (empty) allocator lock hooks.
char* OSalloc(unsigned size, MemFullHandling h);
void OSfree(char* p);

// Small-block allocation: sizes up to 252 bytes come from per-class free lists
// (class c holds c * 4 bytes) or are carved from 8 KiB chunks; larger ones go to
// OSalloc. The caller gives the block back with the same size. Size 0, or no memory
// to be had, gives null.
char* OSalloclen(unsigned size, MemFullHandling h);
// Null p does nothing.
void OSfreelen(char* p, unsigned size);

void initializeMemoryCriticalSection();
void deleteMemoryCriticalSection();
