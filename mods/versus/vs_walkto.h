// The walk-to test walker: walks player 1's hero through the waypoints of
// MK_VS_WALKTO as if a player pushed his left stick, over a coarse walk grid
// built from the level's pathmaps. The pad filter gives player 1's stick
// the automatic values while they are on.
#pragma once
#include <atomic>
#include <cstdint>

// One step of the walker for `character` (a guest address) at `now` (ms).
void mk_walkto_tick(uint32_t character, uint32_t now);

// Player 1's automatic left stick: x in the low 16 bits, y in the high 16
// bits, both signed. One word, so that the pad filter's thread never sees
// half an update; the flag is set after the values.
extern std::atomic<uint32_t> mk_p1_autostick;
extern std::atomic<int> mk_p1_autostick_on;

inline uint32_t vs_autostick_pack(int16_t x, int16_t y) {
    return static_cast<uint32_t>(static_cast<uint16_t>(x)) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
}
inline int16_t vs_autostick_x(uint32_t word) { return static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFFu)); }
inline int16_t vs_autostick_y(uint32_t word) { return static_cast<int16_t>(static_cast<uint16_t>(word >> 16)); }

// Tests: the waypoints, the grid and the walk state back to their start
// (they are kept for the whole run otherwise).
void vs_walkto_reset_for_tests();
