/*
 * Splits URL text into a Url, joins one back into text, resolves references against a base, and
 * converts percent and form escapes. ResolveUrl is where the pieces meet: ParseUrl takes both
 * texts apart, each component is taken from the reference or the base, RemoveDotSegments tidies
 * the path where the reference brings one, and FormatUrl writes the result. The functions keep no
 * state between calls. Character tests cover ASCII only, so bytes above 0x7F pass through parsing
 * untouched.
 */
#include "url.h"

#include <cstdlib>
#include <vector>

#include "foundation/hexdigits.h"

namespace standin {

namespace {

// Plain ASCII classes: <cctype> follows the locale, which GTK sets from the environment.
bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(unsigned char c) { return IsAlpha(c) || IsDigit(c); }

bool IsSchemeChar(char c) { return IsAlnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

// Length of the scheme at the start of `text` (before ':'), 0 when there is none.
size_t SchemeLength(const std::string& text) {
    if (text.empty() || !IsAlpha(static_cast<unsigned char>(text[0]))) return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ':') return i;
        // A '/' ends the search, so in "a/b:c" the colon belongs to the path and there is no
        // scheme.
        if (!IsSchemeChar(text[i])) return 0;
    }
    return 0;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ParseAuthority(const std::string& authority, Url& url) {
    std::string hostPort = authority;
    size_t at = hostPort.rfind('@');
    if (at != std::string::npos) hostPort = hostPort.substr(at + 1);
    std::string portText;
    // A bracketed IPv6 address has colons of its own, so it is handled before the search for a
    // port colon: "[::1]:8080" gives host "::1" and port text "8080".
    if (!hostPort.empty() && hostPort[0] == '[') {
        size_t close = hostPort.find(']');
        if (close == std::string::npos) return false;
        url.host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') return false;
            portText = hostPort.substr(close + 2);
        }
    } else {
        size_t colon = hostPort.rfind(':');
        url.host = hostPort.substr(0, colon);
        if (colon != std::string::npos) portText = hostPort.substr(colon + 1);
    }
    // "host:" counts as having no port, so port stays -1 and FormatUrl leaves the colon out.
    if (portText.empty()) return true;
    // At most five digits reach atoi, so the value (99999 at most) cannot overflow before the
    // range check.
    if (portText.size() > 5) return false;
    for (char c : portText)
        if (!IsDigit(static_cast<unsigned char>(c))) return false;
    int port = std::atoi(portText.c_str());
    if (port > 65535) return false;
    url.port = port;
    return true;
}

// RFC 3986 section 5.2.4. A relative path (the base it was merged with was relative too)
// keeps the ".." that climb above it: the page's own address resolves them later.
std::string RemoveDotSegments(const std::string& path, bool keepLeadingUp = false) {
    std::vector<std::string> out;
    bool absolute = !path.empty() && path[0] == '/';
    size_t i = absolute ? 1 : 0;
    bool trailingSlash = false;
    // The bound includes path.size() so that the empty segment after a final '/' is stored too;
    // "a/" would otherwise come back as "a".
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        std::string segment = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        bool last = slash == std::string::npos;
        if (segment == ".") {
            trailingSlash = true;
        } else if (segment == "..") {
            // A kept ".." is never popped by the next one: with keepLeadingUp "../../x" stays
            // whole, while "../s/../x" becomes "../x". In an absolute path a ".." at the root is
            // dropped, so "/../a" gives "/a".
            if (!out.empty() && out.back() != "..")
                out.pop_back();
            else if (keepLeadingUp && !absolute)
                out.push_back(segment);
            // A final "." or ".." names a directory, so "/a/b/.." gives "/a/". An ordinary segment
            // after it clears the flag again.
            trailingSlash = true;
        } else {
            out.push_back(segment);
            trailingSlash = false;
        }
        if (last) break;
        i = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t k = 0; k < out.size(); ++k) {
        if (k) result += '/';
        result += out[k];
    }
    if (trailingSlash && !out.empty() && !out.back().empty()) result += '/';
    return result;
}

int HexValue(char c) { return hexdigits::Value(static_cast<unsigned char>(c)); }

}  // namespace

