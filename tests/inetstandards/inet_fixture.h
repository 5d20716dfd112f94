// Loads the built inetstandards.so into the stand-in host once per process, with the host
// routines it uses wrapped so that every call is logged, and calls its six methods with a
// reference-balance check around every call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testhost/testhost.h"

namespace inettest {

extern const char kDefineEncoding[];

enum class Method { EncodeBase64, DecodeBase64, EncodeQP, DecodeQP, EncodeURL, DecodeURL };

// One row per method, in the order the plug-in registers them: its name (which is also the
// start of its exported record's name, nameMethod), its declaration as the host reads it,
// and whether it is a decoder (takes an encoding, labels its result with it).
struct MethodRow {
    Method method;
    const char* name;
    const char* declaration;
    bool decoder;
};
inline constexpr MethodRow kMethods[] = {
    {Method::EncodeBase64, "EncodeBase64", "EncodeBase64(data As String, lineWrap As Integer = 76) As String", false},
    {Method::DecodeBase64, "DecodeBase64", "DecodeBase64(data As String, encoding as TextEncoding = nil) As String",
     true},
    {Method::EncodeQP, "EncodeQuotedPrintable", "EncodeQuotedPrintable(data As String) As String", false},
    {Method::DecodeQP, "DecodeQuotedPrintable",
     "DecodeQuotedPrintable(data As String, encoding as TextEncoding = nil) As String", true},
    {Method::EncodeURL, "EncodeURLComponent", "EncodeURLComponent(data As String) As String", false},
    {Method::DecodeURL, "DecodeURLComponent",
     "DecodeURLComponent(data As String, encoding as TextEncoding = nil) As String", true},
};

const MethodRow& RowOf(Method m);
const char* MethodName(Method m);
const char* Declaration(Method m);
bool IsDecoder(Method m);

// What the plug-in asked of the host, in order: "Lock #3", "BuildString(null, 4) -> #5",
// "Unlock #3", "SetStringEncoding #5 0x600", "LoadGlobalMethod(DefineEncoding...)",
// "DefineEncoding #5 enc=nil -> #6". Strings are named by serial number.
std::vector<std::string>& CallLog();
// The string that the last BuildString call returned.
VORNstringStruct* LastBuilt();

// Wraps the host routines (before the plug-in first resolves them) and loads the plug-in.
// `withDefineEncoding` false starts with a host that has no DefineEncoding method.
void LoadPlugin(bool withDefineEncoding);
// Installs DefineEncoding (logged) after a start without it.
void InstallDefineEncoding();
// Calls of DefineEncoding so far, and the log lines of the registration handshake.
int DefineEncodingCalls();
const std::vector<std::string>& LoadLog();

void* Routine(Method m);   // as registered

struct Outcome {
    bool null = true;
    std::string bytes;
    uint32_t encoding = 0;
    uint32_t lengthByte = 0;
    bool zeroAfter = false;
};

// Calls the method on `input` (null data when `input` is null) with the reference checks:
// the call gives back every reference it took on the data, over-releases nothing, and
// hands over exactly one new string (or none for a null result) holding one reference.
// The result is then released and the host must be back where it started.
::testing::AssertionResult Call(Method m, const std::string* input, Outcome* out, int32_t lineWrap = 76,
                                VORNobjectStruct* encoding = nullptr);
// The same with the data given as a host string made by the caller.
::testing::AssertionResult CallOn(Method m, VORNstringStruct* data, Outcome* out, int32_t lineWrap = 76,
                                  VORNobjectStruct* encoding = nullptr);

::testing::AssertionResult BytesEqual(const std::string& expected, const std::string& actual);

}  // namespace inettest
