// The stand-in host: loads plug-ins, answers their resolver, keeps host strings and objects
// with reference counts, captures registrations, runs control instances and their events.
// One host per process (a resolver is a plain function), reset between tests with Reset().
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "host/types.h"

namespace testhost {

// The label a host string gets when nobody says otherwise: UTF-8.
constexpr uint32_t kDefaultEncoding = 0x08000100;
constexpr uint32_t kMagicString = 0x53545247;   // "STRG"
constexpr uint32_t kMagicObject = 0x4F424A54;   // "OBJT"

// A host string. The first four words are the layout plug-ins read.
struct HostString {
    uint32_t magic;            // @0
    unsigned char* buffer;     // @4 length byte, text, zero byte
    uint32_t encoding;         // @8 the encoding label
    uint32_t length;           // @12
    int refs;
    uint64_t serial;           // creation order, for reports
};
static_assert(sizeof(VORNstringStruct) == 16 && __builtin_offsetof(HostString, length) == 12, "layout");

// A property value: what VORNSetPropValue stored, by kind.
struct Value {
    enum Kind { kNone, kInt, kDouble, kString, kObject } kind = kNone;
    int64_t i = 0;
    double d = 0;
    std::string s;                   // strings are copied out of the host string
    VORNobjectStruct* o = nullptr;   // an object value holds one reference
};

// A host object. The plug-in's class data, if any, follows the header at dataOffset.
struct HostObject {
    uint32_t magic;
    int refs;
    uint64_t serial;
    std::string className;
    std::map<std::string, Value> props;
    std::vector<std::string> calls;   // object methods called on it, in order (graphics)
    long originX = 0, originY = 0;    // graphics origin
    std::string path;                 // folder items
    uint32_t encodingId = 0;          // text encodings
    // Graphics on screen: draws what FillRect (fill) and DrawRect ask for.
    std::function<void(bool fill, long x, long y, long w, long h, long colour)> paint;
    alignas(8) unsigned char data[256];
};

struct Registration {
    std::string kind;          // "control", "class", "classExtension", "module", "method", "interface"
    void* record;
    std::string name;          // the record's name or declaration
};

// A control instance as the host keeps it: the plug-in's data at the control's dataOffset.
struct ControlInstance {
    uint32_t magic;
    VORNcontrol* control;
    VN::Rect bounds{0, 0, 200, 200};
    std::map<uint32_t, void*> handlers;   // event token -> handler routine
    void* widget = nullptr;               // from the native-handle slot
    alignas(8) unsigned char data[512];
};

class Host {
public:
    static Host& Get();

    // Fresh state: every name of the built-in table, version 9.0, run time, nothing live.
    // Strings and objects still live are dropped without a report.
    void Reset();

    // --- the resolver
    static void* Resolve(const char* name);       // what plug-ins get as their resolver
    void Define(const std::string& name, void* routine);
    void Remove(const std::string& name);
    void RemoveAll();                             // a host that knows no names
    int LookupCount(const std::string& name) const;
    int TotalLookups() const;
    void SetVersion(double version);
    void SetRuntime(bool inRuntime) { runtime_ = inRuntime; }
    bool Runtime() const { return runtime_; }
    double Version() const { return version_; }

    // --- plug-ins
    // dlopen()s the object and calls its VORNPluginMain with our resolver; null and a message
    // in *error when it cannot be loaded.
    void* Load(const std::string& path, std::string* error = nullptr);

    // --- what happened, in order: "RegisterPluginVersion(9)", "register control _X", ...
    std::vector<std::string> log;
    std::vector<Registration> registrations;
    const VORNcontrol* FindControl(const std::string& name) const;
    const VORNclassDefinition* FindClass(const std::string& name) const;
    void* FindGlobalMethod(const std::string& declaration) const;

    // --- strings
    VORNstringStruct* NewString(std::string_view bytes, uint32_t encoding = kDefaultEncoding);
    static std::string Bytes(const VORNstringStruct* s);   // "" for null
    static uint32_t Encoding(const VORNstringStruct* s);
    static int Refs(const VORNstringStruct* s);
    void Lock(VORNstringStruct* s);
    void Unlock(VORNstringStruct* s);

