// Display modes for exclusive full screen: which mode the display is switched
// to, and who carries a change out. While frames are presented the presenter
// does it at the start of its next frame (a mode change on another thread
// would stall it); when it is idle the requesting thread does it at once.
#pragma once
#include <cstdint>

#include "platform/window_display.h"

// Private window messages and timers of the game window.
enum : uint32_t {
    FB_MSG_FULLSCREEN = 0x8007,   // wParam kind 0..2; lParam 1: re-apply exclusive mode
    FB_MSG_WINDOW_SIZE = 0x8008,  // wParam client width, lParam client height
    FB_MSG_COVER = 0x8009,
    FB_TIMER_REFRESH = 0x7701,
    FB_TIMER_BACK = 0x7702,
};

// What the mode logic uses of the display and the window; tests install fakes.
struct fb_display_services {
    bool (*mode_get)(uint32_t index, plat_screen_mode* out);
    bool (*registry_mode)(plat_screen_mode* out);
    bool (*mode_set)(const plat_screen_mode* mode);  // null: the desktop's mode
    void (*post_cover)();                            // FB_MSG_COVER to the window, when it exists
    int (*refresh_hz)();  // the window's monitor's current rate, 0 unknown (null: none)
};
extern fb_display_services g_fb_display;
fb_display_services fb_display_defaults();

// Switches the display to the chosen full-screen resolution (exclusive) or
// back to the desktop's mode.
void fb_mode_do(bool exclusive);
// Asks for a display mode: 1 the exclusive resolution, 0 the desktop's.
void fb_mode_apply(int want);
// The presenter's step at the start of every frame.
void xbox_FramebufferModeService();

// Refresh rate of the window's monitor, read at most once a second; 0 until
// a rate was read.
int xbox_DisplayRefreshHz();

// The mode wanted (-1 before any request) and whether a mode of ours is set.
int fb_mode_wanted();
int fb_mode_is_ours();

// Tests only.
void fb_modes_reset_for_tests();
