// The host's own top-level window for the game (Win32 on Windows; none on
// other hosts, where every call fails or does nothing). Messages reach
// `handler` with the Windows message numbers; when it returns false the
// system's default handling runs.
#pragma once
#include <cstdint>
#include <vector>

using plat_window_handler = bool (*)(uint32_t msg, uintptr_t wparam, intptr_t lparam, intptr_t* result);

// A visible overlapped window with a client area of width x height; 0 when
// it cannot be made.
uintptr_t plat_native_window_create(const char* title, int width, int height, plat_window_handler handler);
// Dispatches every waiting message of the calling thread.
void plat_native_window_pump();
bool plat_native_window_post(uintptr_t window, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Stretches a 640 x 480 top-down BGRA picture over the client area.
void plat_native_window_blit(uintptr_t window, const uint32_t* picture);
// Draws a top-down BGRA picture with per-pixel alpha at (x, y) of the client area.
void plat_native_window_overlay(uintptr_t window, const uint32_t* pixels, int width, int height, int x, int y);
// What the client area shows, top-down BGRA.
bool plat_native_window_capture(uintptr_t window, std::vector<uint32_t>* pixels, int* width, int* height);
void plat_native_window_destroy(uintptr_t window);
