// Which renderer draws the game, decided once per process, and the bring-up
// of the Direct3D 11 back end: library, device, built-in shaders, constant
// buffers, present sampler and internal resolution. The software rasteriser
// draws when asked for, or when no compiler, library, device or mandatory
// shader is to be had.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/gpu_backend.h"
#include "gpu/draw_roads.h"
#include "gpu/frame_textures.h"
#include "gpu/gpu_stages.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/gpu_textures.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/hw_compile_thread.h"
#include "gpu/hw_submit.h"
#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "gpu/pixel_reports.h"
#include "gpu/raw_batch.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/shader_cache.h"
#include "gpu/sw3d.h"
#include "input/gfx_settings.h"
#include "platform/d3d11_host.h"
#include "platform/d3d11_library.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "window/frame_copy.h"

// Decides the renderer and owns what the card needs before the first draw. gpu_on settles
// s_gpu_mode on its first call and answers from it afterwards. On the way to the card it loads the
// compiler and runs bring_up, which opens the device, makes the shaders, sets the resolution, then
// creates the constant buffers and the sampler. g_ctx is the same object as g_dev, so the two are
// set and cleared together. The test functions at the end put in another host or take everything
// down again, device last.
plat_d3d_device* g_dev;
plat_d3d_device* g_ctx;
int s_d3d11_vulkan;

plat_d3d_vertex_shader* g_vs;
plat_d3d_input_layout* g_il;
plat_d3d_vertex_shader *g_vs_quad, *g_vs_present, *g_vs_blit;
plat_d3d_pixel_shader *g_ps_clear, *g_ps_present, *g_ps_fxaa, *g_ps_copy, *g_ps_menu;
plat_d3d_pixel_shader *g_ps_sh_one, *g_ps_sh_dil, *g_ps_sh_ero, *g_ps_sh_fill, *g_ps_sh_down;
plat_d3d_pixel_shader *g_ps_zres, *g_ps_zprobe;
plat_d3d_buffer *g_cb_vs, *g_cb_ps, *g_cb_cl, *g_cb_post;

