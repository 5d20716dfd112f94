/*
 * Turns what a user typed into a Target, and works out, as text alone, where a reference on a page
 * leads. ResolveTarget tries its readings in a fixed order: a path under the home folder, a URL
 * with a scheme, a local file and last a host name. SchemeOf decides the first branch both there
 * and in ResolveReference. Typed paths and file: URLs alike must pass FileProblem, so a missing
 * file or a folder is reported before a load begins. No state is kept between calls.
 */
#include "tools/target.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "foundation/hexdigits.h"

namespace plughost {

namespace {

// One pass, whose output is not decoded again: "%41" gives 4 * 16 + 1 = 65, "A", while "%2541"
// gives "%41". A "%" without two hex digits after it, as in "100%", is copied as it stands.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        int high =
            i + 2 < text.size() && text[i] == '%' ? hexdigits::Value(static_cast<unsigned char>(text[i + 1])) : -1;
        int low = high >= 0 ? hexdigits::Value(static_cast<unsigned char>(text[i + 2])) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The scheme must already be in lower case, as SchemeOf returns it.
bool Fetches(int backendKind, const std::string& scheme) {
    if (scheme == "http" || scheme == "file") return true;
    return backendKind == kGeckoBackend && scheme == "https";
}

// "example.org", "localhost:8000/x", "10.0.0.1": a first segment made of host-name characters,
// with a dot, a port or the name localhost, and not ending like a file name.
bool LooksLikeHostName(const std::string& text) {
    size_t end = text.find_first_of("/?#");
    std::string hostPort = text.substr(0, end);
    std::string host = hostPort.substr(0, hostPort.find(':'));
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (!isalnum(c) && c != '-' && c != '.') return false;
    // The sizes differ as soon as there is a colon, so "myhost:8000" passes without a dot where a
    // bare "myhost" does not.
    bool hasPort = host.size() != hostPort.size();
    if (!hasPort && host.find('.') == std::string::npos && host != "localhost") return false;
    // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole host is compared.
    std::string last = host.substr(host.rfind('.') + 1);
    // The extension counts only when nothing follows the host: "notes.txt" is taken for a file
    // name, "notes.txt/a" for a host.
    for (const char* extension : {"html", "htm", "xhtml", "shtml", "txt", "xml", "png", "jpg", "gif"})
        if (strcasecmp(last.c_str(), extension) == 0 && end == std::string::npos) return false;
    return true;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

bool LocalFile(const std::string& path, Target* target, std::string* error) {
    std::string problem = FileProblem(path);
    // "page.html#usage" names a place in page.html when no file has the whole name: a URL
    // then carries the fragment to the control, which a file cannot.
    const size_t hash = path.find('#');
    if (!problem.empty() && hash != std::string::npos && FileProblem(path.substr(0, hash)).empty()) {
        // The shortened path has just passed FileProblem, so this call goes straight to the
        // success branch below and recurses no further.
        if (!LocalFile(path.substr(0, hash), target, error)) return false;
        target->url += path.substr(hash);
        // With the path empty IsFile() is false, which leaves the URL, with its fragment, as the
        // thing to load.
        target->path.clear();
        return true;
    }
    if (!problem.empty()) return *error = problem, false;
    char real[PATH_MAX];
    target->path = realpath(path.c_str(), real) ? real : Absolute(path);
    target->url = "file://" + target->path;
    return true;
}

// RFC 3986 5.2.4: "." and ".." segments go; a ".." above the root stays at the root.
std::string WithoutDotSegments(const std::string& path) {
    std::vector<std::string> kept;
    size_t start = 0;
    bool endsInFolder = false;
    // "<=" lets a path ending in "/" yield a last empty segment, so "/a/" keeps its slash when
    // joined again.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        endsInFolder = segment == "." || segment == "..";
        if (segment == "..") {
            // The first kept segment is the empty one before the leading "/". Leaving it in place
            // is what stops ".." at the root: "/../c" becomes "/c".
            if (kept.size() > 1) kept.pop_back();
        } else if (segment != "." || kept.empty()) {
            kept.push_back(segment == "." ? std::string() : segment);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
    // A final "." or ".." names a folder, so "/a/b/.." becomes "/a/" and "/a/.." becomes "/".
    if (endsInFolder && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

}  // namespace

std::string ResolveReference(const std::string& base, const std::string& reference) {
    if (!SchemeOf(reference).empty() || base.empty()) return reference;
    const std::string scheme = SchemeOf(base);
    if (scheme.empty()) return reference;
    const size_t authorityStart = base.compare(scheme.size() + 1, 2, "//") == 0 ? scheme.size() + 3 : scheme.size() + 1;
    const size_t pathStart = std::min(base.find_first_of("/?#", authorityStart), base.size());
    const size_t queryStart = std::min(base.find_first_of("?#", pathStart), base.size());
    const size_t fragmentStart = std::min(base.find('#', pathStart), base.size());
    if (reference.empty()) return base.substr(0, fragmentStart);
    if (reference[0] == '#') return base.substr(0, fragmentStart) + reference;
    if (reference[0] == '?') return base.substr(0, queryStart) + reference;
    if (reference.compare(0, 2, "//") == 0) return scheme + ":" + reference;
    const size_t referencePathEnd = std::min(reference.find_first_of("?#"), reference.size());
    std::string path = reference.substr(0, referencePathEnd);
    // The path has at least one character here: references that are empty or begin with "#" or "?"
    // have returned above.
    if (path[0] != '/') {
        const std::string basePath = base.substr(pathStart, queryStart - pathStart);
        path = basePath.substr(0, basePath.rfind('/') + 1) + path;
        if (path[0] != '/') path = "/" + path;
    }
    return base.substr(0, pathStart) + WithoutDotSegments(path) + reference.substr(referencePathEnd);
}

// The text before the first colon must start with a letter and hold only letters, digits, "+", "-"
// and ".". A host with a port fits that too: "localhost:8000" gives "localhost", which
// ResolveTarget has to sort out itself.
std::string SchemeOf(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !isalpha(static_cast<unsigned char>(url[0]))) return std::string();
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!isalnum(c) && c != '+' && c != '-' && c != '.') return std::string();
        scheme += static_cast<char>(tolower(c));
    }
    return scheme;
}

// Query and fragment are cut off before decoding, so an encoded "%23" or "%3F" stays part of the
// file name. An empty host and "localhost" both mean this machine; with another host the result is
// false and *path is left unchanged.
bool FilePathOf(const std::string& url, std::string* path) {
    if (SchemeOf(url) != "file") return false;
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        rest = rest.substr(2);
        size_t slash = rest.find('/');
        std::string host = rest.substr(0, slash);
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return false;
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    *path = PercentDecoded(rest.substr(0, rest.find_first_of("?#")));
    return true;
}

std::string FileProblem(const std::string& path) {
    struct stat st;
    // A decoded "%00" can put a zero byte in the path. c_str() would end there for stat, and a
    // different, shorter name would be checked.
    if (path.find('\0') != std::string::npos) return "no such file: " + path;
    if (stat(path.c_str(), &st) != 0)
        return (errno == ENOENT || errno == ENOTDIR ? "no such file: " : std::string(strerror(errno)) + ": ") + path;
    if (S_ISDIR(st.st_mode)) return path + " is a folder, not a page";
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    if (access(path.c_str(), R_OK) != 0) return "cannot read " + path + ": " + strerror(errno);
    return std::string();
}

bool ResolveTarget(const std::string& typed, int backendKind, Target* target, std::string* error) {
    *target = Target();
    std::string text = typed;
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    while (!text.empty() && isspace(static_cast<unsigned char>(text[0]))) text.erase(0, 1);
    if (text.empty()) return *error = "nothing to load", false;

    if (text == "~" || text.compare(0, 2, "~/") == 0) {
        const char* home = getenv("HOME");
        if (!home || !*home) return *error = "HOME is not set, so " + text + " names no folder", false;
        // substr(1) drops the "~" but keeps the slash. A bare "~" becomes the home folder itself,
        // which FileProblem then refuses as a folder.
        return LocalFile(home + text.substr(1), target, error);
    }
    std::string scheme = SchemeOf(text);
    // "localhost:8000/x" is a host and a port, not a scheme: digits up to the end or a "/".
    size_t afterColon = scheme.size() + 1;
    size_t digitsEnd = text.find_first_not_of("0123456789", afterColon);
    bool isPort = !scheme.empty() && digitsEnd != afterColon && (digitsEnd == std::string::npos || text[digitsEnd] == '/');
    bool hasScheme = !scheme.empty() && !isPort;
    if (hasScheme) {
        if (!Fetches(backendKind, scheme))
            return *error = "cannot fetch " + scheme + ": URLs (the " +
                            std::string(backendKind == kGeckoBackend ? "Gecko backend fetches http, https"
                                                                     : "GtkHTML backend fetches http") +
                            " and file URLs)",
                   false;
        std::string path;
        if (scheme == "file") {
            // The path serves only for the check. The target keeps the URL as typed, with its
            // query and fragment, and its path stays empty.
            if (!FilePathOf(text, &path)) return *error = "only local file: URLs can be shown: " + text, false;
            std::string problem = FileProblem(path);
            if (!problem.empty()) return *error = problem, false;
        }
        target->url = text;
        return true;
    }
    struct stat st;
    const std::string file = text.substr(0, text.find('#'));
    // Existing files come before host names, so a file called "example.org" in the current folder
    // is opened rather than fetched. Text that is neither also goes to LocalFile, whose error then
    // names the missing file.
    if (text[0] == '/' || text[0] == '.' || stat(text.c_str(), &st) == 0 || stat(file.c_str(), &st) == 0 ||
        !LooksLikeHostName(text))
        return LocalFile(text, target, error);
    target->url = "http://" + text;
    return true;
}

}  // namespace plughost
