// The checks of testhost/checks.h: each tells the part that differs, and passes only what is so.
#include <string>

#include "tests/htmlviewer/retrieval/retrieval_fixture.h"

using testhost::Host;
using testhost::HostString;

namespace {

constexpr uint32_t kLabel = 0x0600;   // ASCII

// Each row makes a fresh host string, damages it if spoil is set, and runs HostStringIs on it. A
// row with says must fail with that fragment in its message, so failing for another reason does
// not count; a row without it must pass.
TEST_F(HostTest, HostStringIsTellsThePartThatDiffers) {
    // 300 does not fit in one byte, so the length word and the length byte have to differ for this
    // string.
    const std::string longText(300, 'x');
    // The spoilers rely on the layout of HostString: buffer[0] is the length byte, the text starts
    // at buffer[1] and a zero byte follows it. For "abc" the text fills buffer[1] to buffer[3], so
    // buffer[4] is that zero byte.
    struct Row {
        const char* label;
        std::string made;                  // the string the host makes, labelled kLabel
        void (*spoil)(HostString*);        // what a faulty filler would leave (null: nothing)
        std::string expected;
        uint32_t expectedLabel;
        const char* says;                  // in the failure message (null: passes)
    } const rows[] = {
        {"as made", "abc", nullptr, "abc", kLabel, nullptr},
        {"a long one, whose length byte is 255", longText, nullptr, longText, kLabel, nullptr},
        {"the empty string", "", nullptr, "", kLabel, nullptr},
        {"other bytes", "abc", nullptr, "abd", kLabel, "bytes [61 62 63], expected [61 62 64]"},
        {"other length", "abc", nullptr, "abcd", kLabel, "length word 3"},
        {"a length word short", "abc", [](HostString* s) { s->length = 2; }, "abc", kLabel, "length word 2"},
        {"a wrong length byte", "abc", [](HostString* s) { s->buffer[0] = 4; }, "abc", kLabel, "length byte 04"},
        {"no zero byte after the text", "abc", [](HostString* s) { s->buffer[4] = 0xA5; }, "abc", kLabel,
         "byte A5 after the text"},
        {"another label", "abc", nullptr, "abc", 0x08000100, "label 0x00000600, expected 0x08000100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        VORNstringStruct* s = Host::Get().Strings().New(row.made, kLabel);
        ASSERT_NE(s, nullptr);
        // Copied before the damage, so that the sound contents can be written back before Unlock
        // gets the string.
        HostString kept = *testhost::Str(s);
        const unsigned char lengthByte = kept.buffer[0], after = kept.buffer[1 + kept.length];
        if (row.spoil) row.spoil(testhost::Str(s));
        const ::testing::AssertionResult r = testhost::HostStringIs(s, row.expected, row.expectedLabel);
        if (row.says) {
            EXPECT_FALSE(r);
            EXPECT_NE(std::string(r.message()).find(row.says), std::string::npos) << r.message();
        } else {
            EXPECT_TRUE(r);
        }
        *testhost::Str(s) = kept;
        kept.buffer[0] = lengthByte;
        kept.buffer[1 + kept.length] = after;
        Host::Get().Strings().Unlock(s);
    }
    EXPECT_FALSE(testhost::HostStringIs(nullptr, "", kLabel)) << "null is not the empty string here";
}

// Every check compares against the same first snapshot, so the order of the steps matters: a
// string kept, an object kept, all returned, one release too many, then a pointer the host never
// gave out. The "0 -> 1" texts need those counters to be zero at the snapshot.
TEST_F(HostTest, BalancedSinceTellsWhatWasKeptOrGivenBackTooOften) {
    Host& host = Host::Get();
    const Host::Balance before = host.Snapshot();
    EXPECT_TRUE(testhost::BalancedSince(before));

    VORNstringStruct* kept = host.Strings().New("kept");
    ::testing::AssertionResult r = testhost::BalancedSince(before);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("live strings 0 -> 1"), std::string::npos) << r.message();
    EXPECT_NE(std::string(r.message()).find("kept"), std::string::npos) << "the live ones are listed";

    VORNobjectStruct* object = host.Objects().NewFolderItem("/tmp/x");
    // Returned here so that the object is the only value outstanding in the next check.
    host.Strings().Unlock(kept);
    r = testhost::BalancedSince(before);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("live objects 0 -> 1"), std::string::npos) << r.message();

    host.Objects().Unlock(object);
    EXPECT_TRUE(testhost::BalancedSince(before));
    // This is the second release of the same string. The host must still recognise it, or it would
    // not be reported as released too often.
    host.Strings().Unlock(kept);
    r = testhost::BalancedSince(before);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("released too often 0 -> 1"), std::string::npos) << r.message();

    int stray = 0;
    // Drops the extra release provoked above, so that the stray pointer is judged on its own.
    host.ForgetRefErrors();
    host.Strings().Unlock(reinterpret_cast<VORNstringStruct*>(&stray));
    r = testhost::BalancedSince(before);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("unknown values 0 -> 1"), std::string::npos) << r.message();
    host.ForgetRefErrors();   // made on purpose
}

}  // namespace
