// Control instances: made from the controls plug-ins registered, with their event handlers,
// the hosts' tokens for the controls' events, and the behaviour slots and methods the
// plug-in gave.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "host/records.h"
#include "host/types.h"
#include "testhost/object_pool.h"  // kMagicObject
#include "testhost/plugin_loader.h"

namespace testhost {

// A control instance as the host keeps it: the plug-in's data at the control's dataOffset.
struct ControlInstance {
    uint32_t magic;
    VORNcontrol* control;
    VN::Rect bounds{0, 0, 200, 200};
    std::map<uint32_t, void*> handlers;  // event token -> handler routine
    void* widget = nullptr;              // from the native-handle slot
    alignas(8) unsigned char data[512];
};

class ControlPool {
public:
    // Instances are made of the controls `plugins` has registered.
    explicit ControlPool(const PluginLoader& plugins) : plugins_(plugins) {}

    static ControlInstance* Inst(VORNcontrolInstanceStruct* i) { return reinterpret_cast<ControlInstance*>(i); }

    // A control a plug-in registers: its data follows the instance header, and each of its
    // events gets a token of the host.
    void Register(VORNcontrol* c);
    const std::string& EventDeclaration(uint32_t token) const;  // "" for a token not given out

    // Makes an instance of a registered control with `initialData` copied into its plug-in
    // data, then calls the create slot. Null if no such control was registered.
    VORNcontrolInstanceStruct* NewInstance(const std::string& controlName, std::string_view initialData = {});
    void DestroyInstance(VORNcontrolInstanceStruct* instance);  // destroy slot, then freed
    void* InstanceData(VORNcontrolInstanceStruct* instance);
    // Attaches `routine` (of the event's signature) to the event with that declaration.
    bool AttachHandler(VORNcontrolInstanceStruct* instance, const std::string& eventDeclaration, void* routine);
    void* Handler(VORNcontrolInstanceStruct* instance, uint32_t token) const;
    void* Slot(VORNcontrolInstanceStruct* instance, int slot) const;
    void* Method(VORNcontrolInstanceStruct* instance, const std::string& declaration) const;

    // Forgets every instance (without destroying it) and every event token.
    void Reset() {
        instances_.clear();
        eventTokens_.clear();
    }

private:
    const PluginLoader& plugins_;
    std::set<ControlInstance*> instances_;
    uint32_t nextToken_ = 0x7E000001;
    std::map<uint32_t, std::string> eventTokens_;  // token -> declaration
};

}  // namespace testhost
