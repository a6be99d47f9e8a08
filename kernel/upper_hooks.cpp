/*
 * Keeps the two hook tables and sends the window calls through whichever functions they hold. The
 * defaults set here note each request in g_upper_hook_calls, and a default movie poll uses up one
 * of the answers a test has put there.
 */
#include "kernel/upper_hooks.h"

#include <cstdio>

upper_hook_record g_upper_hook_calls;

namespace {

uint32_t record_window_set(uint32_t address, uint32_t pitch) {
    g_upper_hook_calls.window_va = address;
    // A pitch of 0 keeps the last one recorded, while the address is replaced even by 0.
    if (pitch) g_upper_hook_calls.window_pitch = pitch;
    g_upper_hook_calls.window_set_calls++;
    return 0;
}

int record_window_start() {
    g_upper_hook_calls.window_start_calls++;
    return 0;
}

int record_movie_playing() {
    if (g_upper_hook_calls.video_playing_polls <= 0) return 0;
    g_upper_hook_calls.video_playing_polls--;
    return 1;
}

int record_movie_play(const char* path) {
    g_upper_hook_calls.video_play_calls++;
    snprintf(g_upper_hook_calls.video_path, sizeof g_upper_hook_calls.video_path, "%s", path ? path : "");
    return -1;
}

}  // namespace

kernel_window_hooks g_kernel_window = {record_window_set, record_window_start};
kernel_movie_hooks g_kernel_movie = {record_movie_playing, record_movie_play};

uint32_t xbox_FramebufferWindowSet(uint32_t address, uint32_t pitch) {
    return g_kernel_window.set(address, pitch);
}

void xbox_FramebufferWindowStart() {
    g_kernel_window.start();
}

