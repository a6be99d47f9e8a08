// Downs of players 1 and 2, their voices, the Nightwarden's flight, the health
// cap, getting up, kills and deaths, and the F7 scoreboard.
#pragma once

void vs_down_mark();
void vs_down_voices();
void vs_flee();
void vs_health_cap();
void vs_get_up();
void vs_kills_frame();
void vs_board_frame();

// Tests: the downs' memories, the flight of each slot and the board's text.
void vs_downs_reset_for_tests();
