// Loading plug-ins, and what they registered: the records in order, and a log of what
// happened ("RegisterPluginVersion(9)", "register control _X", "raise ...").
#pragma once

#include <string>
#include <vector>

#include "host/records.h"

namespace testhost {

struct Registration {
    std::string kind;  // "control", "class", "classExtension", "module", "method", "interface"
    void* record;
    std::string name;  // the record's name or declaration
};

class PluginLoader {
public:
    typedef void* (*ResolverRoutine)(const char* name);
    explicit PluginLoader(ResolverRoutine resolver) : resolver_(resolver) {}

    // dlopen()s the object and calls its VORNPluginMain with the resolver; null and a message
    // in *error when it cannot be loaded.
    void* Load(const std::string& path, std::string* error = nullptr);

    std::vector<std::string> log;
    std::vector<Registration> registrations;
    void Register(const std::string& kind, void* record, const std::string& name);
    const VORNcontrol* FindControl(const std::string& name) const;
    const VORNclassDefinition* FindClass(const std::string& name) const;
    void* FindGlobalMethod(const std::string& declaration) const;

    void Reset() {
        log.clear();
        registrations.clear();
    }

private:
    ResolverRoutine resolver_;
};

}  // namespace testhost
