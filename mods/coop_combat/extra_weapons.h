// The extra player's own, ranged and arrow weapons: made once per level when
// the script replay first attaches a weapon for him while he plays another
// hero's skin, and the queries the other weapon code asks about them (his
// bow, his arrow, the copy of a ranged weapon, the sink). All of it is for the
// live slot's player. Game thread only.
#pragma once
#include <cstdint>

// The level's ranged weapon models: a weapon object is ranged when its
// placement record's model is one of them.
bool coop_ranged_model(uint32_t model);
// The ranged model of the game's current hero (byte 0x4AB69D, above 4 counts
// as 0): 1, 2 and 3 have one, 0 and 4 none (0).
uint32_t coop_hero_ranged_model();

// Makes his extra weapons for `weapon`, the object AttachToBone attached to
// player 1: ranged copies with his hero's model, an arrow copy and copies of
// `weapon` in the hand slots his hero's own table fills, attached to the twin.
// Once per level and player.
void coop_p2_extra_weapons_ext(uint32_t weapon);

// His bow in this level (the one noted at his set-up first), or 0; never the
// sink while another ranged copy exists.
uint32_t coop_p2_bow();
// The copy standing in for player 1's weapons without a copy of their own:
// the last ranged pair whose source is not player 1's, or 0.
uint32_t coop_p2_weapon_sink();
// His arrow copy in this level, or 0.
uint32_t coop_p2_arrow();
// His arrow copy when `object` is another arrow object, else 0.
uint32_t coop_p2_arrow_for(uint32_t object);
// His copy of the ranged weapon object `object`, or 0.
uint32_t coop_p2_ranged_copy(uint32_t object);
// Notes `bow` as his bow for this level unless one is noted already.
void coop_p2_bow_attached(uint32_t bow);
