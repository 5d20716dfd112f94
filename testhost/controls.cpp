/*
 * Gives plug-in controls a layout offset and event tokens, then makes instances whose data,
 * handlers, slots and methods can be looked up. Register has to come before the other calls,
 * because InstanceData adds the offset it stores and handlers are keyed by the tokens it hands
 * out.
 */
#include "testhost/controls.h"

#include <string.h>

#include "testhost/data_offset.h"

namespace testhost {

void ControlPool::Register(VORNcontrol* c) {
    c->dataOffset = DataOffset<ControlInstance>();
    for (int32_t i = 0; i < c->eventCount; ++i) {
        // Two events on the first control get 0x7E000001 and 0x7E000002. Reset leaves the counter
        // alone, so a stale token finds no declaration instead of a newer event's.
        c->events[i].hostToken = nextToken_++;
        eventTokens_[c->events[i].hostToken] = c->events[i].declaration ? c->events[i].declaration : "";
    }
}

const std::string& ControlPool::EventDeclaration(uint32_t token) const {
    static const std::string none;
    auto it = eventTokens_.find(token);
    return it == eventTokens_.end() ? none : it->second;
}

VORNcontrolInstanceStruct* ControlPool::NewInstance(const std::string& controlName, std::string_view initialData) {
    VORNcontrol* control = const_cast<VORNcontrol*>(plugins_.FindControl(controlName));
    if (!control || control->dataSize > sizeof(ControlInstance::data)) return nullptr;
    // The empty parentheses zero the data array, so bytes that initialData doesn't cover start as
    // 0.
    ControlInstance* inst = new ControlInstance();
    inst->magic = kMagicObject;
    inst->control = control;
    // The shorter size wins: 16 bytes given to a control with dataSize 8 copy only 8.
    if (!initialData.empty())
        memcpy(inst->data, initialData.data(),
               initialData.size() < control->dataSize ? initialData.size() : control->dataSize);
    instances_.insert(inst);
    VORNcontrolInstanceStruct* handle = reinterpret_cast<VORNcontrolInstanceStruct*>(inst);
    // Runs last, so the constructor already finds its data filled in.
    if (control->behaviour && control->behaviour->constructor) control->behaviour->constructor(handle);
    return handle;
}

void ControlPool::DestroyInstance(VORNcontrolInstanceStruct* instance) {
    ControlInstance* inst = Inst(instance);
    // Looks up the pointer value before reading through it, so destroying an instance twice does
    // nothing.
    if (!instances_.count(inst)) return;
    if (inst->control->behaviour && inst->control->behaviour->destructor)
        inst->control->behaviour->destructor(instance);
    instances_.erase(inst);
    delete inst;
}

void* ControlPool::InstanceData(VORNcontrolInstanceStruct* instance) {
    return reinterpret_cast<char*>(instance) + Inst(instance)->control->dataOffset;
}

bool ControlPool::AttachHandler(VORNcontrolInstanceStruct* instance, const std::string& eventDeclaration,
                                void* routine) {
    ControlInstance* inst = Inst(instance);
    for (int32_t i = 0; i < inst->control->eventCount; ++i)
        if (inst->control->events[i].declaration == eventDeclaration) {
            // Attaching again to the same event replaces the earlier routine.
            inst->handlers[inst->control->events[i].hostToken] = routine;
            return true;
        }
    return false;
}

void* ControlPool::Handler(VORNcontrolInstanceStruct* instance, uint32_t token) const {
    auto& handlers = Inst(instance)->handlers;
    auto it = handlers.find(token);
    return it == handlers.end() ? nullptr : it->second;
}

void* ControlPool::Slot(VORNcontrolInstanceStruct* instance, int slot) const {
    ControlInstance* inst = Inst(instance);
    if (!inst->control->behaviour || slot < 0 || slot >= 32) return nullptr;
    // Reads the behaviour record as an array of pointers, slot 0 being its first member.
    return reinterpret_cast<void* const*>(inst->control->behaviour)[slot];
}

void* ControlPool::Method(VORNcontrolInstanceStruct* instance, const std::string& declaration) const {
    ControlInstance* inst = Inst(instance);
    // Read the table the plug-in registered; an old host would have been given 12-byte entries.
    for (int32_t i = 0; i < inst->control->methodCount; ++i)
        if (inst->control->methods[i].declaration == declaration)
            return const_cast<void*>(inst->control->methods[i].routine);
    // Declarations are compared as exact text, so different spacing also ends here.
    return nullptr;
}

}  // namespace testhost
