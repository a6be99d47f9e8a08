// Opening the pathmaps' walls once a match has begun: walled cells where
// another pathmap goes on, thin walls between open ground and, on the
// volcano level, every wall with ground on both sides. Game thread only.
#pragma once

// Once per level instance after the match began (MK_VS_KEEPSEAMS: never).
void vs_open_seams();

// Tests: the level instance done back to none.
void vs_seams_reset_for_tests();
