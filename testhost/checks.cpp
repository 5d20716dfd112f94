#include "testhost/checks.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "tests/support/hex.h"

namespace testhost {

namespace {
std::string Label(uint32_t encoding) {
    // "0x", eight digits and the zero byte take 11 of the 16 bytes, whatever the 32-bit value.
    char text[16];
    snprintf(text, sizeof text, "0x%08X", encoding);
    return text;
}
}  // namespace

::testing::AssertionResult BalancedSince(const Host::Balance& before) {
    const Host& host = Host::Get();
    const Host::Balance now = host.Snapshot();
    // Equality, not "no more than before": a live count going from 1 to 0 fails too, as when a
    // test releases a string that was made before the snapshot.
    if (now.strings == before.strings && now.objects == before.objects && now.overReleases == before.overReleases &&
        now.strayRefCalls == before.strayRefCalls)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "live strings " << before.strings << " -> " << now.strings
                                         << ", live objects " << before.objects << " -> " << now.objects
                                         << ", released too often " << before.overReleases << " -> "
                                         << now.overReleases << ", locks or releases of unknown values "
                                         << before.strayRefCalls << " -> " << now.strayRefCalls << "\n"
                                         << host.LiveReport();
}

::testing::AssertionResult HostStringIs(const VORNstringStruct* s, std::string_view bytes, uint32_t encoding) {
    using testsupport::Hex;
    const std::string expected(bytes);
    if (!s) return ::testing::AssertionFailure() << "null, expected [" << Hex(expected) << "]";
    const HostString* hs = Str(s);
    // Must come before the byte comparison: once the lengths agree, memcmp stays inside both
    // texts, and either length can serve below.
    if (hs->length != bytes.size())
        return ::testing::AssertionFailure() << "length word " << hs->length << " ["
                                             << Hex(hs->buffer + 1, hs->length, 64) << "], expected "
                                             << bytes.size() << " [" << Hex(expected, 64) << "]";
    if (memcmp(hs->buffer + 1, bytes.data(), bytes.size()) != 0)
        return ::testing::AssertionFailure() << "bytes [" << Hex(hs->buffer + 1, hs->length) << "], expected ["
                                             << Hex(expected) << "]";
    // The text starts at buffer[1], after this byte. Five bytes give 5 here and the zero byte at
    // buffer[6]; 300 bytes give 255, and only the length word holds the real size.
    const unsigned char lengthByte = bytes.size() > 255 ? 255 : static_cast<unsigned char>(bytes.size());
    if (hs->buffer[0] != lengthByte)
        return ::testing::AssertionFailure() << "length byte " << Hex(hs->buffer, 1) << ", expected "
                                             << Hex(&lengthByte, 1);
    if (hs->buffer[1 + hs->length] != 0)
        return ::testing::AssertionFailure() << "byte " << Hex(hs->buffer + 1 + hs->length, 1)
                                             << " after the text, expected 00";
    if (hs->encoding != encoding)
        return ::testing::AssertionFailure() << "label " << Label(hs->encoding) << ", expected " << Label(encoding);
    return ::testing::AssertionSuccess();
}

}  // namespace testhost
