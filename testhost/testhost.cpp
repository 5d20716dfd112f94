#include "testhost/testhost.h"
#include "foundation/hexdigits.h"
#include "testhost/sockets.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <new>

namespace testhost {

namespace {
// Where the plug-in's data starts inside a host record (the records hold C++ members, so
// offsetof is not available).
template <class Record>
uint32_t DataOffset() {
    static Record probe;
    return static_cast<uint32_t>(reinterpret_cast<char*>(&probe.data) - reinterpret_cast<char*>(&probe));
}

// A folder item's "URLPath": file:// and the absolute path with the bytes that a URL cannot
// carry percent-encoded.
std::string FileURL(const std::string& path) {
    std::string url = "file://";
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '#' || c == '?' || c == '"') {
            url += '%';
            url += hexdigits::kUpper[c >> 4];
            url += hexdigits::kUpper[c & 15];
        } else {
            url += static_cast<char>(c);
        }
    }
    return url;
}

bool IsString(const std::set<HostString*>& all, VORNstringStruct* s) { return all.count(Str(s)) != 0; }
}  // namespace

// The host routines, reached by plug-ins through the resolver only.
struct Routines {
    static Host& H() { return Host::Get(); }

    static void RegisterPluginVersion(int version) {
        H().log.push_back("RegisterPluginVersion(" + std::to_string(version) + ")");
    }
    static double GetVNVersion() { return H().version_; }
    static unsigned char InRuntime() { return H().runtime_ ? 1 : 0; }

    static void RegisterControl(VORNcontrol* c) { H().FillRegistration("control", c, c->name ? c->name : ""); }
    static void RegisterClass(VORNclassDefinition* c) { H().FillRegistration("class", c, c->name ? c->name : ""); }
    static void RegisterClassExtension(VORNclassDefinition* c) { H().FillRegistration("classExtension", c, c->name ? c->name : ""); }
    static void RegisterModule(VORNmoduleDefinition* m) { H().FillRegistration("module", m, m->name ? m->name : ""); }
    static void RegisterInterface(VORNinterfaceDefinition* i) { H().FillRegistration("interface", i, i->name ? i->name : ""); }
    static void RegisterMethod(VORNmethodDefinition* m) { H().FillRegistration("method", m, m->declaration ? m->declaration : ""); }

    static VORNstringStruct* BuildString(const char* text, int length) {
        if (length < 0) return nullptr;
        // The text area first, so that a failed allocation leaves no record behind.
        unsigned char* buffer = static_cast<unsigned char*>(calloc(static_cast<size_t>(length) + 2, 1));
        if (!buffer) return nullptr;
        buffer[0] = static_cast<unsigned char>(length > 255 ? 255 : length);
        if (text) memcpy(buffer + 1, text, static_cast<size_t>(length));
        VORNstringStruct* s = H().NewString(std::string_view(), kDefaultEncoding);
        if (!s) {
            free(buffer);
            return nullptr;
        }
        HostString* hs = Str(s);
        free(hs->buffer);
        hs->buffer = buffer;
        hs->length = static_cast<uint32_t>(length);
        return s;
    }
    static void LockString(VORNstringStruct* s) { H().Lock(s); }
    static void UnlockString(VORNstringStruct* s) { H().Unlock(s); }
    static const char* CString(VORNstringStruct* s) { return s ? reinterpret_cast<const char*>(Str(s)->buffer + 1) : ""; }
    static const unsigned char* PString(VORNstringStruct* s) {
        static const unsigned char empty[1] = {0};
        return s ? Str(s)->buffer : empty;
    }
    static unsigned long GetStringEncoding(VORNstringStruct* s) { return s ? Str(s)->encoding : kDefaultEncoding; }
    static void SetStringEncoding(VORNstringStruct* s, unsigned long id) {
        if (s) Str(s)->encoding = static_cast<uint32_t>(id);
    }

    static void LockObject(VORNobjectStruct* o) { H().LockObject(o); }
    static void UnlockObject(VORNobjectStruct* o) { H().UnlockObject(o); }
    static VORNobjectStruct* NewInstance(const char* className) { return className ? H().NewObject(className) : nullptr; }

