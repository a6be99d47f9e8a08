// The record of the movie device and the accessors through which the other
// families (resources, state, shaders) reach its Direct3D 11 objects.
#pragma once
#include <cstdint>

class plat_d3d_device;
class plat_d3d_movie_ops;
struct plat_dxgi_swap_chain;
struct plat_d3d_rtv;
struct plat_d3d_dsv;
struct plat_d3d_texture;
struct plat_library;
struct plat_d3d_movie_swap_desc;

// The Direct3D-8-style device object: its first word is its interface table.
struct d3d8_device_object {
    const void* vtbl;
};

struct d3d8_viewport {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};
struct d3d8_material {
    float Diffuse[4], Ambient[4], Specular[4], Emissive[4];
    float Power;
};
struct d3d8_light {
    uint32_t Type;
    float Diffuse[4], Specular[4], Ambient[4];
    float Position[3], Direction[3];
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};

struct d3d8_device_record {
    // The Direct3D 11 device with its immediate context (one platform
    // object); null until a device is created.
    plat_d3d_device* device;
    // What the movie device needs beyond it (same objects); null with it.
    plat_d3d_movie_ops* movie;
    plat_dxgi_swap_chain* swap_chain;
    plat_d3d_rtv* default_rtv;
    plat_d3d_dsv* default_dsv;
    plat_d3d_texture* depth_texture;
    uintptr_t window;
    uint32_t backbuffer_width, backbuffer_height;
    uint32_t render_states[256];
    uint32_t stage_states[4][32];
    float transforms[512][16];  // row by row
    d3d8_viewport viewport;
    d3d8_material material;
    d3d8_light lights[8];
    uint32_t light_enabled[8];
    uint32_t vertex_shader, pixel_shader;
    uint32_t in_scene;
    int32_t ref;
};

extern d3d8_device_record g_device_state;
extern d3d8_device_object g_device;
extern uint8_t g_device_initialized;

// `g_device` while a device exists, else null.
d3d8_device_object* xbox_GetD3DDevice();
d3d8_device_object* d3d8_GetDevice();
plat_d3d_device* d3d8_GetD3D11Device();
// The immediate context: the device object's render-thread side.
plat_d3d_device* d3d8_GetD3D11Context();
plat_d3d_movie_ops* d3d8_GetMovieOps();
plat_dxgi_swap_chain* d3d8_GetSwapChain();
plat_d3d_rtv* d3d8_GetDefaultRTV();
uintptr_t d3d8_GetHWND();
uint32_t d3d8_GetBackbufferWidth();
uint32_t d3d8_GetBackbufferHeight();

// How the device reaches the host: the process's Direct3D 11 library, the
// device opened with its swap chain (plat_d3d_open_movie_device), its
// closing, and the pump of the thread's messages (true on a quit request).
// Tests put fakes in; null members use the real ones.
struct d3d8_device_host {
    plat_library* (*library)();
    uint32_t (*open)(plat_library* library, const plat_d3d_movie_swap_desc& desc, plat_d3d_device** device,
                     plat_dxgi_swap_chain** chain, plat_d3d_movie_ops** ops);
    void (*close)(plat_d3d_device* device, plat_d3d_movie_ops* ops);
    bool (*pump)();
};
void d3d8_set_device_host_for_tests(const d3d8_device_host* host);

// Statistics across devices, written by the presents every 2 s (state and
// draws count their calls here too).
struct d3d8_statistics {
    uint32_t presents, begins, ends, clears, draws, transforms, render_states, textures;
    uint64_t period_start;
    bool period_started;
};
extern d3d8_statistics g_d3d8_stats;

// A quit request (WM_QUIT) taken from the movie thread's queue by a present:
// the player's loop reads it as its stop request and clears it. The process
// goes on.
bool d3d8_QuitRequested();
void d3d8_ClearQuitRequest();

// The console's present parameters.
struct d3d8_present_parameters {
    uint32_t BackBufferWidth, BackBufferHeight, BackBufferFormat, BackBufferCount;
    uint32_t MultiSampleType, SwapEffect;
    uintptr_t hDeviceWindow;
    int32_t Windowed, EnableAutoDepthStencil;
    uint32_t AutoDepthStencilFormat, Flags, FullScreen_RefreshRateInHz, FullScreen_PresentationInterval;
};

struct d3d8_surface;
struct d3d8_texture;
struct d3d8_buffer;

// The Direct3D object.
struct d3d8_object {
    const void* vtbl;
};
extern d3d8_object g_d3d8;
extern int32_t g_d3d8_ref;
d3d8_object* xbox_Direct3DCreate8(uint32_t sdk_version);
uint32_t d3d8_QueryInterface(d3d8_object* self, const void* iid, void** out);
uint32_t d3d8_AddRef(d3d8_object* self);
uint32_t d3d8_Release(d3d8_object* self);
uint32_t d3d8_CreateDevice(d3d8_object* self, uint32_t adapter, uint32_t device_type, uintptr_t focus_window,
                           uint32_t behaviour, d3d8_present_parameters* params, d3d8_device_object** out);

// The device's own methods (state and draws have theirs apart).
uint32_t dev_QueryInterface(d3d8_device_object* self, const void* iid, void** out);
uint32_t dev_AddRef(d3d8_device_object* self);
uint32_t dev_Release(d3d8_device_object* self);
uint32_t dev_Present(d3d8_device_object* self, const void* source, const void* dest, uintptr_t window,
                     const void* dirty);
uint32_t dev_GetBackBuffer(d3d8_device_object* self, int32_t index, uint32_t type, d3d8_surface** out);
uint32_t dev_BeginScene(d3d8_device_object* self);
uint32_t dev_EndScene(d3d8_device_object* self);
uint32_t dev_Clear(d3d8_device_object* self, uint32_t count, const void* rects, uint32_t flags, uint32_t colour,
                   float depth, uint32_t stencil);
uint32_t dev_CreateRenderTarget(d3d8_device_object* self, uint32_t width, uint32_t height, uint32_t format,
                                uint32_t multisample_type, int32_t lockable, d3d8_surface** out);
uint32_t dev_CreateDepthStencilSurface(d3d8_device_object* self, uint32_t width, uint32_t height, uint32_t format,
                                       uint32_t multisample_type, d3d8_surface** out);
uint32_t dev_SetRenderTarget(d3d8_device_object* self, d3d8_surface* target, d3d8_surface* depth);
uint32_t dev_GetRenderTarget(d3d8_device_object* self, d3d8_surface** out);
uint32_t dev_GetDepthStencilSurface(d3d8_device_object* self, d3d8_surface** out);
uint32_t dev_Swap(d3d8_device_object* self, uint32_t flags);
void d3d8_PresentFrame();

// The current render-target and depth surfaces (none: the back buffer and
// the default depth buffer). In a namespace of their own: the graphics back
// end has globals of the same names in the same process.
namespace d3d8_bind {
extern d3d8_surface* g_cur_rt;
extern d3d8_surface* g_cur_ds;
}  // namespace d3d8_bind
