// The stand-in host: loads plug-ins, answers their resolver, keeps host strings and objects
// with reference counts, captures registrations, runs control instances and their events.
// One host per process (a resolver is a plain function), reset between tests with Reset().
//
// Host only owns its parts and does what concerns them all; the rest is asked of the part:
//   Names()     the resolver: names, look-up counts, global methods, version, run-time flag
//   Plugins()   loading plug-ins, what they registered, the log of what happened
//   Strings()   host strings with reference counts
//   Objects()   host objects, the class tree and class hooks, raised exceptions
//   Controls()  control instances, their handlers, event tokens, slots and methods
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

#include "testhost/controls.h"
#include "testhost/object_pool.h"
#include "testhost/plugin_loader.h"
#include "testhost/resolver.h"
#include "testhost/string_pool.h"

namespace testhost {

class Host {
public:
    static Host& Get();
    static void* Resolve(const char* name);  // what plug-ins get as their resolver

    // Fresh state: every name of the built-in table, version 9.0, run time, nothing live.
    // Strings, objects and instances still live are dropped without a report.
    void Reset();

    Resolver& Names() { return names_; }
    const Resolver& Names() const { return names_; }
    PluginLoader& Plugins() { return plugins_; }
    const PluginLoader& Plugins() const { return plugins_; }
    StringPool& Strings() { return strings_; }
    const StringPool& Strings() const { return strings_; }
    ObjectPool& Objects() { return objects_; }
    const ObjectPool& Objects() const { return objects_; }
    ControlPool& Controls() { return controls_; }
    const ControlPool& Controls() const { return controls_; }

    // --- reference accounting, strings and objects together
    // Released strings and objects are kept so that a late release is counted instead of
    // touching freed memory: right for tests. A long-running host (plughost) frees them.
    void SetKeepReleased(bool keep);
    // Counts of live strings/objects and of the mistakes so far, for a balance check around a call.
    struct Balance {
        size_t strings, objects;
        int overReleases;   // releases (or locks) of something already released
        int strayRefCalls;  // locks and unlocks of something that was never a host value
    };
    Balance Snapshot() const;
    std::string LiveReport() const;  // one line per live string or object
    void ForgetRefErrors();          // after mistakes a test made on purpose

private:
    Host();

    Resolver names_;
    PluginLoader plugins_;
    StringPool strings_;
    ObjectPool objects_;
    ControlPool controls_;
};

}  // namespace testhost