    static void* LoadGlobalMethod(const char* module, const char* declaration) {
        (void)module;
        if (!declaration) return nullptr;
        auto it = H().globalMethods_.find(declaration);
        return it == H().globalMethods_.end() ? nullptr : it->second;
    }
    static void* LoadObjectMethod(VORNobjectStruct* o, const char* declaration) {
        if (!o || !declaration) return nullptr;
        Host& h = H();
        std::string cls = Host::Obj(o)->className;
        while (!cls.empty()) {
            auto c = h.classMethods_.find(cls);
            if (c != h.classMethods_.end()) {
                auto m = c->second.find(declaration);
                if (m != c->second.end()) return m->second;
            }
            auto up = h.classes_.find(cls);
            cls = up == h.classes_.end() ? "" : up->second;
        }
        return nullptr;
    }
    static void RaiseException(VORNobjectStruct* o) {
        Host& h = H();
        if (!o) {
            h.log.push_back("raise nil");
            return;
        }
        // Raising hands the caller's reference to the host, which keeps it for the test.
        h.raised.push_back(o);
        h.log.push_back("raise " + Host::Obj(o)->className);
    }

    static unsigned char GetPropInt(VORNobjectStruct* o, const char* name, long* out) {
        if (!o || !name || !out) return 0;
        auto& props = Host::Obj(o)->props;
        auto it = props.find(name);
        if (it == props.end() || it->second.kind != Value::kInt) return 0;
        *out = static_cast<long>(it->second.i);
        return 1;
    }
    static unsigned char SetPropInt(VORNobjectStruct* o, const char* name, long v) {
        if (!o || !name) return 0;
        Value& val = Host::Obj(o)->props[name];
        val = Value();
        val.kind = Value::kInt;
        val.i = v;
        return 1;
    }
    static unsigned char GetPropString(VORNobjectStruct* o, const char* name, VORNstringStruct** out) {
        if (!o || !name || !out) return 0;
        HostObject* obj = Host::Obj(o);
        if (std::string(name) == "URLPath" && !obj->path.empty()) {
            *out = H().NewString(FileURL(obj->path));
            return 1;
        }
        auto it = obj->props.find(name);
        if (it == obj->props.end() || it->second.kind != Value::kString) return 0;
        *out = H().NewString(it->second.s);   // the caller gets a reference
        return 1;
    }
    static unsigned char SetPropString(VORNobjectStruct* o, const char* name, VORNstringStruct* s) {
        if (!o || !name) return 0;
        Value& val = Host::Obj(o)->props[name];
        val = Value();
        val.kind = Value::kString;
        val.s = Host::Bytes(s);
        return 1;
    }

    static void* GetEventInstance(VORNcontrolInstanceStruct* i, uint32_t token) {
        if (!i) return nullptr;
        H().log.push_back("GetEventInstance " + H().eventTokens_[token]);
        auto& handlers = Host::Inst(i)->handlers;
        auto it = handlers.find(token);
        return it == handlers.end() ? nullptr : it->second;
    }
    static void GetControlBounds(VORNcontrolInstanceStruct* i, VN::Rect* r) {
        if (i && r) *r = Host::Inst(i)->bounds;
    }
    static void GetGraphicsOrigin(VORNgraphicsStruct* g, long* x, long* y) {
        if (!g) return;
        HostObject* obj = Host::Obj(reinterpret_cast<VORNobjectStruct*>(g));
        if (x) *x = obj->originX;
        if (y) *y = obj->originY;
    }
    static VORNstringStruct* PathFromFolderItem(VORNfolderItemStruct* f) {
        if (!f) return nullptr;
        return H().NewString(Host::Obj(reinterpret_cast<VORNobjectStruct*>(f))->path);
    }
    static VORNfolderItemStruct* FolderItemFromPath(const char* path) {
        return path ? reinterpret_cast<VORNfolderItemStruct*>(H().NewFolderItem(path)) : nullptr;
    }

    // Graphics methods record what they were asked to draw, with the colour in force.
    static void Draw(VORNobjectStruct* g, const char* what, long x, long y, long w, long h) {
        HostObject* obj = Host::Obj(g);
        long colour = obj->props.count("ForeColor") ? static_cast<long>(obj->props["ForeColor"].i) : 0;
        char line[160];
        snprintf(line, sizeof line, "%s(%ld,%ld,%ld,%ld) ForeColor=%ld", what, x, y, w, h, colour);
        obj->calls.push_back(line);
        if (obj->paint) obj->paint(what[0] == 'F', x, y, w, h, colour);
    }
    static void FillRect(VORNobjectStruct* g, long x, long y, long w, long h) { Draw(g, "FillRect", x, y, w, h); }
    static void DrawRect(VORNobjectStruct* g, long x, long y, long w, long h) { Draw(g, "DrawRect", x, y, w, h); }

