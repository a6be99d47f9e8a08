// Downs of players 1 and 2, their voices, the Nightwarden's flight, the health
// cap, getting up, kills and deaths, and the F7 scoreboard: the steps of the
// versus frame between the down marking and the scoreboard. Players are 0
// (player 1) to 3 (player 4); the frame runs with player 2's slot live.
// Game thread only.
#pragma once
#include <cstdint>

// Step 7: player 1 or 2 with health below 1 goes down (flag, time, health 1).
void vs_down_mark();
// Step 9: the down cry (voice 7) on the edge of player 1's and player 2's down.
void vs_down_voices();
// Step 9: a downed Nightwarden runs from his opponent for 1.7 s, then vanishes
// until he stands again.
void vs_flee();
// Step 12: every fighter's maximum health is the versus health, health above
// it is cut, and a downed player 1 or 2 reads 0.
void vs_health_cap();
// Step 13: players the round start revived are stood up from lying.
void vs_get_up();
// Step 14: deaths on the frame a player goes down, and the kill credited.
void vs_kills_frame();
// Step 14: the scoreboard panel while F7 is held.
void vs_board_frame();

// The versus health: MK_VS_HP, else MK_VS_TROLLHP or 4000 in the troll
// battle, else 2000.
int vs_health_max();
// The voice name of player p (0 or 1): his hero's key, "caldrin" when none.
const char* vs_voice_name(int p);
// The player (0 to 3) credited with p's death, -1 none.
int vs_killer_of(int p);
// Writes the scoreboard's text into out (at most size - 1 characters).
void vs_board_text(char* out, int size);

// Per player: set while he is down, cleared once he stands again (or the
// round went on past the get-up window).
extern int32_t vs_was_down[4];

// Tests: the downs' memories, the flight of the live slot and the board's state.
void vs_downs_reset_for_tests();
