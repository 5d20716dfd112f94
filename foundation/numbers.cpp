/*
 * Turns integers, doubles and four-byte codes into labelled strings, and reads digits or raw bytes
 * back into integers. Text in a given radix comes from Digits, which takes an unsigned value from
 * its callers; hex, octal and binary parsing goes through RadixVal. Nothing here keeps state of
 * its own between calls. The raw-byte writers and readers form pairs whose byte orders must match,
 * and the order for a short differs from that for a long.
 */
#include "foundation/numbers.h"
#include "foundation/hexdigits.h"

#include <stdint.h>
#include <stdio.h>

#include "foundation/byteorder.h"
#include "foundation/bytestring.h"
#include "foundation/encoding.h"

namespace {

// Only attaches the label: the bytes must already be in that encoding, as nothing is converted.
string Labelled(char const* bytes, unsigned len, unsigned long encoding) {
    string s(bytes, len);
    s.SetEncoding(encoding);
    return s;
}

string Ascii(char const* bytes, unsigned len) { return Labelled(bytes, len, kEncodingASCII); }

// -1 for a byte that is not a digit of the radix.
int DigitValue(unsigned char c, unsigned radix) {
    int v = hexdigits::Value(c);
    // The hex lookup accepts digits up to 15, so the radix has to be checked as well: "9" is
    // refused in octal, "b" in binary.
    return v >= 0 && static_cast<unsigned>(v) < radix ? v : -1;
}

// Skips bytes that are not digits and goes on, noting them in `bad`, which may be null. "0x1F" in
// radix 16 gives 31 with *bad set, because of the "x". Values wrap at 32 bits and return as
// signed, so "FFFFFFFF" gives -1; length 0 gives 0 with *bad clear.
int RadixVal(unsigned char* s, int len, unsigned char* bad, unsigned radix) {
    if (bad) *bad = 0;
    uint32_t value = 0;
    for (int i = 0; i < len; ++i) {
        int d = DigitValue(s[i], radix);
        if (d < 0) {
            if (bad) *bad = 1;
            continue;
        }
        value = value * radix + static_cast<uint32_t>(d);
    }
    return static_cast<int>(value);
}

char const* const kDigits = hexdigits::kUpper;

// Digits of v, most significant first, no leading zeros.
string Digits(uint64_t v, unsigned radix) {
    char buf[64];  // 64 binary digits at most
    char* p = buf + sizeof buf;
    // Fills the buffer from its end, as the lowest digit comes out first: 10 in radix 2 yields 0,
    // 1, 0, 1 and reads "1010". Testing after the first pass makes 0 print as "0".
    do {
        *--p = kDigits[v % radix];
        v /= radix;
    } while (v != 0);
    return Ascii(p, static_cast<unsigned>(buf + sizeof buf - p));
}

// Signed and unsigned kinds share a branch because the stored bits are shown without sign
// extension: an 8-bit -1 in radix 16 is "FF". Copying the bytes out lets p be unaligned. An
// unlisted kind gives the empty string.
string DigitsAt(void* p, eInterpretAs how, unsigned radix) {
    uint64_t v;
    switch (how) {
    case kInterpretAsSInt8:
    case kInterpretAsUInt8: {
        uint8_t x;
        umemcpy(&x, p, sizeof x);
        v = x;
        break;
    }
    case kInterpretAsSInt16:
    case kInterpretAsUInt16: {
        uint16_t x;
        umemcpy(&x, p, sizeof x);
        v = x;
        break;
    }
    case kInterpretAsSInt32:
    case kInterpretAsUInt32: {
        uint32_t x;
        umemcpy(&x, p, sizeof x);
        v = x;
        break;
    }
    case kInterpretAsSInt64:
    case kInterpretAsUInt64: umemcpy(&v, p, sizeof v); break;
    default: return string();
    }
    return Digits(v, radix);
}

}  // namespace

