#include "input/input_host.h"

#include "input/pads.h"
#include "platform/hostsync.h"
#include "platform/input_keys.h"

namespace {

uintptr_t no_window() {
    return 0;
}
int record_empty(uint32_t) {
    return 0;
}
void record_clear(uint32_t) {
}
int windowed() {
    return 0;
}
void ignore_mode(int) {
}
void ignore_size(int, int) {
}
void ignore() {
}
void no_menu(xbox_pad_state*) {
}
void no_audio(int) {
}
void host_sleep(uint32_t ms) {
    hs_sleep(ms, false);
}

}  // namespace

// Constant-initialised, so it holds before any static constructor runs.
constexpr input_host_services kDefaults{
    .window = no_window,
    .window_key_down = record_empty,
    .window_key_clear = record_clear,
    .window_is_fullscreen = windowed,
    .window_set_fullscreen = ignore_mode,
    .window_set_size = ignore_size,
    .window_fs_mode_changed = ignore,
    .pad_for = pad_for,
    .pad_read = pad_read,
    .vib_apply = vib_apply,
    .menu_pad = no_menu,
    .set_audio_muted = no_audio,
    .async_key_down = plat_async_key_down,
    .foreground = plat_foreground_window,
    .is_wine = plat_is_wine,
    .sleep_ms = host_sleep,
    .display_mode = plat_display_mode_get,
};

input_host_services input_host_defaults() {
    return kDefaults;
}

input_host_services g_input_host = kDefaults;

// The game window is tested before `ours`, so it is reported as FRONT_GAME even if the desktop
// call also counts it as ours. A zero game handle is never compared.
input_front input_front_window() {
    int ours = 0;
    uintptr_t front = g_input_host.foreground(&ours);
    if (!front) return FRONT_NONE;
    uintptr_t game = g_input_host.window();
    if (game && front == game) return FRONT_GAME;
    return ours ? FRONT_OURS : FRONT_OTHER;
}
