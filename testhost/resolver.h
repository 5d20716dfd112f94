// The host's names: what the resolver answers a plug-in (and how often it was asked), the
// global methods plug-ins load by declaration, the host's version and its run-time flag.
#pragma once

#include <map>
#include <string>

namespace testhost {

class Resolver {
public:
    // Answers `name` (null when the host does not know it) and counts the question.
    void* Resolve(const char* name);
    void Define(const std::string& name, void* routine) { names_[name] = routine; }
    void Remove(const std::string& name) { names_.erase(name); }
    void RemoveAll() { names_.clear(); }  // a host that knows no names
    int LookupCount(const std::string& name) const;
    int TotalLookups() const;

    // VORNLoadGlobalMethod's table: declaration -> routine.
    void AddGlobalMethod(const std::string& declaration, void* routine) { globalMethods_[declaration] = routine; }
    void* GlobalMethod(const std::string& declaration) const;

    // Also answers VORNGetVNVersion again, should it have been removed.
    void SetVersion(double version);
    double Version() const { return version_; }
    void SetRuntime(bool inRuntime) { runtime_ = inRuntime; }
    bool Runtime() const { return runtime_; }

    // The host as it starts: exactly `builtins`, no global methods, nothing asked for,
    // version 9.0, run time.
    void Reset(std::map<std::string, void*> builtins);

private:
    std::map<std::string, void*> builtins_;
    std::map<std::string, void*> names_;
    std::map<std::string, int> lookups_;
    std::map<std::string, void*> globalMethods_;
    double version_ = 9.0;
    bool runtime_ = true;
};

}  // namespace testhost
