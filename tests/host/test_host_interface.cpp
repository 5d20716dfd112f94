// The host interface of a deliverable, exercised through the built shared object: the test
// links against it and calls its exported wrappers, with the test host as the resolver.
#include <ctype.h>
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <set>

#include <gtest/gtest.h>

#include "host/plugin.h"
#include "host_names.h"
#include "testhost/testhost.h"
#include "wrapper_cases.h"

using testhost::Host;
using testhost::StringPool;
using wrappertest::AllCases;
using wrappertest::Case;

namespace {

// A host routine of any signature: cdecl leaves the arguments on the stack for the callee to
// read, so twelve word parameters see every argument any wrapper passes.
uint32_t gWords[12];
// Counts calls since a test last set it to 0, which shows whether a wrapper reached the host
// routine at all.
int gCalls;
// The low byte is 1, so a wrapper that returns a Boolean gives exactly 1 for this answer, while
// one that returns a value must hand back the whole word.
uint32_t gReturn = 0x5EED0001u;

extern "C" uint32_t Recorder(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                             uint32_t w6, uint32_t w7, uint32_t w8, uint32_t w9, uint32_t w10, uint32_t w11) {
    // Slots beyond the arguments that a wrapper really passed hold whatever lay on the stack, so a
    // test may compare only as many words as it passed.
    uint32_t w[12] = {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11};
    memcpy(gWords, w, sizeof w);
    ++gCalls;
    return gReturn;
}

class HostInterface : public ::testing::Test {
protected:
    // This resets the test host, not the state on the plug-in's side: addresses that wrappers have
    // already cached, and gReturn, keep their values within a process.
    void SetUp() override {
        host().Reset();
    }
    static Host& host() { return Host::Get(); }
    // Announce the resolver the way the host does, but without loading anything new.
    static void Handshake() { VORNPluginMain(&Host::Resolve); }
};

bool SkippedInGenericRun(const Case& c) {
    // These read the records they are given or return a double; they have tests of their own.
    static const char* const special[] = {"VORNRegisterControl", "VORNRegisterClass", "VORNRegisterClassExtension",
                                          "VORNRegisterInterface", "VORNRegisterModule", "VORNGetEventInstance",
                                          "VORNGetVNVersion"};
    for (const char* s : special)
        if (strcmp(c.name, s) == 0) return true;
    return false;
}

// The case's key in kTypedHostNames: its name and its parameter list without the names
// (a1, a2, ... with the space before them).
std::string Key(const Case& c) {
    std::string key = c.name;
    const std::string signature = c.signature;
    // Copies the signature character by character and leaves out the parameter names. For example,
    // "(long a1, char* a12)" becomes "(long, char*)".
    for (size_t i = 0; i < signature.size();) {
        // A name starts only where no letter, digit or underscore precedes it, so the "a1" at the
        // end of "data1" is kept. The cast is needed because isalnum is undefined for negative
        // values.
        bool wordStart = i == 0 || !(isalnum(static_cast<unsigned char>(signature[i - 1])) || signature[i - 1] == '_');
        size_t end = i + 1;
        while (end < signature.size() && isdigit(static_cast<unsigned char>(signature[end]))) ++end;
        bool wordEnd = end == signature.size() ||
                       !(isalnum(static_cast<unsigned char>(signature[end])) || signature[end] == '_');
        // At least one digit must follow the "a", and the word must end after the digits; "as" and
        // "a1x" are therefore copied unchanged.
        if (signature[i] == 'a' && wordStart && end > i + 1 && wordEnd) {
            // Removes the space already copied between the type and its name, so that the key does
            // not end up with a space before the comma or bracket.
            if (!key.empty() && key.back() == ' ') key.pop_back();
            i = end;
            continue;
        }
        key += signature[i++];
    }
    return key;
}

// The host name typed in host_names.h for the case's wrapper, or null.
const char* TypedHostName(const Case& c) {
    const std::string key = Key(c);
    // Compares the full key and not just the name, so wrappers that share a name but differ in
    // their parameters can have separate rows.
    for (const wrappertest::TypedHostName& row : wrappertest::kTypedHostNames)
        if (key == row.wrapper) return row.hostName;
    return nullptr;
}

}  // namespace

