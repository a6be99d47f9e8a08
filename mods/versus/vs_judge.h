// The frame's judging of the shots and blows the hit rules queued: each
// entry whose time has come is emptied and then applied when it still lands
// (the target did not walk away, the round is fought, nobody is down, the
// shield rule lets hits count). Duels use player 1 and 2 (0 and 1); team and
// free-for-all matches hand their hits to the four-player rules. Game
// thread only; run by the versus frame with player 2's slot live.
#pragma once
#include <cstdint>

// Every queued shot that is due, in queue order.
void vs_shots_due();
// The four-player blows that are due, then the duel blows of player 1 and 2.
void vs_swings_due();
// A duel hit of `damage` by player a on player v (0 or 1): the shield
// bearer's bonus, the hero shield's share, the statistics, the impact (and
// for a shot its achievement), then the health left with a hit reaction, or
// down at health 1. The health that remains (0 or below when he went down).
int32_t vs_apply_damage(int v, int a, int32_t damage, int ranged);

// Tests: the log counters back to their start.
void vs_judge_reset_for_tests();