namespace {

// -1 means undecided, 0 the software rasteriser, 1 the card.
int s_gpu_mode = -1;
plat_d3d_device* s_idle_dev;
// The device bring-up opened on the system's library: the back end's to
// close (a device a test's host hands out is the test's).
plat_d3d_device* s_opened_dev;
gpu_d3d_host s_host_for_tests;
bool s_host_set;

// The loop stops at the end of the shorter string, so the last comparison is true only when both
// ended: "vulkan" against "vulkan2" compares 0 with '2'. The casts are needed because tolower is
// undefined for negative characters.
bool equals_nocase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The host, with the test's members where it set them.
plat_d3d_device* host_open_device(plat_library* lib, uint32_t* code) {
    if (!lib) {
        *code = PLAT_D3D_E_NOTIMPL;
        return nullptr;
    }
    if (s_host_set && s_host_for_tests.open_device) return s_host_for_tests.open_device(lib, code);
    // The assignment also records ownership: gpu_device_reset_for_tests deletes what is in
    // s_opened_dev and nothing else.
    return s_opened_dev = plat_d3d_open_device_from(lib, code);
}

void log_line(const char* line) {
    mk_dbg("%s", line);
}

// The process's Direct3D 11 library (the platform layer decides once, for
// this device and the movie device alike).
plat_library* load_d3d11(const char* renderer) {
    // "vulkan" and "dxvk" ask for the same thing; with no renderer named, the request is false.
    const bool vulkan = renderer && (equals_nocase(renderer, "vulkan") || equals_nocase(renderer, "dxvk"));
    plat_library* lib = plat_d3d11_library(vulkan, log_line);
    // Taken from the platform layer after loading, not from the request, because the library is
    // chosen once for the whole process.
    s_d3d11_vulkan = plat_d3d11_library_is_vulkan();
    return lib;
}

void log_adapter() {
    plat_d3d_adapter a;
    if (!g_dev->adapter(&a)) return;
    // The shift by 20 turns bytes into megabytes: 4294967296 becomes 4096.
    mk_dbg("[D3D11] graphics: %s (vendor %04X device %04X, %lu MB)\n", a.name.c_str(), a.vendor, a.device,
           static_cast<unsigned long>(a.dedicated_bytes >> 20));
}

// One built-in shader: its entry point, whether bring-up needs it, and where it goes.
struct builtin {
    const char* entry;
    bool mandatory;
    // Exactly one of the two pointers is set in each entry, and make_builtins picks the shader
    // model from which one it is.
    plat_d3d_vertex_shader** vs;
    plat_d3d_pixel_shader** ps;
};
// An optional shader that fails leaves its pointer null, so its users must test for that, as
// gpu_blit_copy does with g_vs_blit. A failed mandatory one ends bring-up at that entry.
const builtin kBuiltins[] = {
    {"vs_main", true, &g_vs, nullptr},
    {"ps_main", true, nullptr, &g_ps},
    {"vs_quad", true, &g_vs_quad, nullptr},
    {"ps_clear", true, nullptr, &g_ps_clear},
    {"vs_present", true, &g_vs_present, nullptr},
    {"ps_present", true, nullptr, &g_ps_present},
    {"ps_fxaa", false, nullptr, &g_ps_fxaa},
    {"vs_blit", false, &g_vs_blit, nullptr},
    {"ps_copy", true, nullptr, &g_ps_copy},
    {"ps_menu", false, nullptr, &g_ps_menu},
    {"ps_sh_one", false, nullptr, &g_ps_sh_one},
    {"ps_sh_dil", false, nullptr, &g_ps_sh_dil},
    {"ps_sh_ero", false, nullptr, &g_ps_sh_ero},
    {"ps_sh_fill", false, nullptr, &g_ps_sh_fill},
    {"ps_sh_down", false, nullptr, &g_ps_sh_down},
    {"ps_zres", false, nullptr, &g_ps_zres},
    {"ps_zprobe", false, nullptr, &g_ps_zprobe},
};

// The draw roads' vertex: eight four-float attributes in one slot.
bool make_input_layout(const std::vector<uint8_t>& code) {
    static const char* const kNames[] = {"POSITION", "COLOR", "COLOR", "TEXCOORD",
                                         "TEXCOORD", "TEXCOORD", "TEXCOORD", "TEXCOORD"};
    // Semantic indexes by attribute: the third is COLOR1, the fourth TEXCOORD4, and the last four
    // TEXCOORD0 to 3. At 16 bytes each, a vertex takes 128 bytes.
    static const uint32_t kIndex[] = {0, 0, 1, 4, 0, 1, 2, 3};
    plat_d3d_input_element el[8];
    for (uint32_t k = 0; k < 8; k++) el[k] = {kNames[k], kIndex[k], PLAT_DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16 * k, 0, 0};
    // Direct3D checks a layout against a vertex shader's input signature, so this needs the
    // bytecode of vs_main.
    const uint32_t hr = g_dev->create_input_layout(el, 8, code.data(), code.size(), &g_il);
    if (hr) mk_dbg("[D3D11] shader %s failed: %s (0x%08X)\n", "vs_main", "the input layout was refused", hr);
    return hr == 0;
}

// Compiles and makes the built-ins in table order; false when a mandatory one failed.
bool make_builtins() {
    for (const builtin& b : kBuiltins) {
        const char* target = b.vs ? "vs_5_0" : "ps_5_0";
        uint32_t made = 0;
        // The callback keeps the device's result in `made`. Empty code with a nonzero `made`
        // therefore means the device refused the shader, while empty code with zero means the
        // failure came earlier and gets no line here.
        std::vector<uint8_t> code = gpu_compile(b.entry, target, [&](const std::vector<uint8_t>& c) {
            made = b.vs ? g_dev->create_vertex_shader(c.data(), c.size(), b.vs)
                        : g_dev->create_pixel_shader(c.data(), c.size(), b.ps);
            return made;
        });
        if (code.empty() && made)
            mk_dbg("[D3D11] shader %s failed: %s (0x%08X)\n", b.entry, "the device refused it", made);
        if (code.empty()) {
            if (b.mandatory) return false;
            continue;
        }
        // Draws need the layout as much as the shader, so a refused layout also ends bring-up.
        if (b.vs == &g_vs && !make_input_layout(code)) return false;
    }
    return true;
}

float env_float(const char* name, float fallback) {
    // The fallback is for an unset variable only; text that is not a number gives 0 from atof.
    const char* v = vavodo_cgetenv(name);
    return v ? static_cast<float>(atof(v)) : fallback;
}

void set_resolution() {
    float f = env_float("VAVODO_RENDER_SCALE", 1.0f);
    // Written as a negation so that a NaN, which atof can return, also becomes 1; a plain `f <
    // 1.0f` would let it through.
    if (!(f >= 1.0f)) f = 1.0f;
    if (f > 12.0f) f = 12.0f;
    g_rsf = f;
    g_msaa = xbox_GfxMsaa();
    if (g_msaa >= 2) mk_dbg("[D3D11] MSAA %dx\n", g_msaa);
    if (const char* a = vavodo_cgetenv("VAVODO_ASPECT")) {
        const float v = static_cast<float>(atof(a));
        // Accepts only shapes wider than 4:3: 1.7778 is taken, while 1.3333 leaves g_aspect as it
        // was.
        if (v > 1.34f && v < 5.9999998f) g_aspect = v;
    }
    // Must follow the assignments above, because g_rsx and g_rsy are computed from g_rsf and
    // g_aspect.
    gpu_set_factors();
    if (g_rsf > 1.0f || g_aspect > 1.34f)
        mk_dbg("[D3D11] rendering at %.2f x %.2f the original resolution, picture %.3f:1\n", g_rsx, g_rsy, g_aspect);
}

// Bring-up after the compiler was found: 1 when the device draws.
int bring_up(const char* renderer) {
    plat_library* lib = load_d3d11(renderer);
    uint32_t code = 0;
    g_dev = host_open_device(lib, &code);
    if (!g_dev) {
        mk_dbg("[D3D11] no Direct3D 11 (feature level 11_0) graphics card or driver (0x%08lX); using the software "
               "renderer\n",
               static_cast<unsigned long>(code));
        g_ctx = nullptr;
        return 0;
    }
    g_ctx = g_dev;
    log_adapter();
    if (!make_builtins()) {
        // The device stays made but idle: nothing draws on it.
        s_idle_dev = g_dev;
        g_dev = g_ctx = nullptr;
        return 0;
    }
    set_resolution();
    const char* hw = vavodo_cgetenv("VAVODO_HW_VP");
    // Only a value starting with '0' turns this off; unset or anything else leaves it on.
    g_hwvp_user = !(hw && hw[0] == '0');
    g_cb_vs = gpu_cbuf(16);
    g_cb_ps = gpu_cbuf(GPU_PSC_BYTES);
    g_cb_cl = gpu_cbuf(16);
    g_cb_post = gpu_cbuf(sizeof g_post);
    // Fills g_post in memory first, so that the upload below sends finished values and the first
    // present has constants to read.
    post_fill();
    g_ctx->update_buffer(g_cb_post, g_post);
    // One sampler under two names. It sits in the g_smp_c cache, so neither name is released on
    // its own.
    g_present_smp = g_copy_smp = gpu_sampler();
    mk_dbg("[D3D11] renderer up (feature level %x)\n", g_dev->feature_level());
    return 1;
}

}  // namespace