// Compares the two lists in both directions: each case must have a typed host name that agrees
// with its own, and each typed row must belong to a case. A wrapper added to one list alone fails
// here.
TEST(WrapperList, AsksForTheHostNamesTypedInTheTest) {
    std::set<std::string> listed;
    for (const Case& c : AllCases()) {
        SCOPED_TRACE(Key(c));
        listed.insert(Key(c));
        const char* typed = TypedHostName(c);
        // Ends the test before the null pointer can reach the string comparison.
        ASSERT_NE(typed, nullptr) << "a wrapper the test does not know";
        EXPECT_STREQ(c.hostName, typed);
    }
    for (const wrappertest::TypedHostName& row : wrappertest::kTypedHostNames)
        EXPECT_EQ(listed.count(row.wrapper), 1u) << row.wrapper << " is missing from the list";
}

TEST_F(HostInterface, HandshakeAnnouncesVersionOnceBeforeAnyRegistration) {
    std::string error;
    ASSERT_NE(host().Plugins().Load(PLUGIN_PATH, &error), nullptr) << error;
    ASSERT_FALSE(host().Plugins().log.empty());
    // The first log entry has to be the announcement, so no registration can have come before it.
    EXPECT_EQ(host().Plugins().log[0], "RegisterPluginVersion(9)");
    int announcements = 0;
    // Searching backwards from position 0 can match only at the start of the line. The comparison
    // therefore tests for a prefix and adds 1 or 0.
    for (auto& line : host().Plugins().log) announcements += line.rfind("RegisterPluginVersion", 0) == 0;
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(host().Names().LookupCount("RegisterPluginVersion"), 1);
    EXPECT_EQ(reinterpret_cast<void*>(gResolver), reinterpret_cast<void*>(&Host::Resolve));
}

TEST_F(HostInterface, HandshakeWithoutVersionRoutineSkipsTheAnnouncement) {
    // Has to come before the load, since the handshake asks for the routine while the plug-in is
    // being loaded.
    host().Names().Remove("RegisterPluginVersion");
    std::string error;
    ASSERT_NE(host().Plugins().Load(PLUGIN_PATH, &error), nullptr) << error;
    for (auto& line : host().Plugins().log) EXPECT_NE(line.rfind("RegisterPluginVersion", 0), 0u) << line;
    // The name was still asked for once, so the announcement was left out because of the answer
    // and not because the step was never reached.
    EXPECT_EQ(host().Names().LookupCount("RegisterPluginVersion"), 1);
}

TEST_F(HostInterface, HCallResolverForwardsEveryAnswerUncached) {
    Handshake();
    // Only its address matters: it is a distinct non-null pointer that the resolver has to return
    // unchanged.
    static int marker;
    host().Names().Define("x", &marker);
    EXPECT_EQ(HCallResolver("x"), &marker);
    EXPECT_EQ(HCallResolver("x"), &marker);
    // Two calls cause two lookups, so unlike the generated wrappers this function keeps no
    // address.
    EXPECT_EQ(host().Names().LookupCount("x"), 2);
    EXPECT_EQ(HCallResolver("no such routine"), nullptr);
}

