// lorvan-uninstall: what the package's removal runs. Loads the uninstall hook
// libLorvanDriverUninstall.so by name (from this program's folder first) and calls
// UninstInitialize, then UninstUnInitialize.
//
//   lorvan-uninstall [--root DIR]
//
// --root DIR works on the system whose root DIR is. Exit status 0 when both calls were made,
// 1 when the hook could not be loaded, 2 for a bad command line.

#include <dlfcn.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kHook = "libLorvanDriverUninstall.so";
using HookFunction = int32_t (*)();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--root") == 0 && argv[2][0] != '\0') {
        ::setenv("ORVEL_SETUP_ROOT", argv[2], 1);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: lorvan-uninstall [--root DIR]\n");
        return 2;
    }
    void* hook = ::dlopen(kHook, RTLD_NOW | RTLD_LOCAL);
    if (!hook) {
        std::fprintf(stderr, "lorvan-uninstall: cannot load %s: %s\n", kHook, ::dlerror());
        return 1;
    }
    auto initialize = reinterpret_cast<HookFunction>(::dlsym(hook, "UninstInitialize"));
    auto uninitialize = reinterpret_cast<HookFunction>(::dlsym(hook, "UninstUnInitialize"));
    if (!initialize || !uninitialize) {
        std::fprintf(stderr, "lorvan-uninstall: %s lacks UninstInitialize or UninstUnInitialize\n",
                     kHook);
        ::dlclose(hook);
        return 1;
    }
    initialize();
    uninitialize();
    ::dlclose(hook);
    return 0;
}
