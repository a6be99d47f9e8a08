#include "platform/dynlib.h"

#include <dlfcn.h>

plat_library* plat_library_open_system(const char*) {
    return nullptr;  // there are no Windows system libraries here
}

plat_library* plat_library_open(const char* name) {
    // A bare name is looked up in the loader's own places (its cache, the
    // system folders, LD_LIBRARY_PATH), never in the current folder.
    return name ? static_cast<plat_library*>(dlopen(name, RTLD_NOW | RTLD_LOCAL)) : nullptr;
}

plat_library* plat_library_open_path(const char* full_path) {
    // Absolute paths only; the loader then searches nowhere else for it.
    if (!full_path || full_path[0] != '/') return nullptr;
    return static_cast<plat_library*>(dlopen(full_path, RTLD_NOW | RTLD_LOCAL));
}

void* plat_library_symbol(plat_library* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void plat_library_close(plat_library* library) {
    if (library) dlclose(library);
}
