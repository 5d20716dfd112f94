// Shared pieces of the retrieval tests: the host around the linked viewer code and foundation
// strings as bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/string.h"
#include "testhost/checks.h"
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

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { testhost::Host::Get().Reset(); }
};
