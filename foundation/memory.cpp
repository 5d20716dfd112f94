#include "foundation/memory.h"

#include <stdlib.h>
#include <string.h>

uint32_t gTotalAllocLen = 0;

char* memory_internal::gFreeLists[memory_internal::kClassCount];

namespace {

using memory_internal::gFreeLists;
using memory_internal::kLargestSmall;
using memory_internal::LockMemory;
using memory_internal::UnlockMemory;

enum { kChunkSize = 8192 };

char* gChunkRest = nullptr;
unsigned gChunkLeft = 0;
unsigned char gMemoryCriticalSection = 0;

unsigned SizeClass(unsigned size) { return (size + 3) / 4; }

// Blocks are carved at multiples of the pointer size so that a free block can hold
// its link and a string header is aligned on 64-bit builds too (on i386 this is the
// class size itself).
unsigned CarveSize(unsigned sizeClass) {
    unsigned const step = sizeof(void*);
    return (sizeClass * 4 + step - 1) / step * step;
}

void PushFree(unsigned sizeClass, char* block) {
    memcpy(block, &gFreeLists[sizeClass], sizeof(char*));
    gFreeLists[sizeClass] = block;
}

char* Carve(unsigned bytes) {
    if (gChunkLeft < bytes) {
        // Keep the old chunk when no new one can be had.
        char* chunk = static_cast<char*>(malloc(kChunkSize));
        if (!chunk) return nullptr;
        gChunkRest = chunk;
        gChunkLeft = kChunkSize;
    }
    char* block = gChunkRest;
    gChunkRest += bytes;
    gChunkLeft -= bytes;
    return block;
}

}  // namespace

char* OSalloc(unsigned size, MemFullHandling) {
    LockMemory();
    char* p = static_cast<char*>(malloc(size));
    UnlockMemory();
    return p;
}

void OSfree(char* p) {
    LockMemory();
    free(p);
    UnlockMemory();
}

namespace {

// OSalloclen beyond its common case: size 0, large sizes, and carving when the free list
// is empty. Out of line, so that the common case needs no registers saved.
__attribute__((noinline)) char* AllocateUnlisted(unsigned size, MemFullHandling h) {
    if (size == 0) return nullptr;
    if (size > kLargestSmall) return OSalloc(size, h);
    LockMemory();
    char* block = Carve(CarveSize(SizeClass(size)));
    if (block) gTotalAllocLen += size;  // only blocks actually handed out are counted
    UnlockMemory();
    return block;
}

// OSfreelen beyond its common case.
__attribute__((noinline)) void FreeUnlisted(char* p, unsigned size) {
    if (!p) return;
    if (size > kLargestSmall) {
        OSfree(p);
        return;
    }
    // Size 0: a block no request can have been given; it goes to the unused class 0.
    LockMemory();
    PushFree(SizeClass(size), p);
    UnlockMemory();
}

}  // namespace

char* OSalloclen(unsigned size, MemFullHandling h) {
    if (char* block = memory_internal::TakeListed(size)) return block;
    return AllocateUnlisted(size, h);
}

void OSfreelen(char* p, unsigned size) {
    if (!memory_internal::PutListed(p, size)) FreeUnlisted(p, size);
}

void initializeMemoryCriticalSection() { gMemoryCriticalSection = 1; }
void deleteMemoryCriticalSection() { gMemoryCriticalSection = 0; }