int HexVal(unsigned char* s, int len, unsigned char* bad) { return RadixVal(s, len, bad, 16); }
int OctVal(unsigned char* s, int len, unsigned char* bad) { return RadixVal(s, len, bad, 8); }
int BinVal(unsigned char* s, int len, unsigned char* bad) { return RadixVal(s, len, bad, 2); }

string ultoa(long v) {
    char buf[32];
    int n = snprintf(buf, sizeof buf, "%ld", v);
    return Ascii(buf, static_cast<unsigned>(n));
}

string ulltoa(long long v) {
    // The magnitude is taken unsigned, so that of the most negative value fits.
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    string digits = Digits(magnitude, 10);
    if (v >= 0) return digits;
    char buf[32];
    buf[0] = '-';
    umemcpy(buf + 1, digits.CString(), digits.Length());
    return Ascii(buf, digits.Length() + 1);
}

string uulltoa(unsigned long long v) { return Digits(v, 10); }

string udtoa(double x, unsigned char scientific) {
    if (x == 0) x = 0.0;  // -0.0 prints as "0"
    char buf[64];         // "%e" and "%g" of a double take at most 14 bytes
    // Scientific form has six decimals, 1234.5 giving "1.234500e+03"; the other keeps six
    // significant digits, 1234567 giving "1.23457e+06".
    int n = snprintf(buf, sizeof buf, scientific ? "%e" : "%g", x);
    return Ascii(buf, n > 0 ? static_cast<unsigned>(n) : 0);
}

// Pads to eight digits, 255 giving "000000FF" where HexToString gives "FF". Bits above the low 32
// are dropped.
string ultohexa(unsigned long v) {
    uint32_t x = static_cast<uint32_t>(v);
    char buf[8];
    for (int i = 7; i >= 0; --i) {
        buf[i] = kDigits[x & 0xF];
        x >>= 4;
    }
    return Ascii(buf, sizeof buf);
}

// The cast comes first so that a negative value shows its 32-bit pattern even where long has 64
// bits: -1 gives "FFFFFFFF".
string HexToString(long v) { return Digits(static_cast<uint32_t>(v), 16); }
string OctToString(long v) { return Digits(static_cast<uint32_t>(v), 8); }
string BinToString(long v) { return Digits(static_cast<uint32_t>(v), 2); }

string HexToString(void* p, eInterpretAs how) { return DigitsAt(p, how, 16); }
string OctToString(void* p, eInterpretAs how) { return DigitsAt(p, how, 8); }
string BinToString(void* p, eInterpretAs how) { return DigitsAt(p, how, 2); }

string FourCharCodeToString(unsigned long code) {
    uint32_t big = static_cast<uint32_t>(uhtonl(code));
    return Labelled(reinterpret_cast<char const*>(&big), 4, kEncodingMacRoman);
}

unsigned long StringToFourCharCode(string s) {
    string mac = ConvertEncoding(s, kEncodingMacRoman);
    // Checked after the conversion, because an accented letter takes two bytes in UTF-8 but one in
    // Mac Roman. Any other length, including empty, gives this fixed code.
    if (mac.Length() != 4) return 0x3F3F3F3F;
    uint32_t big;
    umemcpy(&big, mac.CString(), 4);
    return uhtonl(big);
}

// Low byte first: 0x1234 becomes the bytes 34 12, as ReadShortAsBits expects.
string WriteShortAsBits(unsigned short v) {
    char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    return Ascii(bytes, 2);
}

// High byte first, unlike the short: 0x01020304 becomes 01 02 03 04. ReadLongAsBits relies on this
// order.
string WriteLongAsBits(unsigned long v) {
    char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
    return Ascii(bytes, 4);
}

unsigned short ReadShortAsBits(unsigned char const* p) { return static_cast<unsigned short>(p[0] + 256 * p[1]); }

unsigned long ReadLongAsBits(unsigned char const* p) {
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

// The first byte of src is its length, so that byte plus the text is copied, at most 256 bytes;
// dst must have the room.
void pstrcpy(unsigned char* dst, unsigned char const* src) { umemmove(dst, src, static_cast<unsigned>(src[0]) + 1); }
