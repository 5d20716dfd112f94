// Assertion helpers for foundation strings: bytes and label at once, both sides in hex.
#ifndef TESTS_FOUNDATION_STRING_MATCHERS_H
#define TESTS_FOUNDATION_STRING_MATCHERS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/string.h"

inline std::string HexBytes(const void* p, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    const unsigned char* b = static_cast<const unsigned char*>(p);
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

// The string holds exactly these bytes with this label; an empty one holds no storage.
inline ::testing::AssertionResult StringIs(const string& s, const std::string& bytes, unsigned long encoding)
{
    std::string got(s.CString(), s.Length());
    if (bytes.empty()) {
        if (s.Storage() == nullptr)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected the empty string (no storage), got ["
                                             << HexBytes(got.data(), got.size()) << "]";
    }
    if (got != bytes)
        return ::testing::AssertionFailure() << "bytes [" << HexBytes(got.data(), got.size())
                                             << "], expected [" << HexBytes(bytes.data(), bytes.size())
                                             << "]";
    if (s.GetEncoding() != encoding)
        return ::testing::AssertionFailure() << "label 0x" << std::hex << s.GetEncoding() << ", expected 0x"
                                             << encoding;
    if (s.CString()[s.Length()] != 0)
        return ::testing::AssertionFailure() << "no zero byte after the data";
    return ::testing::AssertionSuccess();
}

// Raw bytes with a label.
inline string Make(const std::string& bytes, unsigned long encoding)
{
    string s(bytes.data(), static_cast<unsigned>(bytes.size()));
    s.SetEncoding(encoding);
    return s;
}

#endif
