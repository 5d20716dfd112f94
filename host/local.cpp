// Host-interface operations computed inside the plug-in: plain field reads and writes.
#include "host/plugin.h"

uint32_t VORNstringStruct::Length() const {
    return vorn::LengthOf(this);
}

const char* VORNstringStruct::CString() const {
    return vorn::TextOf(this);
}

const unsigned char* VORNstringStruct::PString() const {
    static const unsigned char kEmptyCounted[1] = {0};
    return this ? buffer : kEmptyCounted;
}

void* VORNGetControlData(VORNcontrolInstanceStruct* instance, VORNcontrol* control) {
    return reinterpret_cast<char*>(instance) + control->dataOffset;
}

void* VORNGetClassData(VORNobjectStruct* object, VORNclassDefinition* cls) {
    return reinterpret_cast<char*>(object) + cls->dataOffset;
}

void SetClassConsoleSafe(VORNclassDefinition* cls) {
    cls->flags |= kVORNClassConsoleSafe;
}

// Four-character code from the first four bytes, padded with spaces on the right.
uint32_t VORNstringToOSType(VORNstringStruct* s) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(vorn::TextOf(s));
    uint32_t n = vorn::LengthOf(s);
    uint32_t code = 0;
    for (uint32_t i = 0; i < 4; ++i) code = (code << 8) | (i < n ? text[i] : 0x20u);
    return code;
}
