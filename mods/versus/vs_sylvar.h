// The Sylvar in versus: his melee blows judged against the level's enemies
// (a raised shield takes a blow instead of its bearer), his hand weapons
// carried to his reach every frame and moved out of the way of his own
// attack boxes' contact pass; and the two helpers every versus hit uses, the
// impact sound and the kill of a character. Sides: 0 player 1, 1 the extra
// player of the live slot (his twin counting as his character). Game thread
// only.
#pragma once
#include <cstdint>

constexpr int kVsSylvarBoxWeapons = 4;
constexpr int kVsSylvarHands = 24;

// A hand's position before it was moved out of the way.
struct vs_sylvar_spot {
    float x, y, z;
};

// Per side, the weapon objects seen in the Sylvar's attack boxes (0 free);
// emptied on each new level instance.
extern uint32_t vs_sylvar_bw[2][kVsSylvarBoxWeapons];
// The hands moved out of the way for the attack box being tested, with their
// positions before, and how many there are.
extern uint32_t vs_sylvar_hid[kVsSylvarHands];
extern vs_sylvar_spot vs_sylvar_hidden[kVsSylvarHands];
extern int vs_sylvar_nhid;

// Notes a weapon object of the side's attack box (at most four per side).
void mk_vs_sylvar_box_weapon(int side, uint32_t weapon);
// Judges one blow of the side's Sylvar against the level's enemies in the
// arc in front of him: the attack box's damage and blow kind.
void mk_vs_sylvar_blow(int side, int32_t damage, int32_t kind);
// Before the game's contact pass of `attacker`'s box that uses `weapon`:
// moves the Sylvar's other hands 2000 units down; how many were moved.
int mk_vs_sylvar_hide(uint32_t attacker, uint32_t weapon);
// Puts the moved hands back at their heights.
void mk_vs_sylvar_unhide();
// Every frame: both sides' hands carried to the Sylvar's reach, or onto the
// nearest enemy in front of him.
void mk_vs_sylvar_hands();

// The impact of a hit on `character`: noted in the ring of recent impacts,
// its sound played (the versus hero sound, else the game's positional one).
void vs_impact(uint32_t character);
// Kills `character`: health 0, then input 1 through his own state logic (or
// the game's die method with MK_VS_FOEDIEOLD).
void vs_foe_die(uint32_t character);

// Tests: the shared lists and the live slot's blow times, hit record and log
// counters back to their start.
void vs_sylvar_reset_for_tests();