    // The host's DefineEncoding: a new string with the encoding's label on the same bytes.
    // Host strings never change their text once made, and while released strings are kept
    // their text is never freed, so the new string shares it instead of copying, as a real
    // host's strings would; a host that frees released strings (plughost) copies.
    static VORNstringStruct* DefineEncoding(VORNstringStruct* s, VORNobjectStruct* encoding) {
        uint32_t id = encoding ? Host::Obj(encoding)->encodingId : kDefaultEncoding;
        if (s && !H().KeepsReleased()) return H().NewString(Host::Bytes(s), id);
        VORNstringStruct* labelled = H().NewString(std::string_view(), id);
        if (s) {
            HostString* hs = Str(labelled);
            free(hs->buffer);
            hs->buffer = Str(s)->buffer;
            hs->length = Str(s)->length;
        }
        return labelled;
    }
};

Host& Host::Get() {
    static Host* host = new Host();   // never destroyed: plug-ins may call in during exit
    return *host;
}

Host::Host() { Reset(); }

void Host::Reset() {
    log.clear();
    registrations.clear();
    raised.clear();
    lookups_.clear();
    strings_.clear();
    objects_.clear();
    instances_.clear();
    eventTokens_.clear();
    globalMethods_.clear();
    classMethods_.clear();
    overReleases = strayUnlocks = 0;
    version_ = 9.0;
    runtime_ = true;
    InstallBuiltins();
}

void Host::InstallBuiltins() {
    names_.clear();
    auto def = [this](const char* name, auto routine) { names_[name] = reinterpret_cast<void*>(routine); };
    def("RegisterPluginVersion", &Routines::RegisterPluginVersion);
    def("VORNGetVNVersion", &Routines::GetVNVersion);
    def("VORNinRuntime", &Routines::InRuntime);
    def("PluginRegisterControl", &Routines::RegisterControl);
    def("PluginRegisterClass", &Routines::RegisterClass);
    def("PluginRegisterClassExtension", &Routines::RegisterClassExtension);
    def("PluginRegisterModule", &Routines::RegisterModule);
    def("PluginRegisterInterface", &Routines::RegisterInterface);
    def("PluginRegisterMethod", &Routines::RegisterMethod);
    def("VORNBuildString", &Routines::BuildString);
    def("VORNLockString", &Routines::LockString);
    def("VORNUnlockString", &Routines::UnlockString);
    def("StringGetCString", &Routines::CString);
    def("StringGetPString", &Routines::PString);
    def("VORNGetStringEncoding", &Routines::GetStringEncoding);
    def("VORNSetStringEncoding", &Routines::SetStringEncoding);
    def("VORNLockObject", &Routines::LockObject);
    def("VORNUnlockObject", &Routines::UnlockObject);
    def("PluginNewInstance", &Routines::NewInstance);
    def("VORNLoadGlobalMethod", &Routines::LoadGlobalMethod);
    def("VORNLoadObjectMethod", &Routines::LoadObjectMethod);
    def("RuntimeRaiseException", &Routines::RaiseException);
    def("VORNGetPropValueInt", &Routines::GetPropInt);
    def("VORNSetPropValueInt", &Routines::SetPropInt);
    def("VORNGetPropValueString", &Routines::GetPropString);
    def("VORNSetPropValueString", &Routines::SetPropString);
    def("GetEventInstance", &Routines::GetEventInstance);
    def("GetControlBounds", &Routines::GetControlBounds);
    def("VORNGetGraphicsOrigin", &Routines::GetGraphicsOrigin);
    def("VORNpathFromFolderItem", &Routines::PathFromFolderItem);
    def("FolderItemFromPath", &Routines::FolderItemFromPath);

    classes_ = {{"Object", ""},          {"RuntimeException", "Object"}, {"NilObjectException", "RuntimeException"},
                {"Graphics", "Object"},  {"FolderItem", "Object"},       {"TextEncoding", "Object"},
                {"MenuItem", "Object"}};
    hooks_.clear();
    AddClassMethod("Graphics", "FillRect(x as Integer, y as Integer, Width as Integer, Height as Integer)",
                   reinterpret_cast<void*>(&Routines::FillRect));
    AddClassMethod("Graphics", "DrawRect(x as Integer, y as Integer, Width as Integer, Height as Integer)",
                   reinterpret_cast<void*>(&Routines::DrawRect));
    AddGlobalMethod("DefineEncoding( s as String, enc as TextEncoding ) as String",
                    reinterpret_cast<void*>(&Routines::DefineEncoding));
    InstallSocketRoutines(*this, names_);
}

