// The per-frame hook's own state (mk_framelog is declared in
// mods/mods_calls.h): the fall rescue's tracked player and history.
#pragma once
#include <cstdint>

// The positions a tracked hero stood at: entry i at slot i mod 64; the
// count may pass 64, the oldest entries are then overwritten.
struct RescueHistory {
    static constexpr uint32_t kSlots = 64;
    float hx[kSlots], hy[kSlots], hz[kSlots];
    uint64_t ht[kSlots];
    uint32_t hn;
};

// The hero fall rescue, one step per drawn frame.
void fall_catch_frame();

// Tests only: the frame hook's state back to its start (switches unread).
void frame_hook_reset();
