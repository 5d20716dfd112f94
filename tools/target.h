// What a user asks plughost view to show, on the command line or in the address entry.
#pragma once

#include <string>

namespace plughost {

enum BackendKind { kGtkHTMLBackend = 0, kGeckoBackend = 1 };

struct Target {
    std::string url;    // what the control is asked for
    std::string path;   // a local file's absolute path, loaded with "LoadPage( file as FolderItem )"
    bool IsFile() const { return !path.empty(); }
};

// A URL of a scheme the backend fetches; a local file as a path, "~/..." or a file: URL; or a
// host name, which gets "http://". False with the reason in *error (a missing file, a
// directory, a scheme the control cannot fetch).
bool ResolveTarget(const std::string& typed, int backendKind, Target* target, std::string* error);

// Why the local file cannot be shown as a page; empty when it can.
std::string FileProblem(const std::string& path);

// The path of a file: URL, percent-decoded and without query or fragment; false for other URLs.
bool FilePathOf(const std::string& url, std::string* path);

// The absolute URL of a reference as written in the page at `base` (RFC 3986 5.2): a
// reference with a scheme, or one against a base without, is returned as it is.
std::string ResolveReference(const std::string& base, const std::string& reference);

// The scheme of a URL in lower case ("http"); empty when the text has none.
std::string SchemeOf(const std::string& url);

}  // namespace plughost
