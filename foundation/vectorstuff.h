#pragma once

// Byte scans behind one virtual interface, so a vectorised scanner can replace the loop.
class VectorStuffImp {
public:
    virtual ~VectorStuffImp() {}
    // True when each of the n bytes is below 0x80 (true for n <= 0).
    virtual bool ContainsOnlyLowBytes(unsigned char const* p, long n) = 0;
};

class VectorStuffScalarImp : public VectorStuffImp {
public:
    bool ContainsOnlyLowBytes(unsigned char const* p, long n) override;
};

// The process-wide instance, made on the first call.
VectorStuffImp* VectorStuff();
