// The host's "socket" class: real non-blocking TCP over POSIX sockets.
//
// Event bits as socketGetEvents reports them: 1 the connection was made, 2 it closed or
// failed (each reported once, then cleared), 4 received bytes are waiting (reported while
// any are). Last error codes: 0 none, 102 the connection closed (peer closed, refused or
// reset), 103 the host name did not resolve, 106 the socket is in the wrong state,
// 107 the port is not one of 1 to 65535. socketPoll does the socket's work (finishing the
// connect, sending, receiving) and waits up to a few milliseconds for something to happen,
// so that wait loops in a plug-in do not spin a core. The connection is closed when the
// socket object's last reference goes, or by socketClose. A socket holds at most
// kSocketHoldLimit received bytes for the plug-in; beyond that it reads no more from the
// connection until the plug-in takes some.
#pragma once

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

namespace testhost {
class ObjectPool;
// Adds the host's "socket" class to `objects` and its routines to the resolver's name table
// `names`. Called by every Host::Reset(); sockets still open from before are closed.
void InstallSocketRoutines(ObjectPool& objects, std::map<std::string, void*>& names);

constexpr size_t kSocketHoldLimit = 4u << 20;

// Sockets whose connection is still open, for tests that check nothing was left behind.
size_t OpenSockets();
// Socket objects made since the last Host::Reset().
size_t SocketsCreated();
// A host that cannot make sockets: "PluginNewInstance"("socket") answers null until the
// next Host::Reset().
void SetSocketCreationFails(bool fails);
// The most received bytes any one socket held at once since the last Host::Reset().
size_t MostHeldBytes();

// What each connection attempt since the last Host::Reset() met, in order: for a front end
// that tells its user what a server answered.
struct ConnectionRecord {
    std::string host;
    int port;
    bool connected;
    long connectError;       // why the connect failed, as a last error code above; 0 when it did not
    size_t received;         // bytes read from the peer
    // The first bytes received, up to the end of an HTTP header block ("\r\n\r\n") or
    // kHeadLimit bytes: the status line and the header fields a report names.
    std::string head;
};
constexpr size_t kHeadLimit = 8192;
const std::vector<ConnectionRecord>& Connections();
// Starts the list afresh (a long-running front end keeps only what it still needs).
void ForgetConnections();
}  // namespace testhost
