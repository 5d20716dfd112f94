// The bytes of a page turned into the UTF-8 that the layout engine reads. The character set
// is chosen as a browser does: a byte-order mark, else a declaration in the page's first
// 1024 bytes (<meta charset> or http-equiv Content-Type), else the one the transport named
// (`declared`, e.g. the charset of an HTTP Content-Type), else UTF-8 when the bytes are valid
// UTF-8, else Windows-1252.
#pragma once

#include <cstddef>
#include <string>

namespace standin {

// The charset named by a <meta> in the first 1024 bytes, lower case; empty when none.
std::string SniffMetaCharset(const char* bytes, size_t length);

// The charset the page is decoded with (lower case, as iconv knows it), for tests and for
// the decoder below.
std::string ChooseCharset(const char* bytes, size_t length, const std::string& declared);

// Valid UTF-8 of the page: bytes that do not decode in the chosen charset each become
// U+FFFD (never dropped); control characters are replaced as SanitizeUtf8 does.
std::string DecodePage(const char* bytes, size_t length, const std::string& declared);

}  // namespace standin
