/*
 * Keeps one swap chain for the game window in globals, together with its back buffer and view.
 * gpu_swap_make settles HDR, tearing and the presentation model, and leaves the size at zero, so
 * gpu_swap_fit must run before there is a view to draw to. Resizing and presenting both read the
 * g_tear and g_hdr_on that creation settled on, which keeps flags and formats in step with the
 * chain that was really made. When a present fails because the device is gone, the window is
 * handed back to the software renderer.
 */
#include "gpu/swap_chain.h"

#include "gpu/d3d_device.h"
#include "gpu/gpu_backend.h"
#include "input/gfx_settings.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"
#include "window/frame_copy.h"
#include "window/overlay_menu.h"

plat_dxgi_swap_chain* g_sc;
plat_d3d_texture* g_sc_tex;
plat_d3d_rtv* g_sc_rtv;
uint32_t g_sc_w, g_sc_h;
uintptr_t g_sc_hwnd;
int g_tear;

namespace {

constexpr int kMenuHdr = 32;  // the graphics menu's "hdr" row
// The flip model needs at least two buffers; the blt path in create sets its own count.
constexpr uint32_t kBuffers = 2;

uint32_t (*s_open_factory)(plat_d3d_device*, plat_dxgi_factory**) = plat_d3d_dxgi_factory;
void (*s_set_gpu_owned)(int) = xbox_FramebufferSetGpuOwned;
void (*s_set_menu_available)(int) = xbox_GfxMenuSetAvailable;
// Counts over the whole run and isn't cleared by a good present, so the log gets at most five
// failures.
int s_present_failures;

// Accepts null and clears the pointer, so dropping the same global twice does no harm.
template <class T>
void drop(T*& p) {
    if (p) p->release();
    p = nullptr;
}

// Has to run before the chain is resized or released: DXGI refuses ResizeBuffers while references
// to the back buffer are held.
void drop_view() {
    drop(g_sc_rtv);
    drop(g_sc_tex);
}

// The view's format has to match the buffers, so this is meaningful only after creation has
// settled g_hdr_on.
uint32_t sc_format() {
    return g_hdr_on ? PLAT_DXGI_FORMAT_R16G16B16A16_FLOAT : PLAT_DXGI_FORMAT_B8G8R8A8_UNORM;
}

// DXGI wants the tearing flag to be the same at creation and at each resize, hence one source for
// both.
uint32_t sc_flags() {
    return g_tear ? PLAT_DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0;
}

// The screen's HDR state: on when the window's output sends the HDR signal.
void choose_hdr(plat_dxgi_factory* factory, uintptr_t window) {
    // g_hdr_want keeps what the user asked for, g_hdr_on what the screen allows.
    g_hdr_want = xbox_GfxGet(kMenuHdr) != 0;
    g_hdr_on = 0;
    if (!g_hdr_want) return;
    plat_dxgi_output_hdr out{};
    if (factory->window_output(window, &out) && out.color_space == PLAT_DXGI_COLOR_SPACE_HDR10) {
        g_hdr_on = 1;
        // A reported peak of 100 nits or less is not used: 80 becomes 600, while 1000 stays 1000.
        g_hdr_peak = out.max_luminance > 100.0f ? out.max_luminance : 600.0f;
    }
    mk_dbg("[D3D11] HDR %s\n", g_hdr_on ? "on (an FP16 scRGB picture)"
                                        : "asked for, but this screen has Windows HDR off (or none): the normal picture");
    if (g_hdr_on) mk_dbg("[D3D11] HDR: the screen's peak %.0f nits\n", g_hdr_peak);
}

// Flip model with tearing, then without; the blt model when both fail or
// when asked for (`*blt` says which was made).
uint32_t create(plat_dxgi_factory* factory, plat_dxgi_swap_desc d, bool* blt) {
    // The description is taken by value, so the changes made here don't reach the caller's copy;
    // what the caller must know comes back through `blt`, g_tear and g_hdr_on.
    if (!*blt) {
        d.flags = sc_flags();
        uint32_t hr = factory->create_swap_chain(d, &g_sc);
        if (hr && g_tear) {
            g_tear = 0;
            d.flags = 0;
            hr = factory->create_swap_chain(d, &g_sc);
        }
        if (!hr) return 0;
    }
    // The blt model: one buffer, no tearing, never HDR.
    *blt = true;
    // Later resizes, views and presents read these globals, so they must describe the plain 8-bit
    // chain made below.
    g_tear = 0;
    g_hdr_on = 0;
    d.swap_effect = PLAT_DXGI_SWAP_EFFECT_DISCARD;
    d.flags = 0;
    d.buffers = 1;
    d.format = PLAT_DXGI_FORMAT_B8G8R8A8_UNORM;
    return factory->create_swap_chain(d, &g_sc);
}

}  // namespace

