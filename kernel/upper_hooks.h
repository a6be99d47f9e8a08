// The kernel's hooks into the layers above it: the game window and the host
// movie player sit above the kernel, so the program installs their functions
// here at start-up. Until it does (and in the kernel's and the graphics'
// tests) the default hooks only remember what they were given.
#pragma once
#include <cstdint>

// Game window: the picture it shows when it presents by itself, and its lazy
// start, installed by the program (fb_window_install); by default the calls
// are only recorded below.
struct kernel_window_hooks {
    uint32_t (*set)(uint32_t address, uint32_t pitch);
    int (*start)();
};
extern kernel_window_hooks g_kernel_window;
uint32_t xbox_FramebufferWindowSet(uint32_t address, uint32_t pitch);
void xbox_FramebufferWindowStart();

// Host movie player: non-zero while a movie plays; starts one from its UTF-8
// host path (0 when started), installed by the program (movie_install); by
// default nothing plays, a play request is refused with -1, and both are only
// recorded below.
struct kernel_movie_hooks {
    int (*playing)();
    int (*play)(const char* utf8_path);
};
extern kernel_movie_hooks g_kernel_movie;

// What the default hooks above last received (tests only).
struct upper_hook_record {
    uint32_t window_va, window_pitch;
    int window_set_calls, window_start_calls;
    int video_playing_polls;  // the default playing hook answers 1 while this is above 0, counting down
    int video_play_calls;
    char video_path[2048];
};
extern upper_hook_record g_upper_hook_calls;
