// The Direct3D object and the movie device: creation with its swap chain,
// back buffer and depth buffer, presentation, clears, render targets and
// depth surfaces, and the release that takes it all down again.
#include "movie/d3d8_device.h"

#include <cstring>

#include "movie/d3d8_formats.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_surfaces.h"
#include "movie/d3d8_texture_ref.h"
#include "movie/d3d8_textures.h"
#include "movie/d3d8_buffers.h"
#include "movie/d3d8_draws.h"
#include "movie/d3d8_state.h"
#include "movie/ff_shaders.h"
#include "movie/gamma_pass.h"
#include "movie/nv2a_combiners.h"
#include "movie/vsh_translator.h"
#include "platform/d3d11_library.h"
#include "platform/d3d11_movie.h"
#include "platform/window_native.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// Counts since the last log line; count_present prints them and sets them back to 0.
d3d8_statistics g_d3d8_stats;
d3d8_object g_d3d8;
int32_t g_d3d8_ref;
namespace d3d8_bind {
// The surfaces bound by SetRenderTarget, each holding a reference of its own. Null means that the
// device's default view is in use.
d3d8_surface* g_cur_rt;
d3d8_surface* g_cur_ds;
}  // namespace d3d8_bind
using d3d8_bind::g_cur_ds;
using d3d8_bind::g_cur_rt;

