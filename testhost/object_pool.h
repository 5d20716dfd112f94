// Host objects and the host's classes: reference-counted objects with properties, the class
// tree, what a class does when an object is made or released, the classes' methods, and the
// exceptions plug-ins raise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/records.h"
#include "host/types.h"
#include "testhost/refcount.h"

namespace testhost {

constexpr uint32_t kMagicObject = 0x4F424A54;  // "OBJT"

// A property value: what VORNSetPropValue stored, by kind.
struct Value {
    enum Kind { kNone, kInt, kDouble, kString, kObject } kind = kNone;
    int64_t i = 0;
    double d = 0;
    std::string s;                  // strings are copied out of the host string
    VORNobjectStruct* o = nullptr;  // an object value holds one reference
};

// A host object. The plug-in's class data, if any, follows the header at dataOffset.
struct HostObject {
    uint32_t magic;
    int refs;
    uint64_t serial;
    std::string className;
    std::map<std::string, Value> props;
    std::vector<std::string> calls;  // object methods called on it, in order (graphics)
    long originX = 0, originY = 0;   // graphics origin
    std::string path;                // folder items
    uint32_t encodingId = 0;         // text encodings
    // Graphics on screen: draws what FillRect (fill) and DrawRect ask for.
    std::function<void(bool fill, long x, long y, long w, long h, long colour)> paint;
    alignas(8) unsigned char data[256];
};

class ObjectPool {
public:
    static HostObject* Obj(const VORNobjectStruct* o) {
        return reinterpret_cast<HostObject*>(const_cast<VORNobjectStruct*>(o));
    }

    // --- classes
    void DefineClass(const std::string& name, const std::string& super) { classes_[name] = super; }
    bool IsA(const VORNobjectStruct* o, const std::string& className) const;
    // What a class of the host does when an object is made (false: no object) and when its
    // last reference is given back.
    struct ClassHooks {
        std::function<bool(VORNobjectStruct*)> made;
        std::function<void(VORNobjectStruct*)> released;
    };
    void SetClassHooks(const std::string& className, ClassHooks hooks) { hooks_[className] = std::move(hooks); }
    void AddClassMethod(const std::string& className, const std::string& declaration, void* routine) {
        classMethods_[className][declaration] = routine;
    }
    // A class a plug-in registers: its data follows the object header, and a new class (not
    // an extension) joins the tree, under Object unless it names its super.
    void Register(VORNclassDefinition* c, bool extension);
    // The method of that declaration of the object's class or the nearest class above it.
    void* FindMethod(const VORNobjectStruct* o, const std::string& declaration) const;

    // --- objects
    VORNobjectStruct* New(const std::string& className);  // one reference; null if unknown
    VORNobjectStruct* NewFolderItem(const std::string& path);
    VORNobjectStruct* NewTextEncoding(uint32_t id);
    VORNobjectStruct* NewGraphics(long originX = 0, long originY = 0);
    void Lock(VORNobjectStruct* o) { table_.Lock(Obj(o)); }
    void Unlock(VORNobjectStruct* o);

    // Exceptions raised by plug-ins, in order; raising hands the raiser's reference to the
    // host, which keeps it (it is not counted as live).
    std::vector<VORNobjectStruct*> raised;
    std::string RaisedSummary(size_t i) const;  // "HTMLViewerException: <Message>"

    // --- reference accounting
    size_t Live() const;             // raised exceptions are the host's and not counted
    std::string LiveReport() const;  // one line per live object
    RefErrors& Errors() { return table_.errors; }
    const RefErrors& Errors() const { return table_.errors; }
    // As StringPool: released objects are kept for tests, freed by a long-running host.
    void SetKeepReleased(bool keep) { keepReleased_ = keep; }

    // Forgets every object without a report; the classes are the host's built-in ones again,
    // with no hooks and no methods.
    void Reset();

private:
    // The class `className` derives from; "" for Object and for an unknown class.
    std::string SuperOf(const std::string& className) const;

    RefTable<HostObject> table_;
    std::map<std::string, std::string> classes_;  // name -> super
    std::map<std::string, ClassHooks> hooks_;
    std::map<std::string, std::map<std::string, void*>> classMethods_;
    bool keepReleased_ = true;
    uint64_t serial_ = 0;
};

}  // namespace testhost
