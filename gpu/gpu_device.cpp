// Which renderer draws the game, decided once per process: the software
// rasteriser when asked for, or when no HLSL compiler (and so no Direct3D 11
// back end) is available.
#include <cctype>
#include <cstring>

#include "gpu/sw3d.h"
#include "platform/dynlib.h"
#include "runtime/env.h"

namespace {
int s_gpu_mode = -1;
bool s_compiler_tried;
void* s_d3dcompile;
void* s_d3dcreateblob;
const char* s_d3dcompiler_name;

bool equals_nocase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}
}  // namespace

int d3dcompiler_load() {
    if (s_compiler_tried) return s_d3dcompile != nullptr;
    s_compiler_tried = true;
    static const char* const kNames[] = {"d3dcompiler_47.dll", "d3dcompiler_46.dll", "d3dcompiler_45.dll",
                                         "d3dcompiler_44.dll", "d3dcompiler_43.dll"};
    for (const char* name : kNames) {
        plat_library* lib = plat_library_open(name);
        if (!lib) continue;
        s_d3dcompile = plat_library_symbol(lib, "D3DCompile");
        s_d3dcreateblob = plat_library_symbol(lib, "D3DCreateBlob");
        if (s_d3dcompile) {
            s_d3dcompiler_name = name;
            mk_dbg("[D3D11] shader compiler: %s\n", name);
            return 1;
        }
    }
    mk_dbg("[D3D11] no HLSL compiler (d3dcompiler_47.dll or _43.dll); using the software renderer. Installing the "
           "DirectX End-User Runtime gives one.\n");
    return 0;
}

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
    s_compiler_tried = false;
    s_d3dcompile = s_d3dcreateblob = nullptr;
    s_d3dcompiler_name = nullptr;
}