namespace {

// Stays set once a message pump has reported a quit, until d3d8_ClearQuitRequest clears it.
bool s_quit_requested;
// Replacements for the platform calls. A null member means that the real call is made, so a test
// can replace one of them alone.
d3d8_device_host s_host;

// Folds ASCII letters alone. The loop stops at the shorter string's end, where the final
// comparison tells a full match from a mere prefix: "vulkan" against "vulkan2" compares the
// terminator with '2' and fails.
bool equals_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

void log_line(const char* line) { mk_dbg("%s", line); }

plat_library* host_library() {
    if (s_host.library) return s_host.library();
    // An unset variable gives null, which is tested before the comparisons; it then counts as
    // neither name and passes false to the library call.
    const char* r = vavodo_cgetenv("VAVODO_RENDERER");
    return plat_d3d11_library(r && (equals_nocase(r, "vulkan") || equals_nocase(r, "dxvk")), log_line);
}
uint32_t host_open(plat_library* lib, const plat_d3d_movie_swap_desc& d, plat_d3d_device** device,
                   plat_dxgi_swap_chain** chain, plat_d3d_movie_ops** ops) {
    return s_host.open ? s_host.open(lib, d, device, chain, ops) : plat_d3d_open_movie_device(lib, d, device, chain, ops);
}
void host_close(plat_d3d_device* device, plat_d3d_movie_ops* ops) {
    // A replacement close takes over both objects whole, and the deletes below are then skipped.
    // Without one the operations object goes before the device.
    if (s_host.close) return s_host.close(device, ops);
    delete ops;
    delete device;
}
bool host_pump() { return s_host.pump ? s_host.pump() : plat_native_window_pump_quit(); }

template <class T>
void drop(T*& object) {
    // Takes the pointer by reference and leaves it null, so dropping the same field twice does
    // nothing the second time. That lets release_native run on a record that was filled only in
    // part.
    if (object) object->release();
    object = nullptr;
}

// Gives back, in the reverse order of their making, whatever the device
// record holds of Direct3D 11 (a creation that failed part way, or the
// release), and clears the record.
void release_native() {
    d3d8_device_record& r = g_device_state;
    drop(r.default_dsv);
    drop(r.depth_texture);
    drop(r.default_rtv);
    drop(r.swap_chain);
    // One of the two is enough to call the close, since an open that failed part way may have left
    // either behind.
    if (r.device || r.movie) host_close(r.device, r.movie);
    r.device = nullptr;
    r.movie = nullptr;
}

// Writes the starting values into the device record. It relies on d3d8_CreateDevice having zeroed
// the record: the render and stage states not listed here keep the value 0.
void set_defaults(uint32_t width, uint32_t height) {
    d3d8_device_record& r = g_device_state;
    uint32_t* rs = r.render_states;
    rs[7] = 1;
    rs[8] = 3;
    rs[9] = 2;
    rs[14] = 1;
    rs[19] = 2;
    rs[20] = 1;
    rs[22] = 3;
    rs[23] = 4;
    rs[25] = 8;
    rs[168] = 15;
    // Slot 11 of stages 1 to 3 gets the stage's own number; stage 0 already has its 0 from the
    // cleared record.
    for (uint32_t stage = 1; stage < 4; ++stage) r.stage_states[stage][11] = stage;
    for (auto& m : r.transforms) {
        std::memset(m, 0, sizeof m);
        // Elements 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so every transform starts
        // as the identity.
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
    r.viewport = d3d8_viewport{0, 0, width, height, 0.0f, 1.0f};
}

// Steps 2 to 5 of a present: messages, gamma pass, the chain's present.
uint32_t present_chain() {
    // Messages are pumped before the swap chain is looked at, so a quit is noticed even when there
    // is nothing to present.
    if (host_pump()) s_quit_requested = true;
    if (!g_device_state.swap_chain) return D3D8_E_FAIL;
    const uint32_t gamma = d3d8_gamma_begin(g_device_state.default_rtv);
    // Failure codes have the top bit set and are negative when read as signed; other nonzero codes
    // go on to the present. After a failure the frame is not presented and d3d8_gamma_end is not
    // called.
    if (static_cast<int32_t>(gamma) < 0) {
        mk_dbg("D3D8: Gamma presentation failed: 0x%08lX\n", static_cast<unsigned long>(gamma));
        return gamma;
    }
    // The interval 1 makes the present wait for the vertical blank. Its result is kept until the
    // gamma pass has been closed, so d3d8_gamma_end runs after a failed present too.
    const uint32_t rc = g_device_state.swap_chain->present(1, 0);
    d3d8_gamma_end(g_device_state.default_rtv);
    return rc;
}

// Called by dev_Present alone; frames shown through dev_Swap or d3d8_PresentFrame do not enter
// these counts.
void count_present() {
    d3d8_statistics& s = g_d3d8_stats;
    ++s.presents;
    const uint64_t now = mk_tick_ms();
    // The first call starts the period at its own time. Elapsed is then 0, and the call returns
    // without a log line.
    if (!s.period_started) {
        s.period_started = true;
        s.period_start = now;
    }
    const uint64_t elapsed = now - s.period_start;
    // Below two seconds nothing is printed, which also keeps the division by elapsed away from 0.
    // As an example, 120 presents in 2000 ms give 120 * 1000 / 2000 = 60.0 fps.
    if (elapsed < 2000) return;
    mk_dbg("  [D3D] %.1fs: %u present (%.1f fps), %u begin, %u end, %u clear, %u draw, %u xform, %u rs, %u tex\n",
           static_cast<double>(elapsed) / 1000.0, s.presents, static_cast<double>(s.presents) * 1000.0 / elapsed,
           s.begins, s.ends, s.clears, s.draws, s.transforms, s.render_states, s.textures);
    s.presents = s.begins = s.ends = s.clears = s.draws = s.transforms = s.render_states = s.textures = 0;
    s.period_start = now;
}

// Sample count of a multisample type, with the device's fallback.
uint32_t sample_count(uint32_t dxgi, uint32_t type, bool depth) {
    // The type holds two factors of four bits each, and the count is their product, with a factor
    // of 0 taken as 1. Type 0x22 asks for 2 * 2 = 4 samples; type 17 (0x11) asks for 1.
    const uint32_t lo = type & 15, hi = (type >> 4) & 15;
    const uint32_t asked = (lo ? lo : 1) * (hi ? hi : 1);
    if (asked < 2) return 1;
    plat_d3d_device* dev = g_device_state.device;
    // A number of quality levels other than 0 means that the device supports this count for this
    // format.
    if (dev->multisample_quality_levels(dxgi, asked)) return asked;
    const char* line = depth ? "D3D8: depth MSAA %lu unsupported, fallback %lu samples\n"
                             : "D3D8: MSAA %lu unsupported, falling back to %lu samples\n";
    // Tries the smaller counts from the highest down. When 4 was asked for, 9, 8 and 4 are skipped
    // and 2 is the one candidate left.
    for (uint32_t c : {9u, 8u, 4u, 2u}) {
        if (c >= asked || !dev->multisample_quality_levels(dxgi, c)) continue;
        mk_dbg(line, static_cast<unsigned long>(asked), static_cast<unsigned long>(c));
        return c;
    }
    // A fall to a single sample is not logged. If even that is refused, the asked count goes back
    // unchanged, and the texture creation that follows decides whether it works.
    if (dev->multisample_quality_levels(dxgi, 1)) return 1;
    mk_dbg(line, static_cast<unsigned long>(asked), static_cast<unsigned long>(asked));
    return asked;
}

// A render target (usage 1) or depth surface (usage 2) of its own texture.
uint32_t create_target_surface(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample_type,
                               bool depth, d3d8_surface** out) {
    if (!width || !height || !out) return D3D8_E_INVALIDARG;
    *out = nullptr;
    // `out` is already null here, so from this point on a failing call leaves the caller a null
    // surface.
    if (!g_device_state.device) return D3D8_E_FAIL;
    uint32_t dxgi = d3d8_to_dxgi_format(format);
    uint32_t surface_format = format;
    // The change of format must come before sample_count, because support for a sample count is
    // asked per format. The surface records 44 in place of the caller's format.
    if (depth && dxgi == PLAT_DXGI_FORMAT_R16_FLOAT) {
        mk_dbg("D3D8: F16 depth surface falling back to D16\n");
        dxgi = PLAT_DXGI_FORMAT_D16_UNORM;
        surface_format = 44;
    }
    const uint32_t samples = sample_count(dxgi, multisample_type, depth);
    // A colour target can be read as a texture later, so it is bound for both uses; a depth
    // surface is bound as depth alone.
    const uint32_t bind =
        depth ? PLAT_D3D_BIND_DEPTH_STENCIL : PLAT_D3D_BIND_RENDER_TARGET | PLAT_D3D_BIND_SHADER_RESOURCE;
    const plat_d3d_texture_desc d{width, height, 1, 1, dxgi, samples, 0, PLAT_D3D_USAGE_DEFAULT, bind, 0, 0};
    plat_d3d_texture* texture = nullptr;
    const uint32_t rc = g_device_state.device->create_texture(d, nullptr, &texture);
    // A call that reports success without giving a texture counts as a failure too, and is turned
    // into D3D8_E_FAIL below.
    if (rc || !texture) {
        if (depth)
            mk_dbg("D3D8: CreateDepthStencilSurface failed: 0x%08lX (fmt=0x%X)\n", static_cast<unsigned long>(rc),
                   format);
        else
            mk_dbg("D3D8: CreateRenderTarget failed: 0x%08lX (fmt=0x%X %ux%u)\n", static_cast<unsigned long>(rc),
                   format, width, height);
        return rc ? rc : D3D8_E_FAIL;
    }
    d3d8_texture_ref* ref = d3d8_texture_ref_make(texture);
    if (!ref) return D3D8_E_OUTOFMEMORY;
    *out = d3d8_surface_create(ref, 0, 0, width, height, surface_format, 0, depth ? 2 : 1, multisample_type, nullptr,
                               0);
    // The local reference is given back whether or not the surface was made, so on success the
    // texture is left to the surface.
    d3d8_texture_ref_release(ref);
    return *out ? D3D8_OK : D3D8_E_OUTOFMEMORY;
}

// Clears the caller's pointer as well, so a bound surface gives up its reference once.
void release_surface(d3d8_surface*& s) {
    if (s) s->vtbl->Release(s);
    s = nullptr;
}

// Creation after the record was cleared: every failing step returns with
// what was made so far still in the record, for the caller to give back.
uint32_t build_device(uintptr_t focus_window, d3d8_present_parameters* p) {
    d3d8_device_record& r = g_device_state;
    // The chosen window is written back into the caller's parameters. The default size and buffer
    // count below go into `sd` alone, so a width of 0 stays 0 in the caller's structure.
    if (!p->hDeviceWindow) p->hDeviceWindow = focus_window;
    plat_d3d_movie_swap_desc sd{};
    sd.width = p->BackBufferWidth ? p->BackBufferWidth : 640;
    sd.height = p->BackBufferHeight ? p->BackBufferHeight : 480;
    sd.format = PLAT_DXGI_FORMAT_R8G8B8A8_UNORM;
    sd.buffers = p->BackBufferCount ? p->BackBufferCount : 1;
    sd.refresh_numerator = 60;
    sd.refresh_denominator = 1;
    sd.window = p->hDeviceWindow;
    plat_library* lib = host_library();
    // The three objects are written straight into the record, so that release_native finds
    // whatever was made if a later step fails.
    uint32_t rc = lib ? host_open(lib, sd, &r.device, &r.swap_chain, &r.movie) : D3D8_E_NOTIMPL;
    if (rc || !r.device || !r.swap_chain || !r.movie) {
        // Success with one of the three objects missing would otherwise return 0, and the caller
        // would take the device as ready.
        if (!rc) rc = D3D8_E_FAIL;
        mk_dbg("D3D8: Failed to create D3D11 device: 0x%08lX\n", static_cast<unsigned long>(rc));
        return rc;
    }
    r.window = p->hDeviceWindow;
    // The size after defaults is stored, so that dev_GetBackBuffer describes the real buffer when
    // the caller passed 0.
    r.backbuffer_width = sd.width;
    r.backbuffer_height = sd.height;
    plat_d3d_texture* back = nullptr;
    if ((rc = r.swap_chain->back_buffer(&back))) return rc;
    rc = r.device->create_rtv(back, PLAT_DXGI_FORMAT_R8G8B8A8_UNORM, PLAT_D3D_VIEW_2D, &r.default_rtv);
    // The back buffer is needed here only to make the view. It is released before the result is
    // tested, so that a failed view does not keep it.
    back->release();
    if (rc) return rc;
    // The depth buffer has the back buffer's size and one sample, since the two are bound together
    // as the default targets.
    const plat_d3d_texture_desc dd{sd.width, sd.height, 1, 1, PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, 1, 0,
                                   PLAT_D3D_USAGE_DEFAULT, PLAT_D3D_BIND_DEPTH_STENCIL, 0, 0};
    if ((rc = r.device->create_texture(dd, nullptr, &r.depth_texture))) return rc;
    if ((rc = r.device->create_dsv(r.depth_texture, PLAT_DXGI_FORMAT_D24_UNORM_S8_UINT, PLAT_D3D_VIEW_2D,
                                   &r.default_dsv)))
        return rc;
    r.device->set_targets(r.default_rtv, r.default_dsv);
    set_defaults(sd.width, sd.height);
    // Gives Direct3D the same viewport that set_defaults has just written into the record, so that
    // both start out equal.
    r.device->set_viewport(0.0f, 0.0f, static_cast<float>(sd.width), static_cast<float>(sd.height), 0.0f, 1.0f);
    if ((rc = d3d8_shaders_init())) {
        mk_dbg("D3D8: Shader init failed: 0x%08lX\n", static_cast<unsigned long>(rc));
        return rc;
    }
    if ((rc = d3d8_states_init())) {
        mk_dbg("D3D8: State init failed: 0x%08lX\n", static_cast<unsigned long>(rc));
        // The shaders must be taken down here: the caller's release_native gives back the objects
        // in the device record and does not call the shader module.
        d3d8_shaders_shutdown();
        return rc;
    }
    // A failure of these two modules is logged and creation still succeeds, unlike the shader and
    // state modules above, whose failure ends it.
    if (uint32_t c = d3d8_combiners_init()) mk_dbg("D3D8: Combiner init failed: 0x%08lX\n", static_cast<unsigned long>(c));
    if (uint32_t v = d3d8_vsh_init()) mk_dbg("D3D8: VSH init failed: 0x%08lX\n", static_cast<unsigned long>(v));
    return 0;
}

uint32_t dev_not_looked_at(d3d8_device_object*, void*) { return D3D8_OK; }
uint32_t dev_GetDirect3D(d3d8_device_object*, d3d8_object**) { return D3D8_E_NOTIMPL; }
uint32_t dev_Reset(d3d8_device_object*, d3d8_present_parameters*) { return D3D8_OK; }
// This and the creation entries below pass their arguments on to the module that makes the object.
// The unnamed arguments hold their place in the interface and are ignored.
uint32_t dev_CreateTexture(d3d8_device_object*, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                           uint32_t format, uint32_t, d3d8_texture** out) {
    return d3d8_CreateTextureImpl(width, height, levels, usage, format, out);
}
uint32_t dev_CreateVertexBuffer(d3d8_device_object*, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t,
                                d3d8_buffer** out) {
    return d3d8_CreateVertexBufferImpl(length, usage, fvf, out);
}
uint32_t dev_CreateIndexBuffer(d3d8_device_object*, uint32_t length, uint32_t usage, uint32_t format, uint32_t,
                               d3d8_buffer** out) {
    return d3d8_CreateIndexBufferImpl(length, usage, format, out);
}
uint32_t dev_BeginPush(d3d8_device_object*) { return D3D8_E_NOTIMPL; }
uint32_t dev_EndPush(d3d8_device_object*) { return D3D8_E_NOTIMPL; }
uint32_t dev_CreateImageSurface(d3d8_device_object*, uint32_t width, uint32_t height, uint32_t format,
                                d3d8_surface** out) {
    return d3d8_CreateImageSurfaceImpl(width, height, format, out);
}
uint32_t dev_CreateCubeTexture(d3d8_device_object*, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                               uint32_t, d3d8_texture** out) {
    return d3d8_CreateCubeTextureImpl(edge, levels, usage, format, out);
}
uint32_t dev_CreateVolumeTexture(d3d8_device_object*, uint32_t width, uint32_t height, uint32_t depth,
                                 uint32_t levels, uint32_t usage, uint32_t format, uint32_t, d3d8_texture** out) {
    return d3d8_CreateVolumeTextureImpl(width, height, depth, levels, usage, format, out);
}

}  // namespace

// The device's interface in slot order.
const void* const g_device_vtbl[59] = {
    reinterpret_cast<const void*>(dev_QueryInterface),
    reinterpret_cast<const void*>(dev_AddRef),
    reinterpret_cast<const void*>(dev_Release),
    reinterpret_cast<const void*>(dev_GetDirect3D),
    reinterpret_cast<const void*>(dev_not_looked_at),  // GetDeviceCaps
    reinterpret_cast<const void*>(dev_not_looked_at),  // GetDisplayMode
    reinterpret_cast<const void*>(dev_not_looked_at),  // GetCreationParameters
    reinterpret_cast<const void*>(dev_Reset),
    reinterpret_cast<const void*>(dev_Present),
    reinterpret_cast<const void*>(dev_GetBackBuffer),
    reinterpret_cast<const void*>(dev_BeginScene),
    reinterpret_cast<const void*>(dev_EndScene),
    reinterpret_cast<const void*>(dev_Clear),
    reinterpret_cast<const void*>(dev_SetTransform),
    reinterpret_cast<const void*>(dev_GetTransform),
    reinterpret_cast<const void*>(dev_SetRenderState),
    reinterpret_cast<const void*>(dev_GetRenderState),
    reinterpret_cast<const void*>(dev_SetTextureStageState),
    reinterpret_cast<const void*>(dev_GetTextureStageState),
    reinterpret_cast<const void*>(dev_SetTexture),
    reinterpret_cast<const void*>(dev_GetTexture),
    reinterpret_cast<const void*>(dev_SetStreamSource),
    reinterpret_cast<const void*>(dev_GetStreamSource),
    reinterpret_cast<const void*>(dev_SetIndices),
    reinterpret_cast<const void*>(dev_GetIndices),
    reinterpret_cast<const void*>(dev_DrawPrimitive),
    reinterpret_cast<const void*>(dev_DrawIndexedPrimitive),
    reinterpret_cast<const void*>(dev_DrawPrimitiveUP),
    reinterpret_cast<const void*>(dev_DrawIndexedPrimitiveUP),
    reinterpret_cast<const void*>(dev_CreateTexture),
    reinterpret_cast<const void*>(dev_CreateVertexBuffer),
    reinterpret_cast<const void*>(dev_CreateIndexBuffer),
    reinterpret_cast<const void*>(dev_CreateRenderTarget),
    reinterpret_cast<const void*>(dev_CreateDepthStencilSurface),
    reinterpret_cast<const void*>(dev_SetRenderTarget),
    reinterpret_cast<const void*>(dev_GetRenderTarget),
    reinterpret_cast<const void*>(dev_GetDepthStencilSurface),
    reinterpret_cast<const void*>(dev_SetViewport),
    reinterpret_cast<const void*>(dev_GetViewport),
    reinterpret_cast<const void*>(dev_SetMaterial),
    reinterpret_cast<const void*>(dev_GetMaterial),
    reinterpret_cast<const void*>(dev_SetLight),
    reinterpret_cast<const void*>(dev_GetLight),
    reinterpret_cast<const void*>(dev_LightEnable),
    reinterpret_cast<const void*>(dev_SetVertexShader),
    reinterpret_cast<const void*>(dev_GetVertexShader),
    reinterpret_cast<const void*>(dev_SetVertexShaderConstant),
    reinterpret_cast<const void*>(dev_SetPixelShader),
    reinterpret_cast<const void*>(dev_GetPixelShader),
    reinterpret_cast<const void*>(dev_SetPixelShaderConstant),
    reinterpret_cast<const void*>(dev_SetGammaRamp),
    reinterpret_cast<const void*>(dev_GetGammaRamp),
    reinterpret_cast<const void*>(dev_SetPalette),
    reinterpret_cast<const void*>(dev_BeginPush),
    reinterpret_cast<const void*>(dev_EndPush),
    reinterpret_cast<const void*>(dev_Swap),
    reinterpret_cast<const void*>(dev_CreateImageSurface),
    reinterpret_cast<const void*>(dev_CreateCubeTexture),
    reinterpret_cast<const void*>(dev_CreateVolumeTexture),
};

// Callers reach these functions by slot position, so the order is part of the interface and must
// stay as it is.
const void* const g_d3d8_vtbl[4] = {
    reinterpret_cast<const void*>(d3d8_QueryInterface),
    reinterpret_cast<const void*>(d3d8_AddRef),
    reinterpret_cast<const void*>(d3d8_Release),
    reinterpret_cast<const void*>(d3d8_CreateDevice),
};

// The structure is copied, so the caller's need not outlive the call. Null puts the real platform
// calls back. Set it before creating a device, so that opening and closing go through the same
// host.
void d3d8_set_device_host_for_tests(const d3d8_device_host* host) { s_host = host ? *host : d3d8_device_host{}; }

bool d3d8_QuitRequested() { return s_quit_requested; }
void d3d8_ClearQuitRequest() { s_quit_requested = false; }

// Hands out one static object. The count is stored with release order after the table pointer, so
// a thread that reads this count with acquire order also sees the table.
d3d8_object* xbox_Direct3DCreate8(uint32_t) {
    g_d3d8.vtbl = g_d3d8_vtbl;
    __atomic_store_n(&g_d3d8_ref, 1, __ATOMIC_RELEASE);
    return &g_d3d8;
}
uint32_t d3d8_QueryInterface(d3d8_object*, const void*, void**) { return D3D8_E_NOINTERFACE; }
uint32_t d3d8_AddRef(d3d8_object*) { return static_cast<uint32_t>(d3d8_ref_add(&g_d3d8_ref)); }
// Reaching 0 frees nothing, because the object is static.
uint32_t d3d8_Release(d3d8_object*) { return static_cast<uint32_t>(d3d8_ref_drop(&g_d3d8_ref)); }

uint32_t d3d8_CreateDevice(d3d8_object*, uint32_t, uint32_t, uintptr_t focus_window, uint32_t,
                           d3d8_present_parameters* params, d3d8_device_object** out) {
    if (!params || !out) return D3D8_E_INVALIDARG;
    // The record is cleared before building, since set_defaults and release_native take a null or
    // zero field as not yet set.
    std::memset(&g_device_state, 0, sizeof g_device_state);
    g_device_initialized = 0;
    g_device_state.ref = 1;
    const uint32_t rc = build_device(focus_window, params);
    if (rc) {
        // Nothing of a failed creation stays behind.
        release_native();
        // Also clears the plain values that release_native leaves alone, such as the reference
        // count, the window and the sizes.
        std::memset(&g_device_state, 0, sizeof g_device_state);
        return rc;
    }
    g_device.vtbl = g_device_vtbl;
    // Set last, once the whole build has succeeded; it stays 0 while the device is being built and
    // after a failure.
    g_device_initialized = 1;
    *out = &g_device;
    mk_dbg("D3D8: Device created (%ux%u)\n", g_device_state.backbuffer_width, g_device_state.backbuffer_height);
    return D3D8_OK;
}

uint32_t dev_QueryInterface(d3d8_device_object*, const void*, void**) { return D3D8_E_NOINTERFACE; }
uint32_t dev_AddRef(d3d8_device_object*) { return static_cast<uint32_t>(d3d8_ref_add(&g_device_state.ref)); }

uint32_t dev_Release(d3d8_device_object*) {
    const int32_t left = d3d8_ref_drop(&g_device_state.ref);
    if (left > 0) return static_cast<uint32_t>(left);
    // Reached when the last reference is gone. The modules shut down in the reverse order of their
    // start in build_device, and before release_native, because what they made belongs to the
    // device that release_native closes.
    d3d8_up_ring_release();
    d3d8_gamma_shutdown();
    d3d8_vsh_shutdown();
    d3d8_combiners_shutdown();
    d3d8_states_shutdown();
    d3d8_shaders_shutdown();
    release_native();
    g_device_initialized = 0;
    return static_cast<uint32_t>(left);
}

// The rectangles and the window argument are ignored; the frame goes to the swap chain made at
// creation. It is counted before the present, so failed presents count as well.
uint32_t dev_Present(d3d8_device_object*, const void*, const void*, uintptr_t, const void*) {
    count_present();
    return present_chain();
}
uint32_t dev_Swap(d3d8_device_object*, uint32_t) { return present_chain(); }
// Takes the same steps as present_chain for a caller that wants no result: a missing swap chain or
// a failed gamma pass ends the call early.
void d3d8_PresentFrame() {
    if (host_pump()) s_quit_requested = true;
    if (!g_device_state.swap_chain) return;
    const uint32_t gamma = d3d8_gamma_begin(g_device_state.default_rtv);
    if (static_cast<int32_t>(gamma) < 0) {
        mk_dbg("D3D8: Gamma presentation failed: 0x%08lX\n", static_cast<unsigned long>(gamma));
        return;
    }
    g_device_state.swap_chain->present(1, 0);
    d3d8_gamma_end(g_device_state.default_rtv);
}

// Begin and end set a flag and a counter and send nothing to Direct3D 11. The flag does not nest:
// one EndScene clears it after any number of begins.
uint32_t dev_BeginScene(d3d8_device_object*) {
    g_device_state.in_scene = 1;
    ++g_d3d8_stats.begins;
    return D3D8_OK;
}
uint32_t dev_EndScene(d3d8_device_object*) {
    g_device_state.in_scene = 0;
    ++g_d3d8_stats.ends;
    return D3D8_OK;
}

uint32_t dev_Clear(d3d8_device_object*, uint32_t, const void*, uint32_t flags, uint32_t colour, float depth,
                   uint32_t stencil) {
    ++g_d3d8_stats.clears;
    plat_d3d_device* dev = g_device_state.device;
    if (!dev) return D3D8_OK;
    // A bound surface's view is cleared if it has one, otherwise the default view, which matches
    // the choice dev_SetRenderTarget makes.
    plat_d3d_rtv* target = g_cur_rt && g_cur_rt->rtv ? g_cur_rt->rtv : g_device_state.default_rtv;
    plat_d3d_dsv* depth_view = g_cur_ds && g_cur_ds->dsv ? g_cur_ds->dsv : g_device_state.default_dsv;
    if ((flags & 1) && target) {
        // The colour is packed with alpha in the top byte, then red, green and blue, while the
        // view takes red first. 0x80FF0000 becomes 1, 0, 0 and an alpha of 128 / 255, about 0.5.
        const float rgba[4] = {static_cast<float>((colour >> 16) & 255) / 255.0f,
                               static_cast<float>((colour >> 8) & 255) / 255.0f,
                               static_cast<float>(colour & 255) / 255.0f, static_cast<float>(colour >> 24) / 255.0f};
        dev->clear_target(target, rgba);
    }
    // Flag 2 asks for depth and flag 4 for stencil. Shifted down by one they become Direct3D 11's
    // bits 1 and 2, so flags 7 clear the colour and pass 3 here. Only the low 8 bits of the
    // stencil value are used.
    if ((flags & 6) && depth_view) dev->clear_depth(depth_view, (flags >> 1) & 3, depth, static_cast<uint8_t>(stencil));
    return D3D8_OK;
}

// The index and type arguments are ignored. A successful call makes a new surface object around
// the back buffer, which the caller must release.
uint32_t dev_GetBackBuffer(d3d8_device_object*, int32_t, uint32_t, d3d8_surface** out) {
    if (!out) return D3D8_E_INVALIDARG;
    *out = nullptr;
    if (!g_device_state.swap_chain) return D3D8_E_FAIL;
    plat_d3d_texture* back = nullptr;
    if (uint32_t rc = g_device_state.swap_chain->back_buffer(&back)) return rc;
    d3d8_texture_ref* ref = d3d8_texture_ref_make(back);
    // In create_target_surface the multisample type stands where 17 stands here; by sample_count's
    // rule that is 1 * 1, a single sample.
    if (!ref) return D3D8_E_OUTOFMEMORY;
    *out = d3d8_surface_create(ref, 0, 0, g_device_state.backbuffer_width, g_device_state.backbuffer_height, 7, 0, 0,
                               17, nullptr, 0);
    d3d8_texture_ref_release(ref);
    return *out ? D3D8_OK : D3D8_E_OUTOFMEMORY;
}

uint32_t dev_CreateRenderTarget(d3d8_device_object*, uint32_t width, uint32_t height, uint32_t format,
                                uint32_t multisample_type, int32_t, d3d8_surface** out) {
    return create_target_surface(width, height, format, multisample_type, false, out);
}
uint32_t dev_CreateDepthStencilSurface(d3d8_device_object*, uint32_t width, uint32_t height, uint32_t format,
                                       uint32_t multisample_type, d3d8_surface** out) {
    return create_target_surface(width, height, format, multisample_type, true, out);
}

uint32_t dev_SetRenderTarget(d3d8_device_object*, d3d8_surface* target, d3d8_surface* depth) {
    release_surface(g_cur_rt);
    release_surface(g_cur_ds);
    plat_d3d_rtv* rtv = g_device_state.default_rtv;
    if (target) {
        // A colour surface without a render target view is refused, whereas a depth surface
        // without a depth view further down is logged and replaced by the default.
        if (!target->rtv) {
            mk_dbg("D3D8: SetRenderTarget on non-renderable surface\n");
            return D3D8_E_INVALIDARG;
        }
        // The reference keeps the surface alive while it is bound, even if the caller releases its
        // own. The next SetRenderTarget gives it back.
        target->vtbl->AddRef(target);
        g_cur_rt = target;
        rtv = target->rtv;
    }
    plat_d3d_dsv* dsv = g_device_state.default_dsv;
    if (depth) {
        if (depth->dsv) {
            depth->vtbl->AddRef(depth);
            g_cur_ds = depth;
            dsv = depth->dsv;
        } else {
            mk_dbg("D3D8: SetRenderTarget with non-depth stencil surface\n");
        }
    }
    if (g_device_state.device) g_device_state.device->set_targets(rtv, dsv);
    return D3D8_OK;
}

uint32_t dev_GetRenderTarget(d3d8_device_object*, d3d8_surface** out) {
    if (!out) return D3D8_E_INVALIDARG;
    // The caller gets a reference of its own and must release it. With the default target bound
    // the result is null and the call still succeeds.
    if (g_cur_rt) g_cur_rt->vtbl->AddRef(g_cur_rt);
    *out = g_cur_rt;
    return D3D8_OK;
}
uint32_t dev_GetDepthStencilSurface(d3d8_device_object*, d3d8_surface** out) {
    if (!out) return D3D8_E_INVALIDARG;
    if (g_cur_ds) g_cur_ds->vtbl->AddRef(g_cur_ds);
    *out = g_cur_ds;
    return D3D8_OK;
}