void* Host::Resolve(const char* name) {
    Host& h = Get();
    if (!name) return nullptr;
    ++h.lookups_[name];
    auto it = h.names_.find(name);
    return it == h.names_.end() ? nullptr : it->second;
}

void Host::Define(const std::string& name, void* routine) { names_[name] = routine; }
void Host::Remove(const std::string& name) { names_.erase(name); }
void Host::RemoveAll() { names_.clear(); }

int Host::LookupCount(const std::string& name) const {
    auto it = lookups_.find(name);
    return it == lookups_.end() ? 0 : it->second;
}

int Host::TotalLookups() const {
    int n = 0;
    for (auto& kv : lookups_) n += kv.second;
    return n;
}

void Host::SetVersion(double version) {
    version_ = version;
    names_["VORNGetVNVersion"] = reinterpret_cast<void*>(&Routines::GetVNVersion);
}

void* Host::Load(const std::string& path, std::string* error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = dlerror();
        return nullptr;
    }
    typedef void (*Main)(void* (*)(const char*));
    Main main = reinterpret_cast<Main>(dlsym(handle, "VORNPluginMain"));
    if (!main) {
        if (error) *error = path + ": no VORNPluginMain";
        return nullptr;
    }
    main(&Host::Resolve);
    return handle;
}

void Host::FillRegistration(const std::string& kind, void* record, const std::string& name) {
    if (kind == "control") {
        VORNcontrol* c = static_cast<VORNcontrol*>(record);
        c->dataOffset = DataOffset<ControlInstance>();
        for (int32_t i = 0; i < c->eventCount; ++i) {
            c->events[i].hostToken = nextToken_++;
            eventTokens_[c->events[i].hostToken] = c->events[i].declaration ? c->events[i].declaration : "";
        }
    } else if (kind == "class" || kind == "classExtension") {
        VORNclassDefinition* c = static_cast<VORNclassDefinition*>(record);
        c->dataOffset = DataOffset<HostObject>();
        if (kind == "class" && c->name) classes_[c->name] = c->superName ? c->superName : "Object";
    }
    registrations.push_back({kind, record, name});
    log.push_back("register " + kind + " " + name);
}

const VORNcontrol* Host::FindControl(const std::string& name) const {
    for (auto& r : registrations)
        if (r.kind == "control" && r.name == name) return static_cast<const VORNcontrol*>(r.record);
    return nullptr;
}

const VORNclassDefinition* Host::FindClass(const std::string& name) const {
    for (auto& r : registrations)
        if (r.kind == "class" && r.name == name) return static_cast<const VORNclassDefinition*>(r.record);
    return nullptr;
}

void* Host::FindGlobalMethod(const std::string& declaration) const {
    for (auto& r : registrations)
        if (r.kind == "method" && r.name == declaration)
            return const_cast<void*>(static_cast<const VORNmethodDefinition*>(r.record)->routine);
    return nullptr;
}

// --- strings

VORNstringStruct* Host::NewString(std::string_view bytes, uint32_t encoding) {
    if (bytes.size() > UINT32_MAX - 2) return nullptr;   // the length word could not hold it
    HostString* s = new (std::nothrow) HostString();
    if (!s) return nullptr;
    s->magic = kMagicString;
    s->buffer = static_cast<unsigned char*>(calloc(bytes.size() + 2, 1));
    if (!s->buffer) {
        delete s;
        return nullptr;
    }
    s->buffer[0] = static_cast<unsigned char>(bytes.size() > 255 ? 255 : bytes.size());
    if (!bytes.empty()) memcpy(s->buffer + 1, bytes.data(), bytes.size());
    s->length = static_cast<uint32_t>(bytes.size());
    s->encoding = encoding;
    s->refs = 1;
    s->serial = ++serial_;
    try {
        strings_.insert(s);
    } catch (const std::bad_alloc&) {
        free(s->buffer);
        delete s;
        return nullptr;
    }
    return reinterpret_cast<VORNstringStruct*>(s);
}

