/*
 * Turns plain C calls from plug-ins into work for the host's parts. Host::Reset empties the parts,
 * then puts the static functions of Routines into a table under the names plug-ins ask for; a
 * look-up goes through Host::Resolve to that table. A routine carries no state of its own: it
 * finds the single Host again through Host::Get and passes the call to the string, object, control
 * or plug-in part. Registrations, raised exceptions and drawing calls are kept there for a test to
 * read afterwards. Pointers from plug-ins are cast straight to host records, so they must come
 * from this host.
 */
#include "testhost/testhost.h"
#include "foundation/hexdigits.h"
#include "testhost/sockets.h"

#include <stdio.h>

#include <map>

namespace testhost {

namespace {
// A folder item's "URLPath": file:// and the absolute path with the bytes that a URL cannot
// carry percent-encoded.
std::string FileURL(const std::string& path) {
    std::string url = "file://";
    // The bytes are taken as unsigned: 0xC3 from a UTF-8 name gives the digit indexes 12 and 3,
    // where a negative char would index before the table.
    for (unsigned char c : path) {
        // '%' must be escaped too, or a file really named "a%41" would be read back as "aA"; a
        // bare '#' or '?' would end the path part of the URL.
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

// The host routines, reached by plug-ins through the resolver only: glue between the C
// calls and the parts.
struct Routines {
    static Host& H() { return Host::Get(); }
    static StringPool& Strings() { return Host::Get().Strings(); }
    static ObjectPool& Objects() { return Host::Get().Objects(); }
    static HostObject* Obj(const VORNobjectStruct* o) { return ObjectPool::Obj(o); }
    static void Log(std::string line) { Host::Get().Plugins().log.push_back(std::move(line)); }
    static void Register(const char* kind, void* record, const char* name) {
        // A null name is recorded as empty text, so a plug-in's incomplete definition can still be
        // listed.
        H().Plugins().Register(kind, record, name ? name : "");
    }

    static void RegisterPluginVersion(int version) { Log("RegisterPluginVersion(" + std::to_string(version) + ")"); }
    static double GetVNVersion() { return H().Names().Version(); }
    static unsigned char InRuntime() { return H().Names().Runtime() ? 1 : 0; }

    static void RegisterControl(VORNcontrol* c) {
        // The control pool gets the definition itself, while the plug-in part lists what was
        // registered, under its kind and name.
        H().Controls().Register(c);
        Register("control", c, c->name);
    }
    static void RegisterClass(VORNclassDefinition* c) {
        // The flag tells the object pool whether this definition is a class of its own (false) or
        // an extension of a class (true).
        Objects().Register(c, false);
        Register("class", c, c->name);
    }
    static void RegisterClassExtension(VORNclassDefinition* c) {
        Objects().Register(c, true);
        Register("classExtension", c, c->name);
    }
    static void RegisterModule(VORNmoduleDefinition* m) { Register("module", m, m->name); }
    static void RegisterInterface(VORNinterfaceDefinition* i) { Register("interface", i, i->name); }
    // A method is listed under its whole declaration.
    static void RegisterMethod(VORNmethodDefinition* m) { Register("method", m, m->declaration); }

    static VORNstringStruct* BuildString(const char* text, int length) { return Strings().Build(text, length); }
    static void LockString(VORNstringStruct* s) { Strings().Lock(s); }
    static void UnlockString(VORNstringStruct* s) { Strings().Unlock(s); }
    static const char* CString(VORNstringStruct* s) {
        // Points into the string's own text area, past the length byte, so it lasts no longer than
        // that area. A reader that stops at the first zero byte sees only part of a text with
        // zeros inside.
        return s ? reinterpret_cast<const char*>(Str(s)->buffer + 1) : "";
    }
    // The first byte is the length, capped at 255 when the string is made: a text of 300 bytes
    // reads here as its first 255. Null gives a static empty string, so the caller may read the
    // length byte without a check.
    static const unsigned char* PString(VORNstringStruct* s) {
        static const unsigned char empty[1] = {0};
        return s ? Str(s)->buffer : empty;
    }
    static unsigned long GetStringEncoding(VORNstringStruct* s) { return StringPool::Encoding(s); }
    static void SetStringEncoding(VORNstringStruct* s, unsigned long id) {
        // Changes the label in place, so everyone holding this string sees it. DefineEncoding
        // makes a new record instead; the label sits in the record and not in the text area, so
        // two strings sharing one area can carry different labels.
        if (s) Str(s)->encoding = static_cast<uint32_t>(id);
    }

    static void LockObject(VORNobjectStruct* o) { Objects().Lock(o); }
    static void UnlockObject(VORNobjectStruct* o) { Objects().Unlock(o); }
    static VORNobjectStruct* NewInstance(const char* className) {
        return className ? Objects().New(className) : nullptr;
    }

    static void* LoadGlobalMethod(const char* module, const char* declaration) {
        (void)module;
        // The declaration alone decides which method is found; the module name plays no part.
        return declaration ? H().Names().GlobalMethod(declaration) : nullptr;
    }
    static void* LoadObjectMethod(VORNobjectStruct* o, const char* declaration) {
        return o && declaration ? Objects().FindMethod(o, declaration) : nullptr;
    }
    static void RaiseException(VORNobjectStruct* o) {
        // Raising nil is logged but adds nothing to the raised list, and it must return here
        // because the class name below is read through the pointer.
        if (!o) {
            Log("raise nil");
            return;
        }
        // Raising hands the caller's reference to the host, which keeps it for the test.
        Objects().raised.push_back(o);
        Log("raise " + Obj(o)->className);
    }

    static unsigned char GetPropInt(VORNobjectStruct* o, const char* name, long* out) {
        if (!o || !name || !out) return 0;
        auto& props = Obj(o)->props;
        auto it = props.find(name);
        // No conversion between kinds: a property holding the string "5" answers 0 here. On
        // failure `out` is left untouched, so callers must look at the result first.
        if (it == props.end() || it->second.kind != Value::kInt) return 0;
        *out = static_cast<long>(it->second.i);
        return 1;
    }
    static unsigned char SetPropInt(VORNobjectStruct* o, const char* name, long v) {
        if (!o || !name) return 0;
        Value& val = Obj(o)->props[name];
        // Starting from a fresh Value drops what the property held before, so an earlier string
        // does not linger beside the new number.
        val = Value();
        val.kind = Value::kInt;
        val.i = v;
        return 1;
    }
    static unsigned char GetPropString(VORNobjectStruct* o, const char* name, VORNstringStruct** out) {
        if (!o || !name || !out) return 0;
        HostObject* obj = Obj(o);
        // "URLPath" is worked out from the path on each call and comes before the stored
        // properties, so a value set under that name is hidden while the object has a path.
        if (std::string(name) == "URLPath" && !obj->path.empty()) {
            *out = Strings().New(FileURL(obj->path));
            return 1;
        }
        auto it = obj->props.find(name);
        if (it == obj->props.end() || it->second.kind != Value::kString) return 0;
        *out = Strings().New(it->second.s);  // the caller gets a reference
        return 1;
    }
    static unsigned char SetPropString(VORNobjectStruct* o, const char* name, VORNstringStruct* s) {
        if (!o || !name) return 0;
        Value& val = Obj(o)->props[name];
        val = Value();
        val.kind = Value::kString;
        // Copies the bytes and takes no reference on `s`; null is stored as an empty string. The
        // label is not kept: reading the property back makes a new string with kDefaultEncoding.
        val.s = StringPool::Bytes(s);
        return 1;
    }

    static void* GetEventInstance(VORNcontrolInstanceStruct* i, uint32_t token) {
        if (!i) return nullptr;
        // Logged before the look-up, so that a request for an event without a handler shows in the
        // log as well.
        Log("GetEventInstance " + H().Controls().EventDeclaration(token));
        return H().Controls().Handler(i, token);
    }
    static void GetControlBounds(VORNcontrolInstanceStruct* i, VN::Rect* r) {
        if (i && r) *r = ControlPool::Inst(i)->bounds;
    }
    static void GetGraphicsOrigin(VORNgraphicsStruct* g, long* x, long* y) {
        if (!g) return;
        // A graphics handle is an ordinary host object under another type. Either output pointer
        // may be null when the caller wants one coordinate only.
        HostObject* obj = Obj(reinterpret_cast<VORNobjectStruct*>(g));
        if (x) *x = obj->originX;
        if (y) *y = obj->originY;
    }
    static VORNstringStruct* PathFromFolderItem(VORNfolderItemStruct* f) {
        if (!f) return nullptr;
        return Strings().New(Obj(reinterpret_cast<VORNobjectStruct*>(f))->path);
    }
    static VORNfolderItemStruct* FolderItemFromPath(const char* path) {
        return path ? reinterpret_cast<VORNfolderItemStruct*>(Objects().NewFolderItem(path)) : nullptr;
    }

    // Graphics methods record what they were asked to draw, with the colour in force.
    static void Draw(VORNobjectStruct* g, const char* what, long x, long y, long w, long h) {
        HostObject* obj = Obj(g);
        // Asks count first because operator[] alone would add a "ForeColor" property to an object
        // that never had one. Without the property the colour is 0.
        long colour = obj->props.count("ForeColor") ? static_cast<long>(obj->props["ForeColor"].i) : 0;
        char line[160];
        // Tests compare this text, for example "FillRect(1,2,30,40) ForeColor=255", so a change of
        // format changes what they see.
        snprintf(line, sizeof line, "%s(%ld,%ld,%ld,%ld) ForeColor=%ld", what, x, y, w, h, colour);
        obj->calls.push_back(line);
        // The first letter tells a filled shape from an outline: "FillRect" passes true,
        // "DrawRect" false. Another drawing name starting with F would count as filled.
        if (obj->paint) obj->paint(what[0] == 'F', x, y, w, h, colour);
    }
    static void FillRect(VORNobjectStruct* g, long x, long y, long w, long h) { Draw(g, "FillRect", x, y, w, h); }
    static void DrawRect(VORNobjectStruct* g, long x, long y, long w, long h) { Draw(g, "DrawRect", x, y, w, h); }

    // The host's DefineEncoding: a new string with the encoding's label on the same bytes.
    static VORNstringStruct* DefineEncoding(VORNstringStruct* s, VORNobjectStruct* encoding) {
        // A null encoding gives the default label, not an error.
        return Strings().Relabel(s, encoding ? Obj(encoding)->encodingId : kDefaultEncoding);
    }
};

}  // namespace

Host& Host::Get() {
    static Host* host = new Host();  // never destroyed: plug-ins may call in during exit
    return *host;
}

// A resolver is a plain function with no context argument, so the host is fetched here.
void* Host::Resolve(const char* name) { return Get().names_.Resolve(name); }

// This runs inside the initialisation of the static in Get(), so nothing Reset() calls may go
// through Host::Get(): entering that initialisation again is undefined. Taking the addresses of
// the routines is fine.
Host::Host() : plugins_(&Host::Resolve), controls_(plugins_) { Reset(); }

void Host::Reset() {
    plugins_.Reset();
    // The string pool replaces only its table here: its keep-released setting and its serial
    // numbers carry on across resets.
    strings_.Reset();
    objects_.Reset();
    controls_.Reset();

    std::map<std::string, void*> builtins;
    // The cast to void* loses the signature, so nothing checks that a plug-in calls a routine with
    // the types it has here. A name defined twice keeps the later routine.
    auto def = [&builtins](const char* name, auto routine) { builtins[name] = reinterpret_cast<void*>(routine); };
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
    // Must come after objects_.Reset(), since it adds a class there, and before the next line
    // moves the table away.
    InstallSocketRoutines(objects_, builtins);
    names_.Reset(std::move(builtins));

    objects_.AddClassMethod("Graphics", "FillRect(x as Integer, y as Integer, Width as Integer, Height as Integer)",
                            reinterpret_cast<void*>(&Routines::FillRect));
    objects_.AddClassMethod("Graphics", "DrawRect(x as Integer, y as Integer, Width as Integer, Height as Integer)",
                            reinterpret_cast<void*>(&Routines::DrawRect));
    // Found by declaration and not by routine name, so it goes in once the resolver has its new
    // table.
    names_.AddGlobalMethod("DefineEncoding( s as String, enc as TextEncoding ) as String",
                           reinterpret_cast<void*>(&Routines::DefineEncoding));
}

void Host::SetKeepReleased(bool keep) {
    // Choose this before strings are made: while released strings are kept, DefineEncoding lets
    // several strings share one text area, which a freeing pool would release once for each of
    // them.
    strings_.SetKeepReleased(keep);
    objects_.SetKeepReleased(keep);
}

Host::Balance Host::Snapshot() const {
    const RefErrors& s = strings_.Errors();
    const RefErrors& o = objects_.Errors();
    // The values are matched to Balance by position. Live counts stay apart, while mistakes with
    // strings and objects are added up.
    return {strings_.Live(), objects_.Live(), s.overReleases + o.overReleases, s.strayRefCalls + o.strayRefCalls};
}

std::string Host::LiveReport() const { return strings_.LiveReport() + objects_.LiveReport(); }

void Host::ForgetRefErrors() {
    // Clears the counts only; live strings and objects stay as they are.
    strings_.Errors() = RefErrors();
    objects_.Errors() = RefErrors();
}

}  // namespace testhost
