#include "inetstandards/core/qp_core.h"

#include <cstring>

namespace quotedprintable {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";
const unsigned char kCR = 0x0D;
const unsigned char kLF = 0x0A;

// Literal characters run to 75 columns before a soft break, and an escape never starts at
// column 68 or later, so no line is longer than 76 characters with its "=".
const int kMaxLiteralColumn = 74;
const int kMaxEscapeEnd = 71;

unsigned HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

bool IsBlank(unsigned char b) {
    return b == ' ' || b == '\t';
}

// The counting pass: a sink that only adds up, in 64 bits so no input can wrap it.
struct Counter {
    uint64_t size = 0;
    void Put(unsigned char) { ++size; }
    void Put(const unsigned char*, size_t n) { size += n; }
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
    int col = 0;
    size_t i = 0;
    while (i < length) {
        unsigned char b = in[i];
        bool last = i + 1 == length;
        if (b == kCR && !last && in[i + 1] == kLF) {
            sink.Put(in + i, 2);
            col = 0;
            i += 2;
            continue;
        }
        bool literal = (b >= 0x21 && b <= 0x7E && b != '=') ||
                       (IsBlank(b) && !last && in[i + 1] != kCR && in[i + 1] != kLF);
        if (literal) {
            sink.Put(b);
            col += 1;
        } else {
            if (col + 4 > kMaxEscapeEnd) {
                SoftBreak(sink);
                col = 0;
            }
            const unsigned char escape[3] = {'=', static_cast<unsigned char>(kHexDigits[b >> 4]),
                                             static_cast<unsigned char>(kHexDigits[b & 0x0F])};
            sink.Put(escape, 3);
            col += 3;
        }
        ++i;
        if (col > kMaxLiteralColumn && i < length) {
            SoftBreak(sink);
            col = 0;
        }
    }
}

template <class Sink>
void DecodeInto(const unsigned char* in, size_t length, Sink& sink) {
    const unsigned char* held = nullptr;  // start of spaces and tabs not yet copied
    size_t i = 0;
    while (i < length) {
        unsigned char b = in[i];
        if (IsBlank(b)) {
            if (!held)
                held = in + i;
            ++i;
            continue;
        }
        if (b == kCR || b == kLF) {
            held = nullptr;  // blanks before a hard line break are padding
            sink.Put(b);
            ++i;
            continue;
        }
        if (held) {
            sink.Put(held, static_cast<size_t>(in + i - held));
            held = nullptr;
        }
        if (b != '=') {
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
            unsigned high = after >= 1 ? HexValue(in[i + 1]) : 0;
            unsigned low = after >= 2 ? HexValue(in[i + 2]) : 0;
            sink.Put(static_cast<unsigned char>((high << 4) | low));
            i += after >= 2 ? 3 : after + 1;
        }
    }
    // Blanks still held at the end are dropped.
}

int32_t FitCount(uint64_t size) {
    return size > INT32_MAX ? kQuotedPrintableTooLong : static_cast<int32_t>(size);
}

const unsigned char* Bytes(const char* data) {
    return reinterpret_cast<const unsigned char*>(data);
}

}  // namespace

int32_t EncodedLength(const char* data, size_t length) {
    Counter counter;
    EncodeInto(Bytes(data), length, counter);
    return FitCount(counter.size);
}

int32_t Encode(const char* data, size_t length, char* out) {
    Writer writer{out};
    EncodeInto(Bytes(data), length, writer);
    return static_cast<int32_t>(writer.p - out);
}

int32_t DecodedLength(const char* data, size_t length) {
    Counter counter;
    DecodeInto(Bytes(data), length, counter);
    return FitCount(counter.size);
}

int32_t Decode(const char* data, size_t length, char* out) {
    Writer writer{out};
    DecodeInto(Bytes(data), length, writer);
    return static_cast<int32_t>(writer.p - out);
}

}  // namespace quotedprintable