// Every wrapper against a host that knows no names, then against one that knows them all.
// Both phases run in one process because a cached address is never forgotten.
TEST_F(HostInterface, EveryWrapperMissingThenForwardedAndCached) {
    host().Names().RemoveAll();   // before the handshake, so that the plug-in's own registration caches nothing
    Handshake();
    for (const Case& c : AllCases()) {
        if (SkippedInGenericRun(c)) continue;
        SCOPED_TRACE(std::string(c.name) + c.signature);
        // The second round shows that a null answer is not remembered: the count must rise again,
        // so a routine that the host gains later can still be found.
        for (int round = 0; round < 2; ++round) {
            int before = host().Names().LookupCount(c.hostName);
            gCalls = 0;
            wrappertest::CallResult r = c.call();
            // Recorder is not known to the host in this phase, so a call to it could only come
            // from an address cached earlier in the process.
            EXPECT_EQ(gCalls, 0);
            EXPECT_EQ(host().Names().LookupCount(c.hostName), before + 1) << "a missing routine is asked for again";
            if (strcmp(c.name, "VORNRegisterBackgroundTask") == 0) {
                // The value is held as an unsigned number, so it is narrowed to a signed 32-bit
                // one before it is compared with -1.
                EXPECT_EQ(static_cast<int32_t>(r.value), -1);
            } else if (strcmp(c.name, "VORNInterpretConstantValue") == 0) {
                EXPECT_EQ(r.value, r.words[0]) << "the argument itself comes back";
            } else {
                EXPECT_EQ(r.value, 0u);
            }
        }
    }

    // The host knows the names typed in the test, so a misspelt name in the list is never answered.
    for (const wrappertest::TypedHostName& row : wrappertest::kTypedHostNames)
        host().Names().Define(row.hostName, reinterpret_cast<void*>(&Recorder));
    for (const Case& c : AllCases()) {
        if (SkippedInGenericRun(c)) continue;
        const char* hostName = TypedHostName(c);
        SCOPED_TRACE(Key(c) + " -> " + (hostName ? hostName : "(not typed in the test)"));
        ASSERT_NE(hostName, nullptr);
        for (int round = 0; round < 2; ++round) {
            int before = host().Names().LookupCount(hostName);
            gCalls = 0;
            memset(gWords, 0xEE, sizeof gWords);
            wrappertest::CallResult r = c.call();
            // Stops before the words are compared, because gWords describes this call only if
            // Recorder ran exactly once.
            ASSERT_EQ(gCalls, 1);
            // The first round has to look the name up once and the second not at all, which shows
            // that the address found was kept.
            EXPECT_EQ(host().Names().LookupCount(hostName), before + (round == 0 ? 1 : 0)) << "cached after the first answer";
            // Only the words passed by the case are compared; the remaining slots of gWords have
            // no defined content.
            for (size_t i = 0; i < r.words.size(); ++i) EXPECT_EQ(gWords[i], r.words[i]) << "argument word " << i;
            // A value must equal the complete word 0x5EED0001, while a Boolean is reduced to its
            // low byte, 1. Results of other kinds are not compared.
            if (c.kind == wrappertest::kVALUE) {
                EXPECT_EQ(r.value, gReturn);
            } else if (c.kind == wrappertest::kBOOLEAN) {
                EXPECT_EQ(r.value, 1u);
            }
        }
    }

    // A Boolean is the low 8 bits of the host's answer.
    gReturn = 0x100;
    // 0x100 is not zero as a word but its low byte is, so the answer must be false. A test of the
    // whole word would give true.
    EXPECT_FALSE(VORNinRuntime());
    gReturn = 0x201;
    EXPECT_TRUE(VORNinRuntime());
}

TEST_F(HostInterface, GetEventInstancePassesTheHostToken) {
    Handshake();
    host().Names().Define("GetEventInstance", reinterpret_cast<void*>(&Recorder));
    // The record pairs a declaration with the token that the host gave for it, and the wrapper has
    // to take the token out.
    VORNevent event = {"TitleChanged(title as String)", 0x7E0000AAu};
    gReturn = 0x12345678u;
    // The control address is made up. It is passed through as a number and never followed, so it
    // needs no memory behind it.
    void* r = VORNGetEventInstance(reinterpret_cast<VORNcontrolInstanceStruct*>(0x4000), &event);
    EXPECT_EQ(gWords[0], 0x4000u);
    EXPECT_EQ(gWords[1], 0x7E0000AAu) << "the token, not the record's address";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r), 0x12345678u);
    host().Names().Remove("GetEventInstance");
}

