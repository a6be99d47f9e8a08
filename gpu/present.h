// The flip on the Direct3D 11 back end: shows a guest surface in the game
// window through the swap chain, with the picture's placement, grading or
// FXAA, the modifications' overlay items, the overlay bitmaps, depth
// probes, frame dumps and pacing. Render thread.
#pragma once
#include <cstdint>

// `address`: the guest address of the colour buffer to show; `pitch` its
// row pitch in bytes (used only by the frame-buffer dump).
void gpu_present(uint32_t address, uint32_t pitch);

// Whether the last frame was shown wide (read by the per-draw path).
extern int g_wide_prev;

// Slow-frame counters the presenter reports and resets, beside those of the
// texture cache and the surfaces: uploads and their time (ms), new
// textures, shadow repairs and their time (ms).
extern uint32_t g_slow_up_n, g_slow_new_n, g_slow_shadow_n;
extern double g_slow_up_t, g_slow_shadow_t;

// How the presenter reaches the window (tests put fakes in; null members
// use the game window's own).
struct gpu_present_host {
    uintptr_t (*window)();                            // xbox_FramebufferHwnd
    bool (*client_size)(uintptr_t window, uint32_t* width, uint32_t* height);
    int (*movie_playing)();                           // xbox_MoviePlaying
};
void gpu_present_set_host_for_tests(const gpu_present_host* host);
void gpu_present_reset_for_tests();
// Tests: the mapping xbox_PresentMap answers, as a present would publish it.
void gpu_present_map_set_for_tests(const float map[5]);
