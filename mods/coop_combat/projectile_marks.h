// Projectile ownership in co-op: the launch pre-hook that puts an extra
// player's shot beside him, the marks of the translated projectile routines
// (coop_proj_mark, coop_proj_cur in combat_state.h) and the flight step that
// runs an extra player's projectile in his context. Game thread only.
#pragma once
#include <cstdint>

// Called by the launch override with the guest stack pointer at the launch's
// entry: may replace the start-point argument at [esp+4].
void coop_launch_pre(uint32_t guest_esp);
