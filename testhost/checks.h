// Checks for tests against the stand-in host, as assertion results that say what differs:
//   EXPECT_TRUE(testhost::BalancedSince(before));
//   EXPECT_TRUE(testhost::HostStringIs(s, "caf\xC3\xA9", kEncodingUTF8));
#pragma once

#include <stdint.h>

#include <string_view>

#include <gtest/gtest.h>

#include "testhost/testhost.h"

namespace testhost {

// Every host string and object lent out since `before` (a Snapshot()) given back, none given
// back too often, no lock or unlock of something that was never a host value. The failure
// gives each count before and now, and the values still live.
::testing::AssertionResult BalancedSince(const Host::Balance& before);

// `s` is a host string of exactly `bytes` labelled `encoding`: the length word, the length
// byte (the length, 255 at most), the bytes, the zero byte after them and the label, each
// shown in hex where it differs. A null string is never one of these: a test that expects
// null says so.
::testing::AssertionResult HostStringIs(const VORNstringStruct* s, std::string_view bytes, uint32_t encoding);

}  // namespace testhost
