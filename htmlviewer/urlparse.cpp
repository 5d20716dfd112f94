// Splitting of absolute URLs, resource references and redirect targets. Forgiving on
// purpose: it never fails; a text it cannot make sense of gives a host or path that the
// later fetch fails on.
#include "foundation/bytestring.h"
#include "foundation/stringops.h"
#include "htmlviewer/gtkhtml_viewer.h"

namespace {

// Position of the first byte of s that is not '/', or -1.
int FirstNonSlash(string const& s) {
    for (unsigned long i = 0; i < s.Length(); ++i)
        if (s[static_cast<long>(i)] != '/') return static_cast<int>(i);
    return -1;
}

// The port as uatol reads it (blanks, a sign, then digits up to the first other byte; 0 for
// none), except that a number too large for a port stays too large instead of wrapping
// round to some port that the text does not name.
long PortNumber(string const& text) {
    const long kSaturated = 0x7FFFFFFF;
    unsigned long i = 0, n = text.Length();
    while (i < n && text[static_cast<long>(i)] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[static_cast<long>(i)] == '-' || text[static_cast<long>(i)] == '+'))
        negative = text[static_cast<long>(i++)] == '-';
    long value = 0;
    for (; i < n && text[static_cast<long>(i)] >= '0' && text[static_cast<long>(i)] <= '9'; ++i)
        value = value > (kSaturated - 9) / 10 ? kSaturated : value * 10 + (text[static_cast<long>(i)] - '0');
    return negative ? -value : value;
}

}  // namespace

void HTMLViewerUsingGtkHTML::ParseURL(string url, string* scheme, string* host, string* path, long* port) {
    *scheme = string();
    *host = string();
    *path = string("/");
    *port = 80;

    int separator = InternalInStrB(0, url, string("://"));
    if (separator < 0) {
        *host = url;
    } else {
        *host = mid(url, separator + 3);
        *scheme = left(url, separator);
    }

    if (scheme->Compare(string("file")) == 0) {
        // Keep one leading slash of an absolute local path; a host name stays in the path.
        int i = FirstNonSlash(*host);
        if (i >= 0) *path = mid(*host, i - 1);
        *host = string();
        return;
    }

    int slash = InternalInStrB(0, *host, string("/"));
    if (slash >= 0) {
        *path = mid(*host, slash);
        *host = left(*host, slash);
    }
    int colon = InternalInStrB(0, *host, string(":"));
    if (colon >= 0) {
        *port = PortNumber(mid(*host, colon + 1));
        *host = left(*host, colon);
    }
}
