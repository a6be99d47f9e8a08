// Which renderer draws the game, decided once per process: the software
// rasteriser when asked for, or when no HLSL compiler (and so no Direct3D 11
// back end) is available.
#include <cctype>
#include <cstring>

#include "gpu/sw3d.h"
#include "gpu/shader_cache.h"
#include "runtime/env.h"

namespace {
int s_gpu_mode = -1;

bool equals_nocase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}
}  // namespace

int gpu_on() {
    if (s_gpu_mode >= 0) return s_gpu_mode;
    const char* r = vavodo_cgetenv("VAVODO_RENDERER");
    if (r && equals_nocase(r, "software")) return s_gpu_mode = 0;
    if (!d3dcompiler_load()) return s_gpu_mode = 0;
    // The Direct3D 11 back end is not part of this build: draw in software.
    return s_gpu_mode = 0;
}

void gpu_device_reset_for_tests() {
    s_gpu_mode = -1;
    shader_cache_reset_for_tests();
}
