#include "tests/inetstandards/inet_fixture.h"

#include "testhost/checks.h"
#include "tests/support/hex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace inettest {

// Serves as the lookup key for saving the host's own method, replacing it and removing it, so all
// three must use this same text.
const char kDefineEncoding[] = "DefineEncoding( s as String, enc as TextEncoding ) as String";

namespace {

using testhost::Host;
using testhost::ObjectPool;
using testhost::StringPool;

std::vector<std::string> gLog;
std::vector<std::string> gLoadLog;
VORNstringStruct* gLastBuilt = nullptr;
int gDefineEncodingCalls = 0;
void* gRoutines[std::size(kMethods)];

// Routines are resolved as untyped pointers and cast to these types unchecked, so each signature
// must match the host's.
typedef VORNstringStruct* (*BuildFn)(const char*, int);
typedef void (*StringFn)(VORNstringStruct*);
typedef void (*SetEncodingFn)(VORNstringStruct*, unsigned long);
typedef void* (*LoadMethodFn)(const char*, const char*);
typedef VORNstringStruct* (*DefineEncodingFn)(VORNstringStruct*, VORNobjectStruct*);

BuildFn gBuild;
StringFn gLock, gUnlock;
SetEncodingFn gSetEncoding;
LoadMethodFn gLoadMethod;
DefineEncodingFn gDefineEncoding;

// Serial numbers, unlike addresses, can be written into expected log lines.
std::string Name(const VORNstringStruct* s) {
    if (!s) return "null";
    return "#" + std::to_string(testhost::Str(s)->serial);
}

std::string Hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

VORNstringStruct* LoggedBuild(const char* text, int length) {
    VORNstringStruct* s = gBuild(text, length);
    // Logged after the call because the serial number exists only then. The text is shown up to
    // its first zero byte, whatever the length says.
    gLog.push_back(std::string("BuildString(") + (text ? "text" : "null") + ", " + std::to_string(length) +
                   ") -> " + Name(s));
    gLastBuilt = s;
    return s;
}
void LoggedLock(VORNstringStruct* s) {
    gLog.push_back("Lock " + Name(s));
    gLock(s);
}
void LoggedUnlock(VORNstringStruct* s) {
    // Logged before forwarding, because this call may drop the last reference and the serial is
    // read from the string.
    gLog.push_back("Unlock " + Name(s));
    gUnlock(s);
}
void LoggedSetEncoding(VORNstringStruct* s, unsigned long id) {
    gLog.push_back("SetStringEncoding " + Name(s) + " " + Hex(static_cast<uint32_t>(id)));
    gSetEncoding(s, id);
}
void* LoggedLoadMethod(const char* module, const char* declaration) {
    gLog.push_back(std::string("LoadGlobalMethod(") + (module ? module : "null") + ", " +
                   (declaration ? declaration : "null") + ")");
    return gLoadMethod(module, declaration);
}
VORNstringStruct* LoggedDefineEncoding(VORNstringStruct* s, VORNobjectStruct* enc) {
    ++gDefineEncodingCalls;
    VORNstringStruct* r = gDefineEncoding(s, enc);
    gLog.push_back("DefineEncoding " + Name(s) + " enc=" +
                   (enc ? Hex(ObjectPool::Obj(enc)->encodingId) : std::string("nil")) + " -> " + Name(r));
    return r;
}

// The original must be looked up before the name is redefined; a wrapper saved as its own original
// would call itself without end.
template <class Fn>
void Wrap(const char* name, Fn* original, Fn logged) {
    *original = reinterpret_cast<Fn>(Host::Resolve(name));
    Host::Get().Names().Define(name, reinterpret_cast<void*>(logged));
}

}  // namespace

const MethodRow& RowOf(Method m) {
    for (const MethodRow& row : kMethods)
        if (row.method == m)
            return row;
    std::abort();
}

const char* MethodName(Method m) { return RowOf(m).name; }
const char* Declaration(Method m) { return RowOf(m).declaration; }
bool IsDecoder(Method m) { return RowOf(m).decoder; }

std::vector<std::string>& CallLog() { return gLog; }
VORNstringStruct* LastBuilt() { return gLastBuilt; }
int DefineEncodingCalls() { return gDefineEncodingCalls; }
const std::vector<std::string>& LoadLog() { return gLoadLog; }
void* Routine(Method m) { return gRoutines[&RowOf(m) - kMethods]; }

void InstallDefineEncoding() {
    // The wrapper forwards to gDefineEncoding, so LoadPlugin must have saved that pointer before
    // the method is called.
    Host::Get().Names().AddGlobalMethod(kDefineEncoding, reinterpret_cast<void*>(&LoggedDefineEncoding));
}

