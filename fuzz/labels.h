// Encoding labels that the fuzz targets pick from: the Unicode forms, ASCII, byte
// encodings with and without unmapped bytes, stateful and multi-byte ones, EBCDIC,
// the unknown label and an id that has no iconv name.
#pragma once

#include "foundation/string.h"
#include "tests/support/labelled.h"

namespace fuzz {

inline constexpr unsigned long kEncodingLatin1 = 513;
inline constexpr unsigned long kEncodingCP437 = 1024;
inline constexpr unsigned long kEncodingCP1252 = 1280;
inline constexpr unsigned long kEncodingCP932 = 1056;
inline constexpr unsigned long kEncodingISO2022JP = 2080;
inline constexpr unsigned long kEncodingEUCJP = 2336;
inline constexpr unsigned long kEncodingEBCDIC = 3073;
inline constexpr unsigned long kEncodingNoName = 1054;

inline constexpr unsigned long kLabels[] = {
    kEncodingUTF8,   kEncodingASCII,  kEncodingUTF16,     kEncodingUTF32, kEncodingMacRoman,
    kEncodingLatin1, kEncodingCP437,  kEncodingCP1252,    kEncodingCP932, kEncodingISO2022JP,
    kEncodingEUCJP,  kEncodingEBCDIC, kEncodingUnknown,   kEncodingNoName,
};
inline constexpr unsigned kLabelCount = sizeof kLabels / sizeof kLabels[0];

using testsupport::BytesOf;
using testsupport::Labelled;

}  // namespace fuzz