// Expects exactly one lookup with a null answer, so it needs a process in which this wrapper has
// not yet cached an address.
TEST_F(HostInterface, GetEventInstanceWithoutHostRoutineIsNull) {
    Handshake();
    host().Names().Remove("GetEventInstance");
    VORNevent event = {"x()", 5};
    EXPECT_EQ(VORNGetEventInstance(reinterpret_cast<VORNcontrolInstanceStruct*>(0x4000), &event), nullptr);
    EXPECT_EQ(host().Names().LookupCount("GetEventInstance"), 1);
}

TEST_F(HostInterface, InterpretConstantValueWithoutHostRoutineReturnsItsArgumentLocked) {
    Handshake();
    host().Names().Remove("PluginInterpretConstantValue");
    VORNstringStruct* s = host().Strings().New("kConstant");
    EXPECT_EQ(VORNInterpretConstantValue(s), s);
    // New leaves one reference and the wrapper adds another for its caller, just as a host routine
    // would return a string that the caller must release.
    EXPECT_EQ(StringPool::Refs(s), 2);
    EXPECT_EQ(VORNInterpretConstantValue(nullptr), nullptr);
    // Both error counters have to be zero, so the call with null did not touch a reference count
    // by mistake.
    EXPECT_EQ(host().Snapshot().overReleases + host().Snapshot().strayRefCalls, 0);
    // Two releases are needed, one for the reference from New and one for the reference that came
    // back from the wrapper.
    host().Strings().Unlock(s);
    host().Strings().Unlock(s);
}

TEST_F(HostInterface, GetVNVersionIsTheHostsDoubleOrZero) {
    host().Names().Remove("VORNGetVNVersion");   // before the plug-in's own registrations ask for it
    Handshake();
    EXPECT_EQ(VORNGetVNVersion(), 0.0);
    // Defining the version after a failed lookup works because the earlier null was not cached;
    // the next call asks again.
    host().Names().SetVersion(2019.031);
    // Exact comparison is right here, since the double is handed over without any arithmetic.
    EXPECT_EQ(VORNGetVNVersion(), 2019.031);
}

namespace {
struct NullViews {
    uint32_t length;
    const char* text;
    const unsigned char* counted;
};

// The accessors are members that a null reference (the empty string) may call: the interface
// is built that way, so the sanitizer's null-member-call check is off for this one call site.
__attribute__((no_sanitize_undefined)) NullViews ViewsOfNull() {
    static volatile uintptr_t zero = 0;   // a null reference the compiler cannot see
    const VORNstringStruct* none = reinterpret_cast<const VORNstringStruct*>(zero);
    return {none->Length(), none->CString(), none->PString()};
}
}  // namespace

TEST_F(HostInterface, StringAccessorsReadTheRecordWithoutTheHost) {
    Handshake();
    // With no names left and the number of lookups recorded, a use of the host by an accessor
    // would show up in the total at the end.
    host().Names().RemoveAll();
    const int lookupsBefore = host().Names().TotalLookups();
    NullViews none = ViewsOfNull();
    EXPECT_EQ(none.length, 0u);
    EXPECT_STREQ(none.text, "");
    EXPECT_EQ(none.counted[0], 0);

    testhost::HostString fake = {};
    // The first byte is the length, 3, then follow the text bytes 'a', 0 and 'c' and a closing
    // zero. Code that measured the text up to its first zero would report 1.
    unsigned char buffer[] = {3, 'a', 0, 'c', 0};
    fake.buffer = buffer;
    fake.length = 3;   // the length word counts, not the zero byte inside the text
    const VORNstringStruct* s = reinterpret_cast<const VORNstringStruct*>(&fake);
    EXPECT_EQ(s->Length(), 3u);
    // The C text starts one byte after the counted form, behind the length byte; both views share
    // the same buffer without a copy.
    EXPECT_EQ(s->CString(), reinterpret_cast<const char*>(buffer + 1));
    EXPECT_EQ(s->PString(), buffer);
    EXPECT_EQ(host().Names().TotalLookups(), lookupsBefore);
}

