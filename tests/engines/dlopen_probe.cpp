// dlopen_probe NAME [SYMBOL...]: opens NAME as the viewer's loaders do (by bare name, so the
// dynamic loader's search and LD_LIBRARY_PATH apply; every symbol bound at once) and prints
// one line per symbol: "SYMBOL yes" or "SYMBOL no". Exit status 1 when NAME does not open.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::printf("open failed: %s\n", dlerror());
        return 1;
    }
    for (int i = 2; i < argc; ++i) std::printf("%s %s\n", argv[i], dlsym(handle, argv[i]) ? "yes" : "no");
    return 0;
}
