// Wrappers that depart from the plain forward-and-cache rule (marked VORN_DEPARTURE or
// VORN_REGISTRATION in wrappers.def).
#include <stdlib.h>
#include <string.h>

#include "host/plugin.h"
#include "host/resolve.h"

namespace {

// Hosts before 5.9 read 12-byte method entries: hand them a shrunk copy of the table. The copy
// lives as long as the registration and is never freed. False when the copy cannot be made:
// such a host would read the 16-byte table as 12-byte entries (a routine address that is
// data), so the record must not reach it.
bool ShrinkMethodsForOldHost(const VORNmethodDefinition*& methods, int32_t count) {
    double version = VORNGetVNVersion();
    if (!(version < 5.9)) return true;   // 5.9 and above, or unordered: nothing to do
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    VORNmethodDefinition12* copy = static_cast<VORNmethodDefinition12*>(malloc(n > 0 ? n * 12 : 1));
    if (!copy) return false;
    for (size_t i = 0; i < n; ++i) {
        copy[i].routine = methods[i].routine;
        copy[i].reserved4 = methods[i].reserved4;
        copy[i].declaration = methods[i].declaration;
    }
    methods = reinterpret_cast<const VORNmethodDefinition*>(copy);
    return true;
}

// Without the table the host can read, the record is not registered, as without the routine.
template <class Record>
void RegisterWithVersionStep(void*& cache, const char* hostName, Record* record) {
    void* routine = vorn::Resolve(cache, hostName);
    if (ShrinkMethodsForOldHost(record->methods, record->methodCount) && routine)
        reinterpret_cast<void (*)(Record*)>(routine)(record);
}

}  // namespace

// The registrations of records with a method table, one body for all (VORN_REGISTRATION rows).
#define VORN_WRAPPER(kind, Ret, name, params, args, host)
#define VORN_DEPARTURE(kind, Ret, name, params, args, host)
#define VORN_REGISTRATION(name, Record, host)     \
    void name(Record* a1) {                       \
        static void* cache;                       \
        RegisterWithVersionStep(cache, host, a1); \
    }
#include "host/wrappers.def"

long VORNRegisterBackgroundTask(void (*a1)(void*), unsigned long a2, void* a3) {
    static void* cache;
    void* routine = vorn::Resolve(cache, "PluginRegisterBackgroundTask");
    if (!routine) return -1;
    return reinterpret_cast<long (*)(void (*)(void*), unsigned long, void*)>(routine)(a1, a2, a3);
}

// Without the host routine the caller still receives a reference of its own: the argument.
VORNstringStruct* VORNInterpretConstantValue(VORNstringStruct* a1) {
    static void* cache;
    void* routine = vorn::Resolve(cache, "PluginInterpretConstantValue");
    if (!routine) {
        VORNLockString(a1);
        return a1;
    }
    return reinterpret_cast<VORNstringStruct* (*)(VORNstringStruct*)>(routine)(a1);
}

// The host knows an event by the token it wrote into the event record, not by the record.
void* VORNGetEventInstance(VORNcontrolInstanceStruct* a1, VORNevent* a2) {
    static void* cache;
    void* routine = vorn::Resolve(cache, "GetEventInstance");
    if (!routine) return nullptr;
    return reinterpret_cast<void* (*)(VORNcontrolInstanceStruct*, uint32_t)>(routine)(a1, a2->hostToken);
}

double VORNGetVNVersion() {
    static void* cache;
    void* routine = vorn::Resolve(cache, "VORNGetVNVersion");
    if (!routine) return 0.0;
    return reinterpret_cast<double (*)()>(routine)();
}