TEST_F(HostInterface, StringToOSTypePadsWithSpaces) {
    struct Row {
        const char* label;
        const char* text;
        // The first character becomes the highest byte. "ab" gives 0x61 and 0x62 followed by two
        // spaces of 0x20, so 0x61622020.
        uint32_t expected;
    } rows[] = {
        {"four bytes", "abcd", 0x61626364u},
        {"longer", "abcdef", 0x61626364u},
        {"short", "ab", 0x61622020u},
        {"empty", "", 0x20202020u},
        {"high bytes", "\xff\x80xy", 0xFF807879u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The string is created anew for each row and released at its end, so the conversion must
        // not keep or release a reference.
        VORNstringStruct* s = host().Strings().New(row.text);
        EXPECT_EQ(VORNstringToOSType(s), row.expected);
        host().Strings().Unlock(s);
    }
    // A null string is the empty string, so it converts to four spaces as well.
    EXPECT_EQ(VORNstringToOSType(nullptr), 0x20202020u);
}

TEST_F(HostInterface, SetClassConsoleSafeSetsOnlyBitTwo) {
    for (uint32_t flags : {0u, 4u, 1u, 0xFFFFFFFBu, 0x80000003u}) {
        VORNclassDefinition cls = {};
        cls.flags = flags;
        cls.dataOffset = 77;
        SetClassConsoleSafe(&cls);
        EXPECT_EQ(cls.flags, flags | 4u);
        EXPECT_EQ(cls.dataOffset, 77u);
    }
}

TEST_F(HostInterface, ControlAndClassDataAreOffsetsIntoTheHostsMemory) {
    VORNcontrol control = {};
    control.dataOffset = 60;
    VORNclassDefinition cls = {};
    cls.dataOffset = 24;
    // Left without initial values, because the two functions only add an offset to the address and
    // read nothing from it.
    char memory[128];
    EXPECT_EQ(VORNGetControlData(reinterpret_cast<VORNcontrolInstanceStruct*>(memory), &control), memory + 60);
    EXPECT_EQ(VORNGetClassData(reinterpret_cast<VORNobjectStruct*>(memory), &cls), memory + 24);
}

// --- the method-table step for hosts older than 5.9

namespace {

void RoutineA() {}
void RoutineB() {}
void RoutineC() {}

// Each entry is four words of 4 bytes. The copy for older hosts keeps the first three, so the last
// column (4, 0, 0x55) is what gets lost there.
const VORNmethodDefinition kMethods[3] = {
    {reinterpret_cast<const void*>(&RoutineA), 0, "A()", 4},
    {reinterpret_cast<const void*>(&RoutineB), 0x11, "B(x as Integer)", 0},
    {reinterpret_cast<const void*>(&RoutineC), 0, "C() as String", 0x55},
};

enum class Version { kNone, k58, k59, k60, kJustBelow, kNaN };

struct StepRow {
    const char* label;
    Version version;
    bool shrinks;
};

// The table is shortened when the version is less than 5.9. Without a version routine the version
// is 0.0, which is less, so the step is taken. A comparison with NaN is false, so that table stays
// as it is.
const StepRow kStepRows[] = {
    {"version5_8", Version::k58, true},
    {"version5_9", Version::k59, false},
    {"version6", Version::k60, false},
    {"justBelow5_9", Version::kJustBelow, true},
    {"noVersionRoutine", Version::kNone, true},
    {"unordered", Version::kNaN, false},
};

void ApplyVersion(Version v) {
    Host& h = Host::Get();
    switch (v) {
        case Version::kNone: h.Names().Remove("VORNGetVNVersion"); break;
        case Version::k58: h.Names().SetVersion(5.8); break;
        case Version::k59: h.Names().SetVersion(5.9); break;
        case Version::k60: h.Names().SetVersion(6.0); break;
        // The largest double below 5.9. It separates a plain "less than" from a comparison that
        // rounds or allows a tolerance.
        case Version::kJustBelow: h.Names().SetVersion(nextafter(5.9, 0.0)); break;
        case Version::kNaN: h.Names().SetVersion(NAN); break;
    }
}

// After registration `methods` is either the 16-byte table or a fresh 12-byte copy of it.
::testing::AssertionResult MethodsAsExpected(const VORNmethodDefinition* methods, int32_t count,
                                             const VORNmethodDefinition* original, bool shrunk) {
    // For a host that is new enough the pointer itself must be the same; an equal copy would also
    // count as a failure.
    if (!shrunk) {
        if (methods == original) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "methods replaced although the host is new enough";
    }
    if (methods == original || methods == nullptr)
        return ::testing::AssertionFailure() << "methods not replaced by a 12-byte copy";
    // The copy can't be indexed as VORNmethodDefinition, because its entries are 12 bytes apart
    // and not 16. Entry 1 is at words 3 to 5 of the copy but at words 4 to 6 of the original.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(methods);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t* entry = reinterpret_cast<const uint32_t*>(&original[i]);
        for (int w = 0; w < 3; ++w)
            if (words[i * 3 + w] != entry[w])
                return ::testing::AssertionFailure()
                       << "entry " << i << " word " << w << ": " << std::hex << words[i * 3 + w] << " != " << entry[w];
    }
    for (int i = 0; i < 3; ++i)
        if (memcmp(&original[i], &kMethods[i], sizeof kMethods[i]) != 0)
            return ::testing::AssertionFailure() << "the 16-byte table was changed";
    return ::testing::AssertionSuccess();
}

// GoogleTest finds this overload through the type of its argument and prints the label in place of
// the raw bytes of the row.
void PrintTo(const StepRow& row, std::ostream* os) { *os << row.label; }

// Runs a registration test once for each kind of host version. A test has to put the method
// pointers into tables after registering, because TearDown frees what it finds there.
class VersionStep : public ::testing::TestWithParam<StepRow> {
protected:
    // The 12-byte copies are the plug-in's to keep for a record that lives as long as it does;
    // these records are the test's own, so their copies go with them.
    void TearDown() override {
        // A table that was not replaced is still the static kMethods, which must not be freed.
        // Each copy may appear in tables just once, or it would be freed twice.
        for (const VORNmethodDefinition* m : tables)
            if (m && m != kMethods) free(const_cast<VORNmethodDefinition*>(m));
    }
    std::vector<const VORNmethodDefinition*> tables;

    void SetUp() override {
        Host::Get().Reset();
        ApplyVersion(GetParam().version);   // before the plug-in's own registrations ask for it
        VORNPluginMain(&Host::Resolve);
        Host::Get().Plugins().registrations.clear();   // only the records registered by the test count
    }
};

}  // namespace

