// One decision per process on which Direct3D 11 library every device uses.
#include "platform/d3d11_library.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/dynlib.h"
#include "platform/program_image.h"
#include "platform/system.h"

namespace {

std::mutex s_lock;
// Set before the first load, so a failed attempt is not repeated and later calls get the same
// null.
bool s_tried;
plat_library* s_library;
int s_vulkan;
// A member left null makes its wrapper below call the real platform function, so a test can
// replace just some of them.
plat_d3d11_loader_host s_host;

plat_library* open_system(const char* name) {
    return s_host.open_system ? s_host.open_system(name) : plat_library_open_system(name);
}
plat_library* open_path(const char* path) {
    return s_host.open_path ? s_host.open_path(path) : plat_library_open_path(path);
}
void close_library(plat_library* lib) {
    if (s_host.close)
        s_host.close(lib);
    else
        plat_library_close(lib);
}
bool program_path(char* out, size_t size) {
    return s_host.program_path ? s_host.program_path(out, size) : plat_program_path(out, size);
}

bool env_is_set(const char* name) {
    char* v = plat_env_get(name);
    const bool set = v != nullptr;
    free(v);
    return set;
}

void say(void (*log)(const char*), const char* line) {
    if (log) log(line);
}

// The Vulkan-based pair from the dxvk folder beside the program, or null.
plat_library* load_vulkan(void (*log)(const char*)) {
    char exe[1024];
    if (!program_path(exe, sizeof exe)) return nullptr;
    const size_t n = strlen(exe);
    // An empty path or one longer than 259 characters gives null, and the caller then opens the
    // system library.
    if (n < 1 || n > 259) return nullptr;
    char* cut = strrchr(exe, '\\');
    if (!cut) return nullptr;
    *cut = 0;
    // Tear-free presentation unless the user configured the library or asked
    // for the game's own pacing.
    if (!env_is_set("DXVK_CONFIG") && !env_is_set("VAVODO_VULKAN_SYNC"))
        plat_env_set("DXVK_CONFIG", "dxvk.tearFree = True");
    const std::string dir = std::string(exe) + "\\dxvk\\";
    // dxgi.dll goes first because d3d11.dll depends on it; if it does not open, d3d11.dll is not
    // tried.
    plat_library* dxgi = open_path((dir + "dxgi.dll").c_str());
    plat_library* d3d11 = dxgi ? open_path((dir + "d3d11.dll").c_str()) : nullptr;
    if (dxgi && d3d11) {
        s_vulkan = 1;
        say(log, "[D3D11] Vulkan: DXVK's d3d11.dll and dxgi.dll from the dxvk folder\n");
        return d3d11;
    }
    // At most dxgi.dll is open at this point, since having both returns above.
    if (dxgi) close_library(dxgi);
    say(log,
        "[D3D11] renderer=vulkan, but no DXVK in the dxvk folder (dxvk\\d3d11.dll and dxvk\\dxgi.dll, x64): "
        "Direct3D 11 as usual\n");
    return nullptr;
}

}  // namespace

// The lock is held through the whole load, so threads racing on the first call wait and get the
// same library. Only that first call's vulkan_asked and log have any effect.
plat_library* plat_d3d11_library(bool vulkan_asked, void (*log)(const char* line)) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_tried) return s_library;
    s_tried = true;
    if (vulkan_asked) s_library = load_vulkan(log);
    if (!s_library) s_library = open_system("d3d11.dll");
    return s_library;
}

// Gives 1 only once load_vulkan has opened both libraries; before the first plat_d3d11_library
// call it is 0.
int plat_d3d11_library_is_vulkan() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_vulkan;
}

// The table is copied, so the caller's struct may go away afterwards; null brings the platform
// functions back.
void plat_d3d11_set_loader_for_tests(const plat_d3d11_loader_host* host) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_host = host ? *host : plat_d3d11_loader_host{};
}

// The next plat_d3d11_library call decides afresh, still through whatever loader host is set.
void plat_d3d11_library_reset_for_tests() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_tried = false;
    s_library = nullptr;
    s_vulkan = 0;
}
