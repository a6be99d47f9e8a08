// Shared by the files of the host controller layer.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "input/pads.h"

// One SDL slot. `open` marks a held controller (tests may hold one without
// an SDL object).
struct sdl_pad_slot {
    bool open;
    plat_sdl_controller* controller;
    int32_t instance;
    uint32_t has_state;
    host_pad_state state;
    uint16_t want_left, want_right;
    uint16_t sent_left, sent_right;
    uint64_t sent_ms;
    uint32_t model;  // PlayStation model: 0, 3, 4 or 5
    char name[64];
};

// Guards s_sp; SDL objects of a slot are opened, closed and rumbled only
// while it is held, so a controller is never used after its close.
extern std::mutex s_sp_lock;
extern sdl_pad_slot s_sp[8];
extern plat_sdl_api s_sdl;

// XInput's functions once loaded (null before).
extern plat_xinput_get_state_fn p_XInputGetState;
extern plat_xinput_set_state_fn p_XInputSetState;
// Reads XInput slot 0 to 3 from its mirror.
uint32_t xi_read(uint32_t slot, host_pad_state* out);
// Records a slot's wanted rumble for the rumble thread and wakes it.
void xi_want_rumble(uint32_t slot, uint32_t value);
// Zeroes every slot's wanted rumble.
void xi_clear_rumble();

// Bumped by pads_reset_for_tests: a thread whose generation is old ends.
extern std::atomic<uint32_t> s_pads_generation;

// The last scan's found list.
uint32_t pads_found_n();
uint32_t pads_found(uint32_t index);

void pads_xinput_reset();
void pads_sdl_reset();
void pads_rumble_reset();
