/*
 * Finds a plug-in's .so by trying two folders relative to the running program, then falling back
 * to the installed folder without checking it.
 */
#include "tools/plugins.h"

#include <limits.h>
#include <unistd.h>

namespace plughost {

std::string PluginPath(const std::string& name) {
    const std::string file = name + ".so";
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        // readlink adds no terminating NUL, so the length n bounds the string.
        std::string dir(self, static_cast<size_t>(n));
        dir = dir.substr(0, dir.rfind('/'));
        for (const char* rel : {"/../plugins/", "/plugins/"}) {
            std::string candidate = dir + rel + file;
            if (access(candidate.c_str(), R_OK) == 0) return candidate;
        }
    }
    return std::string(PLUGHOST_INSTALLED_PLUGIN_DIR) + "/" + file;
}

}  // namespace plughost
