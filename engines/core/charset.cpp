#include "charset.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

#include "utf8.h"

namespace standin {

namespace {

const size_t kPrescanLength = 1024;

char Lower(char c) { return g_ascii_tolower(c); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/'; }

// What browsers take each label to mean: the Latin-1 and ASCII labels are Windows-1252, and
// a page cannot declare itself UTF-16 from inside (its bytes would not have been readable).
std::string Canonical(std::string label) {
    for (char& c : label) c = Lower(c);
    while (!label.empty() && (label.back() == ' ' || label.back() == '"' || label.back() == '\'')) label.pop_back();
    if (label == "utf8" || label == "unicode-1-1-utf-8" || label.compare(0, 6, "utf-16") == 0) return "utf-8";
    if (label == "iso-8859-1" || label == "latin1" || label == "l1" || label == "us-ascii" || label == "ascii" ||
        label == "iso8859-1" || label == "iso_8859-1" || label == "cp1252" || label == "cp819" || label == "x-cp1252")
        return "windows-1252";
    return label;
}

bool Known(const std::string& charset) {
    if (charset.empty()) return false;
    GIConv cd = g_iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<GIConv>(-1)) return false;
    g_iconv_close(cd);
    return true;
}

// The value after "charset" in `text` (an attribute value or a content type), or empty.
std::string CharsetParameter(const std::string& text) {
    std::string lower;
    for (char c : text) lower += Lower(c);
    size_t at = lower.find("charset");
    while (at != std::string::npos) {
        size_t i = at + 7;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            char quote = i < text.size() && (text[i] == '"' || text[i] == '\'') ? text[i++] : 0;
            size_t end = i;
            while (end < text.size() && text[end] != quote && (quote || (text[end] != ';' && text[end] != ' '))) ++end;
            return text.substr(i, end - i);
        }
        at = lower.find("charset", at + 7);
    }
    return std::string();
}

// One attribute of a tag starting at `i`; advances `i` past it. False at the tag's end.
bool NextAttribute(const char* p, size_t n, size_t& i, std::string& name, std::string& value) {
    while (i < n && IsSpace(p[i])) ++i;
    if (i >= n || p[i] == '>') return false;
    name.clear();
    value.clear();
    while (i < n && !IsSpace(p[i]) && p[i] != '=' && p[i] != '>') name += Lower(p[i++]);
    while (i < n && IsSpace(p[i]) && p[i] != '/') ++i;
    if (i >= n || p[i] != '=') return true;
    ++i;
    while (i < n && IsSpace(p[i]) && p[i] != '/') ++i;
    if (i < n && (p[i] == '"' || p[i] == '\'')) {
        char quote = p[i++];
        while (i < n && p[i] != quote) value += p[i++];
        if (i < n) ++i;
    } else {
        while (i < n && p[i] != '>' && p[i] != ' ' && p[i] != '\t' && p[i] != '\n' && p[i] != '\r') value += p[i++];
    }
    return true;
}

// Appends the UTF-8 of `bytes` in `charset`; each byte that does not convert is one U+FFFD.
bool Convert(const char* bytes, size_t length, const std::string& charset, std::string& out) {
    GIConv cd = g_iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<GIConv>(-1)) return false;
    char buffer[8192];
    gchar* in = const_cast<gchar*>(bytes);
    gsize inLeft = length;
    while (inLeft > 0) {
        gchar* outPtr = buffer;
        gsize outLeft = sizeof buffer;
        gsize result = g_iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result != static_cast<gsize>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ, or EINVAL for a sequence cut off by the end: one replacement, one byte on.
        out += "\xEF\xBF\xBD";
        ++in;
        --inLeft;
        g_iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    g_iconv_close(cd);
    return true;
}

// The charset a byte-order mark at the start names, and in *size the mark's length; "" and 0
// without one.
std::string ByteOrderMark(const char* bytes, size_t length, size_t* size) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(bytes);
    *size = 0;
    if (length >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) return *size = 3, "utf-8";
    if (length >= 2 && u[0] == 0xFF && u[1] == 0xFE) return *size = 2, "utf-16le";
    if (length >= 2 && u[0] == 0xFE && u[1] == 0xFF) return *size = 2, "utf-16be";
    return std::string();
}

}  // namespace

std::string SniffMetaCharset(const char* bytes, size_t length) {
    size_t n = length < kPrescanLength ? length : kPrescanLength;
    for (size_t i = 0; i + 5 < n; ++i) {
        if (bytes[i] != '<') continue;
        if (std::strncmp(bytes + i, "<!--", 4) == 0) {
            const char* end = g_strstr_len(bytes + i + 4, static_cast<gssize>(n - i - 4), "-->");
            if (!end) break;
            i = static_cast<size_t>(end - bytes) + 2;
            continue;
        }
        if (g_ascii_strncasecmp(bytes + i + 1, "meta", 4) != 0 || !IsSpace(bytes[i + 5])) continue;
        size_t j = i + 5;
        std::string name, value, charset, content;
        bool httpEquiv = false;
        while (NextAttribute(bytes, n, j, name, value)) {
            if (name == "charset" && charset.empty())
                charset = value;
            else if (name == "content")
                content = value;
            else if (name == "http-equiv")
                httpEquiv = g_ascii_strcasecmp(value.c_str(), "content-type") == 0;
        }
        if (charset.empty() && httpEquiv) charset = CharsetParameter(content);
        std::string chosen = Canonical(charset);
        if (Known(chosen)) return chosen;
        i = j;
    }
    return std::string();
}

std::string ChooseCharset(const char* bytes, size_t length, const std::string& declared) {
    size_t mark;
    std::string byMark = ByteOrderMark(bytes, length, &mark);
    if (!byMark.empty()) return byMark;
    std::string meta = SniffMetaCharset(bytes, length);
    if (!meta.empty()) return meta;
    std::string transport = Canonical(declared);
    if (Known(transport)) return transport;
    if (g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) return "utf-8";
    return "windows-1252";
}

std::string DecodePage(const char* bytes, size_t length, const std::string& declared) {
    size_t bom;
    std::string charset = ByteOrderMark(bytes, length, &bom);
    if (charset.empty()) charset = ChooseCharset(bytes, length, declared);
    if (charset == "utf-8") return SanitizeUtf8(bytes + bom, length - bom);
    std::string converted;
    converted.reserve(length + length / 4);
    if (!Convert(bytes + bom, length - bom, charset, converted)) return SanitizeUtf8(bytes, length);
    // The converter's output is UTF-8 already; this only replaces control characters.
    return SanitizeUtf8(converted.data(), converted.size());
}

}  // namespace standin
