// The frame step's developer logs and dumps, each behind its switch (read on
// first use): the level reset line, memory dumps at level times, the player's
// position, the hero characters of the heap, the player's state, the god
// switch, frame dumps and the memory words at a period.
#pragma once
#include <cstdint>

// A measured frame of 100 ms or more, before the level clock goes back to 0.
void frame_logs_level_reset();
// The level clock moved from `old_level` to `level` by `w` ms this frame.
void frame_logs_level_step(uint32_t old_level, uint32_t level, uint32_t w);
// After the other modifications' per-frame ticks.
void frame_logs_player_step();
// The game and level clocks' moves of this frame.
void frame_logs_dump_step(uint32_t old_game, uint32_t game, uint32_t old_level, uint32_t level);
// Tests only: switches, lists and counts back to their start.
void frame_logs_reset();
