// What the input layer uses of its neighbours: the game window, the host
// controllers, the overlay menu, the audio output and the desktop. Each is
// one replaceable function, so the owners install theirs when they start and
// tests install fakes. The defaults are a headless program: no window yet,
// the desktop of platform/input_keys.h; the controllers are the real ones of
// input/pads.h, which start nothing before the first pad_for.
#pragma once
#include <cstdint>

#include "input/input_types.h"
#include "platform/input_display_modes.h"

struct input_host_services {
    // --- the game window ---
    uintptr_t (*window)();                  // its handle; 0 before it exists
    int (*window_key_down)(uint32_t code);  // its record of held keys (codes 0..255)
    void (*window_key_clear)(uint32_t code);
    int (*window_is_fullscreen)();            // its actual display mode: 0, 1 or 2
    void (*window_set_fullscreen)(int mode);  // posts a display-mode change
    void (*window_set_size)(int width, int height);
    void (*window_fs_mode_changed)();  // re-apply exclusive mode

    // --- host controllers: reads answer from the states their threads mirror,
    // so they never wait on a device ---
    uint32_t (*pad_for)(uint32_t port);                          // the player's device number, PAD_NONE for none
    uint32_t (*pad_read)(uint32_t device, host_pad_state* out);  // 0, or XPAD_NOT_CONNECTED
    void (*vib_apply)(uint32_t port);                            // sends the player's wanted rumble

    // --- overlay menu: may open or steer itself from player 1's state and clear it ---
    void (*menu_pad)(xbox_pad_state* state);

    // --- audio output ---
    void (*set_audio_muted)(int muted);

    // --- desktop ---
    int (*async_key_down)(uint32_t code);
    uintptr_t (*foreground)(int* ours);
    int (*is_wine)();
    void (*sleep_ms)(uint32_t ms);
    bool (*display_mode)(uint32_t index, plat_display_mode* out);  // the default display's modes
};

extern input_host_services g_input_host;

// The headless defaults (what g_input_host holds at start).
input_host_services input_host_defaults();

// Which window is in front, as the input layer distinguishes them.
enum input_front { FRONT_NONE, FRONT_GAME, FRONT_OURS, FRONT_OTHER };
input_front input_front_window();
