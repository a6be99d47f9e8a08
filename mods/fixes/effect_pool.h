// The game's effect pool grown from its 64 objects to VAVODO_FX_MAX (512
// unless set) at the first effect start after each pool set-up, the extra
// objects built as the game builds its own in an arena of their own.
#pragma once
#include <cstdint>

// Effect objects the pool holds after the last growth (64 before any).
extern int mk_fx_total;

// Tests only: the growth state, the arena (given back) and the counters to
// their start.
void effect_pool_reset();
