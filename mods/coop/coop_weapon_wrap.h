// The weapon-owner wrapper of a guest weapon method: the override keeps the
// guest function's name and runs its translated body in the context of the
// extra player whose weapon copy `this` (g_ecx) is. A method on player 1's
// weapon is only counted; one on any other object runs as it would alone.
// No method hooks and no probe counters (those belong to characters).
#pragma once
#include <cstdint>

// One wrapped call of the body of weapon method `fn`: counted per weapon
// kind, the owner's slot made live and his bytes swapped in for his copy,
// the body, the weapon update's phase cleared, and all of it undone.
void coop_weapon_call(uint32_t fn, void (*body)());

// The override of weapon method F (translated body Body).
template <uint32_t F, void (*Body)()>
void coop_weapon_wrap() {
    coop_weapon_call(F, Body);
}
