/*
 * Loads plug-in libraries and lists what gets registered. Load passes the resolver to the
 * library's entry point, and the Find methods search the list from the front, so the earliest
 * match wins.
 */
#include "testhost/plugin_loader.h"

#include <dlfcn.h>

namespace testhost {

void* PluginLoader::Load(const std::string& path, std::string* error) {
    // RTLD_NOW makes a missing function fail here with a message instead of at its first call;
    // RTLD_LOCAL keeps one plug-in's symbols from serving another.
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
    main(resolver_);
    return handle;
}

void PluginLoader::Register(const std::string& kind, void* record, const std::string& name) {
    // Only the pointer is kept, so the record must outlive its entry.
    registrations.push_back({kind, record, name});
    log.push_back("register " + kind + " " + name);
}

const VORNcontrol* PluginLoader::FindControl(const std::string& name) const {
    for (auto& r : registrations)
        if (r.kind == "control" && r.name == name) return static_cast<const VORNcontrol*>(r.record);
    return nullptr;
}

const VORNclassDefinition* PluginLoader::FindClass(const std::string& name) const {
    for (auto& r : registrations)
        if (r.kind == "class" && r.name == name) return static_cast<const VORNclassDefinition*>(r.record);
    return nullptr;
}

void* PluginLoader::FindGlobalMethod(const std::string& declaration) const {
    // The kind check also guards the cast, since record has no type of its own.
    for (auto& r : registrations)
        if (r.kind == "method" && r.name == declaration)
            return const_cast<void*>(static_cast<const VORNmethodDefinition*>(r.record)->routine);
    return nullptr;
}

}  // namespace testhost
