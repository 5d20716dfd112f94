// Byte input from an embedder made safe for the parser and the layout engine, which both need
// valid UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace standin {

// Copies `bytes` as UTF-8. Each invalid sequence (its longest valid-looking prefix, as
// browsers count it) and each control character other than tab, line feed and carriage
// return (zero bytes included) becomes U+FFFD, so the rest of the text survives and nothing
// is cut at a zero byte.
std::string SanitizeUtf8(const char* bytes, size_t length);

}  // namespace standin
