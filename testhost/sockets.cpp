#include "testhost/sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "testhost/testhost.h"

namespace testhost {

namespace {

const long kEventConnected = 1;
const long kEventClosed = 2;
const long kEventDataWaiting = 4;

const long kErrorClosed = 102;
const long kErrorNameResolution = 103;
const long kErrorInvalidState = 106;
const long kErrorInvalidPort = 107;

// How long one socketPoll may wait for the socket to have news.
const int kPollWaitMs = 5;

// Received bytes a socket holds for the plug-in. Once that much waits, the host reads no more
// from the connection until the plug-in takes some, so a peer that sends without end is held
// back by TCP instead of filling the host's memory.
const size_t kHoldLimit = kSocketHoldLimit;

enum class State { kIdle, kConnecting, kConnected, kClosed };

struct Socket {
    int fd = -1;
    State state = State::kIdle;
    long pending = 0;      // one-shot event bits not yet reported
    long lastError = 0;
    size_t record = SIZE_MAX;  // its entry in gConnections
    std::string received;  // bytes read from the connection, not yet taken (room reserved at connect)
    std::string outgoing;  // bytes written by the plug-in, not yet sent
};

size_t gMostHeld = 0;
std::vector<ConnectionRecord> gConnections;

ConnectionRecord* RecordOf(const Socket& s) {
    return s.record < gConnections.size() ? &gConnections[s.record] : nullptr;
}

// Keyed by the socket object; an entry lives until the object's last reference goes.
std::map<VORNsocketStruct*, Socket>& Sockets() {
    static auto* sockets = new std::map<VORNsocketStruct*, Socket>();   // plug-ins may call in during exit
    return *sockets;
}

// The room of one hold, kept from a socket done with it for the next connection: it is 4 MiB,
// which the C library maps and unmaps for every connection otherwise (a page of 20 pictures
// over HTTP spent a third of its fetching time on that here, more where the unmapping reaches
// other CPUs), a cost of this stand-in and not of the plug-in that a benchmark measures.
std::string& SpareRoom() {
    static auto* room = new std::string();   // plug-ins may call in during exit
    return *room;
}

void KeepRoom(Socket& s) {
    if (s.received.capacity() < kHoldLimit || SpareRoom().capacity() >= kHoldLimit) return;
    s.received.clear();
    SpareRoom().swap(s.received);
}

Socket* Find(VORNsocketStruct* s) {
    auto it = Sockets().find(s);
    return it == Sockets().end() ? nullptr : &it->second;
}

void CloseConnection(Socket& s) {
    if (s.fd >= 0) close(s.fd);
    s.fd = -1;
}

void Fail(Socket& s, long code) {
    ConnectionRecord* r = RecordOf(s);
    if (r && !r->connected) r->connectError = code;
    CloseConnection(s);
    s.state = State::kClosed;
    s.pending |= kEventClosed;
    s.lastError = code;
}

// Sends what the connection takes now; the rest waits for the next poll.
void Flush(Socket& s) {
    while (s.state == State::kConnected && !s.outgoing.empty()) {
        ssize_t n = send(s.fd, s.outgoing.data(), s.outgoing.size(), MSG_NOSIGNAL);
        if (n > 0) {
            s.outgoing.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            Fail(s, kErrorClosed);
        }
    }
}

void Note(Socket& s, const char* bytes, size_t n) {
    ConnectionRecord* r = RecordOf(s);
    if (!r) return;
    r->received += n;
    std::string& head = r->head;
    if (head.size() >= kHeadLimit || (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)) return;
    const size_t searchFrom = head.size() < 3 ? 0 : head.size() - 3;
    try {
        head.append(bytes, n < kHeadLimit - head.size() ? n : kHeadLimit - head.size());
    } catch (const std::bad_alloc&) {
        return;   // a report without the rest of the head
    }
    size_t end = head.find("\r\n\r\n", searchFrom);
    if (end != std::string::npos) head.resize(end + 4);
}

// Reads what the connection holds now, without waiting, up to the hold limit.
void Drain(Socket& s) {
    char buffer[65536];
    while (s.state == State::kConnected && s.received.size() < kHoldLimit) {
        size_t room = kHoldLimit - s.received.size();
        ssize_t n = recv(s.fd, buffer, room < sizeof buffer ? room : sizeof buffer, 0);
        if (n > 0) {
            // Within the capacity reserved at connect: appending cannot allocate.
            s.received.append(buffer, static_cast<size_t>(n));
            Note(s, buffer, static_cast<size_t>(n));
            if (s.received.size() > gMostHeld) gMostHeld = s.received.size();
        } else if (n == 0) {
            Fail(s, kErrorClosed);   // the peer closed; what came stays readable
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else if (errno != EINTR) {
            Fail(s, kErrorClosed);
        }
    }
}

// Finishes a connect in progress once the socket turned writable.
void FinishConnect(Socket& s) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        Fail(s, kErrorClosed);
        return;
    }
    s.state = State::kConnected;
    s.pending |= kEventConnected;
    if (ConnectionRecord* r = RecordOf(s)) r->connected = true;
}

size_t gSocketsCreated = 0;
bool gSocketCreationFails = false;

VORNsocketStruct* AsSocket(VORNobjectStruct* o) { return reinterpret_cast<VORNsocketStruct*>(o); }

struct SocketRoutines {
    static void MarkSocketUsage() {}

