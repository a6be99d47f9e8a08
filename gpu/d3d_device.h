// The Direct3D 11 back end's device, built-in shader objects, shared
// constant buffers and the settings it draws with. Everything here is null
// or at its start value until device bring-up (gpu_on) and is touched only
// by the render thread afterwards (the replay brings the device up on the
// main thread before any render thread exists).
#pragma once
#include <cstddef>
#include <cstdint>

class plat_d3d_device;
struct plat_library;
struct plat_d3d_vertex_shader;
struct plat_d3d_pixel_shader;
struct plat_d3d_input_layout;
struct plat_d3d_buffer;
struct plat_d3d_sampler;

// The device; g_ctx is the same object seen as its immediate context (the
// platform layer keeps both behind one interface). Null in software mode.
extern plat_d3d_device* g_dev;
extern plat_d3d_device* g_ctx;
// Set when the Vulkan-based Direct3D 11 from the dxvk folder was loaded.
extern int s_d3d11_vulkan;

// Built-in shaders (null when an optional one could not be made).
extern plat_d3d_vertex_shader* g_vs;
extern plat_d3d_input_layout* g_il;
extern plat_d3d_vertex_shader *g_vs_quad, *g_vs_present, *g_vs_blit;
extern plat_d3d_pixel_shader *g_ps_clear, *g_ps_present, *g_ps_fxaa, *g_ps_copy, *g_ps_menu;
extern plat_d3d_pixel_shader *g_ps_sh_one, *g_ps_sh_dil, *g_ps_sh_ero, *g_ps_sh_fill, *g_ps_sh_down;
extern plat_d3d_pixel_shader *g_ps_zres, *g_ps_zprobe;
// (g_ps, the generic combiner shader, is the combiner cache's: gpu/hwps.h.)

// Shared constant buffers: viewport constant (b0), combiner constants
// (b1), clear colour or copy scale (b2), post-processing constants (b3).
extern plat_d3d_buffer *g_cb_vs, *g_cb_ps, *g_cb_cl, *g_cb_post;
inline constexpr uint32_t GPU_PSC_BYTES = 1152;

// Internal resolution and picture shape.
extern float g_rsf;     // resolution factor; -1 inside gpu_apply_settings: surfaces must be remade
extern float g_aspect;  // picture width / height
extern float g_rsx, g_rsy;
extern int g_msaa;      // samples of guest surfaces
extern int g_msaa_bad;  // making a multisampled surface failed: one sample from now on

// Post-processing constants: rows post, look, look2, shade, light, hdr.
extern float g_post[6][4];
extern int g_hdr_on;       // the presenter sets it
extern float g_hdr_peak;   // the screen's peak brightness in nits
extern int g_hdr_want;     // the HDR choice the swap chain was made with, -1 before
extern int g_sc_recreate;  // the presenter remakes its swap chain

// Texture filtering (g_aniso -1 until read).
extern int g_aniso, g_mips;
extern float g_lod_bias;
// The present sampler, also the copy sampler.
extern plat_d3d_sampler *g_present_smp, *g_copy_smp;

// Menu flags for the presenter, and the settings revision last applied.
extern int g_aa_on, g_vsync_on, g_stretch_on;
extern uint32_t g_gfx_seen;

// A constant buffer of `size` bytes rounded up to 16, or null.
plat_d3d_buffer* gpu_cbuf(uint32_t size);
// Refills g_post from the menu (the caller uploads it).
void post_fill();
// Reads the filtering options once (again after gpu_apply_settings resets them).
void gpu_filter_opts();
// The present sampler, from the sampler cache or made and cached.
plat_d3d_sampler* gpu_sampler();
// Holds g_rsx, g_rsy to the largest texture side (16384).
void rs_fit();
// Applies the graphics menu (the presenter calls it when xbox_gfx_rev moved).
void gpu_apply_settings();

// How bring-up reaches the host: libraries, the device and the program's
// path. Tests put fakes in; null members use the real ones.
struct gpu_d3d_host {
    plat_library* (*open_system)(const char* name);
    plat_library* (*open_path)(const char* full_path);
    void (*close)(plat_library* library);
    plat_d3d_device* (*open_device)(plat_library* library, uint32_t* code);
    bool (*program_path)(char* out, size_t size);
    void (*tell_window)(int gpu_owned);  // xbox_FramebufferSetGpuOwned
};
void gpu_set_d3d_host_for_tests(const gpu_d3d_host* host);