plat_d3d_buffer* gpu_cbuf(uint32_t size) {
    if (!g_dev) return nullptr;
    // Direct3D 11 wants constant buffer sizes in multiples of 16, so the size is rounded up: 20
    // becomes 32.
    plat_d3d_buffer_desc d{(size + 15) & ~15u, PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_CONSTANT_BUFFER, 0, 0, 0};
    plat_d3d_buffer* b = nullptr;
    return g_dev->create_buffer(d, nullptr, &b) == 0 ? b : nullptr;
}

int gpu_on() {
    if (s_gpu_mode >= 0) return s_gpu_mode;
    const char* r = vavodo_cgetenv("VAVODO_RENDERER");
    // Asked before anything is loaded, so choosing the software renderer touches neither the
    // compiler nor a Direct3D library.
    if (r && equals_nocase(r, "software")) return s_gpu_mode = 0;
    if (!d3dcompiler_load()) return s_gpu_mode = 0;
    if (!bring_up(r)) return s_gpu_mode = 0;
    // Set before the window is told, so a gpu_on call made during that notice gets its answer
    // instead of starting a second bring-up.
    s_gpu_mode = 1;
    if (s_host_set && s_host_for_tests.tell_window)
        s_host_for_tests.tell_window(1);
    else
        xbox_FramebufferSetGpuOwned(1);
    return 1;
}

