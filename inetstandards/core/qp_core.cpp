#include "inetstandards/core/qp_core.h"

#include <cstring>

namespace quotedprintable {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
const unsigned char kCR = 0x0D;
const unsigned char kLF = 0x0A;

// Literal characters run to 75 columns before a soft break, and an escape never starts at
// column 68 or later, so no line is longer than 76 characters with its "=".
const size_t kMaxLiteralColumn = 74;
const size_t kMaxEscapeEnd = 71;

// Byte classes, one table lookup per byte.
enum : unsigned char {
    kPlain = 0,    // encoder: literal; decoder: copied
    kEquals = 1,   // "="
    kBlank = 2,    // space or tab
    kBreak = 3,    // CR or LF
    kOther = 4,    // encoder: escaped; decoder: copied
};

struct Tables {
    unsigned char decodeClass[256];  // kPlain, kEquals, kBlank or kBreak
    unsigned char encodeClass[256];  // kPlain, kBlank or kOther
    unsigned char hexValue[256];     // digit value in either case, 0 for a non-digit
    unsigned char escape[256][3];    // "=" and two upper-case digits
};

constexpr Tables MakeTables() {
    Tables t{};
    for (int b = 0; b < 256; ++b) {
        unsigned char c = kPlain;
        if (b == '=') c = kEquals;
        else if (b == ' ' || b == '\t') c = kBlank;
        else if (b == kCR || b == kLF) c = kBreak;
        t.decodeClass[b] = c;
        if (b >= 0x21 && b <= 0x7E && b != '=') t.encodeClass[b] = kPlain;
        else if (b == ' ' || b == '\t') t.encodeClass[b] = kBlank;
        else t.encodeClass[b] = kOther;
        unsigned v = 0;
        if (b >= '0' && b <= '9') v = b - '0';
        else if (b >= 'A' && b <= 'F') v = b - 'A' + 10;
        else if (b >= 'a' && b <= 'f') v = b - 'a' + 10;
        t.hexValue[b] = static_cast<unsigned char>(v);
        t.escape[b][0] = '=';
        t.escape[b][1] = static_cast<unsigned char>(kHexDigits[b >> 4]);
        t.escape[b][2] = static_cast<unsigned char>(kHexDigits[b & 0x0F]);
    }
    return t;
}

constexpr Tables kTables = MakeTables();

// The counting pass: a sink that only adds up. The caller picks a count type wide enough
// that its input cannot wrap it.
template <class Size>
struct Counter {
    Size size = 0;
    void Put(unsigned char) { ++size; }
    void Put(const unsigned char*, size_t n) { size += static_cast<Size>(n); }
};

// The filling pass: a sink that writes into the caller's buffer.
struct Writer {
    char* p;
    void Put(unsigned char b) { *p++ = static_cast<char>(b); }
    void Put(const unsigned char* s, size_t n) {
        std::memcpy(p, s, n);
        p += n;
    }
};

template <class Sink>
void SoftBreak(Sink& sink) {
    static const unsigned char kSoftBreak[3] = {'=', kCR, kLF};
    sink.Put(kSoftBreak, 3);
}

template <class Sink>
void EncodeInto(const unsigned char* in, size_t length, Sink& sink) {
    const unsigned char* cls = kTables.encodeClass;
    size_t col = 0;  // never above kMaxLiteralColumn here
    size_t i = 0;
    while (i < length) {
        // A run of literals, as far as the line has room for them.
        size_t room = kMaxLiteralColumn + 1 - col;
        size_t stop = length - i > room ? i + room : length;
        size_t j = i;
        while (j < stop) {
            unsigned char c = cls[in[j]];
            if (c == kPlain ||
                (c == kBlank && j + 1 < length && in[j + 1] != kCR && in[j + 1] != kLF)) {
                sink.Put(in[j]);
                ++j;
                continue;
            }
            break;
        }
        if (j > i) {
            col += j - i;
            i = j;
        } else {
            unsigned char b = in[i];
            if (b == kCR && i + 1 < length && in[i + 1] == kLF) {
                sink.Put(in + i, 2);
                col = 0;
                i += 2;
                continue;
            }
            if (col + 4 > kMaxEscapeEnd) {
                SoftBreak(sink);
                col = 0;
            }
            sink.Put(kTables.escape[b], 3);
            col += 3;
            ++i;
        }
        if (col > kMaxLiteralColumn && i < length) {
            SoftBreak(sink);
            col = 0;
        }
    }
}

template <class Sink>
void DecodeInto(const unsigned char* in, size_t length, Sink& sink) {
    const unsigned char* cls = kTables.decodeClass;
    size_t i = 0;
    while (i < length) {
        // A run of bytes copied as they are: anything but "=", CR and LF, and blanks
        // directly followed by such a byte or by "=".
        size_t j = i;
        while (j < length) {
            unsigned char c = cls[in[j]];
            if (c == kPlain || (c == kBlank && j + 1 < length && cls[in[j + 1]] <= kEquals)) {
                sink.Put(in[j]);
                ++j;
                continue;
            }
            break;
        }
        if (j > i) {
            i = j;
            if (i == length)
                break;
        }
        unsigned char b = in[i];
        unsigned char c = cls[b];
        if (c == kBlank) {
            size_t end = i + 1;
            while (end < length && cls[in[end]] == kBlank)
                ++end;
            // Blanks before a hard line break or the end are padding; others are kept.
            if (end < length && cls[in[end]] != kBreak)
                sink.Put(in + i, end - i);
            i = end;
            continue;
        }
        if (c == kBreak) {
            sink.Put(b);
            ++i;
            continue;
        }
        size_t after = length - i - 1;  // bytes after the "="
        if (after >= 1 && in[i + 1] == kCR) {
            i += (after >= 2 && in[i + 2] == kLF) ? 3 : 2;
        } else if (after >= 1 && in[i + 1] == kLF) {
            i += 2;
        } else {
            // An escape; digits cut off by the end of the data count as zero bits.
            unsigned high = after >= 1 ? kTables.hexValue[in[i + 1]] : 0;
            unsigned low = after >= 2 ? kTables.hexValue[in[i + 2]] : 0;
            sink.Put(static_cast<unsigned char>((high << 4) | low));
            i += after >= 2 ? 3 : after + 1;
        }
    }
}

int32_t FitCount(uint64_t size) {
    return size > INT32_MAX ? kQuotedPrintableTooLong : static_cast<int32_t>(size);
}

const unsigned char* Bytes(const char* data) {
    return reinterpret_cast<const unsigned char*>(data);
}

}  // namespace

int32_t EncodedLength(const char* data, size_t length) {
    // At most four output bytes per input byte (an escape and its share of soft breaks),
    // so a size_t count cannot wrap below that bound.
    if (length <= SIZE_MAX / 4) {
        Counter<size_t> counter;
        EncodeInto(Bytes(data), length, counter);
        return FitCount(counter.size);
    }
    Counter<uint64_t> counter;
    EncodeInto(Bytes(data), length, counter);
    return FitCount(counter.size);
}

int32_t Encode(const char* data, size_t length, char* out) {
    Writer writer{out};
    EncodeInto(Bytes(data), length, writer);
    return static_cast<int32_t>(writer.p - out);
}

int32_t DecodedLength(const char* data, size_t length) {
    // Decoding never grows the data, so a size_t count cannot wrap.
    Counter<size_t> counter;
    DecodeInto(Bytes(data), length, counter);
    return FitCount(counter.size);
}

int32_t Decode(const char* data, size_t length, char* out) {
    Writer writer{out};
    DecodeInto(Bytes(data), length, writer);
    return static_cast<int32_t>(writer.p - out);
}

}  // namespace quotedprintable
