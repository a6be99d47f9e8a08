// The extra player's own, ranged and arrow weapons.
#include "mods/coop_combat/extra_weapons.h"

#include <cstdint>

bool coop_ranged_model(uint32_t) { return false; }
uint32_t coop_hero_ranged_model() { return 0; }
void coop_p2_extra_weapons_ext(uint32_t) {}
uint32_t coop_p2_bow() { return 0; }
uint32_t coop_p2_weapon_sink() { return 0; }
uint32_t coop_p2_arrow() { return 0; }
uint32_t coop_p2_arrow_for(uint32_t) { return 0; }
uint32_t coop_p2_ranged_copy(uint32_t) { return 0; }
void coop_p2_bow_attached(uint32_t) {}
