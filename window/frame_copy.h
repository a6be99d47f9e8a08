// The window's own picture of the guest framebuffer: the render thread copies
// each flipped frame into one of three 640 x 480 buffers and publishes it; the
// window thread stretches the latest one over its client area, and the same
// copy feeds the picture dumps.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/window_host.h"

enum { FB_WIDTH = 640, FB_HEIGHT = 480 };

// The gamma ramp the game set (red, green, blue tables; the graphics library's
// fix writes it) and whether it is in force: the copy applies it.
extern uint8_t g_xbox_gamma[768];
extern int g_xbox_gamma_set;

// Stores the framebuffer the window shows (a zero pitch keeps the last one).
// VAVODO_FB_VA, when set, replaces the address and is returned; else 0.
uint32_t fb_set_framebuffer(uint32_t address, uint32_t pitch);
// Render thread, on every flip. `compose`, when given, draws over the copy
// before it is published (the software path's overlay items), never over the
// guest's frame.
using fb_compose_fn = void (*)(uint32_t* frame, void* context);
void xbox_FramebufferWindowPresent(uint32_t address, uint32_t pitch, fb_compose_fn compose = nullptr,
                                   void* context = nullptr);
// 1 while the Direct3D presenter owns the window.
void xbox_FramebufferSetGpuOwned(int owned);
// 0 written, -1 not.
int xbox_FramebufferDumpBmp(const char* path);
// F8, F12, Print Screen: names a file in the Screenshots folder and asks the
// presenter to write its next frame there.
void fb_screenshot();

// Window thread, once per loop iteration after the messages: brings the
// window's picture up to date. Returns it when it should be stretched over the
// client area, null when the presenter draws.
const uint32_t* fb_present_step();
// Window thread, after each presentation step: the periodic dumps.
void fb_dump_step();

// The conversion of one 640 x 480 frame from guest memory into `out`, by
// pitch; reads nothing (black) when the rows are not all mapped guest memory.
void fb_convert(uint32_t address, uint32_t pitch, uint32_t* out);
// "<folder>\Screenshots\Marrowgate_<date>_<time>.bmp" from the program's path
// and a local time; false when it does not fit.
bool fb_screenshot_path(const char* program_path, const plat_local_time& when, char* out, int size);

// The window loop runs (set by the window thread).
extern std::atomic<int> s_fb_running;

// Tests only: the published index, a buffer (0 to 2), the window thread's
// copy of the published buffer begun and ended, and a fresh start.
int fb_published_index();
int fb_copy_begin_for_tests();
void fb_copy_end_for_tests();
const uint32_t* fb_buffer(int index);
void fb_reset_for_tests();
// Tests only: the local time screenshots are named by (null: the host's).
void fb_set_local_time_for_tests(plat_local_time (*source)());
