#include "tests/htmlviewer/gtkhtml/plugin_allocations.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

bool gArmed = false;
bool gFailed = false;
bool gInside = false;   // the caller check itself runs without being checked
unsigned gFailAt = 0;
unsigned gSeen = 0;

bool EndsWith(const char* text, const char* end) {
    size_t n = strlen(text), m = strlen(end);
    return n >= m && strcmp(text + n - m, end) == 0;
}

enum Owner { kPlugin, kRuntime, kOther };

Owner OwnerOf(void* address) {
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname) return kOther;
    if (strstr(info.dli_fname, "libstdc++")) return kRuntime;
    return EndsWith(info.dli_fname, "/htmlviewer.so") ? kPlugin : kOther;
}

// Whether the first caller outside the C++ runtime, from `caller` (the operator's return
// address) on, is the plug-in.
bool FromPlugin(void* caller) {
    Owner owner = OwnerOf(caller);
    if (owner != kRuntime) return owner == kPlugin;
    void* frames[16];
    int n = backtrace(frames, 16);
    int i = 0;
    while (i < n && frames[i] != caller) ++i;
    for (++i; i < n; ++i) {
        owner = OwnerOf(frames[i]);
        if (owner != kRuntime) return owner == kPlugin;
    }
    return false;
}

// True when this allocation is the one to fail.
bool Refuse(void* caller) {
    if (!gArmed || gInside) return false;
    gInside = true;
    bool refuse = FromPlugin(caller) && ++gSeen == gFailAt;
    gInside = false;
    if (refuse) gFailed = true;
    return refuse;
}

void* Allocate(std::size_t size, void* caller) {
    if (Refuse(caller)) throw std::bad_alloc();
    void* p = malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* AllocateOrNull(std::size_t size, void* caller) noexcept {
    if (Refuse(caller)) return nullptr;
    return malloc(size ? size : 1);
}

}  // namespace

namespace pluginalloc {

void FailNth(unsigned n) {
    void* warm[1];
    backtrace(warm, 1);   // the unwinder loads itself on first use, allocating
    gSeen = 0;
    gFailAt = n;
    gFailed = false;
    gArmed = true;
}

bool Stop() {
    gArmed = false;
    return gFailed;
}

}  // namespace pluginalloc

// Every form goes to malloc and free, so that what one form allocates any other may free.
#define CALLER __builtin_return_address(0)
void* operator new(std::size_t size) { return Allocate(size, CALLER); }
void* operator new[](std::size_t size) { return Allocate(size, CALLER); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size, CALLER); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size, CALLER); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
