// Handle types of the host interface. The host's objects are opaque to a plug-in: it passes
// them through and never looks inside, except for the two words of a string record below.
#pragma once

#include <stdint.h>

#include "foundation/rect.h"   // VN::Rect, the host's rectangle (a plain header)

#define VORN_EXPORT __attribute__((visibility("default")))

struct VORNobjectStruct;
struct VORNcontrolInstanceStruct;
struct VORNgraphicsStruct;
struct VORNfolderItemStruct;
struct VORNsocketStruct;
struct VORNpictureStruct;
struct VORNsoundStruct;
struct VORNmemoryBlockStruct;
struct VORNwindowStruct;
struct VORNclassRefStruct;
struct VORNdbDatabaseStruct;
struct VORNdbCursorStruct;
struct VORNintArrayStruct;
struct VORNstringArrayStruct;
struct VORNobjectArrayStruct;
struct VORNstructureArrayStruct;

// Host-defined structures that only travel by address.
struct VORNpictureDescription;
struct VORNsoundDescription;
struct VORNfontStyle;
struct VORNstructure;
struct VORNenum;
struct VORNdbEngineDefinition;
struct VORNdbTableDefinition;
struct VORNdbCursorDefinition;
struct dbCursor;
struct dbDatabase;

// Pixel format selector, passed by value as one word.
enum VNPixelType : int32_t { kVNPixelTypeDefault = 0 };


// A host string. Only the text buffer and the length word are ours to read; the buffer holds
// a length byte, the text, then a zero byte. A null reference stands for the empty string, so
// the accessors accept a null `this` (the plug-ins are built with
// -fno-delete-null-pointer-checks to keep that test).
struct VORN_EXPORT VORNstringStruct {
    uint32_t hostWord0;        // @0 host-owned
    unsigned char* buffer;     // @4 length byte, text, zero byte
    uint32_t hostWord8;        // @8 host-owned
    uint32_t length;           // @12 text length in bytes

    uint32_t Length() const;
    const char* CString() const;
    const unsigned char* PString() const;
};
static_assert(sizeof(VORNstringStruct) == 16, "four words as the host lays them out");

namespace vorn {
// The accessors as free functions, for the plug-ins' own code: a member call through a null
// reference is what the interface asks of callers, but not something to write ourselves.
inline uint32_t LengthOf(const VORNstringStruct* s) { return s ? s->length : 0; }
inline const char* TextOf(const VORNstringStruct* s) { return s ? reinterpret_cast<const char*>(s->buffer + 1) : ""; }
}  // namespace vorn
static_assert(__builtin_offsetof(VORNstringStruct, buffer) == 4, "read by CString/PString");
static_assert(__builtin_offsetof(VORNstringStruct, length) == 12, "read by Length");
