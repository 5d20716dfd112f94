// HTMLViewerUsingGtkHTML::ParseURL against the splitting rules written out plainly:
// scheme before the first "://", "file" URLs (any case) keep one leading slash of their
// path and no host, other URLs split at the first "/" and then at the first ":" of the
// host part, whose digits give the port. Outputs are always written.
#include <stdint.h>
#include <strings.h>

#include <string>

#include "fuzz_check.h"
#include "htmlviewer/gtkhtml_viewer.h"

namespace {

using Bytes = std::string;

struct Parts {
    Bytes scheme, host, path;
    long port;
};

// Leading spaces, an optional sign, digits up to the first non-digit; a magnitude past
// 2^31 - 1 stays there (it must never wrap round to a real port).
long PortOf(Bytes const& t) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    uint64_t v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        v = v * 10 + static_cast<uint64_t>(t[i++] - '0');
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    }
    return negative ? -static_cast<long>(v) : static_cast<long>(v);
}

Parts Model(Bytes const& url) {
    Parts p{"", "", "/", 80};
    size_t sep = url.find("://");
    if (sep == Bytes::npos) {
        p.host = url;
    } else {
        p.scheme = url.substr(0, sep);
        p.host = url.substr(sep + 3);
    }
    if (p.scheme.size() == 4 && strncasecmp(p.scheme.data(), "file", 4) == 0) {
        size_t i = p.host.find_first_not_of('/');
        if (i != Bytes::npos) p.path = p.host.substr(i == 0 ? 0 : i - 1);
        p.host.clear();
        return p;
    }
    size_t slash = p.host.find('/');
    if (slash != Bytes::npos) {
        p.path = p.host.substr(slash);
        p.host.resize(slash);
    }
    size_t colon = p.host.find(':');
    if (colon != Bytes::npos) {
        p.port = PortOf(p.host.substr(colon + 1));
        p.host.resize(colon);
    }
    return p;
}

Bytes BytesOf(string const& s) { return Bytes(s.CString(), s.Length()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes url(reinterpret_cast<char const*>(data), size);
    string u(url.data(), static_cast<unsigned>(url.size()));
    if (size > 0 && (data[0] & 1)) u.SetEncoding(kEncodingUTF8);  // labels play no part
    // Outputs that hold something beforehand: all four are written.
    string scheme("old"), host("old"), path("old");
    long port = -1;
    HTMLViewerUsingGtkHTML::ParseURL(u, &scheme, &host, &path, &port);
    Parts expected = Model(url);
    FUZZ_CHECK(BytesOf(scheme) == expected.scheme);
    FUZZ_CHECK(BytesOf(host) == expected.host);
    FUZZ_CHECK(BytesOf(path) == expected.path);
    FUZZ_CHECK(port == expected.port);
    FUZZ_CHECK(BytesOf(u) == url);
    return 0;
}
