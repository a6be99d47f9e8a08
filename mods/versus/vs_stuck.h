// Held and stuck players: the jiggle of a player standing still, the wall
// unstick, the turn fix and the held-still watch. Steps of the versus frame,
// for player 1 (coop_first_char) and player 2 (coop_p2); game thread only.
#pragma once
#include <cstdint>

// A standing player's x moved by 0.03 every other frame, so that the
// physics never sleeps under him.
void vs_jiggle();
// Player 2 (and player 1 with MK_VS_UNSTICK) stepped along a wall he is
// pressed against, and put back when the steps lead off the map.
void vs_unstick();
// A player whose facing will not follow the stick: his move blocks cleared.
void vs_turnfix_frame();
// A player pushing his stick without moving: freed with the game's inputs.
void vs_held_watch();

// Player p's (0 player 1, 1 player 2) left stick, -1..1: player 1's from the
// controller record of his port (or the walker's automatic stick while it
// is on), player 2's from the live slot's virtual pad; the pad's button
// word into *buttons when asked.
struct VsStickXY {
    float x, y;
};
VsStickXY vs_player_stick(int p, uint32_t* buttons = nullptr);
// Every kept copy of the character's position (the previous frame's, the
// three further copies and his body's) set to where he stands.
void vs_copies_to_position(uint32_t character);

// Tests: the steps' statics back to their start.
void vs_stuck_reset_for_tests();
