/*
 * Keeps reference-counted host objects and the class tree they belong to. New enters a record in
 * the table with one reference and then runs its class's made hook; Unlock runs the released hook
 * when the last reference goes. IsA and FindMethod climb the tree through SuperOf until it gives
 * an empty name. keepReleased_ decides whether a record without references stays in the table or
 * is deleted.
 */
#include "testhost/object_pool.h"

#include <algorithm>
#include <new>

#include "testhost/data_offset.h"

namespace testhost {

// The new table also starts with zero error counts. serial_ runs on, so serial numbers do not
// repeat after a reset.
void ObjectPool::Reset() {
    table_ = RefTable<HostObject>();
    raised.clear();
    classes_ = {{"Object", ""},         {"RuntimeException", "Object"}, {"NilObjectException", "RuntimeException"},
                {"Graphics", "Object"}, {"FolderItem", "Object"},       {"TextEncoding", "Object"},
                {"MenuItem", "Object"}};
    hooks_.clear();
    classMethods_.clear();
}

void ObjectPool::Register(VORNclassDefinition* c, bool extension) {
    // Extensions get the offset too, but leave the tree alone so that they cannot change a class's
    // super.
    c->dataOffset = DataOffset<HostObject>();
    if (!extension && c->name) classes_[c->name] = c->superName ? c->superName : "Object";
}

std::string ObjectPool::SuperOf(const std::string& className) const {
    auto up = classes_.find(className);
    return up == classes_.end() ? "" : up->second;
}

bool ObjectPool::IsA(const VORNobjectStruct* o, const std::string& className) const {
    if (!o) return false;
    // A NilObjectException is tried as itself, then as RuntimeException, then as Object, whose
    // empty super ends the loop.
    for (std::string cls = Obj(o)->className; !cls.empty(); cls = SuperOf(cls))
        if (cls == className) return true;
    return false;
}

// The search starts at the object's own class, so its method hides one of the same declaration
// higher up. Unlike IsA, this needs a non-null object.
void* ObjectPool::FindMethod(const VORNobjectStruct* o, const std::string& declaration) const {
    for (std::string cls = Obj(o)->className; !cls.empty(); cls = SuperOf(cls)) {
        auto c = classMethods_.find(cls);
        if (c == classMethods_.end()) continue;
        auto m = c->second.find(declaration);
        if (m != c->second.end()) return m->second;
    }
    return nullptr;
}

VORNobjectStruct* ObjectPool::New(const std::string& className) {
    if (!classes_.count(className)) return nullptr;
    HostObject* o = new (std::nothrow) HostObject();
    if (!o) return nullptr;
    o->magic = kMagicObject;
    o->refs = 1;
    o->serial = ++serial_;
    o->className = className;
    try {
        table_.Add(o);
    } catch (const std::bad_alloc&) {
        delete o;
        return nullptr;
    }
    VORNobjectStruct* object = reinterpret_cast<VORNobjectStruct*>(o);
    auto hooks = hooks_.find(className);
    // The hook sees a finished record already in the table, so it may lock it or use it as a key.
    // Only the exact class's hook runs, not those of its supers.
    if (hooks != hooks_.end() && hooks->second.made && !hooks->second.made(object)) {
        // With no references the refused object is not counted as live; its released hook does not
        // run.
        o->refs = 0;  // never handed out
        if (!keepReleased_) {
            table_.Forget(o);
            delete o;
        }
        return nullptr;
    }
    return object;
}

VORNobjectStruct* ObjectPool::NewFolderItem(const std::string& path) {
    VORNobjectStruct* o = New("FolderItem");
    if (o) Obj(o)->path = path;
    return o;
}

VORNobjectStruct* ObjectPool::NewTextEncoding(uint32_t id) {
    VORNobjectStruct* o = New("TextEncoding");
    if (o) Obj(o)->encodingId = id;
    return o;
}

VORNobjectStruct* ObjectPool::NewGraphics(long originX, long originY) {
    VORNobjectStruct* o = New("Graphics");
    if (!o) return nullptr;
    Obj(o)->originX = originX;
    Obj(o)->originY = originY;
    return o;
}

void ObjectPool::Unlock(VORNobjectStruct* o) {
    HostObject* obj = Obj(o);
    // Goes on only when the last reference went; null, unknown and already released records stop
    // here.
    if (!table_.Unlock(obj)) return;
    auto hooks = hooks_.find(obj->className);
    // Runs before the delete, so the hook can still use the object.
    if (hooks != hooks_.end() && hooks->second.released) hooks->second.released(o);
    if (keepReleased_) return;
    table_.Forget(obj);
    delete obj;
}

size_t ObjectPool::Live() const {
    size_t n = table_.Live();
    // The comparison counts as 0 or 1: three live objects, one of them raised, give 2.
    for (VORNobjectStruct* o : raised) n -= Obj(o)->refs > 0;  // held by the host itself
    return n;
}

std::string ObjectPool::RaisedSummary(size_t i) const {
    if (i >= raised.size()) return "<none>";
    const HostObject* o = Obj(raised[i]);
    auto it = o->props.find("Message");
    return o->className + ": " + (it == o->props.end() ? std::string() : it->second.s);
}

std::string ObjectPool::LiveReport() const {
    std::string out;
    // The set is ordered by address, so lines need not follow creation order; the serial number
    // shows that.
    for (const HostObject* o : table_.All())
        if (o->refs > 0 &&
            std::find(raised.begin(), raised.end(), reinterpret_cast<const VORNobjectStruct*>(o)) == raised.end())
            out +=
                "object #" + std::to_string(o->serial) + " " + o->className + " refs " + std::to_string(o->refs) + "\n";
    return out;
}

}  // namespace testhost
