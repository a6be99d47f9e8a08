// The game window's message handling and full-screen switching, written once
// over the window's messages (Windows message numbers and virtual-key codes
// are the vocabulary on every host). What it needs of the window itself is a
// table of functions the window back-end fills; tests install fakes.
#pragma once
#include <atomic>
#include <cstdint>

struct fb_rect {
    int left, top, right, bottom;
    bool operator==(const fb_rect&) const = default;
};

enum { FB_SHOW_RESTORE = 9, FB_SHOW_MINIMIZE = 6 };

struct fb_message {
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
};

struct fb_window_services {
    void (*set_capture)();
    void (*release_capture)();
    void (*set_cursor)(int arrow);  // 1 the arrow, 0 none
    fb_rect (*get_placement)();     // the windowed (normal) rectangle
    void (*set_placement)(const fb_rect& normal);
    void (*set_style)(int popup);  // 1 popup, 0 overlapped window; both visible
    void (*frame_changed)();       // applies a style change without moving
    fb_rect (*monitor_rect)();     // the window's monitor, the primary one without
    void (*move)(const fb_rect& rect);
    bool (*is_iconic)();
    void (*show)(int how);
    void (*resize)(int width, int height);  // without moving or reordering
    void (*adjust)(int* width, int* height);  // client size to window size
    void (*set_timer)(uint32_t id, uint32_t ms);
    void (*kill_timer)(uint32_t id);
    bool (*in_foreground)();
    void (*exit_process)(int code);  // does not return
    uintptr_t (*self)();             // the window's handle
    bool (*cursor_pos)(int* x, int* y);  // on the screen
    bool (*client_rect)(fb_rect* rect);  // the client area, in screen coordinates
    void (*set_cursor_pos)(int x, int y);
    bool (*post)(uint32_t msg, uintptr_t wparam, intptr_t lparam);
    bool (*next_message)(fb_message* out);      // removes the next waiting message
    void (*default_handler)(const fb_message& message);
    void (*blit)(const uint32_t* picture);      // 640 x 480, stretched over the client area
};
extern fb_window_services g_fb_window;

// Result of one message: handled with `result`, or left to the default handler.
struct fb_reply {
    bool handled;
    intptr_t result;
};
fb_reply fb_wndproc(uint32_t msg, uintptr_t wparam, intptr_t lparam);

// One turn of the window thread's loop: every waiting message, then the
// picture and the periodic dumps.
void fb_loop_iteration();

// A window of our own for hosts without one: posted messages wait in a queue
// and the last picture blitted is kept. `fb_headless_install` makes it the
// window (handle 1); the monitor is 1920 x 1080 at the origin.
void fb_headless_install();
const uint32_t* fb_headless_picture();  // null before the first blit
// Draws a top-down BGRA picture with per-pixel alpha over the headless
// window's picture at (x, y), as the presenter draws the overlays.
void fb_headless_overlay(const uint32_t* pixels, int width, int height, int x, int y);

// Switches to windowed (0), borderless (1) or exclusive (2) full screen.
void fb_set_fullscreen(int kind);

// Window state read by the input layer and the modifications.
extern uint8_t s_key_down[256];
extern std::atomic<int> xbox_fb_clicks[2];
extern std::atomic<int> xbox_fb_wheel;
extern int xbox_fb_hide_cursor;
extern std::atomic<int> xbox_hud_hidden;
int xbox_FramebufferKeyDown(uint32_t vk);
void xbox_FramebufferKeyClear(uint32_t vk);
int xbox_FramebufferIsFullscreen();
int fb_fullscreen_kind();  // the kind chosen last (1 or 2)

// Requests from other threads, posted to the window (nothing without one).
void xbox_FramebufferSetFullscreen(int kind);  // below 0 windowed, above 2 borderless
void xbox_FramebufferFsModeChanged();
void xbox_FramebufferSetWindowSize(int width, int height);

// The cursor over the client area as fractions ((c + 0.5) / size); 1 only
// when it lies inside, 0 with the outputs untouched when nothing is known.
int xbox_FramebufferMouse(float* x, float* y);
// Relative mouse: the cursor's offset from the centre since the last call,
// then the cursor goes back to the centre. The first call after a release or
// a display change only centres it.
int xbox_FramebufferMouseDelta(int* dx, int* dy, int* client_w, int* client_h);
void xbox_FramebufferMouseRelease();

// Tests only.
void fb_window_reset_for_tests();