bool ParseUrl(const std::string& text, Url& url) {
    url = Url();
    std::string rest = text;
    // The fragment is cut first, then the query: in "a#b?c" the '?' belongs to the fragment, and
    // slashes or colons in a query cannot be taken for an authority or a scheme.
    size_t hash = rest.find('#');
    if (hash != std::string::npos) {
        url.hasFragment = true;
        url.fragment = rest.substr(hash + 1);
        rest.erase(hash);
    }
    size_t question = rest.find('?');
    if (question != std::string::npos) {
        url.hasQuery = true;
        url.query = rest.substr(question + 1);
        rest.erase(question);
    }
    size_t schemeLength = SchemeLength(rest);
    if (schemeLength) {
        url.scheme = Lower(rest.substr(0, schemeLength));
        rest.erase(0, schemeLength + 1);
    }
    if (rest.compare(0, 2, "//") == 0) {
        url.hasAuthority = true;
        size_t end = rest.find('/', 2);
        std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        rest = end == std::string::npos ? std::string() : rest.substr(end);
        // On failure path is still empty, though scheme, query and fragment are already set.
        if (!ParseAuthority(authority, url)) return false;
    }
    url.path = rest;
    return true;
}

std::string FormatUrl(const Url& url) {
    std::string out;
    if (!url.scheme.empty()) out += url.scheme + ":";
    if (url.hasAuthority) {
        out += "//";
        // ParseAuthority removed the brackets; a colon in the host shows that they are needed
        // again, to keep the address apart from the port.
        out += url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
        if (url.port >= 0) out += ":" + std::to_string(url.port);
    }
    out += url.path;
    if (url.hasQuery) out += "?" + url.query;
    if (url.hasFragment) out += "#" + url.fragment;
    return out;
}

std::string ResolveUrl(const std::string& base, const std::string& reference) {
    Url ref;
    ParseUrl(reference, ref);
    if (base.empty()) return reference;
    Url target;
    if (!ref.scheme.empty()) {
        target = ref;
        target.path = RemoveDotSegments(ref.path);
        return FormatUrl(target);
    }
    Url b;
    ParseUrl(base, b);
    target.scheme = b.scheme;
    if (ref.hasAuthority) {
        target.hasAuthority = true;
        target.host = ref.host;
        target.port = ref.port;
        target.path = RemoveDotSegments(ref.path);
        target.hasQuery = ref.hasQuery;
        target.query = ref.query;
    } else {
        target.hasAuthority = b.hasAuthority;
        target.host = b.host;
        target.port = b.port;
        // With no path of its own the reference stays on the base's page: "#top" against
        // "p.html?q=1" gives "p.html?q=1#top", and "?r=2" replaces the query.
        if (ref.path.empty()) {
            target.path = b.path;
            target.hasQuery = ref.hasQuery || b.hasQuery;
            target.query = ref.hasQuery ? ref.query : b.query;
        } else {
            if (ref.path[0] == '/') {
                target.path = RemoveDotSegments(ref.path);
            } else {
                std::string merged;
                // Without the added slash, host "h" and path "a" would run together as "ha".
                if (b.hasAuthority && b.path.empty()) {
                    merged = "/" + ref.path;
                } else {
                    size_t slash = b.path.rfind('/');
                    // The base's last segment gives way to the reference: "/dir/page.html" with
                    // "img.png" makes "/dir/img.png".
                    merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + ref.path;
                }
                bool relativeBase = b.scheme.empty() && !b.hasAuthority;
                target.path = RemoveDotSegments(merged, relativeBase);
            }
            target.hasQuery = ref.hasQuery;
            target.query = ref.query;
        }
    }
    // The base's fragment is never inherited, even when the reference is empty.
    target.hasFragment = ref.hasFragment;
    target.fragment = ref.fragment;
    return FormatUrl(target);
}

std::string StripFragment(const std::string& url) {
    size_t hash = url.find('#');
    return hash == std::string::npos ? url : url.substr(0, hash);
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test comes first so that both digits lie within the text; "100%" and "%4"
        // stay as they are. Output is not decoded again ("%2541" gives "%41"), and '+' is not
        // turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string FormUrlEncode(const std::string& text) {
    std::string out;
    // The bytes are read as unsigned so that c >> 4 stays within 0..15 above 0x7F: 0xC3 gives
    // digits 12 and 3, written "%C3".
    for (unsigned char c : text) {
        if (IsAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hexdigits::kUpper[c >> 4];
            out += hexdigits::kUpper[c & 15];
        }
    }
    return out;
}

}  // namespace standin
