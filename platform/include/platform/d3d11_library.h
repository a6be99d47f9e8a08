// The Direct3D 11 library of the process, loaded once by whichever device asks
// first (the game's graphics device or the movie device) and kept loaded.
// With the Vulkan renderer asked for, the Vulkan-based pair (dxgi.dll and
// d3d11.dll) in the `dxvk` folder beside the program comes first; the
// system's own d3d11.dll otherwise, or when that pair is incomplete.
#pragma once
#include <cstddef>

struct plat_library;

// How the loader reaches the host. Tests put fakes in; null members use the
// real ones (dynlib.h and plat_program_path).
struct plat_d3d11_loader_host {
    plat_library* (*open_system)(const char* name);
    plat_library* (*open_path)(const char* full_path);
    void (*close)(plat_library* library);
    bool (*program_path)(char* out, size_t size);
};

// The library (null when there is none). The first call decides; its lines
// go to `log` (may be null) and later calls answer the same without a line,
// whatever they ask.
plat_library* plat_d3d11_library(bool vulkan_asked, void (*log)(const char* line));

// 1 when the library in use is the Vulkan-based one from the dxvk folder.
int plat_d3d11_library_is_vulkan();

void plat_d3d11_set_loader_for_tests(const plat_d3d11_loader_host* host);
// Forgets the decision (the libraries stay loaded, as in the program).
void plat_d3d11_library_reset_for_tests();
