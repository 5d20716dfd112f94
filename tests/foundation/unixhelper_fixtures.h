// Shared pieces of the library-location tests: the fixture libraries built beside the
// tests, a scratch directory, and the no-children check.
#pragma once

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

// 'A' or 'B' for the fixture library behind handle; 0 for null or another library.
inline int FixtureMarker(void* handle) {
    if (!handle) return 0;
    void* f = dlsym(handle, "uhfixture_marker");
    return f ? reinterpret_cast<int (*)()>(f)() : 0;
}

// True when this process has no child at all, running or finished.
inline bool NoChildren() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// A fresh directory that is made the current one for the test and removed afterwards.
class ScratchDirectory {
    testsupport::TempDir dir_{"uhtest"};  // before path, which is read from it

public:
    ScratchDirectory() : previous(std::filesystem::current_path()) { std::filesystem::current_path(path); }
    ~ScratchDirectory() { std::filesystem::current_path(previous); }
    std::string Join(const std::string& name) const { return dir_.Join(name); }
    void Link(const std::string& name, const std::string& target) const {
        std::filesystem::create_symlink(target, Join(name));
    }

    const std::string path = dir_.Path();

private:
    std::filesystem::path previous;
};