TEST_P(VersionStep, EveryRecordKindWithAMethodTable) {
    const bool shrinks = GetParam().shrinks;
    Host& h = Host::Get();

    VORNcontrol control = {};
    control.version = 9;
    control.name = "Probe";
    control.methods = kMethods;
    control.methodCount = 3;
    VORNRegisterControl(&control);
    EXPECT_TRUE(MethodsAsExpected(control.methods, 3, kMethods, shrinks)) << "control";

    VORNclassDefinition cls = {};
    cls.version = 9;
    cls.name = "ProbeClass";
    cls.superName = "Object";
    cls.methods = kMethods;
    // Fewer than the three entries available, so a copy has room for 2 * 12 = 24 bytes. The check
    // below has to use the same count, or it would read past the end of the copy.
    cls.methodCount = 2;
    VORNRegisterClass(&cls);
    EXPECT_TRUE(MethodsAsExpected(cls.methods, 2, kMethods, shrinks)) << "class";

    VORNclassDefinition extension = cls;
    // The assignment above also copied the pointer left by the previous registration, which may
    // already be a 12-byte table. Shortening that again would read it with the wrong entry size,
    // so the full table is put back.
    extension.methods = kMethods;
    VORNRegisterClassExtension(&extension);
    EXPECT_TRUE(MethodsAsExpected(extension.methods, 2, kMethods, shrinks)) << "class extension";

    VORNmoduleDefinition module = {};
    module.version = 9;
    module.name = "ProbeModule";
    module.methods = kMethods;
    module.methodCount = 3;
    VORNRegisterModule(&module);
    EXPECT_TRUE(MethodsAsExpected(module.methods, 3, kMethods, shrinks)) << "module";

    VORNinterfaceDefinition iface = {};
    iface.name = "ProbeInterface";
    iface.methods = kMethods;
    iface.methodCount = 1;
    VORNRegisterInterface(&iface);
    EXPECT_TRUE(MethodsAsExpected(iface.methods, 1, kMethods, shrinks)) << "interface";

    // The host received each record itself, after the step.
    tables = {control.methods, cls.methods, extension.methods, module.methods, iface.methods};
    // Stops if the number is wrong, since the lines below index the list. SetUp emptied it, so
    // index 0 is the first record registered here.
    ASSERT_EQ(h.Plugins().registrations.size(), 5u);
    // Addresses are compared, not contents: the host has to get the caller's own record, in which
    // the methods pointer has been changed in place.
    EXPECT_EQ(h.Plugins().registrations[0].record, &control);
    EXPECT_EQ(h.Plugins().registrations[1].record, &cls);
    EXPECT_EQ(h.Plugins().registrations[2].record, &extension);
    EXPECT_EQ(h.Plugins().registrations[3].record, &module);
    EXPECT_EQ(h.Plugins().registrations[4].record, &iface);
}

