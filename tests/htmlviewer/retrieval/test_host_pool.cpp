// The stand-in host's strings and objects as a long-running host keeps them: released ones
// are freed, so memory stays bounded however many come and go.
#include <malloc.h>

#include "tests/htmlviewer/retrieval/retrieval_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();   // the sanitizer runtime's own count
#endif

using testhost::Host;

namespace {

// Bytes allocated and not yet freed (freed memory the sanitizer holds back does not count).
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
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
        size_t before = AllocatedBytes();
        for (int i = 0; i < 256; ++i) {
            VORNstringStruct* s = Host::Get().Strings().New(megabyte);
            ASSERT_NE(s, nullptr);
            Host::Get().Strings().Unlock(s);
            VORNobjectStruct* o = Host::Get().Objects().NewFolderItem(megabyte);
            ASSERT_NE(o, nullptr);
            Host::Get().Objects().Unlock(o);
        }
        long grownMiB = static_cast<long>((static_cast<long long>(AllocatedBytes()) - static_cast<long long>(before)) >> 20);
        if (row.grows)
            EXPECT_GE(grownMiB, 256) << "the released strings' text is still there";
        else
            EXPECT_LT(grownMiB, 32);
        EXPECT_EQ(Host::Get().Strings().Live(), 0u);
        EXPECT_EQ(Host::Get().Objects().Live(), 0u);
    }
}

// A release after the last one is counted in both modes, never a crash.
TEST_F(ReleasedValues, ALateReleaseIsCounted) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "freed");
        Host::Get().SetKeepReleased(keep);
        VORNstringStruct* s = Host::Get().Strings().New("once");
        Host::Get().Strings().Unlock(s);
        Host::Balance before = Host::Get().Snapshot();
        Host::Get().Strings().Unlock(s);
        Host::Balance after = Host::Get().Snapshot();
        EXPECT_EQ(after.overReleases + after.strayRefCalls, before.overReleases + before.strayRefCalls + 1);
    }
    Host::Get().ForgetRefErrors();   // made on purpose
}

}  // namespace
