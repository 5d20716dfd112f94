// The stand-in host's strings and objects as a long-running host keeps them: released ones
// are freed, so memory stays bounded however many come and go.
#include <fstream>

#include "tests/htmlviewer/retrieval/retrieval_fixture.h"

using testhost::Host;

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return atol(line.c_str() + 6);
    return 0;
}

class ReleasedValues : public HostTest {
protected:
    void TearDown() override {
        Host::Get().SetKeepReleased(true);
        HostTest::TearDown();
    }
};

TEST_F(ReleasedValues, AreKeptForTestsAndFreedForALongRunningHost) {
    const std::string megabyte(1 << 20, 'm');
    struct Row {
        const char* label;
        bool keep;
        bool grows;
    } const rows[] = {
        {"kept, so that a late release is seen", true, true},
        {"freed", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Host::Get().SetKeepReleased(row.keep);
        long before = ResidentKiB();
        for (int i = 0; i < 256; ++i) {
            VORNstringStruct* s = Host::Get().NewString(megabyte);
            ASSERT_NE(s, nullptr);
            Host::Get().Unlock(s);
            VORNobjectStruct* o = Host::Get().NewFolderItem(megabyte);
            ASSERT_NE(o, nullptr);
            Host::Get().UnlockObject(o);
        }
        long grownMiB = (ResidentKiB() - before) / 1024;
        if (row.grows)
            EXPECT_GE(grownMiB, 256) << "the released strings' text is still there";
        else
            EXPECT_LT(grownMiB, 32);
        EXPECT_EQ(Host::Get().LiveStrings(), 0u);
        EXPECT_EQ(Host::Get().LiveObjects(), 0u);
    }
}

// A release after the last one is counted in both modes, never a crash.
TEST_F(ReleasedValues, ALateReleaseIsCounted) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "freed");
        Host::Get().SetKeepReleased(keep);
        VORNstringStruct* s = Host::Get().NewString("once");
        Host::Get().Unlock(s);
        Host::Balance before = Host::Get().Snapshot();
        Host::Get().Unlock(s);
        Host::Balance after = Host::Get().Snapshot();
        EXPECT_EQ(after.overReleases + after.strayUnlocks, before.overReleases + before.strayUnlocks + 1);
    }
    Host::Get().overReleases = Host::Get().strayUnlocks = 0;   // made on purpose
}

}  // namespace
