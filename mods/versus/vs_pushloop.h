// The push-loop watch (with MK_VS_STUCKFIX): a hero held in place by the
// game's own small pushes, sunk under the ground or walking on the spot is
// freed, first with the game's input INP_EXPIRED, then by being set back on
// good ground. The co-op combat's character message handler shares the
// records (vs_pl): it counts the small pushes and undoes them while a hero
// is caught. Game thread only.
#pragma once
#include <cstdint>

// One frame of the watch, for heroes 0 to 3 and the live slot's player.
void vs_pushloop_frame();
// The push record of `character`, or the first free one made his (cleared);
// -1 for no character or when all six are taken.
int vs_pl_find(uint32_t character);

// Tests: the watch's own memories back to their start.
void vs_pushloop_reset_for_tests();
