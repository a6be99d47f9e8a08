// The host's own top-level window for the game (Win32 on Windows; none on
// other hosts, where every call fails or does nothing). Messages reach
// `handler` with the Windows message numbers; when it returns false the
// system's default handling runs. Rectangles are left, top, right, bottom.
#pragma once
#include <cstdint>
#include <vector>

using plat_window_handler = bool (*)(uint32_t msg, uintptr_t wparam, intptr_t lparam, intptr_t* result);

// A visible overlapped window with a client area of width x height; 0 when
// it cannot be made.
uintptr_t plat_native_window_create(const char* title, int width, int height, plat_window_handler handler);
// A window of a class of its own (registered on first use; an existing class
// is fine), whose messages reach `handler`: the handler lives with the window,
// so several windows of several classes each keep theirs. A visible
// overlapped window with a client area of width x height, at the default
// position; 0 when it cannot be made.
uintptr_t plat_native_window_create_classed(const char* class_name, const char* title, int width, int height,
                                            plat_window_handler handler);
// Dispatches every waiting message of the calling thread.
void plat_native_window_pump();
// The same, and true when a quit request (WM_QUIT) was among them: it is
// taken from the queue and reported, never acted on, so the caller decides
// what stops (a movie ends; the process goes on).
bool plat_native_window_pump_quit();
// Posts a quit request to the calling thread's queue (PostQuitMessage).
void plat_native_post_quit(int exit_code);
bool plat_native_window_post(uintptr_t window, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Stretches a 640 x 480 top-down BGRA picture over the client area.
void plat_native_window_blit(uintptr_t window, const uint32_t* picture);
// Draws a top-down BGRA picture with per-pixel alpha at (x, y) of the client area.
void plat_native_window_overlay(uintptr_t window, const uint32_t* pixels, int width, int height, int x, int y);
// What the client area shows, top-down BGRA.
bool plat_native_window_capture(uintptr_t window, std::vector<uint32_t>* pixels, int* width, int* height);
// Keeps a window whose picture a test reads back from the screen in view of
// it: at the top right of the primary monitor's work area, away from the top
// left where windows made at the default place go (a window without a
// window manager to keep its stacking, as under Wine on a bare X server, is
// covered by the next one made there, and a covered part reads black), and
// above every window not kept so where the system keeps that order.
void plat_native_window_keep_in_view(uintptr_t window);
void plat_native_window_destroy(uintptr_t window);

// Whether this host has a window system of its own.
bool plat_native_window_available();

// Process DPI awareness: per-monitor (v2) where the system has it, else
// system-wide. Returns the system's DPI (0 when it cannot be read).
int plat_native_dpi_setup();
// The primary monitor's work area size.
bool plat_native_work_area(int* width, int* height);
// Client size to window size for an overlapped window without a menu.
void plat_native_adjust(int* width, int* height);

void plat_native_set_capture(uintptr_t window);
void plat_native_release_capture();
// 1 the arrow, 0 no cursor.
void plat_native_set_cursor(int arrow);
// The windowed (normal) rectangle, and restoring it.
bool plat_native_get_placement(uintptr_t window, int rect[4]);
void plat_native_set_placement(uintptr_t window, const int rect[4]);
// 1 a visible popup, 0 a visible overlapped window.
void plat_native_set_style(uintptr_t window, int popup);
// Applies a style change without moving, sizing or reordering.
void plat_native_frame_changed(uintptr_t window);
// The window's monitor (the primary one without a window).
bool plat_native_monitor_rect(uintptr_t window, int rect[4]);
// Moves and sizes without reordering, with the frame recomputed.
void plat_native_move(uintptr_t window, const int rect[4]);
bool plat_native_is_iconic(uintptr_t window);
// ShowWindow codes: 9 restore, 6 minimise.
void plat_native_show(uintptr_t window, int how);
// Resizes without moving or reordering.
void plat_native_resize(uintptr_t window, int width, int height);
void plat_native_set_timer(uintptr_t window, uint32_t id, uint32_t ms);
void plat_native_kill_timer(uintptr_t window, uint32_t id);
// The window in front belongs to this process.
bool plat_native_in_foreground(uintptr_t window);
bool plat_native_cursor_pos(int* x, int* y);
// The client area in screen coordinates.
bool plat_native_client_rect(uintptr_t window, int rect[4]);
void plat_native_set_cursor_pos(int x, int y);
// Refresh rate of the window's monitor (the default display's when that
// cannot be read); 0 when unknown.
int plat_native_refresh_hz(uintptr_t window);
