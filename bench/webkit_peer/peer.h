// What the Gecko stand-in's benchmark program (i386) and its native peer say to each other,
// one line at a time: commands on the peer's stdin, reports on its stdout. The peer ends
// when its stdin closes.
#pragma once

namespace webkit_peer {

// Options: the window's place and size, and a page to load at once (the cold case), whose
// first paint is reported as well.
constexpr const char* kAtOption = "--at=";        // X,Y
constexpr const char* kSizeOption = "--size=";    // WIDTH,HEIGHT
constexpr const char* kFirstOption = "--first=";  // URI

// Command: "load URI".
constexpr const char* kLoad = "load ";
// Reports: "ready" once the window is shown (before the first page), "loaded MS" when a load
// has finished (MS: from the load call to the engine's end of the load, on the peer's own
// clock), "failed MS WHY", and "painted" when the first page's heading shows in the window.
constexpr const char* kReady = "ready";
constexpr const char* kLoaded = "loaded ";
constexpr const char* kFailed = "failed ";
constexpr const char* kPainted = "painted";

}  // namespace webkit_peer
