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

// The small-block allocator's state, shared by the exported functions and the inline paths
// below; not exported from the plug-in.
namespace memory_internal {
enum {
    kClassCount = 64,  // class c serves c * 4 bytes; class 0 is unused
    kLargestSmall = 252,
};
// Each free block holds the next one's address in its first bytes.
extern char* gFreeLists[kClassCount] __attribute__((visibility("hidden")));
// The allocator lock hooks (empty: the library is used from one thread).
inline void LockMemory() {}
inline void UnlockMemory() {}

// The common case of OSalloclen: a block of 1 to 252 bytes from a non-empty free list,
// counted in the total; null when the size is outside that or its list is empty.
inline char* TakeListed(unsigned size) {
    if (size - 1 >= static_cast<unsigned>(kLargestSmall)) return nullptr;
    LockMemory();
    char** const list = &gFreeLists[(size + 3) / 4];
    char* const block = *list;
    if (block) {
        __builtin_memcpy(list, block, sizeof(char*));
        gTotalAllocLen += size;
    }
    UnlockMemory();
    return block;
}

// The common case of OSfreelen: a block of 1 to 252 bytes back on its list; false, doing
// nothing, for null or any other size.
inline bool PutListed(char* p, unsigned size) {
    if (!p || size - 1 >= static_cast<unsigned>(kLargestSmall)) return false;
    LockMemory();
    char** const list = &gFreeLists[(size + 3) / 4];
    __builtin_memcpy(p, list, sizeof(char*));
    *list = p;
    gTotalAllocLen -= size;
    UnlockMemory();
    return true;
}
}  // namespace memory_internal

// OSalloclen and OSfreelen with their common case in line, for the foundation's own callers:
// a block from a non-empty free list, or one given back to its list, without the call
// through the plug-in's exports. Every other case goes to the exported function, so the two
// pairs share the lists and the total and can be mixed freely.
inline char* OSalloclenInline(unsigned size, MemFullHandling h) {
    if (char* block = memory_internal::TakeListed(size)) return block;
    return OSalloclen(size, h);
}

inline void OSfreelenInline(char* p, unsigned size) {
    if (!memory_internal::PutListed(p, size)) OSfreelen(p, size);
}

void initializeMemoryCriticalSection();
void deleteMemoryCriticalSection();
