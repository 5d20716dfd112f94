// HTTPGet over scripted peers (fake_host.cpp): responses arrive in fuzzer-chosen chunks,
// redirect targets are answered by the next scripted peers. Checked on every input:
// each request is one well-formed GET with only the Host header; every host string and
// socket object is given back; the result is the body of the last response when that
// one has no "Location:" header line, and empty when the chain ended on a redirect that
// could not be followed; a connection is only made for a redirect; a viewer passed in
// names the server the body came from, and is left alone when no body came.
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "fake_host.h"
#include "fuzz_check.h"
#include "htmlviewer/gtkhtml_viewer.h"

namespace {

using Bytes = std::string;

enum class Kind { kEmpty, kBody, kRedirect };

// What one response means, read byte by byte: header lines end at each line feed, and a
// line that starts with "Location:" in any case makes it a redirect.
Kind Classify(Bytes const& response, Bytes* body) {
    if (response.empty()) return Kind::kEmpty;
    size_t end = response.find("\r\n\r\n");
    if (end == Bytes::npos) {
        *body = response;
        return Kind::kBody;
    }
    size_t line = 0;
    while (line < end) {
        if (end - line >= 9 && strncasecmp(response.data() + line, "Location:", 9) == 0 &&
            memchr(response.data() + line, '\n', 9) == nullptr)
            return Kind::kRedirect;
        size_t next = response.find('\n', line);
        if (next == Bytes::npos || next >= end) break;
        line = next + 1;
    }
    *body = response.substr(end + 4);
    return Kind::kBody;
}

// "GET <path> HTTP/1.0\r\nHost: <host>\r\n\r\n", with no control byte in the path and
// nothing in the host that could end or split a header line.
void CheckRequest(fakehost::Request const& r) {
    if (r.writes == 0) return;  // refused, nothing sent
    FUZZ_CHECK(r.writes == 1);
    Bytes const& w = r.written;
    FUZZ_CHECK(w.compare(0, 4, "GET ") == 0);
    size_t lineEnd = w.find("\r\n");
    FUZZ_CHECK(lineEnd != Bytes::npos && lineEnd >= 13);
    FUZZ_CHECK(w.compare(lineEnd - 9, 9, " HTTP/1.0") == 0);
    for (size_t i = 4; i < lineEnd - 9; ++i) {
        unsigned char c = w[i];
        FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    }
    FUZZ_CHECK(lineEnd - 9 > 4);  // a path, at least "/"
    FUZZ_CHECK(w.substr(lineEnd) == "\r\nHost: " + r.host + "\r\n\r\n");
    FUZZ_CHECK(!r.host.empty());
    for (unsigned char c : r.host) FUZZ_CHECK(c > 0x20 && c != 0x7F);
}

HTMLViewerUsingGtkHTML* Viewer() {
    // Outside the host's run time the engine is never looked for: a viewer without
    // widgets, which is all that a redirect touches.
    static HTMLViewerUsingGtkHTML* viewer = new HTMLViewerUsingGtkHTML(nullptr);
    return viewer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes script(reinterpret_cast<char const*>(data), size);
    std::vector<fakehost::Peer> peers = fakehost::ParseScript(script);
    fakehost::Start(peers);
    // The viewer's location from an earlier input is given back first, so that the count
    // of live strings below starts from nothing.
    VORNUnlockString(Viewer()->location);
    Viewer()->location = nullptr;
    Viewer()->host = string();
    HTMLViewerUsingGtkHTML* viewer = size > 0 && (data[size - 1] & 1) ? Viewer() : nullptr;

    string result = HTMLViewerUsingGtkHTML::HTTPGet(string("server"), string("/start"), 80, viewer);
    Bytes got(result.CString(), result.Length());

    FUZZ_CHECK(fakehost::LiveObjects() == 0);
    FUZZ_CHECK(fakehost::LiveStrings() == (viewer && viewer->location ? 1 : 0));

    auto const& requests = fakehost::Requests();
    FUZZ_CHECK(!requests.empty() && requests.size() <= 11);
    FUZZ_CHECK(requests[0].host == "server" && requests[0].port == 80);
    for (auto const& r : requests) CheckRequest(r);

    // Responses in the order of the connections; a peer not scripted refuses.
    auto responseOf = [&](size_t i) {
        return i < peers.size() && peers[i].ending != fakehost::Peer::kRefused ? peers[i].response : Bytes();
    };
    Bytes body;
    for (size_t i = 0; i + 1 < requests.size(); ++i) FUZZ_CHECK(Classify(responseOf(i), &body) == Kind::kRedirect);
    Kind last = Classify(responseOf(requests.size() - 1), &body);
    if (last == Kind::kBody) {
        FUZZ_CHECK(got == body);
    } else {
        FUZZ_CHECK(got.empty());
    }
    // The location moves only with a body that a redirect led to.
    if (viewer && requests.size() > 1 && !got.empty()) {
        FUZZ_CHECK(viewer->location != nullptr);
        FUZZ_CHECK(Bytes(viewer->host.CString(), viewer->host.Length()) == requests.back().host);
    }
    if (viewer && got.empty()) FUZZ_CHECK(viewer->location == nullptr);
    return 0;
}