    static void Connect(VORNsocketStruct* handle, VORNstringStruct* address, int port) {
        Socket* s = Find(handle);
        if (!s) return;
        if (s->state == State::kConnecting || s->state == State::kConnected) {
            s->lastError = kErrorInvalidState;
            return;
        }
        KeepRoom(*s);
        *s = Socket();
        std::string name = StringPool::Bytes(address);
        try {
            gConnections.push_back(ConnectionRecord{name, port, false, 0, 0, std::string()});
            s->record = gConnections.size() - 1;
        } catch (const std::bad_alloc&) {
        }   // the connection goes unreported
        if (port < 1 || port > 65535) return Fail(*s, kErrorInvalidPort);
        if (name.empty() || name.find('\0') != std::string::npos) return Fail(*s, kErrorNameResolution);

        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return Fail(*s, kErrorNameResolution);
        sockaddr_in peer;
        memcpy(&peer, found->ai_addr, sizeof peer);
        freeaddrinfo(found);
        peer.sin_port = htons(static_cast<uint16_t>(port));
        if (SpareRoom().capacity() >= kHoldLimit) {
            s->received.swap(SpareRoom());
        } else {
            try {
                s->received.reserve(kHoldLimit);
            } catch (const std::bad_alloc&) {
                return Fail(*s, kErrorClosed);   // no room to receive: as if the connection failed
            }
        }

        s->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s->fd < 0) return Fail(*s, kErrorClosed);
        if (connect(s->fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
            s->state = State::kConnected;
            s->pending |= kEventConnected;
            if (ConnectionRecord* r = RecordOf(*s)) r->connected = true;
        } else if (errno == EINPROGRESS) {
            s->state = State::kConnecting;
        } else {
            Fail(*s, kErrorClosed);
        }
    }

    static void Close(VORNsocketStruct* handle) {
        Socket* s = Find(handle);
        if (!s) return;
        CloseConnection(*s);
        s->state = State::kClosed;
    }

    static void Poll(VORNsocketStruct* handle) {
        Socket* s = Find(handle);
        if (!s) return;
        bool news = s->pending != 0 || !s->received.empty();
        if (s->state == State::kConnected) Flush(*s);
        if (s->state != State::kConnecting && s->state != State::kConnected) {
            if (!news) poll(nullptr, 0, kPollWaitMs);
            return;
        }
        pollfd p{s->fd, static_cast<short>(s->state == State::kConnecting || !s->outgoing.empty() ? POLLOUT : 0), 0};
        if (s->state == State::kConnected && s->received.size() < kHoldLimit) p.events |= POLLIN;
        if (poll(&p, 1, news ? 0 : kPollWaitMs) <= 0) return;
        if (s->state == State::kConnecting) {
            FinishConnect(*s);
            return;
        }
        Flush(*s);
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) Drain(*s);
    }

    static long GetEvents(VORNsocketStruct* handle, int) {
        Socket* s = Find(handle);
        if (!s) return 0;
        long events = s->pending | (s->received.empty() ? 0 : kEventDataWaiting);
        s->pending = 0;
        return events;
    }

    // What is taken goes to a new host string, one reference for the caller; null when
    // nothing is waiting or the string cannot be made (the bytes then stay for the next read).
    static VORNstringStruct* Take(Socket& s, size_t n) {
        if (s.received.empty() || n == 0) return nullptr;
        if (n > s.received.size()) n = s.received.size();
        VORNstringStruct* bytes = Host::Get().Strings().New(std::string_view(s.received.data(), n), 0xFFFF);
        if (bytes) s.received.erase(0, n);
        return bytes;
    }

