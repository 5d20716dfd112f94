#include "fake_host.h"

#include <string.h>

#include <memory>

#include "fuzz_check.h"
#include "host/plugin.h"
#include "testhost/string_pool.h"

namespace fakehost {

const char kSeparator[] = "\n--peer--\n";

namespace {

// A socket object with its scripted peer.
struct Socket {
    long refs;
    Peer peer;
    size_t index;          // into the requests
    bool connected = false;
    bool closed = false;   // the peer has ended the connection
    unsigned pollsToConnect = 0;
    size_t delivered = 0;  // response bytes that have arrived
    size_t read = 0;       // response bytes handed out by ReadAll
    unsigned silent = 0;   // silent polls still due before the next chunk
    unsigned seed = 1;
};

std::vector<Peer> gPeers;
size_t gNextPeer = 0;
std::vector<Request> gRequests;
long gLiveObjects = 0;

// The stand-in host's own strings. Released ones are freed at once, so that a use after the
// last release is the sanitizer's to see, and a release too many (an unknown string by then)
// stops the run at the call.
testhost::StringPool& Strings() {
    static testhost::StringPool* pool = [] {
        testhost::StringPool* p = new testhost::StringPool();
        p->SetKeepReleased(false);
        return p;
    }();
    return *pool;
}

void CheckReferences() {
    FUZZ_CHECK(Strings().Errors().overReleases == 0);  // a use after free in a real host
    FUZZ_CHECK(Strings().Errors().strayRefCalls == 0);
}

VORNstringStruct* BuildString(char const* text, int length) {
    FUZZ_CHECK(length >= 0);
    VORNstringStruct* s = Strings().Build(text, length);
    FUZZ_CHECK(s != nullptr);
    return s;
}

void LockString(VORNstringStruct* s) {
    Strings().Lock(s);
    CheckReferences();
}

void UnlockString(VORNstringStruct* s) {
    Strings().Unlock(s);
    CheckReferences();
}

Socket* AsSocket(void* p) {
    FUZZ_CHECK(p != nullptr);
    Socket* s = static_cast<Socket*>(p);
    FUZZ_CHECK(s->refs > 0);
    return s;
}

VORNobjectStruct* NewInstance(char const* className) {
    if (strcmp(className, "socket") != 0) return nullptr;
    Socket* s = new Socket;
    s->refs = 1;
    ++gLiveObjects;
    return reinterpret_cast<VORNobjectStruct*>(s);
}

void UnlockObject(VORNobjectStruct* o) {
    if (!o) return;
    Socket* s = AsSocket(o);
    if (--s->refs == 0) {
        delete s;
        --gLiveObjects;
    }
}

void Connect(VORNsocketStruct* p, VORNstringStruct* host, int port) {
    Socket* s = AsSocket(p);
    if (gNextPeer < gPeers.size()) {
        s->peer = gPeers[gNextPeer++];
    } else {
        s->peer = Peer();  // no peer scripted: refused
        s->peer.ending = Peer::kRefused;
    }
    s->index = gRequests.size();
    s->seed = s->peer.chunkSeed | 1;
    s->pollsToConnect = s->peer.connectPolls;
    s->silent = s->peer.silentPolls;
    Request r;
    r.host.assign(host->CString(), host->Length());
    r.port = port;
    gRequests.push_back(r);
    if (s->peer.ending == Peer::kRefused) s->closed = true;
}

unsigned NextChunk(Socket* s) {
    s->seed = s->seed * 1103515245u + 12345u;
    return 1 + (s->seed >> 16) % s->peer.maxChunk;
}

// Lets time pass for the peer: the connection completes, a chunk arrives, or the peer
// closes once everything has arrived.
void Poll(VORNsocketStruct* p) {
    Socket* s = AsSocket(p);
    if (s->closed) return;
    if (!s->connected) {
        if (s->pollsToConnect == 0) s->connected = true;
        else --s->pollsToConnect;
        return;
    }
    if (s->silent > 0) {
        --s->silent;
        return;
    }
    s->silent = s->peer.silentPolls;
    size_t left = s->peer.response.size() - s->delivered;
    if (left > 0) {
        size_t n = NextChunk(s);
        s->delivered += n < left ? n : left;
        if (s->delivered == s->peer.response.size() && s->peer.ending == Peer::kCloseWithLastChunk) s->closed = true;
    } else {
        s->closed = true;
    }
}

long GetEvents(VORNsocketStruct* p, int) {
    Socket* s = AsSocket(p);
    long events = 0;
    if (s->connected && s->index < gRequests.size()) events |= 1;
    if (s->read < s->delivered) events |= 4;
    // A peer that ends by the error code raises no close event.
    if (s->closed && (s->peer.ending != Peer::kErrorCode || !s->connected)) events |= 2;
    // The connected event is reported until the request has gone out, not afterwards.
    if (s->connected && gRequests[s->index].writes > 0) events &= ~1L;
    return events;
}

long LastErrorCode(VORNsocketStruct* p, int) {
    Socket* s = AsSocket(p);
    return s->closed && s->read == s->delivered ? 102 : 0;
}

VORNstringStruct* ReadAll(VORNsocketStruct* p) {
    Socket* s = AsSocket(p);
    if (s->read == s->delivered) return nullptr;
    VORNstringStruct* chunk =
        BuildString(s->peer.response.data() + s->read, static_cast<int>(s->delivered - s->read));
    s->read = s->delivered;
    return chunk;
}

void Write(VORNsocketStruct* p, VORNstringStruct* text) {
    Socket* s = AsSocket(p);
    FUZZ_CHECK(s->connected);  // nothing is written before the connection is made
    Request& r = gRequests[s->index];
    r.written.append(text->CString(), text->Length());
    ++r.writes;
}

struct Entry {
    char const* name;
    void* routine;
};

Entry const kRoutines[] = {
    {"VORNBuildString", reinterpret_cast<void*>(&BuildString)},
    {"VORNLockString", reinterpret_cast<void*>(&LockString)},
    {"VORNUnlockString", reinterpret_cast<void*>(&UnlockString)},
    {"PluginNewInstance", reinterpret_cast<void*>(&NewInstance)},
    {"VORNUnlockObject", reinterpret_cast<void*>(&UnlockObject)},
    {"socketDirectConnect", reinterpret_cast<void*>(&Connect)},
    {"socketPoll", reinterpret_cast<void*>(&Poll)},
    {"socketGetEvents", reinterpret_cast<void*>(&GetEvents)},
    {"socketLastErrorCode", reinterpret_cast<void*>(&LastErrorCode)},
    {"pluginSocketReadAll", reinterpret_cast<void*>(&ReadAll)},
    {"SocketWrite", reinterpret_cast<void*>(&Write)},
};

void* Resolve(char const* name) {
    for (Entry const& e : kRoutines)
        if (strcmp(e.name, name) == 0) return e.routine;
    return nullptr;  // a poorer host: the wrappers return 0, null or false
}

}  // namespace

void Start(std::vector<Peer> peers) {
    gResolver = &Resolve;
    gPeers = std::move(peers);
    gNextPeer = 0;
    gRequests.clear();
}

std::vector<Request> const& Requests() { return gRequests; }
long LiveStrings() { return static_cast<long>(Strings().Live()); }
long LiveObjects() { return gLiveObjects; }

std::vector<Peer> ParseScript(std::string const& bytes) {
    std::vector<Peer> peers;
    size_t start = 0;
    for (;;) {
        size_t end = bytes.find(kSeparator, start);
        std::string part = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Peer peer;
        if (!part.empty()) {
            unsigned char control = part[0];
            peer.ending = static_cast<Peer::Ending>(control & 3);
            peer.maxChunk = 1u << ((control >> 2) & 7);  // 1 to 128 bytes
            peer.silentPolls = (control >> 5) & 3;
            peer.connectPolls = (control >> 7) * 3;
            peer.chunkSeed = control * 2654435761u;
            peer.response = part.substr(1);
        }
        peers.push_back(peer);
        if (end == std::string::npos) break;
        start = end + strlen(kSeparator);
    }
    return peers;
}

}  // namespace fakehost