// Changes only what gpu_on answers from now on; the device and its objects stay as they are.
void gpu_device_lost() {
    s_gpu_mode = 0;
}

// Copies the host's members, so a test can fill in just those it needs. A null host brings back
// both the real device opening and the real library loader.
void gpu_set_d3d_host_for_tests(const gpu_d3d_host* host) {
    s_host_set = host != nullptr;
    s_host_for_tests = host ? *host : gpu_d3d_host{};
    if (!host) {
        plat_d3d11_set_loader_for_tests(nullptr);
        return;
    }
    const plat_d3d11_loader_host loader{host->open_system, host->open_path, host->close, host->program_path};
    plat_d3d11_set_loader_for_tests(&loader);
}

void gpu_backend_reset_for_tests() {
    gsurf_reset_for_tests();
    gtex_reset_for_tests();
    gpu_stages_reset_for_tests();
    gpu_states_reset_for_tests();
    gpu_settings_reset_for_tests();
    gpu_mb_reset_for_tests();
    gpu_batch_raw_reset_for_tests();
    gpu_hw_submit_reset_for_tests();
    gpu_draw_roads_reset_for_tests();
    pixel_reports_reset_for_tests();  // its queries are the device's
}

void gpu_device_reset_for_tests() {
    // The compile thread reads the compiler and the shader cache reset below.
    hw_compile_thread_stop_for_tests();
    gpu_backend_reset_for_tests();
    auto drop = [](auto*& p) {
        if (p) p->release();
        p = nullptr;
    };
    // Walking the table also covers g_vs, and a shader added to kBuiltins is released without a
    // change here. The layout and the buffers are not in the table and follow by name.
    for (const builtin& b : kBuiltins) {
        if (b.vs) drop(*b.vs);
        if (b.ps) drop(*b.ps);
    }
    drop(g_il);
    drop(g_cb_vs);
    drop(g_cb_ps);
    drop(g_cb_cl);
    drop(g_cb_post);
    // Comes after the objects made on the device have been released. For a device handed out by a
    // test's host the pointer is null, and the delete does nothing.
    delete s_opened_dev;
    s_opened_dev = nullptr;
    g_dev = g_ctx = nullptr;
    s_idle_dev = nullptr;
    // Back to undecided, so the next gpu_on call reads the environment and brings the device up
    // again.
    s_gpu_mode = -1;
    plat_d3d11_library_reset_for_tests();
    s_d3d11_vulkan = 0;
    shader_cache_reset_for_tests();
}

void gpu_device_end_for_tests() {
    // With a device from a test's host, or none at all, this does nothing.
    if (s_opened_dev) gpu_device_reset_for_tests();
}