    // --- objects
    void DefineClass(const std::string& name, const std::string& super);
    // What a class of the host does when an object is made (false: no object) and when its
    // last reference is given back.
    struct ClassHooks {
        std::function<bool(VORNobjectStruct*)> made;
        std::function<void(VORNobjectStruct*)> released;
    };
    void SetClassHooks(const std::string& className, ClassHooks hooks) { hooks_[className] = std::move(hooks); }
    bool IsA(const VORNobjectStruct* o, const std::string& className) const;
    VORNobjectStruct* NewObject(const std::string& className);   // one reference; null if unknown
    static HostObject* Obj(const VORNobjectStruct* o) { return reinterpret_cast<HostObject*>(const_cast<VORNobjectStruct*>(o)); }
    VORNobjectStruct* NewFolderItem(const std::string& path);
    VORNobjectStruct* NewTextEncoding(uint32_t id);
    VORNobjectStruct* NewGraphics(long originX = 0, long originY = 0);
    void LockObject(VORNobjectStruct* o);
    void UnlockObject(VORNobjectStruct* o);
    // Exceptions raised by plug-ins, in order; raising hands the raiser's reference to the
    // host, which keeps it (it is not counted as live).
    std::vector<VORNobjectStruct*> raised;
    std::string RaisedSummary(size_t i) const;   // "HTMLViewerException: <Message>"

    // --- methods
    void AddGlobalMethod(const std::string& declaration, void* routine);
    void AddClassMethod(const std::string& className, const std::string& declaration, void* routine);

    // --- controls
    // Makes an instance of a registered control with `initialData` copied into its plug-in
    // data, then calls the create slot. Null if no such control was registered.
    VORNcontrolInstanceStruct* NewInstance(const std::string& controlName, std::string_view initialData = {});
    void DestroyInstance(VORNcontrolInstanceStruct* instance);   // destroy slot, then freed
    static ControlInstance* Inst(VORNcontrolInstanceStruct* i) { return reinterpret_cast<ControlInstance*>(i); }
    void* InstanceData(VORNcontrolInstanceStruct* instance);
    // Attaches `routine` (of the event's signature) to the event with that declaration.
    bool AttachHandler(VORNcontrolInstanceStruct* instance, const std::string& eventDeclaration, void* routine);
    void* Slot(VORNcontrolInstanceStruct* instance, int slot) const;
    void* Method(VORNcontrolInstanceStruct* instance, const std::string& declaration) const;

    // --- reference accounting
    size_t LiveStrings() const;
    size_t LiveObjects() const;      // raised exceptions are the host's and not counted
    int overReleases = 0;            // unlocks of something already released
    int strayUnlocks = 0;            // unlocks of something that was never a host value
    std::string LiveReport() const;  // one line per live string or object
    // Released strings and objects are kept so that a late release is counted instead of
    // touching freed memory: right for tests. A long-running host (plughost) frees them.
    void SetKeepReleased(bool keep) { keepReleased_ = keep; }
    bool KeepsReleased() const { return keepReleased_; }

    // Counts of live strings/objects right now, for a balance check around a call.
    struct Balance {
        size_t strings, objects;
        int overReleases, strayUnlocks;
    };
    Balance Snapshot() const { return {LiveStrings(), LiveObjects(), overReleases, strayUnlocks}; }

private:
    Host();
    void InstallBuiltins();
    void FillRegistration(const std::string& kind, void* record, const std::string& name);

    std::map<std::string, void*> names_;
    std::map<std::string, int> lookups_;
    double version_ = 9.0;
    bool runtime_ = true;
    bool keepReleased_ = true;
    uint64_t serial_ = 0;
    uint32_t nextToken_ = 0x7E000001;
    std::set<HostString*> strings_;            // every string ever made, live or not
    std::set<HostObject*> objects_;
    std::set<ControlInstance*> instances_;
    std::map<std::string, std::string> classes_;   // name -> super
    std::map<std::string, ClassHooks> hooks_;
    std::map<std::string, void*> globalMethods_;
    std::map<std::string, std::map<std::string, void*>> classMethods_;
    std::map<uint32_t, std::string> eventTokens_;  // token -> declaration

    friend struct Routines;
};

// Pointer to the host singleton's string as the plug-ins see it.
inline HostString* Str(const VORNstringStruct* s) { return reinterpret_cast<HostString*>(const_cast<VORNstringStruct*>(s)); }

}  // namespace testhost
