// Per-player overrides of character functions: the player's component
// update once for every player, the character input events with the versus
// guard break and knock-back, the actor registration that keeps the co-op
// lists of characters and weapons, and the difficulty the game asks for.
// Game thread only.
#pragma once
#include <cstdint>

// Sends input event `event` to `character` through its input method, the
// guest registers and stack as they were afterwards; the call's eax.
int coop_hero_state(uint32_t character, int event);

// Notes a registered actor: weapons and hero characters into the co-op
// lists, and in ally mode the first friendly hero as player 2's stand-in.
void mk_coop_note_actor(uint32_t actor);

// Puts the co-op difficulty into the game's difficulty byte for one query:
// the game's own byte to write back afterwards, or -1 when nothing changed.
int coop_diff_swap();

// Versus guard state, [0] player 1 and [1] the live extra player: blocks in
// a row, the co-op clock of the last block, and of the last broken guard
// (bit 0 set; 0 never).
extern int vs_guard_n[2];
extern uint32_t vs_guard_t[2];
extern uint32_t vs_guard_broke[2];

// Tests only: the program-wide statics of these overrides back to the start
// (the per-player ones go with the slots).
void coop_character_reset_for_tests();
