// Hits on characters: the hit handler's override (applied in the hitter's
// player context, hits that must not count dropped, who hit whom noted) and
// the enemy attack update's override (an enemy fighting the twin tests its
// attack boxes in the extra player's context). Game thread only.
#pragma once
#include <cstdint>

// The hit itself, with the registers of the hit call (victim in g_ecx, the
// message at g_esp + 4): either drops it (eax 0, esp + 8, the game's
// handler not run) or runs the translated handler once.
void coop_hit_in();
// One ring record {victim, co-op clock | 1} of a hit by the live extra
// player; returns its time.
uint32_t coop_p2hit_note(uint32_t victim);
// The enemy captain while a hit of the extra player on him is applied, else 0.
extern uint32_t coop_grosk_hit;

// Tests: the captain note and the live slot's switch caches back to unread.
void character_hits_reset_for_tests();
