#include "foundation/memory.h"

#include <stdlib.h>
#include <string.h>

uint32_t gTotalAllocLen = 0;

namespace {

enum {
    kClassCount = 64,       // class c serves c * 4 bytes; class 0 is unused
    kLargestSmall = 252,
    kChunkSize = 8192,
};

char* gFreeLists[kClassCount];
char* gChunkRest = nullptr;
unsigned gChunkLeft = 0;
unsigned char gMemoryCriticalSection = 0;

void LockMemory() {}
void UnlockMemory() {}

unsigned SizeClass(unsigned size) { return (size + 3) / 4; }

// Blocks are carved at multiples of the pointer size so that a free block can hold
// its link and a string header is aligned on 64-bit builds too (on i386 this is the
// class size itself).
unsigned CarveSize(unsigned sizeClass) {
    unsigned const step = sizeof(void*);
    return (sizeClass * 4 + step - 1) / step * step;
}

char* PopFree(unsigned sizeClass) {
    char* block = gFreeLists[sizeClass];
    if (block) memcpy(&gFreeLists[sizeClass], block, sizeof(char*));
    return block;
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

char* OSalloclen(unsigned size, MemFullHandling h) {
    if (size == 0) return nullptr;
    unsigned const sizeClass = SizeClass(size);
    if (size > kLargestSmall) return OSalloc(size, h);
    LockMemory();
    char* block = PopFree(sizeClass);
    if (!block) block = Carve(CarveSize(sizeClass));
    if (block) gTotalAllocLen += size;  // only blocks actually handed out are counted
    UnlockMemory();
    return block;
}

void OSfreelen(char* p, unsigned size) {
    if (!p) return;
    unsigned const sizeClass = SizeClass(size);
    if (size > kLargestSmall) {
        OSfree(p);
        return;
    }
    LockMemory();
    gTotalAllocLen -= size;
    PushFree(sizeClass, p);
    UnlockMemory();
}

void initializeMemoryCriticalSection() { gMemoryCriticalSection = 1; }
void deleteMemoryCriticalSection() { gMemoryCriticalSection = 0; }
