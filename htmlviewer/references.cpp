// Reference resolution of RFC 3986 section 5, done on bytes: nothing is decoded or
// normalised beyond the removal of dot segments.
#include "htmlviewer/references.h"

#include <string>

namespace {

// Tests URL references for a scheme, cuts them at the query or fragment, and merges them into the
// path of a page. The public functions copy their text into a std::string and work on byte
// positions there. MergeReference drops the base's fragment, chooses how much of the base to keep,
// and sends a new path through CleanPath to RemoveDots.
std::string Std(string const& s) { return std::string(s.CString(), s.Length()); }
string Ours(std::string const& s) { return string(s.data(), static_cast<unsigned>(s.size())); }

bool IsSchemeByte(char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

size_t PathEnd(std::string const& s) { return s.find_first_of("?#"); }

// Each pass shortens the input or moves one segment, with its leading slash, to the output, so the
// loop ends. In "/a/b/../c", "/a" and "/b" move over, then "/../c" becomes "/c" and takes "/b"
// back out, giving "/a/c".
std::string RemoveDots(std::string input) {
    std::string output;
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            // The slash is put back so that the next segment still starts with one; after a final
            // "/.." it stands alone, and "/a/b/.." ends as "/a/".
            input = "/" + input.substr(input.size() == 3 ? 3 : 4);
            size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            size_t next = input.find('/', 1);
            if (next == std::string::npos) next = input.size();
            output += input.substr(0, next);
            input.erase(0, next);
        }
    }
    return output;
}

// Dot segments go from the path; the query and fragment are kept as they are.
std::string CleanPath(std::string const& reference) {
    size_t end = PathEnd(reference);
    if (end == std::string::npos) return RemoveDots(reference);
    return RemoveDots(reference.substr(0, end)) + reference.substr(end);
}

}  // namespace

bool HasScheme(string const& reference) {
    std::string s = Std(reference);
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    // A "/", "?" or "#" before the colon fails here too, so "a/b:c" has no scheme.
    for (size_t i = 0; i < colon; ++i)
        if (!IsSchemeByte(s[i], i == 0)) return false;
    return true;
}

bool ColonInFirstSegment(string const& reference) {
    std::string s = Std(reference);
    size_t colon = s.find(':');
    // When none of the three occurs the search gives npos, the largest value, so any colon counts.
    return colon != std::string::npos && colon < s.find_first_of("/?#");
}

string WithoutFragment(string const& s) {
    std::string text = Std(s);
    size_t hash = text.find('#');
    return hash == std::string::npos ? s : Ours(text.substr(0, hash));
}

string FragmentOf(string const& s) {
    std::string text = Std(s);
    size_t hash = text.find('#');
    return hash == std::string::npos ? string() : Ours(text.substr(hash + 1));
}

string PathPart(string const& s) {
    std::string text = Std(s);
    size_t end = PathEnd(text);
    return end == std::string::npos ? s : Ours(text.substr(0, end));
}

string RemoveDotSegments(string const& path) { return Ours(RemoveDots(Std(path))); }

string MergeReference(string const& basePath, string const& reference) {
    std::string base = Std(WithoutFragment(basePath));
    std::string ref = Std(reference);
    if (ref.empty()) return Ours(base);
    if (ref[0] == '#') return Ours(base + ref);
    std::string basePathOnly = base.substr(0, std::min(PathEnd(base), base.size()));
    if (ref[0] == '?') return Ours(basePathOnly + ref);
    if (ref[0] == '/') return Ours(CleanPath(ref));
    // The query is already cut off, so a slash inside it cannot pass for a directory: base
    // "/a/b?x=/y" with "../c?q" gives directory "/a/", and "/a/../c?q" cleans to "/c?q".
    size_t slash = basePathOnly.rfind('/');
    std::string directory = slash == std::string::npos ? "/" : basePathOnly.substr(0, slash + 1);
    return Ours(CleanPath(directory + ref));
}

string DirectoryOf(string const& path) {
    std::string text = Std(PathPart(path));
    size_t slash = text.rfind('/');
    // A slash at position 0 gives the same empty result as no slash.
    return slash == std::string::npos ? string() : Ours(text.substr(0, slash));
}
