// The presenter's swap chain for the game window: made (flip model with
// tearing when it may, else without, else the blt model; HDR when the
// screen has it on), resized with the window's client area, presented.
// Render thread only.
#pragma once
#include <cstdint>

class plat_d3d_device;
struct plat_d3d_rtv;
struct plat_d3d_texture;
struct plat_dxgi_factory;
struct plat_dxgi_swap_chain;

extern plat_dxgi_swap_chain* g_sc;
extern plat_d3d_texture* g_sc_tex;  // buffer 0 while g_sc_rtv is its view
extern plat_d3d_rtv* g_sc_rtv;
extern uint32_t g_sc_w, g_sc_h;  // the back buffer's size; 0 × 0 forces the next resize
extern uintptr_t g_sc_hwnd;      // the window the swap chain was made for
extern int g_tear;               // presents without vertical sync may tear

// Remakes the swap chain for `window` of width × height (the old one and
// its view released first). Without a factory no swap chain is made.
void gpu_swap_make(uintptr_t window, uint32_t width, uint32_t height);
// Follows the client size: on a change (or without a view) resizes the
// buffers and makes the back buffer's view. True when there is a view.
bool gpu_swap_fit(uint32_t width, uint32_t height);
// Presents with sync interval 1, or 0 (tearing when allowed). On failure
// logs the first five and, when the device is gone, hands the window back
// to its own presenting. True when presented.
bool gpu_swap_present(bool sync);

// Tests: where the device's factory comes from (null: the platform's).
void gpu_swap_set_factory_for_tests(uint32_t (*open)(plat_d3d_device* device, plat_dxgi_factory** out));
// Tests: the window's hand-back calls (null: the game window's own).
void gpu_swap_set_window_calls_for_tests(void (*set_gpu_owned)(int), void (*set_menu_available)(int));
void gpu_swap_reset_for_tests();