void gpu_swap_make(uintptr_t window, uint32_t width, uint32_t height) {
    drop_view();
    // The old chain goes first, since a window can't have two flip-model swap chains at once.
    drop(g_sc);
    plat_dxgi_factory* factory = nullptr;
    if (!g_dev || s_open_factory(g_dev, &factory) || !factory) return;

    choose_hdr(factory, window);
    g_tear = !vavodo_cgetenv("VAVODO_NO_TEARING") && factory->tearing_supported();
    bool blt = vavodo_cgetenv("VAVODO_BLT_MODEL") != nullptr;
    plat_dxgi_swap_desc d{width, height,
                          g_hdr_on ? PLAT_DXGI_FORMAT_R16G16B16A16_FLOAT : PLAT_DXGI_FORMAT_B8G8R8A8_UNORM,
                          kBuffers, PLAT_DXGI_SWAP_EFFECT_FLIP_DISCARD, 0, window};
    uint32_t hr = create(factory, d, &blt);
    if (g_hdr_on && g_sc) {
        const uint32_t cs = g_sc->set_color_space(PLAT_DXGI_COLOR_SPACE_SCRGB);
        if (cs) {
            // Without the DXGI 1.4 interface HDR goes off without a word.
            if (cs != PLAT_E_NOINTERFACE) mk_dbg("[D3D11] HDR: the screen won't take scRGB: the normal picture\n");
            // The refused chain has FP16 buffers, so it is released and made again in the 8-bit
            // format. g_hdr_on must be off by then, or gpu_swap_fit would create an FP16 view.
            g_hdr_on = 0;
            drop(g_sc);
            d.format = PLAT_DXGI_FORMAT_B8G8R8A8_UNORM;
            d.flags = sc_flags();
            hr = factory->create_swap_chain(d, &g_sc);
        }
    }
    if (g_sc) {
        const char* model = blt ? "blt model" : g_tear ? "flip model; with vsync off, frames go out at once" : "flip model";
        mk_dbg("[D3D11] presenting to the game window (%s)\n", model);
    } else {
        mk_dbg("[D3D11] CreateSwapChain failed: 0x%08lX\n", static_cast<unsigned long>(hr));
    }
    factory->leave_window_alone(window);
    factory->release();
    if (g_sc) {
        g_sc_w = g_sc_h = 0;  // the next fit resizes and makes the view
        g_sc_hwnd = window;
    }
}

bool gpu_swap_fit(uint32_t width, uint32_t height) {
    if (!g_sc) return false;
    if (width != g_sc_w || height != g_sc_h || !g_sc_rtv) {
        drop_view();
        // The context may still hold the old view as its target, and that reference would make the
        // resize fail.
        if (g_ctx) g_ctx->set_targets(nullptr, nullptr);
        g_sc_w = width;
        g_sc_h = height;
        if (g_sc->resize_buffers(width, height, sc_flags()))
            mk_dbg("[D3D11] ResizeBuffers %ux%u failed\n", width, height);
        // If the view can't be made the texture is dropped too, so both are null together and the
        // next call tries again.
        if (g_sc->back_buffer(&g_sc_tex) == 0 && g_sc_tex &&
            g_dev->create_rtv(g_sc_tex, sc_format(), PLAT_D3D_VIEW_2D, &g_sc_rtv) != 0)
            drop(g_sc_tex);
    }
    return g_sc_rtv != nullptr;
}

bool gpu_swap_present(bool sync) {
    if (!g_sc) return false;
    // DXGI accepts the tearing flag only with sync interval 0 and on a chain created with tearing
    // allowed.
    const uint32_t hr = sync ? g_sc->present(1, 0) : g_sc->present(0, g_tear ? PLAT_DXGI_PRESENT_ALLOW_TEARING : 0);
    if (!hr) return true;
    const uint32_t reason = g_dev ? g_dev->removed_reason() : 0;
    if (s_present_failures < 5) {
        s_present_failures++;
        mk_dbg("[D3D11] Present failed: 0x%08lX (device state 0x%08lX)\n", static_cast<unsigned long>(hr),
               static_cast<unsigned long>(reason));
    }
    // The top bit marks a failure code, as in 0x887A0005. Without it the device is still there,
    // and the next frame may simply try again.
    if (reason & 0x80000000u) {
        mk_dbg("[D3D11] graphics device lost; switching to the software renderer\n");
        gpu_device_lost();
        s_set_gpu_owned(0);
        s_set_menu_available(0);
    }
    return false;
}

void gpu_swap_set_factory_for_tests(uint32_t (*open)(plat_d3d_device*, plat_dxgi_factory**)) {
    s_open_factory = open ? open : plat_d3d_dxgi_factory;
}

void gpu_swap_set_window_calls_for_tests(void (*set_gpu_owned)(int), void (*set_menu_available)(int)) {
    s_set_gpu_owned = set_gpu_owned ? set_gpu_owned : xbox_FramebufferSetGpuOwned;
    s_set_menu_available = set_menu_available ? set_menu_available : xbox_GfxMenuSetAvailable;
}

void gpu_swap_reset_for_tests() {
    drop_view();
    drop(g_sc);
    g_sc_w = g_sc_h = 0;
    g_sc_hwnd = 0;
    g_tear = 0;
    s_present_failures = 0;
}
