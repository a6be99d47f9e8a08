#include "platform/window_native.h"

// No window system of our own here: the game window is the headless one.
uintptr_t plat_native_window_create(const char*, int, int, plat_window_handler) {
    return 0;
}
void plat_native_window_pump() {}
bool plat_native_window_post(uintptr_t, uint32_t, uintptr_t, intptr_t) {
    return false;
}
void plat_native_window_blit(uintptr_t, const uint32_t*) {}
void plat_native_window_overlay(uintptr_t, const uint32_t*, int, int, int, int) {}
bool plat_native_window_capture(uintptr_t, std::vector<uint32_t>*, int*, int*) {
    return false;
}
void plat_native_window_destroy(uintptr_t) {}
