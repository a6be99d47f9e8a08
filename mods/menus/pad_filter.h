// The menus' pad filter: the rule set that rewrites every controller packet
// the game reads (host-added menu entries, pause shortcuts, injected presses,
// the merge of several local pads into player 1's menus). Called through
// pad_filter_all once per successful pad read, on the game thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "input/input_types.h"

// Edits the 22-byte pad record of `port` in place.
void pad_filter(uint32_t port, xbox_pad_state* state);

// Words the filter owns and the pointer, the tick and the co-op select read.
// Set around the filter's own nested reads of other ports.
extern bool s_pad_merging;   // not per player
// Pads blanked during the versus way back to the Versus menu (the pointer's
// overlay reads it on the render thread).
extern std::atomic<bool> s_vs_cover;  // not per player
// Polls left of the unpause pulses after a versus restart request (6 to 0).
extern int s_vs_unpause;     // not per player
// The co-op character select's turn: its step and the player whose turn it
// is (set by the select, 0 while none runs).
extern int s_p2t, s_pk;      // not per player
// Activity marks (ticks with bit 0 set, 0 never): a pad was used, the left
// trigger, the pause cheat triggers, the mouse-steered forward key.
extern int s_pad_used;       // not per player
extern uint64_t s_lt_tick, s_cheat_t, s_fwd_tick;  // not per player
// A mark set less than `ms` ago. Its age is signed: a mark taken in the
// same millisecond as `now` may lie one ahead of it (now | 1).
inline bool mark_within(uint64_t mark, uint64_t now, int64_t ms) {
    return mark && static_cast<int64_t>(now - mark) < ms;
}

// Tests: the filter's state back to its start.
void pad_filter_reset_for_tests();
