// Entry points of neighbours of the memory and hardware services that are not
// built yet. Each has a small stand-in body in kernel_placeholders.cpp under
// its real name; the stand-in is deleted when its owner lands. The stand-ins
// remember what they were given so tests can see that a call reached them.
#pragma once
#include <cstdint>

// Game window: the picture it shows when it presents by itself, and its lazy
// start. The window library is above the kernel, so the program installs the
// window's own functions here (fb_window_install); until then the calls are
// only recorded below.
struct kernel_window_hooks {
    uint32_t (*set)(uint32_t address, uint32_t pitch);
    int (*start)();
};
extern kernel_window_hooks g_kernel_window;
uint32_t xbox_FramebufferWindowSet(uint32_t address, uint32_t pitch);
void xbox_FramebufferWindowStart();

// Host movie player: non-zero while a movie plays; starts one from its UTF-8
// host path (0 when started). The player is above the kernel, so the program
// installs its functions here (movie_install); until then nothing plays, a
// play request is refused with -1, and both are only recorded below.
struct kernel_movie_hooks {
    int (*playing)();
    int (*play)(const char* utf8_path);
};
extern kernel_movie_hooks g_kernel_movie;

// What the default hooks above last received (tests only).
struct kernel_placeholder_record {
    uint32_t window_va, window_pitch;
    int window_set_calls, window_start_calls;
    int video_playing_polls;  // the default playing hook answers 1 while this is above 0, counting down
    int video_play_calls;
    char video_path[2048];
};
extern kernel_placeholder_record g_kernel_placeholders;
