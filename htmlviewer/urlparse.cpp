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
        string digits = mid(*host, colon + 1);
        *port = uatol(digits.CString(), static_cast<int>(digits.Length()));
        *host = left(*host, colon);
    }
}
