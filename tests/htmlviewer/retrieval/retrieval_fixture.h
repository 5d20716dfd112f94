// Shared pieces of the retrieval tests: the host around the linked viewer code, foundation
// strings as bytes, and a check that a call gave back every host string, object and socket.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/string.h"
#include "testhost/sockets.h"
#include "testhost/testhost.h"

inline std::string Bytes(string const& s) { return std::string(s.CString(), s.Length()); }
inline string Str(std::string const& bytes) {
    string s;
    s.ConstructFromBuffer(bytes.data(), static_cast<unsigned>(bytes.size()));
    return s;
}

// Printable form of bytes for failure messages: control and high bytes as \xNN.
inline std::string Shown(std::string const& bytes) {
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Nothing the host lent out during the call is still held, nothing was given back twice,
// and no connection was left open.
inline ::testing::AssertionResult GaveEverythingBack(testhost::Host::Balance before) {
    testhost::Host& host = testhost::Host::Get();
    testhost::Host::Balance after = host.Snapshot();
    if (after.strings != before.strings || after.objects != before.objects || after.overReleases != before.overReleases ||
        after.strayRefCalls != before.strayRefCalls || testhost::OpenSockets() != 0)
        return ::testing::AssertionFailure()
               << "strings " << before.strings << " -> " << after.strings << ", objects " << before.objects << " -> "
               << after.objects << ", over-releases " << before.overReleases << " -> " << after.overReleases
               << ", stray locks and unlocks " << before.strayRefCalls << " -> " << after.strayRefCalls
               << ", open sockets " << testhost::OpenSockets() << "\n"
               << host.LiveReport();
    return ::testing::AssertionSuccess();
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { testhost::Host::Get().Reset(); }
};