std::string Host::Bytes(const VORNstringStruct* s) {
    if (!s) return std::string();
    const HostString* hs = Str(s);
    return std::string(reinterpret_cast<const char*>(hs->buffer + 1), hs->length);
}

uint32_t Host::Encoding(const VORNstringStruct* s) { return s ? Str(s)->encoding : kDefaultEncoding; }
int Host::Refs(const VORNstringStruct* s) { return s ? Str(s)->refs : 0; }

void Host::Lock(VORNstringStruct* s) {
    if (!s) return;
    if (!IsString(strings_, s)) {
        ++strayUnlocks;
        return;
    }
    if (Str(s)->refs <= 0) ++overReleases;   // resurrecting a dead string is as wrong
    ++Str(s)->refs;
}

void Host::Unlock(VORNstringStruct* s) {
    if (!s) return;
    if (!IsString(strings_, s)) {
        ++strayUnlocks;
        return;
    }
    HostString* hs = Str(s);
    if (hs->refs <= 0) {
        ++overReleases;
        return;
    }
    // A released string is kept (text intact) so that a late release is seen, not a crash;
    // a long-running host frees it instead.
    if (--hs->refs > 0 || keepReleased_) return;
    strings_.erase(hs);
    free(hs->buffer);
    delete hs;
}

size_t Host::LiveStrings() const {
    size_t n = 0;
    for (HostString* s : strings_) n += s->refs > 0;
    return n;
}

// --- objects

void Host::DefineClass(const std::string& name, const std::string& super) { classes_[name] = super; }

bool Host::IsA(const VORNobjectStruct* o, const std::string& className) const {
    if (!o) return false;
    std::string cls = Obj(o)->className;
    while (!cls.empty()) {
        if (cls == className) return true;
        auto up = classes_.find(cls);
        cls = up == classes_.end() ? "" : up->second;
    }
    return false;
}

VORNobjectStruct* Host::NewObject(const std::string& className) {
    if (!classes_.count(className)) return nullptr;
    HostObject* o = new (std::nothrow) HostObject();
    if (!o) return nullptr;
    o->magic = kMagicObject;
    o->refs = 1;
    o->serial = ++serial_;
    o->className = className;
    objects_.insert(o);
    VORNobjectStruct* object = reinterpret_cast<VORNobjectStruct*>(o);
    auto hooks = hooks_.find(className);
    if (hooks != hooks_.end() && hooks->second.made && !hooks->second.made(object)) {
        o->refs = 0;   // never handed out
        if (!keepReleased_) {
            objects_.erase(o);
            delete o;
        }
        return nullptr;
    }
    return object;
}

VORNobjectStruct* Host::NewFolderItem(const std::string& path) {
    VORNobjectStruct* o = NewObject("FolderItem");
    Obj(o)->path = path;
    return o;
}

VORNobjectStruct* Host::NewTextEncoding(uint32_t id) {
    VORNobjectStruct* o = NewObject("TextEncoding");
    Obj(o)->encodingId = id;
    return o;
}

VORNobjectStruct* Host::NewGraphics(long originX, long originY) {
    VORNobjectStruct* o = NewObject("Graphics");
    Obj(o)->originX = originX;
    Obj(o)->originY = originY;
    return o;
}

void Host::LockObject(VORNobjectStruct* o) {
    if (!o) return;
    if (!objects_.count(Obj(o))) {
        ++strayUnlocks;
        return;
    }
    if (Obj(o)->refs <= 0) ++overReleases;
    ++Obj(o)->refs;
}

void Host::UnlockObject(VORNobjectStruct* o) {
    if (!o) return;
    if (!objects_.count(Obj(o))) {
        ++strayUnlocks;
        return;
    }
    HostObject* obj = Obj(o);
    if (obj->refs <= 0) {
        ++overReleases;
        return;
    }
    if (--obj->refs > 0) return;
    auto hooks = hooks_.find(obj->className);
    if (hooks != hooks_.end() && hooks->second.released) hooks->second.released(o);
    if (keepReleased_) return;
    objects_.erase(obj);
    delete obj;
}

