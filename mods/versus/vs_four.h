// The rules of team and free-for-all matches that the duel frame handles by
// itself (downs, who hit whom, judged hits on players 3 and 4, kicks off the
// edge, whole sides down), and small rules the versus frame shares: the
// match goal, any player's hero key, a model's lost bounds, a hero's
// half-second activity window, hiding a hero with his weapons and the music.
// Players are 0 (player 1) to 3 (player 4); the co-op slot of player p >= 1
// is p - 1. Game thread only.
#pragma once
#include <cstdint>

// Player p down since t (players 3 and 4 through their own slot, switched to
// and back).
void vs4_fall(int p, uint32_t t);
// Victim and attacker numbered 1 to 4: the attacker noted at now OR 1.
void vs4_note_attacker(int victim, int attacker);
// A judged hit of player a on player p: the shield rules, the notes, the
// impact, then the health left or a down since t. `what` names the blow.
void vs4_hurt(int p, int32_t damage, uint32_t t, int a, const char* what);
// Player p went off the edge after a kick at t: once per round.
void vs_kicked_off(int p, uint32_t t);
// 1 when no player of the side has a character standing.
int vs_side_down(int side);
// The match goal: MK_VS_GOAL when set, else the Versus menu's.
int vs_goal();
// Player p's hero key, or an empty text.
const char* vs_skin_of4(int p);
// Puts the bounds centre of a hero's model back at him when it was lost.
void vs_model_centre(uint32_t character);
// Closes push record i's activity window when it is due.
void vs_pl_roll(int i);
// Shows (on != 0) or hides a character and every weapon he owns.
void vs_show(uint32_t character, int on);
// Starts the versus music track again when there is one and a music engine.
void vs_music_play();

// Tests: the log counters back to 0.
void vs_four_reset_for_tests();
