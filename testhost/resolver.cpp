/*
 * Answers names from a table that can be changed at run time and counts the questions; global
 * methods have a table of their own.
 */
#include "testhost/resolver.h"

namespace testhost {

void* Resolver::Resolve(const char* name) {
    if (!name) return nullptr;
    // Counted before the search, so unknown names count too, but null does not.
    ++lookups_[name];
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : it->second;
}

int Resolver::LookupCount(const std::string& name) const {
    auto it = lookups_.find(name);
    return it == lookups_.end() ? 0 : it->second;
}

int Resolver::TotalLookups() const {
    int n = 0;
    for (auto& kv : lookups_) n += kv.second;
    return n;
}

void* Resolver::GlobalMethod(const std::string& declaration) const {
    auto it = globalMethods_.find(declaration);
    return it == globalMethods_.end() ? nullptr : it->second;
}

void Resolver::SetVersion(double version) {
    version_ = version;
    const char* kVersionName = "VORNGetVNVersion";
    auto builtin = builtins_.find(kVersionName);
    // Replaces a routine set through Define as well.
    if (builtin != builtins_.end()) names_[kVersionName] = builtin->second;
}

void Resolver::Reset(std::map<std::string, void*> builtins) {
    builtins_ = std::move(builtins);
    // A working copy: Define and Remove leave builtins_ intact for SetVersion.
    names_ = builtins_;
    lookups_.clear();
    globalMethods_.clear();
    version_ = 9.0;
    runtime_ = true;
}

}  // namespace testhost
