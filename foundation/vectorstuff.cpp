#include "foundation/vectorstuff.h"

bool VectorStuffScalarImp::ContainsOnlyLowBytes(unsigned char const* p, long n) {
    for (long i = 0; i < n; i++) {
        if (p[i] >= 0x80) return false;
    }
    return true;
}

VectorStuffImp* VectorStuff() {
    // Lives for the rest of the process; never destroyed, so usable from exit-time code.
    static VectorStuffImp* const instance = new VectorStuffScalarImp;
    return instance;
}
