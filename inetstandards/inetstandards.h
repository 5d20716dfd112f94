// The six global methods of the internet-standards plug-in: their records, the routines
// behind them and the glue that gives decoded strings the text encoding asked for.
#pragma once

#include "host/plugin.h"

// The host's TextEncoding objects arrive as plain object pointers (null for nil).
typedef VORNobjectStruct VORNtextEncodingStruct;

// Encoding id of every encoded result.
constexpr unsigned long kEncodingASCII = 0x600;

extern "C" {
VORN_EXPORT extern VORNmethodDefinition EncodeBase64Method;
VORN_EXPORT extern VORNmethodDefinition DecodeBase64Method;
VORN_EXPORT extern VORNmethodDefinition EncodeQuotedPrintableMethod;
VORN_EXPORT extern VORNmethodDefinition DecodeQuotedPrintableMethod;
VORN_EXPORT extern VORNmethodDefinition EncodeURLComponentMethod;
VORN_EXPORT extern VORNmethodDefinition DecodeURLComponentMethod;
// Copies of the six records in registration order, filled by a static initialiser.
VORN_EXPORT extern VORNmethodDefinition InternetStandardsMethods[6];
// Carried for hosts that read modules; PluginEntry does not register it.
VORN_EXPORT extern VORNmoduleDefinition InternetStandardsModule;
}

// Each takes the declared arguments in order and returns a string whose reference passes
// to the host; null data gives null. A result too long for a host string is null too.
VORNstringStruct* EncodeBase64Routine(VORNstringStruct* data, int32_t lineWrap);
VORNstringStruct* DecodeBase64Routine(VORNstringStruct* data, VORNtextEncodingStruct* encoding);
VORNstringStruct* EncodeQuotedPrintableRoutine(VORNstringStruct* data);
VORNstringStruct* DecodeQuotedPrintableRoutine(VORNstringStruct* data, VORNtextEncodingStruct* encoding);
VORNstringStruct* EncodeURLComponentRoutine(VORNstringStruct* data);
VORNstringStruct* DecodeURLComponentRoutine(VORNstringStruct* data, VORNtextEncodingStruct* encoding);

// The last step of every decoder: takes over the caller's reference to `decoded` and
// returns what the host's DefineEncoding makes of it with `encoding` (nil passed through),
// or `decoded` itself when the host has no such method. A missing method is asked for
// again on the next call.
VORNstringStruct* DefineResultEncoding(VORNstringStruct* decoded, VORNtextEncodingStruct* encoding);