TEST_P(VersionStep, ZeroLengthTable) {
    VORNmoduleDefinition module = {};
    module.version = 9;
    module.name = "Empty";
    module.methods = kMethods;
    module.methodCount = 0;
    VORNRegisterModule(&module);
    tables = {module.methods};
    if (GetParam().shrinks) {
        // Even with no entries a fresh, non-null block is expected, which TearDown then frees like
        // the other copies.
        EXPECT_NE(module.methods, nullptr);
        EXPECT_NE(module.methods, kMethods) << "a zero-length copy, not the old table";
    } else {
        EXPECT_EQ(module.methods, kMethods);
    }
    EXPECT_EQ(module.methodCount, 0);
}

// (A class extension, because no deliverable registers one: its routine is not cached yet.)
TEST_P(VersionStep, StepIsTakenEvenWithoutTheRegistrationRoutine) {
    // With the routine gone the host receives no record, but the methods pointer in the record
    // must have been replaced all the same where the version asks for it.
    Host::Get().Names().Remove("PluginRegisterClassExtension");
    VORNclassDefinition extension = {};
    extension.methods = kMethods;
    extension.methodCount = 3;
    VORNRegisterClassExtension(&extension);
    tables = {extension.methods};
    EXPECT_TRUE(MethodsAsExpected(extension.methods, 3, kMethods, GetParam().shrinks));
    EXPECT_TRUE(Host::Get().Plugins().registrations.empty());
}

TEST_P(VersionStep, SingleMethodGoesUnchanged) {
    // Uses the entry whose last word is 0x55 rather than 0, so a loss of the fourth word would be
    // noticed. Unlike a table, a single definition is passed on in its 16-byte form for each
    // version.
    VORNmethodDefinition method = kMethods[2];
    VORNRegisterMethod(&method);
    ASSERT_EQ(Host::Get().Plugins().registrations.size(), 1u);
    EXPECT_EQ(Host::Get().Plugins().registrations[0].record, &method);
    EXPECT_EQ(memcmp(&method, &kMethods[2], sizeof method), 0);
}

// The four tests run once per row, 24 in all. The labels become part of the test names, so they
// have to be unique and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Hosts, VersionStep, ::testing::ValuesIn(kStepRows),
                         [](const ::testing::TestParamInfo<StepRow>& info) { return std::string(info.param.label); });
