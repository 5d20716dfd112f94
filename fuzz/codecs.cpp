// The three codec cores (Base64, quoted-printable, URL component) and the foundation
// URL-component functions: counts agree with fills, fills stay inside buffers of exactly
// the counted size, encoders emit only their alphabet and decoders undo them. Arbitrary
// bytes are also decoded and compared with a plain model of each decoder. Each input runs
// through the portable walks and each vector walk the CPU has, which must agree.
#include <ctype.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "foundation/urlcomponent.h"
#include "foundation/urlcomponent_core.h"
#include "foundation/simd.h"
#include "fuzz_check.h"
#include "inetstandards/core/base64_core.h"
#include "inetstandards/core/qp_core.h"

namespace {

using Bytes = std::string;

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsUpperHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// What a codec made of the input: its encoding and its decoding.
struct Coded {
    Bytes encoded, decoded;
};

// --- Base64 ------------------------------------------------------------------------

Bytes Base64Encode(Bytes const& data, int32_t wrap) {
    int32_t n = base64::EncodedLength(data.data(), data.size(), wrap);
    FUZZ_CHECK(n >= 0);
    auto out = fuzz::ExactBuffer(n);
    FUZZ_CHECK(base64::Encode(data.data(), data.size(), out.get(), n, wrap) == n);
    return Bytes(out.get(), n);
}

Bytes Base64Decode(Bytes const& text) {
    int32_t m = base64::DecodedLength(text.data(), text.size());
    FUZZ_CHECK(m >= 0);
    auto out = fuzz::ExactBuffer(m);
    FUZZ_CHECK(base64::Decode(text.data(), text.size(), out.get(), m) == m);
    return Bytes(out.get(), m);
}

// The decoder's rules written out plainly: alphabet characters before the first "=",
// taken four at a time; a tail of two gives one byte, of three two, of one nothing.
Bytes Base64DecodeModel(Bytes const& text) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint32_t acc = 0;
    int bits = 0;
    Bytes out;
    for (unsigned char c : text) {
        if (c == '=') break;
        const char* at = c ? strchr(kAlphabet, c) : nullptr;
        if (!at) continue;
        acc = (acc << 6) | static_cast<uint32_t>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

Coded CheckBase64(Bytes const& data, int32_t wrap) {
    Bytes encoded = Base64Encode(data, wrap);
    int32_t w = base64::LineWidth(wrap);
    FUZZ_CHECK(w % 4 == 0 && w >= 0);
    // Lines of exactly w characters, each closed by CR LF; the last may be shorter and
    // then has none.
    size_t col = 0;
    for (size_t i = 0; i < encoded.size(); ++i) {
        unsigned char c = encoded[i];
        if (c == '\r') {
            FUZZ_CHECK(w > 0 && col == static_cast<size_t>(w));
            FUZZ_CHECK(i + 1 < encoded.size() && encoded[i + 1] == '\n');
            ++i;
            col = 0;
            continue;
        }
        FUZZ_CHECK(isalnum(c) || c == '+' || c == '/' || c == '=');
        ++col;
        FUZZ_CHECK(w == 0 || col <= static_cast<size_t>(w));
    }
    size_t padding = (3 - data.size() % 3) % 3;
    size_t equals = 0;
    for (char c : encoded) equals += c == '=';
    FUZZ_CHECK(equals == padding);
    FUZZ_CHECK(Base64Decode(encoded) == data);

    // The bytes as Base64 text of their own.
    Bytes decoded = Base64Decode(data);
    FUZZ_CHECK(decoded == Base64DecodeModel(data));
    FUZZ_CHECK(Base64Decode(Base64Encode(decoded, wrap)) == decoded);
    return {encoded, decoded};
}

// --- Quoted-printable --------------------------------------------------------------

Bytes QPEncode(Bytes const& data) {
    int32_t n = quotedprintable::EncodedLength(data.data(), data.size());
    FUZZ_CHECK(n >= 0);
    auto out = fuzz::ExactBuffer(n);
    FUZZ_CHECK(quotedprintable::Encode(data.data(), data.size(), out.get(), n) == n);
    return Bytes(out.get(), n);
}

Bytes QPDecode(Bytes const& text) {
    int32_t n = quotedprintable::DecodedLength(text.data(), text.size());
    FUZZ_CHECK(n >= 0);
    auto out = fuzz::ExactBuffer(n);
    FUZZ_CHECK(quotedprintable::Decode(text.data(), text.size(), out.get(), n) == n);
    return Bytes(out.get(), n);
}

Coded CheckQuotedPrintable(Bytes const& data) {
    Bytes encoded = QPEncode(data);
    // Printable ASCII and CR LF only; "=" only as an escape of two upper-case digits or
    // a soft break; no line above 76 characters; no blank before a line end or the end.
    size_t col = 0;
    for (size_t i = 0; i < encoded.size(); ++i) {
        unsigned char c = encoded[i];
        if (c == '\r') {
            FUZZ_CHECK(i + 1 < encoded.size() && encoded[i + 1] == '\n');
            FUZZ_CHECK(i == 0 || (encoded[i - 1] != ' ' && encoded[i - 1] != '\t'));
            ++i;
            col = 0;
            continue;
        }
        FUZZ_CHECK((c >= 0x20 && c <= 0x7E) || c == '\t');
        if (c == '=') {
            FUZZ_CHECK(i + 2 < encoded.size());
            bool soft = encoded[i + 1] == '\r' && encoded[i + 2] == '\n';
            FUZZ_CHECK(soft || (IsUpperHex(encoded[i + 1]) && IsUpperHex(encoded[i + 2])));
        }
        ++col;
        FUZZ_CHECK(col <= 76);
    }
    if (!encoded.empty()) {
        unsigned char lastByte = encoded.back();
        FUZZ_CHECK(lastByte != ' ' && lastByte != '\t');
        // No soft break after the last byte.
        FUZZ_CHECK(encoded.size() < 3 || encoded.compare(encoded.size() - 3, 3, "=\r\n") != 0);
    }
    FUZZ_CHECK(QPDecode(encoded) == data);

    Bytes decoded = QPDecode(data);
    FUZZ_CHECK(decoded.size() <= data.size());
    FUZZ_CHECK(QPDecode(QPEncode(decoded)) == decoded);
    return {encoded, decoded};
}

// --- URL component -----------------------------------------------------------------

Bytes URLEncode(Bytes const& data) {
    int32_t n = urlcomponent::EncodedLength(data.data(), data.size());
    FUZZ_CHECK(n >= 0);
    auto out = fuzz::ExactBuffer(n);
    FUZZ_CHECK(urlcomponent::Encode(data.data(), data.size(), out.get(), n) == n);
    return Bytes(out.get(), n);
}

Bytes URLDecode(Bytes const& text) {
    int32_t n = urlcomponent::DecodedLength(text.data(), text.size());
    FUZZ_CHECK(n >= 0);
    auto out = fuzz::ExactBuffer(n);
    FUZZ_CHECK(urlcomponent::Decode(text.data(), text.size(), out.get(), n) == n);
    return Bytes(out.get(), n);
}

// "%" and two more bytes is an escape (non-digits count as zero bits); a shorter tail
// is copied.
Bytes URLDecodeModel(Bytes const& text) {
    Bytes out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            out += static_cast<char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Coded CheckURLComponent(Bytes const& data) {
    Bytes encoded = URLEncode(data);
    for (size_t i = 0; i < encoded.size(); ++i) {
        unsigned char c = encoded[i];
        if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size() && IsUpperHex(encoded[i + 1]) && IsUpperHex(encoded[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(isalnum(c) || c == '-' || c == '_' || c == '.');
        }
    }
    FUZZ_CHECK(URLDecode(encoded) == data);
    Bytes decoded = URLDecode(data);
    FUZZ_CHECK(decoded == URLDecodeModel(data));

    // The foundation string forms: the same bytes, their labels, empty for empty.
    string s(data.data(), static_cast<unsigned>(data.size()));
    string e = EncodeURLComponent(s);
    FUZZ_CHECK(Bytes(e.CString(), e.Length()) == encoded);
    FUZZ_CHECK(data.empty() ? e.Length() == 0 : e.GetEncoding() == kEncodingASCII);
    string d = DecodeURLComponent(s, 0x201);
    FUZZ_CHECK(Bytes(d.CString(), d.Length()) == decoded);
    FUZZ_CHECK(decoded.empty() || d.GetEncoding() == 0x201);
    return {encoded, decoded};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    int32_t wrap = input.ConsumeIntegralInRange<int32_t>(-8, 120);
    Bytes bytes = input.ConsumeRemainingBytesAsString();
    // Every check with the portable walks, then with each vector walk the CPU has; each
    // must make the same bytes.
    Coded portable[3];
    for (simd::Walk walk : {simd::Walk::kPortable, simd::Walk::kSSE2, simd::Walk::kSSSE3}) {
        if (walk > simd::BestWalk())
            break;
        simd::SetWalkCap(walk);
        const Coded coded[3] = {CheckBase64(bytes, wrap), CheckQuotedPrintable(bytes), CheckURLComponent(bytes)};
        for (int c = 0; c < 3; ++c) {
            if (walk == simd::Walk::kPortable) {
                portable[c] = coded[c];
            } else {
                FUZZ_CHECK(coded[c].encoded == portable[c].encoded);
                FUZZ_CHECK(coded[c].decoded == portable[c].decoded);
            }
        }
    }
    simd::SetWalkCap(simd::Walk::kSSSE3);
    return 0;
}