size_t Host::LiveObjects() const {
    size_t n = 0;
    for (HostObject* o : objects_) n += o->refs > 0;
    for (VORNobjectStruct* o : raised) n -= Obj(o)->refs > 0;   // held by the host itself
    return n;
}

std::string Host::RaisedSummary(size_t i) const {
    if (i >= raised.size()) return "<none>";
    const HostObject* o = Obj(raised[i]);
    auto it = o->props.find("Message");
    return o->className + ": " + (it == o->props.end() ? std::string() : it->second.s);
}

std::string Host::LiveReport() const {
    std::string out;
    for (HostString* s : strings_)
        if (s->refs > 0)
            out += "string #" + std::to_string(s->serial) + " refs " + std::to_string(s->refs) + " \"" +
                   Bytes(reinterpret_cast<VORNstringStruct*>(s)).substr(0, 40) + "\"\n";
    for (HostObject* o : objects_)
        if (o->refs > 0 && std::find(raised.begin(), raised.end(), reinterpret_cast<VORNobjectStruct*>(o)) == raised.end())
            out += "object #" + std::to_string(o->serial) + " " + o->className + " refs " + std::to_string(o->refs) + "\n";
    return out;
}

// --- methods

void Host::AddGlobalMethod(const std::string& declaration, void* routine) { globalMethods_[declaration] = routine; }

void Host::AddClassMethod(const std::string& className, const std::string& declaration, void* routine) {
    classMethods_[className][declaration] = routine;
}

// --- controls

VORNcontrolInstanceStruct* Host::NewInstance(const std::string& controlName, std::string_view initialData) {
    VORNcontrol* control = const_cast<VORNcontrol*>(FindControl(controlName));
    if (!control || control->dataSize > sizeof(ControlInstance::data)) return nullptr;
    ControlInstance* inst = new ControlInstance();
    inst->magic = kMagicObject;
    inst->control = control;
    if (!initialData.empty())
        memcpy(inst->data, initialData.data(), initialData.size() < control->dataSize ? initialData.size() : control->dataSize);
    instances_.insert(inst);
    VORNcontrolInstanceStruct* handle = reinterpret_cast<VORNcontrolInstanceStruct*>(inst);
    if (control->behaviour && control->behaviour->constructor) control->behaviour->constructor(handle);
    return handle;
}

void Host::DestroyInstance(VORNcontrolInstanceStruct* instance) {
    ControlInstance* inst = Inst(instance);
    if (!instances_.count(inst)) return;
    if (inst->control->behaviour && inst->control->behaviour->destructor) inst->control->behaviour->destructor(instance);
    instances_.erase(inst);
    delete inst;
}

void* Host::InstanceData(VORNcontrolInstanceStruct* instance) {
    return reinterpret_cast<char*>(instance) + Inst(instance)->control->dataOffset;
}

bool Host::AttachHandler(VORNcontrolInstanceStruct* instance, const std::string& eventDeclaration, void* routine) {
    ControlInstance* inst = Inst(instance);
    for (int32_t i = 0; i < inst->control->eventCount; ++i)
        if (inst->control->events[i].declaration == eventDeclaration) {
            inst->handlers[inst->control->events[i].hostToken] = routine;
            return true;
        }
    return false;
}

void* Host::Slot(VORNcontrolInstanceStruct* instance, int slot) const {
    ControlInstance* inst = Inst(instance);
    if (!inst->control->behaviour || slot < 0 || slot >= 32) return nullptr;
    return reinterpret_cast<void* const*>(inst->control->behaviour)[slot];
}

void* Host::Method(VORNcontrolInstanceStruct* instance, const std::string& declaration) const {
    ControlInstance* inst = Inst(instance);
    // Read the table the plug-in registered; an old host would have been given 12-byte entries.
    for (int32_t i = 0; i < inst->control->methodCount; ++i)
        if (inst->control->methods[i].declaration == declaration) return const_cast<void*>(inst->control->methods[i].routine);
    return nullptr;
}

}  // namespace testhost
