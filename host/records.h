// Registration records. The host reads them in place and keeps pointers to them, so every
// offset below is an interface format: plain structs of 32-bit words in table order, no packing.
//   host-maintained: zero in the file, filled by the host when it takes the record.
//   reserved: 0, never read or written by the plug-in.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host/types.h"

enum { kVORNInterfaceVersion = 9 };

// One method of a method table, or a single global method.
struct VORNmethodDefinition {
    const void* routine;        // @0 the plug-in routine
    uint32_t reserved4;         // @4 reserved: 0
    const char* declaration;    // @8 host-language declaration
    uint32_t flags;             // @12 host-defined option bits
};
static_assert(sizeof(VORNmethodDefinition) == 16, "16-byte method entries");
static_assert(offsetof(VORNmethodDefinition, declaration) == 8, "old hosts read three words");

// The entry form of hosts older than 5.9: the first three words of a method record.
struct VORNmethodDefinition12 {
    const void* routine;
    uint32_t reserved4;
    const char* declaration;
};
static_assert(sizeof(VORNmethodDefinition12) == 12, "12-byte method entries");

struct VORNevent {
    const char* declaration;    // @0 host-language declaration
    uint32_t hostToken;         // @4 host-maintained: names the event to the host
};
static_assert(sizeof(VORNevent) == 8, "8-byte event entries");
static_assert(offsetof(VORNevent, hostToken) == 4, "passed by GetEventInstance");

// Behaviour routines, indexed by slot; the host passes the instance first.
struct VORNbehaviour {
    void (*constructor)(VORNcontrolInstanceStruct*);                          // 0
    void (*destructor)(VORNcontrolInstanceStruct*);                           // 1
    void (*redraw)(VORNcontrolInstanceStruct*, VORNgraphicsStruct*);          // 2
    unsigned char (*mouseDown)(VORNcontrolInstanceStruct*, int, int, int);    // 3
    void (*mouseDrag)(VORNcontrolInstanceStruct*, int, int);                  // 4
    void (*mouseUp)(VORNcontrolInstanceStruct*, int, int);                    // 5
    void* reserved6;                                                          // 6
    void* reserved7;                                                          // 7
    unsigned char (*keyDown)(VORNcontrolInstanceStruct*, int, int, int);      // 8
    void (*open)(VORNcontrolInstanceStruct*);                                 // 9
    void (*close)(VORNcontrolInstanceStruct*);                                // 10
    void* reserved11;                                                         // 11
    void (*redraw2)(VORNcontrolInstanceStruct*, VORNgraphicsStruct*);         // 12
    void* reserved13[6];                                                      // 13-18
    void (*stateChanged)(VORNcontrolInstanceStruct*, uint32_t);               // 19
    void* reserved20;                                                         // 20
    void* (*controlHandle)(VORNcontrolInstanceStruct*);                       // 21
    void* reserved22;                                                         // 22
    void (*enableMenuItems)(VORNcontrolInstanceStruct*);                      // 23
    unsigned char (*menuItemAction)(VORNcontrolInstanceStruct*, VORNobjectStruct*);  // 24
    void* reserved25[7];                                                      // 25-31
};
static_assert(sizeof(VORNbehaviour) == 128, "32 slots");
static_assert(offsetof(VORNbehaviour, keyDown) == 8 * 4, "slot 8");
static_assert(offsetof(VORNbehaviour, redraw2) == 12 * 4, "slot 12");
static_assert(offsetof(VORNbehaviour, stateChanged) == 19 * 4, "slot 19");
static_assert(offsetof(VORNbehaviour, controlHandle) == 21 * 4, "slot 21");
static_assert(offsetof(VORNbehaviour, menuItemAction) == 24 * 4, "slot 24");

struct VORNcontrol {
    uint32_t version;                    // @0 9
    const char* name;                    // @4
    uint32_t dataSize;                   // @8 bytes of plug-in data per instance
    uint32_t flags;                      // @12 host-defined
    uint32_t reserved16;                 // @16 reserved: 0
    uint32_t reserved20;                 // @20 reserved: 0
    uint32_t defaultWidth;               // @24
    uint32_t defaultHeight;              // @28
    uint32_t reserved32;                 // @32 reserved: 0
    uint32_t reserved36;                 // @36 reserved: 0
    const VORNmethodDefinition* methods; // @40 may be replaced by the version step
    int32_t methodCount;                 // @44
    VORNevent* events;                   // @48
    int32_t eventCount;                  // @52
    VORNbehaviour* behaviour;            // @56
    uint32_t dataOffset;                 // @60 host-maintained
    uint32_t reserved64[7];              // @64 reserved: 0
};
static_assert(sizeof(VORNcontrol) == 92, "control record");
static_assert(offsetof(VORNcontrol, defaultWidth) == 24, "read by the host");
static_assert(offsetof(VORNcontrol, methods) == 40, "version step");
static_assert(offsetof(VORNcontrol, methodCount) == 44, "version step");
static_assert(offsetof(VORNcontrol, events) == 48, "read by the host");
static_assert(offsetof(VORNcontrol, behaviour) == 56, "read by the host");
static_assert(offsetof(VORNcontrol, dataOffset) == 60, "GetControlData");

struct VORNclassDefinition {
    uint32_t version;                    // @0 9
    const char* name;                    // @4
    const char* superName;               // @8
    uint32_t reserved12;                 // @12 reserved: 0
    uint32_t dataOffset;                 // @16 host-maintained
    uint32_t reserved20[4];              // @20 reserved: 0
    const VORNmethodDefinition* methods; // @36 may be replaced by the version step
    int32_t methodCount;                 // @40
    uint32_t reserved44[9];              // @44 reserved: 0
    uint32_t flags;                      // @80 bit 2 (the value 4): safe for console programs
    uint32_t reserved84[4];              // @84 reserved: 0
};
static_assert(sizeof(VORNclassDefinition) == 100, "class record");
static_assert(offsetof(VORNclassDefinition, superName) == 8, "read by the host");
static_assert(offsetof(VORNclassDefinition, dataOffset) == 16, "GetClassData");
static_assert(offsetof(VORNclassDefinition, methods) == 36, "version step");
static_assert(offsetof(VORNclassDefinition, methodCount) == 40, "version step");
static_assert(offsetof(VORNclassDefinition, flags) == 80, "SetClassConsoleSafe");

enum { kVORNClassConsoleSafe = 1u << 2 };   // in VORNclassDefinition::flags

struct VORNmoduleDefinition {
    uint32_t version;                    // @0 9
    const char* name;                    // @4
    const VORNmethodDefinition* methods; // @8 may be replaced by the version step
    int32_t methodCount;                 // @12
    uint32_t reserved16[8];              // @16 reserved: 0
};
static_assert(sizeof(VORNmoduleDefinition) == 48, "module record");
static_assert(offsetof(VORNmoduleDefinition, methods) == 8, "version step");
static_assert(offsetof(VORNmoduleDefinition, methodCount) == 12, "version step");

// Only the method-table words are ours; the rest of the record is the host's.
struct VORNinterfaceDefinition {
    uint32_t version;                    // @0
    const char* name;                    // @4
    const VORNmethodDefinition* methods; // @8 may be replaced by the version step
    int32_t methodCount;                 // @12
};
static_assert(offsetof(VORNinterfaceDefinition, methods) == 8, "version step");
static_assert(offsetof(VORNinterfaceDefinition, methodCount) == 12, "version step");
