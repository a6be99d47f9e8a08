// The level load for several players: the record loader override filters
// the versus arena, builds copies of the multiplied enemies and a twin of
// player 1's character for each extra player. Game thread only.
#pragma once
#include <cstdint>

// Remembers the key a level record was loaded with.
void coop_note_reckey(uint32_t record, uint32_t key);
// 1 when copies of this character are made.
int coop_mult_kind(uint32_t character);
// How many of each multiplied enemy there are in all (1 to 5).
int coop_enemy_mult();
// Switches the copies' own memory into the pool: 1 when it is in.
int coop_oc_arena_on();
// Switches it out again (after the one build it was switched in for).
void coop_oc_arena_off();
// The copies table empty, its cursors at -1.
void coop_oc_reset();
uint32_t coop_oc_building();
// 1 when the character is the boss Grosk.
int coop_is_grosk(uint32_t character);

// Versus: a record name folded (bit 0x20 set in every character, 47 at
// most) into `out` (48 bytes), and the two hashes of a folded name.
void coop_fold_name(uint32_t name, char out[48]);
uint32_t coop_hash_bomb(uint32_t seed, const char* folded);
uint32_t coop_hash_enemy(uint32_t seed, const char* folded);
