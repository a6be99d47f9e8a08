/*
 * Answers the native window interface with fixed results, for a host without a window system.
 * Creation gives a zero handle, queries give false or 0 and leave their output arguments
 * untouched, and actions do nothing. No state is kept, so the calls need no particular order, and
 * the handler passed at creation is never called.
 */
#include "platform/window_native.h"

// No window system of our own here: the game window is the headless one.
uintptr_t plat_native_window_create(const char*, int, int, plat_window_handler) {
    return 0;
}
uintptr_t plat_native_window_create_classed(const char*, const char*, int, int, plat_window_handler) {
    return 0;
}
void plat_native_window_pump() {}
// Stays false even after plat_native_post_quit, which does not store its code.
bool plat_native_window_pump_quit() {
    return false;
}
void plat_native_post_quit(int) {}
bool plat_native_window_post(uintptr_t, uint32_t, uintptr_t, intptr_t) {
    return false;
}
void plat_native_window_blit(uintptr_t, const uint32_t*) {}
void plat_native_window_overlay(uintptr_t, const uint32_t*, int, int, int, int) {}
// Neither the vector nor the sizes are written, so a caller has to check the result before reading
// them.
bool plat_native_window_capture(uintptr_t, std::vector<uint32_t>*, int*, int*) {
    return false;
}
void plat_native_window_keep_in_view(uintptr_t) {}
void plat_native_window_destroy(uintptr_t) {}

bool plat_native_window_available() {
    return false;
}
int plat_native_dpi_setup() {
    return 0;
}
bool plat_native_work_area(int*, int*) {
    return false;
}
// Both values stay as the caller passed them.
void plat_native_adjust(int*, int*) {}
void plat_native_set_capture(uintptr_t) {}
void plat_native_release_capture() {}
void plat_native_set_cursor(int) {}
bool plat_native_get_placement(uintptr_t, int[4]) {
    return false;
}
void plat_native_set_placement(uintptr_t, const int[4]) {}
void plat_native_set_style(uintptr_t, int) {}
void plat_native_frame_changed(uintptr_t) {}
bool plat_native_monitor_rect(uintptr_t, int[4]) {
    return false;
}
void plat_native_move(uintptr_t, const int[4]) {}
bool plat_native_is_iconic(uintptr_t) {
    return false;
}
void plat_native_show(uintptr_t, int) {}
void plat_native_resize(uintptr_t, int, int) {}
void plat_native_set_timer(uintptr_t, uint32_t, uint32_t) {}
void plat_native_kill_timer(uintptr_t, uint32_t) {}
bool plat_native_in_foreground(uintptr_t) {
    return false;
}
bool plat_native_cursor_pos(int*, int*) {
    return false;
}
bool plat_native_client_rect(uintptr_t, int[4]) {
    return false;
}
void plat_native_set_cursor_pos(int, int) {}
int plat_native_refresh_hz(uintptr_t) {
    return 0;
}
