#include "foundation/vectorstuff.h"

#include <new>

bool VectorStuffScalarImp::ContainsOnlyLowBytes(unsigned char const* p, long n) {
    for (long i = 0; i < n; i++) {
        if (p[i] >= 0x80) return false;
    }
    return true;
}

VectorStuffImp* VectorStuff() {
    // Made in static storage, so no allocation (and no exception) is needed; never
    // destroyed (the storage outlives every destructor), so usable from exit-time code.
    alignas(VectorStuffScalarImp) static unsigned char storage[sizeof(VectorStuffScalarImp)];
    static VectorStuffImp* const instance = ::new (storage) VectorStuffScalarImp;
    return instance;
}
