// The version step when no memory can be had for the 12-byte copy of a method table: a host
// older than 5.9 must not be handed the 16-byte table (it would read a routine address from
// data), so the record is not registered at all. The host layer is linked in here and its
// calls of malloc routed through a switch (-Wl,--wrap=malloc).
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/plugin.h"
#include "testhost/testhost.h"
#include "tests/support/failing_malloc.h"

void PluginEntry() {}

namespace {

using testhost::Host;

const VORNmethodDefinition kMethods[] = {
    {reinterpret_cast<void*>(&PluginEntry), 0, "Probe()", 0},
};

TEST(VersionStepWithoutMemory, AnOldHostGetsNoRecordRatherThanTheWideTable) {
    struct Row {
        const char* label;
        double version;
        bool fail;
        bool registered;
    };
    const Row rows[] = {
        {"old host, memory", 5.8, false, true},
        {"old host, no memory: not registered", 5.8, true, false},
        {"new host needs no copy", 6.0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Host& host = Host::Get();
        host.Reset();
        host.Names().SetVersion(row.version);
        VORNPluginMain(&Host::Resolve);
        host.Plugins().registrations.clear();
        VORNcontrol control = {};
        control.version = 9;
        control.name = "Probe";
        control.methods = kMethods;
        control.methodCount = 1;
        testsupport::gMallocFails = row.fail;
        VORNRegisterControl(&control);
        testsupport::gMallocFails = false;
        EXPECT_EQ(host.Plugins().registrations.size(), row.registered ? 1u : 0u);
        if (row.registered && row.version < 5.9)
            EXPECT_NE(control.methods, kMethods) << "an old host reads the 12-byte copy";
        else
            EXPECT_EQ(control.methods, kMethods);
        if (control.methods != kMethods)
            free(const_cast<VORNmethodDefinition*>(control.methods));
    }
}

}  // namespace