void LoadPlugin(bool withDefineEncoding) {
    Host& host = Host::Get();
    host.Reset();
    Wrap("VORNBuildString", &gBuild, &LoggedBuild);
    Wrap("VORNLockString", &gLock, &LoggedLock);
    Wrap("VORNUnlockString", &gUnlock, &LoggedUnlock);
    Wrap("VORNSetStringEncoding", &gSetEncoding, &LoggedSetEncoding);
    Wrap("VORNLoadGlobalMethod", &gLoadMethod, &LoggedLoadMethod);
    gDefineEncoding = reinterpret_cast<DefineEncodingFn>(gLoadMethod(nullptr, kDefineEncoding));
    ASSERT_NE(nullptr, gDefineEncoding) << "the test host has no DefineEncoding";
    if (withDefineEncoding)
        InstallDefineEncoding();
    else
        host.Names().AddGlobalMethod(kDefineEncoding, nullptr);   // the host answers null

    std::string error;
    ASSERT_NE(nullptr, host.Plugins().Load(PLUGIN_PATH, &error)) << error;
    gLoadLog = host.Plugins().log;
    for (size_t i = 0; i < std::size(kMethods); ++i) {
        gRoutines[i] = host.Plugins().FindGlobalMethod(kMethods[i].declaration);
        ASSERT_NE(nullptr, gRoutines[i]) << kMethods[i].name << " not registered";
    }
    gLog.clear();
}

::testing::AssertionResult CallOn(Method m, VORNstringStruct* data, Outcome* out, int32_t lineWrap,
                                  VORNobjectStruct* encoding) {
    Host& host = Host::Get();
    const Host::Balance before = host.Snapshot();
    const int dataRefs = StringPool::Refs(data);
    VORNstringStruct* result = nullptr;
    void* routine = Routine(m);
    switch (m) {
    case Method::EncodeBase64:
        result = reinterpret_cast<VORNstringStruct* (*)(VORNstringStruct*, int32_t)>(routine)(data, lineWrap);
        break;
    case Method::EncodeQP:
    case Method::EncodeURL:
        result = reinterpret_cast<VORNstringStruct* (*)(VORNstringStruct*)>(routine)(data);
        break;
    case Method::DecodeBase64:
    case Method::DecodeQP:
    case Method::DecodeURL:
        result = reinterpret_cast<VORNstringStruct* (*)(VORNstringStruct*, VORNobjectStruct*)>(routine)(data, encoding);
        break;
    }
    const Host::Balance after = host.Snapshot();
    if (after.overReleases != before.overReleases || after.strayRefCalls != before.strayRefCalls)
        return ::testing::AssertionFailure() << MethodName(m) << " released a string twice or unlocked a stray pointer";
    if (StringPool::Refs(data) != dataRefs)
        return ::testing::AssertionFailure() << MethodName(m) << " left the data with " << StringPool::Refs(data)
                                             << " references instead of " << dataRefs;
    if (after.strings != before.strings + (result ? 1 : 0))
        return ::testing::AssertionFailure() << MethodName(m) << " changed the live strings from " << before.strings
                                             << " to " << after.strings << "\n" << host.LiveReport();
    if (result && StringPool::Refs(result) != 1)
        return ::testing::AssertionFailure() << MethodName(m) << " handed over a result with "
                                             << StringPool::Refs(result) << " references";
    *out = Outcome();
    if (result) {
        const testhost::HostString* hs = testhost::Str(result);
        out->null = false;
        out->bytes = StringPool::Bytes(result);
        out->encoding = hs->encoding;
        out->lengthByte = hs->buffer[0];
        out->zeroAfter = hs->buffer[1 + hs->length] == 0;
        host.Strings().Unlock(result);
    }
    const ::testing::AssertionResult balanced = testhost::BalancedSince(before);
    if (!balanced)
        return ::testing::AssertionFailure() << "releasing the result of " << MethodName(m)
                                             << " did not restore the balance: " << balanced.message();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Call(Method m, const std::string* input, Outcome* out, int32_t lineWrap,
                                VORNobjectStruct* encoding) {
    Host& host = Host::Get();
    // Taken before the data is made, so the final comparison covers the data string as well.
    const size_t baseline = host.Strings().Live();
    VORNstringStruct* data = input ? host.Strings().New(*input) : nullptr;
    ::testing::AssertionResult r = CallOn(m, data, out, lineWrap, encoding);
    if (data)
        host.Strings().Unlock(data);
    // Looked at only when CallOn succeeded, so its more precise message is not replaced.
    if (r && host.Strings().Live() != baseline)
        return ::testing::AssertionFailure() << MethodName(m) << ": strings left alive\n" << host.LiveReport();
    return r;
}

::testing::AssertionResult BytesEqual(const std::string& expected, const std::string& actual) {
    if (expected == actual)
        return ::testing::AssertionSuccess();
    // Ends as the length of the common prefix: 'abc' and 'abd' differ at 2, and so do 'ab' and
    // 'abc', where the shorter text ends.
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    return ::testing::AssertionFailure() << "bytes differ at " << at << "\n  expected (" << expected.size()
                                         << "): " << testsupport::Hex(expected, 64) << "\n  actual   (" << actual.size()
                                         << "): " << testsupport::Hex(actual, 64);
}

}  // namespace inettest
