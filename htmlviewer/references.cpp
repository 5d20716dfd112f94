// Reference resolution of RFC 3986 section 5, done on bytes: nothing is normalised beyond
// the removal of dot segments, and only DecodePath and LocalFileName read escapes.
#include "htmlviewer/references.h"

#include <string.h>

#include <new>
#include <string>

#include "foundation/hexdigits.h"
#include "foundation/stringops.h"
#include "foundation/urlcomponent.h"

namespace {

// These run for every link and resource inside the host's and the engine's C frames, which
// an exception must not unwind: out of memory the routine gives `failed` instead.
template <class Result, class Work>
Result NoThrow(Result failed, Work work) {
    try {
        return work();
    } catch (std::bad_alloc const&) {
        return failed;
    }
}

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

// Position of the first byte of s that is in `set`, or -1. These scans allocate nothing.
long FirstOf(string const& s, const char* set) {
    for (unsigned long i = 0; i < s.Length(); ++i)
        if (s[static_cast<long>(i)] != '\0' && strchr(set, s[static_cast<long>(i)])) return static_cast<long>(i);
    return -1;
}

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

// The byte of the escape at `at` ("%" and two hex digits), or -1.
int EscapedByte(std::string const& text, size_t at) {
    if (at + 2 >= text.size() || text[at] != '%') return -1;
    int high = hexdigits::Value(static_cast<unsigned char>(text[at + 1]));
    int low = hexdigits::Value(static_cast<unsigned char>(text[at + 2]));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The escapes that a path keeps until it names a file: decoded, "%" would start another
// escape and "#" or "?" would end the path.
bool IsKeptEscape(std::string const& text, size_t at) {
    int byte = EscapedByte(text, at);
    return byte == '%' || byte == '#' || byte == '?';
}

// Dot segments go from the path; the query and fragment are kept as they are.
std::string CleanPath(std::string const& reference) {
    size_t end = PathEnd(reference);
    if (end == std::string::npos) return RemoveDots(reference);
    return RemoveDots(reference.substr(0, end)) + reference.substr(end);
}

}  // namespace

bool HasScheme(string const& reference) {
    long colon = FirstOf(reference, ":");
    if (colon <= 0) return false;
    for (long i = 0; i < colon; ++i)
        if (!IsSchemeByte(reference[i], i == 0)) return false;
    return true;
}

bool ColonInFirstSegment(string const& reference) {
    long colon = FirstOf(reference, ":");
    long end = FirstOf(reference, "/?#");
    return colon >= 0 && (end < 0 || colon < end);
}

string WithoutFragment(string const& s) {
    long hash = FirstOf(s, "#");
    return hash < 0 ? s : left(s, static_cast<int>(hash));
}

string FragmentOf(string const& s) {
    long hash = FirstOf(s, "#");
    return hash < 0 ? string() : mid(s, static_cast<int>(hash + 1));
}

string PathPart(string const& s) {
    long end = FirstOf(s, "?#");
    return end < 0 ? s : left(s, static_cast<int>(end));
}

string RemoveDotSegments(string const& path) {
    return NoThrow(string(), [&] { return Ours(RemoveDots(Std(path))); });
}

string MergeReference(string const& basePath, string const& reference) {
    return NoThrow(string(), [&] {
        std::string base = Std(WithoutFragment(basePath));
        std::string ref = Std(reference);
        if (ref.empty()) return Ours(base);
        if (ref[0] == '#') return Ours(base + ref);
        std::string basePathOnly = base.substr(0, std::min(PathEnd(base), base.size()));
        if (ref[0] == '?') return Ours(basePathOnly + ref);
        if (ref[0] == '/') return Ours(CleanPath(ref));
        size_t slash = basePathOnly.rfind('/');
        std::string directory = slash == std::string::npos ? "/" : basePathOnly.substr(0, slash + 1);
        return Ours(CleanPath(directory + ref));
    });
}

string DirectoryOf(string const& path) {
    string text = PathPart(path);
    for (long i = static_cast<long>(text.Length()) - 1; i >= 0; --i)
        if (text[i] == '/') return left(text, static_cast<int>(i));
    return string();
}

string DecodePath(string const& reference) {
    return NoThrow(string(), [&] {
        std::string text = Std(reference);
        const size_t end = std::min(PathEnd(text), text.size());
        string decoded;
        size_t run = 0;   // start of the bytes not yet decoded
        auto decodeRun = [&](size_t upTo) {
            decoded += DecodeURLComponent(Ours(text.substr(run, upTo - run)), kEncodingUTF8);
        };
        // Escapes are read as the decoder reads them: "%" and the two bytes after it.
        for (size_t i = 0; i + 2 < end; ++i) {
            if (text[i] != '%') continue;
            if (IsKeptEscape(text, i)) {
                decodeRun(i);
                decoded += Ours(text.substr(i, 3));
                run = i + 3;
            }
            i += 2;
        }
        decodeRun(end);
        decoded += Ours(text.substr(end));
        decoded.SetEncoding(kEncodingUTF8);
        return decoded;
    });
}

string LocalFileName(string const& path) {
    return NoThrow(string(), [&] {
        std::string text = Std(PathPart(path));
        const std::string kLocalHost = "localhost";
        if (text.compare(0, 1, "/") != 0) {
            bool local = text.size() >= kLocalHost.size() && (text.size() == kLocalHost.size() || text[kLocalHost.size()] == '/');
            for (size_t i = 0; local && i < kLocalHost.size(); ++i) local = (text[i] | 0x20) == kLocalHost[i];
            if (!local) return string();
            text = text.size() == kLocalHost.size() ? "/" : text.substr(kLocalHost.size());
        }
        std::string name;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && IsKeptEscape(text, i)) {
                name += static_cast<char>(EscapedByte(text, i));
                i += 2;
            } else {
                name += text[i];
            }
        }
        return Ours(name);
    });
}

string FormTarget(string const& action, string const& data) {
    return NoThrow(string(), [&] {
        std::string text = Std(action);
        size_t hash = text.find('#');
        std::string fragment = hash == std::string::npos ? std::string() : text.substr(hash);
        return Ours(text.substr(0, std::min(PathEnd(text), text.size())) + "?" + Std(data) + fragment);
    });
}
