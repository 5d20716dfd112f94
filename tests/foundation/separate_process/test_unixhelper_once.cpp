// The system listing is read at most once per process, and only when the steps before it
// found nothing; this needs a process in which nothing read it before.
#include <signal.h>
#include <string.h>

#include <gtest/gtest.h>

#include "foundation/unixhelper.h"
#include "foundation/unixhelper_internal.h"
#include "unixhelper_fixtures.h"

namespace {

volatile sig_atomic_t gChildrenEnded = 0;

void CountChild(int) { gChildrenEnded = gChildrenEnded + 1; }

TEST(LdconfigListing, ReadOncePerProcess)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = CountChild;
    sa.sa_flags = SA_RESTART;
    ASSERT_EQ(0, sigaction(SIGCHLD, &sa, nullptr));
    ASSERT_FALSE(gLdconfigRead);

    // Found by the loader itself: no listing, no process.
    EXPECT_EQ('A', FixtureMarker(UnixHelper::LoadLibrary(string(UH_FIXTURE_A))));
    EXPECT_FALSE(gLdconfigRead);
    EXPECT_EQ(0, gChildrenEnded);

    EXPECT_EQ(nullptr, UnixHelper::LoadLibrary(string("libuh-no-such-library-4711")));
    EXPECT_TRUE(gLdconfigRead);
    EXPECT_GE(gChildrenEnded, 1);
    EXPECT_TRUE(NoChildren());
    std::string listing(gLdconfigListing.CString(), gLdconfigListing.Length());
    EXPECT_NE(std::string::npos, listing.find("libc.so.6")) << listing.substr(0, 200);
    EXPECT_NE(std::string::npos, listing.find(" => ")) << listing.substr(0, 200);
    stringStorage* first = gLdconfigListing.Storage();

    int before = gChildrenEnded;
    EXPECT_EQ(nullptr, UnixHelper::LoadLibrary(string("libuh-another-missing-library")));
    EXPECT_EQ(nullptr, UnixHelper::LoadLibrary(string("libuh-no-such-library-4711")));
    EXPECT_EQ(before, gChildrenEnded);  // no second process
    EXPECT_EQ(first, gLdconfigListing.Storage());
}

}  // namespace
