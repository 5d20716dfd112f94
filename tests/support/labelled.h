// Strings of given bytes and label, and their bytes back, for the foundation's tests and
// fuzz targets (header only: both build it against their own foundation objects).
#pragma once

#include <string>

#include "foundation/string.h"

namespace testsupport {

// The bytes as a string with the given label (the empty string has none).
inline string Labelled(std::string const& bytes, unsigned long label) {
    string s(bytes.data(), static_cast<unsigned>(bytes.size()));
    s.SetEncoding(label);
    return s;
}

inline std::string BytesOf(string const& s) { return std::string(s.CString(), s.Length()); }

}  // namespace testsupport
