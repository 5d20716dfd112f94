// Process-level services: opening a shared library by a short name that the dynamic
// loader alone cannot find, and running a shell command line.
#pragma once

#include "foundation/string.h"

class UnixHelper {
public:
    // The handle of the first candidate that dlopen (lazy binding) opens, or null: name as
    // given; name + ".so" when name has no ".so" in it; the symbolic links from name; then
    // each path after "=>" on the lines of the system's library listing
    // ("/sbin/ldconfig -p", read once per process) that mention name anywhere, in listing
    // order. Handles stay open. The empty name opens nothing.
    static void* LoadLibrary(string name);

    // Runs command with "/bin/bash -c". With readOutput non-zero, everything it wrote to
    // standard output and standard error, in order, labelled kEncodingUnknown; otherwise
    // (the output pipe is closed at once) and on any failure the empty string. Returns
    // once the output ends, not when the command ends: nothing waits for a command that
    // keeps running, and no zombie is left behind.
    static string ExecuteShell(string command, unsigned char readOutput);
};
