#include "foundation/unixhelper.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/stringops.h"
#include "foundation/unixhelper_internal.h"

string gLdconfigListing;
bool gLdconfigRead = false;

namespace {

enum { kReadChunk = 512, kLinkBufferSize = 1024 };

// dlopen("") hands back the main program, which is no library of the given name.
void* OpenLibrary(string const& path) { return path.Length() ? dlopen(path.CString(), RTLD_LAZY) : nullptr; }

// Starts `shell -c commandLine` with standard output and standard error on one pipe and
// returns the pipe's read end, or -1 when no pipe could be made.
//
// The command runs as a grandchild: an intermediate child starts it and ends at once, and
// is reaped here. The command, orphaned, is reaped by the system when it ends, so neither
// a command that keeps running nor one whose output is never read leaves a zombie in
// this process or makes the caller wait.
int StartWithOutputPipe(char const* shell, char const* argv0, char const* commandLine, bool closeOthers) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    // Everything the children need is prepared here: after fork in a process that may
    // have other threads only async-signal-safe calls are allowed.
    long openMax = closeOthers ? sysconf(_SC_OPEN_MAX) : 0;
    pid_t intermediate = fork();
    if (intermediate == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(1, 2);
        if (fds[1] != 1 && fds[1] != 2) close(fds[1]);
        if (closeOthers && openMax > 3 && close_range(3, static_cast<unsigned>(openMax - 1), 0) != 0)
            for (long fd = 3; fd < openMax; ++fd) close(static_cast<int>(fd));
        if (vfork() == 0) {
            execlp(shell, argv0, "-c", commandLine, static_cast<char*>(nullptr));
            _exit(-1);
        }
        _exit(0);
    }
    close(fds[1]);
    if (intermediate > 0) {
        // Ends as soon as the command has been started.
        while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {}
    }
    // A failed fork leaves no writer: the first read sees the end of the output.
    return fds[0];
}

// Everything readable from fd until the end of the output, labelled kEncodingUnknown.
// The bytes are gathered in one growing buffer, so long outputs cost no repeated copies.
string ReadAll(int fd) {
    char* buffer = nullptr;
    size_t length = 0, room = 0;
    for (;;) {
        if (room - length < kReadChunk) {
            size_t grown = room ? room * 2 : 4 * kReadChunk;
            char* p = static_cast<char*>(realloc(buffer, grown));
            if (!p) break;  // no memory: keep what was read
            buffer = p;
            room = grown;
        }
        ssize_t n = read(fd, buffer + length, kReadChunk);
        if (n < 0 && errno == EINTR) continue;  // a signal is not the end of the output
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    string result;
    result.ConstructFromBuffer(buffer, static_cast<unsigned>(length));
    free(buffer);
    return result;
}

}  // namespace

void* OpenThroughLinks(string path) {
    string current = path;
    for (int followed = 0; followed < kMaxLinksFollowed; ++followed) {
        struct stat st;
        if (lstat(current.CString(), &st) != 0) {
            current += ".so";
            if (lstat(current.CString(), &st) != 0) return nullptr;
        }
        if (!S_ISLNK(st.st_mode)) return nullptr;
        char target[kLinkBufferSize];
        memset(target, 0, sizeof target);
        if (readlink(current.CString(), target, sizeof target - 1) < 0) return nullptr;
        // The target as stored: a relative one is taken from the current directory, or, as
        // a bare file name, searched for by the dynamic loader.
        current = string(target);
        if (void* handle = OpenLibrary(current)) return handle;
    }
    return nullptr;
}

void* OpenFromListing(string const& listing, string const& name) {
    if (name.Length() == 0) return nullptr;
    int const length = static_cast<int>(listing.Length());
    int p = 0;
    for (;;) {
        int at = InternalInStrB(p, listing, name);
        if (at < 0) return nullptr;
        p = at + static_cast<int>(name.Length());
        int arrow = InternalInStrB(at, listing, string("=>"));
        if (arrow < 0) return nullptr;  // no later occurrence can lead to a library either
        if (InternalInStrB(arrow, listing, string("\n")) < 0)
            continue;  // the last line, without its line feed, gives no candidate
        // The path begins after "=> " and ends at the line's end. An arrow right at the
        // end of its line gives an empty path, not the start of the next line.
        int end = arrow + 2;
        while (end < length && listing[end] != '\n' && listing[end] != '\r') ++end;
        int begin = arrow + 3 < end ? arrow + 3 : end;
        p = end;
        string path = trim(mid(listing, begin, end - begin));
        void* handle = OpenLibrary(path);
        if (!handle && path.Length()) handle = OpenThroughLinks(path);
        if (handle) return handle;
    }
}

void ReadLdconfigListingOnce() {
    if (gLdconfigRead) return;
    int fd = StartWithOutputPipe("/bin/sh", "sh", "/sbin/ldconfig -p", false);
    if (fd >= 0) {
        gLdconfigListing = ReadAll(fd);
        close(fd);
    }
    gLdconfigRead = true;
}

void* UnixHelper::LoadLibrary(string name) {
    if (name.Length() == 0) return nullptr;
    if (void* handle = OpenLibrary(name)) return handle;
    if (InternalInStrB(0, name, string(".so")) < 0) {
        string withSuffix = name;
        withSuffix += ".so";
        if (void* handle = OpenLibrary(withSuffix)) return handle;
    }
    if (void* handle = OpenThroughLinks(name)) return handle;
    ReadLdconfigListingOnce();
    return OpenFromListing(gLdconfigListing, name);
}

string UnixHelper::ExecuteShell(string command, unsigned char readOutput) {
    int fd = StartWithOutputPipe("/bin/bash", "bash", command.CString(), true);
    if (fd < 0) return string();
    string result;
    if (readOutput) result = ReadAll(fd);
    close(fd);
    return result;
}
