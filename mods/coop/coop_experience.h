// Kill credit and experience of several players: the kill award override
// (sub_00099D40) chooses whose hero record is current while the game's
// award runs; the history and the checkpoint note let a restart or a reload
// give an extra player back his level experience. Game thread only.
#pragma once
#include <cstdint>

// The older kill path (only with MK_COOP_OLDKILL, only for player 2).
void coop_kill_by(int player, uint32_t enemy);
// Appends (player 1's, the extra player's) level experience to the history.
void coop_xph_note();
// Takes the checkpoint note of both level experiences.
void coop_ckpt_note();

// Tests: the file's program-wide state back to start-up.
void coop_experience_reset_for_tests();
