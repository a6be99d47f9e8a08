// The rules that soften or refuse damage between versus players: the stab
// guard (a player's first two kill moves of a round held off, later ones
// capped), the shield orc's shield (blows halved while it holds, cracks and
// breaks with banners), the game's own hit of a bolt the versus shot queue
// already carries, and the clang of a blocked blow. Players are 0 (player 1)
// to 3 (player 4). Game thread only.
#pragma once
#include <cstdint>

// Called by the co-op hit router for every damage message (type 259) before
// its damage (the i32 at msg + 20) is applied; may lower that damage.
void mk_vs_stab_rule(uint32_t victim, uint32_t msg);
// The damage that remains of a blow on player p after his shield.
int32_t mk_vs_shield_take(int p, int32_t damage);
// 1 when the game's own damage on player v (0 or 1) is a bolt that the
// versus shot queue accounts for, else 0.
int mk_vs_absorb(int v);
// The time (OR 1) of the last blow a shield took, 0 before any.
extern uint32_t vs_sh_hit_t;
// The parry sound at `character`: the versus sound first, else the game's
// positional sound there.
void vs_clang(uint32_t character);

// Tests: the kill-move timing, the shield sound times and the live slot's
// screenshot number back to their start.
void vs_guard_reset_for_tests();
