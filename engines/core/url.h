// URL handling shared by the stand-ins: splitting, reference resolution (RFC 3986 section 5)
// and the form encoding. No GTK here, so it is tested directly.
#pragma once

#include <string>

namespace standin {

struct Url {
    std::string scheme;  // lower case, empty when the text has none
    bool hasAuthority = false;
    std::string host;  // without brackets, user info or port
    int port = -1;     // -1 when not written
    std::string path;  // as written (percent escapes kept)
    bool hasQuery = false;
    std::string query;  // without the '?'
    bool hasFragment = false;
    std::string fragment;  // without the '#'
};

// Splits `text` into its components. Never fails: text without a scheme is a relative
// reference, and a port that is not a number in 0..65535 makes the result invalid (false).
bool ParseUrl(const std::string& text, Url& url);

// Puts the components back together (scheme as stored, so lower case).
std::string FormatUrl(const Url& url);

// Resolves `reference` against `base` as a browser does. An empty base leaves the reference
// unchanged; a reference with a scheme only has its dot segments removed. Against a relative
// base ("../s/main.css") the result stays relative to what that base is relative to
// ("../s/sub.css"), its leading ".." kept.
std::string ResolveUrl(const std::string& base, const std::string& reference);

// The URL without its fragment ("#..." removed).
std::string StripFragment(const std::string& url);

// %XX escapes decoded; a '%' not followed by two hex digits is kept as it is.
std::string PercentDecode(const std::string& text);

// application/x-www-form-urlencoded form of one name or value: ASCII letters, digits and
// "*-._" unchanged, space as '+', every other byte as %XX (upper-case hex).
std::string FormUrlEncode(const std::string& text);

}  // namespace standin
