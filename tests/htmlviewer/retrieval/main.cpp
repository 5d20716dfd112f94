// The viewer's code is linked in: hand it the stand-in host's resolver before any test.
#include <gtest/gtest.h>

#include "host/plugin.h"
#include "testhost/testhost.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    VORNPluginMain(&testhost::Host::Resolve);
    return RUN_ALL_TESTS();
}
