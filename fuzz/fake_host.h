// A minimal host for the HTTPGet fuzz target: the stand-in host's string pool and a
// "socket" class whose peers are scripted. Each connection takes the next scripted
// response and delivers it in chunks of the script's choosing, with silent polls between
// them, and ends it by a close event or by the "closed" error code. The host counts live
// strings and objects, and checks every request written.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace fakehost {

// How one scripted peer behaves.
struct Peer {
    enum Ending { kCloseEvent, kErrorCode, kCloseWithLastChunk, kRefused };
    Ending ending = kCloseEvent;
    unsigned chunkSeed = 1;      // picks the chunk sizes
    unsigned maxChunk = 1;       // chunks are 1 to maxChunk bytes
    unsigned silentPolls = 0;    // polls without events between chunks
    unsigned connectPolls = 0;   // polls before the connected event
    std::string response;
};

// What one connection was asked for.
struct Request {
    std::string host;  // as given to connect
    long port = 0;
    std::string written;  // every byte written, in order
    int writes = 0;
};

// Installs the resolver (once) and replaces the script.
void Start(std::vector<Peer> peers);
// Connections made since Start, in order.
std::vector<Request> const& Requests();
// Host strings and objects still referenced.
long LiveStrings();
long LiveObjects();

// Splits fuzzer bytes into peers: parts separated by kSeparator, each opening with one
// control byte.
extern const char kSeparator[];
std::vector<Peer> ParseScript(std::string const& bytes);

}  // namespace fakehost
