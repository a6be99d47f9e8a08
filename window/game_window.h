// The game window's thread: made lazily on the first display-mode call or
// surface clear when VAVODO_FB_WINDOW is set, it creates the window (the
// host's own, or a headless one where the host has no window system), runs
// the message loop with the frame copy's presentation and dump steps, and
// ends the process when the window goes.
#pragma once
#include <cstdint>

// Starts the window thread once: 0 without VAVODO_FB_WINDOW or when the
// thread cannot be made, 1 when it runs or is being made.
int fb_window_start();
// The game window's handle; 0 until it exists.
uintptr_t xbox_FramebufferHwnd();
// The main menu's Exit: ends the process with code 0.
[[noreturn]] void xbox_FramebufferRequestClose();
// Kept for the pad scripts; nothing to arm.
void xbox_KeyScriptArm();
// Display scaling in percent (100 until measured).
extern int fb_dpi_scale100;

// Hands the window's functions to the kernel (display-mode call) and to the
// input layer (held keys, display-mode requests, the overlay menu's pad hook).
void fb_window_install();

// The window thread's body.
void fb_thread();
// The alt-tab script of VAVODO_TEST_ALTTAB: after `delay_ms`, twice, leave
// the game for 3 s and come back for 6 s.
void fb_alttab_test(uint32_t delay_ms);

// Writes the headless window's picture (640 x 480) as a PNG; false without
// one or when the file cannot be written.
bool fb_headless_write_png(const char* path);

// Tests only: how the thread is made (false: it could not be), how the loop
// and the alt-tab script sleep, a stop that ends the loop without ending the
// process, and a fresh start.
void fb_set_thread_starter_for_tests(bool (*start)(void (*body)()));
void fb_set_sleep_for_tests(void (*sleep_ms)(uint32_t ms));
void fb_set_headless_for_tests(bool headless);
void fb_window_stop_for_tests();
void fb_game_window_reset_for_tests();
