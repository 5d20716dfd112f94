// Assertion helpers for foundation strings: bytes and label at once, both sides in hex.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/string.h"
#include "tests/support/hex.h"

using testsupport::Hex;

// The string holds exactly these bytes with this label; an empty one holds no storage.
inline ::testing::AssertionResult StringIs(const string& s, const std::string& bytes, unsigned long encoding) {
    std::string got(s.CString(), s.Length());
    if (bytes.empty()) {
        if (s.Storage() == nullptr) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected the empty string (no storage), got [" << Hex(got) << "]";
    }
    if (got != bytes)
        return ::testing::AssertionFailure() << "bytes [" << Hex(got) << "], expected [" << Hex(bytes) << "]";
    if (s.GetEncoding() != encoding)
        return ::testing::AssertionFailure()
               << "label 0x" << std::hex << s.GetEncoding() << ", expected 0x" << encoding;
    if (s.CString()[s.Length()] != 0) return ::testing::AssertionFailure() << "no zero byte after the data";
    return ::testing::AssertionSuccess();
}

// Raw bytes with a label.
inline string Make(const std::string& bytes, unsigned long encoding) {
    string s(bytes.data(), static_cast<unsigned>(bytes.size()));
    s.SetEncoding(encoding);
    return s;
}
