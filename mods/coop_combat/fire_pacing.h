// Fire steps at the 30 Hz pace: three per-frame guest calls (the two blast
// reactions of the character update and the prop damage step) run, per
// object, at most once per 33.333 ms of frame time when frames are shorter;
// the surplus calls from those sites are skipped. Keyed by object, so the
// pace holds across players. Game thread only.
#pragma once
#include <cstdint>

// 1 when the step for `object` may run now, 0 when it is to be skipped.
int fire_due(uint32_t object);
// The [FIRELOG] line for a paced character step on a player's character
// (g_ecx); `tag` names the step.
void fire_log(const char* tag);

// Tests: the pacing table, the cached switches and the budgets back to
// their start.
void fire_pacing_reset_for_tests();
