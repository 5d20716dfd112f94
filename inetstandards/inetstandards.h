// The global methods of the internet-standards plug-in (listed in methods.def): their
// records, the routines behind them and the glue that gives decoded strings the text
// encoding asked for.
#pragma once

#include "host/plugin.h"

// The host's TextEncoding objects arrive as plain object pointers (null for nil).
typedef VORNobjectStruct VORNtextEncodingStruct;

// Encoding id of every encoded result.
#include "foundation/string.h"  // kEncodingASCII

// How many methods methods.def lists.
constexpr int kInternetStandardsMethodCount = 0
#define VORN_CODEC(name, kind, declaration) +1
#include "inetstandards/methods.def"
    ;

extern "C" {
#define VORN_CODEC(name, kind, declaration) VORN_EXPORT extern VORNmethodDefinition name##Method;
#include "inetstandards/methods.def"
// Copies of the records in registration order, filled by a static initialiser.
VORN_EXPORT extern VORNmethodDefinition InternetStandardsMethods[kInternetStandardsMethodCount];
// Carried for hosts that read modules; PluginEntry does not register it.
VORN_EXPORT extern VORNmoduleDefinition InternetStandardsModule;
}

// Each takes the declared arguments in order and returns a string whose reference passes
// to the host; null data gives null. A result too long for a host string is null too.
#define VORN_CODEC_ARGS_EncodeWithWrap VORNstringStruct* data, int32_t lineWrap
#define VORN_CODEC_ARGS_Encode VORNstringStruct* data
#define VORN_CODEC_ARGS_Decode VORNstringStruct* data, VORNtextEncodingStruct* encoding
#define VORN_CODEC(name, kind, declaration) VORNstringStruct* name##Routine(VORN_CODEC_ARGS_##kind);
#include "inetstandards/methods.def"

// The last step of every decoder: takes over the caller's reference to `decoded` and
// returns what the host's DefineEncoding makes of it with `encoding` (nil passed through),
// or `decoded` itself when the host has no such method. A missing method is asked for
// again on the next call.
VORNstringStruct* DefineResultEncoding(VORNstringStruct* decoded, VORNtextEncodingStruct* encoding);