    static VORNstringStruct* ReadAll(VORNsocketStruct* handle) {
        Socket* s = Find(handle);
        if (!s) return nullptr;
        Drain(*s);
        return Take(*s, s->received.size());
    }

    static VORNstringStruct* Read(VORNsocketStruct* handle, int count) {
        Socket* s = Find(handle);
        if (!s || count <= 0) return nullptr;
        Drain(*s);
        return Take(*s, static_cast<size_t>(count));
    }

    static VORNstringStruct* Lookahead(VORNsocketStruct* handle, int) {
        Socket* s = Find(handle);
        if (!s) return nullptr;
        Drain(*s);
        return s->received.empty() ? nullptr : Host::Get().Strings().New(s->received, 0xFFFF);
    }

    static void Write(VORNsocketStruct* handle, VORNstringStruct* bytes) {
        Socket* s = Find(handle);
        if (!s) return;
        if (s->state != State::kConnected) {
            s->lastError = kErrorInvalidState;
            return;
        }
        try {
            s->outgoing += StringPool::Bytes(bytes);
        } catch (const std::bad_alloc&) {
            return Fail(*s, kErrorClosed);   // the host cannot keep what is to be sent
        }
        Flush(*s);
    }

    static long LastErrorCode(VORNsocketStruct* handle, int) {
        Socket* s = Find(handle);
        return s ? s->lastError : 0;
    }

    static VORNstringStruct* LocalAddress(VORNsocketStruct* handle) {
        Socket* s = Find(handle);
        sockaddr_in local;
        socklen_t size = sizeof local;
        if (!s || s->fd < 0 || getsockname(s->fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return nullptr;
        char text[INET_ADDRSTRLEN];
        if (!inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return nullptr;
        return Host::Get().Strings().New(text);
    }
};

}  // namespace

void InstallSocketRoutines(ObjectPool& objects, std::map<std::string, void*>& names) {
    for (auto& entry : Sockets()) CloseConnection(entry.second);
    Sockets().clear();
    gSocketsCreated = 0;
    gSocketCreationFails = false;
    gMostHeld = 0;
    gConnections.clear();

    // A socket object owns its connection, which goes with the object's last reference.
    objects.DefineClass("socket", "Object");
    ObjectPool::ClassHooks hooks;
    hooks.made = [](VORNobjectStruct* o) {
        if (gSocketCreationFails) return false;
        try {
            Sockets()[AsSocket(o)] = Socket();
        } catch (const std::bad_alloc&) {
            return false;   // no socket object: the plug-in is given null
        }
        ++gSocketsCreated;
        return true;
    };
    hooks.released = [](VORNobjectStruct* o) {
        auto it = Sockets().find(AsSocket(o));
        if (it == Sockets().end()) return;
        CloseConnection(it->second);
        KeepRoom(it->second);
        Sockets().erase(it);
    };
    objects.SetClassHooks("socket", hooks);

    auto def = [&names](const char* name, auto routine) { names[name] = reinterpret_cast<void*>(routine); };
    def("PluginMarkSocketUsage", &SocketRoutines::MarkSocketUsage);
    def("socketDirectConnect", &SocketRoutines::Connect);
    def("socketClose", &SocketRoutines::Close);
    def("pluginSocketReadAll", &SocketRoutines::ReadAll);
    def("pluginSocketRead", &SocketRoutines::Read);
    def("SocketWrite", &SocketRoutines::Write);
    def("socketLastErrorCode", &SocketRoutines::LastErrorCode);
    def("pluginSocketLookahead", &SocketRoutines::Lookahead);
    def("socketLocalAddressGetter", &SocketRoutines::LocalAddress);
    def("socketPoll", &SocketRoutines::Poll);
    def("socketGetEvents", &SocketRoutines::GetEvents);
}

size_t OpenSockets() {
    size_t n = 0;
    for (auto& entry : Sockets()) n += entry.second.fd >= 0;
    return n;
}

size_t SocketsCreated() { return gSocketsCreated; }
size_t MostHeldBytes() { return gMostHeld; }
const std::vector<ConnectionRecord>& Connections() { return gConnections; }

void ForgetConnections() {
    gConnections.clear();
    for (auto& entry : Sockets()) entry.second.record = SIZE_MAX;
}
void SetSocketCreationFails(bool fails) { gSocketCreationFails = fails; }

}  // namespace testhost
