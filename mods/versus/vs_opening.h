// The versus frame's opening steps: the game's control lock released, the
// pause menu's restarts, player 1's hero record held at the top level,
// knock-back glides, the audio gains, broken guards, the music's silence
// watch, the heroes' model centres and player 1's controller port. Game
// thread only, inside the versus frame with player 2's slot live.
#pragma once
#include <cstdint>

// Releases the game's control lock at a level's start (MK_VS_KEEPSTART: never).
void vs_controls_unlock();
// Takes the pause menu's restart request once the match is set up.
void vs_restart_requests();
// Restarts the match (request 1) or the round (request 2).
void vs_restart(int request);
// After the aim targets: the record, glides, gains, broken guards, voice
// tests, the music watch and the frame's test and diagnostic switches.
void vs_gate_opening();
// The model centres of every hero in the match.
void vs_model_centring();
// Holds player 1's controller port for the level instance.
void vs_port_hold();

// Tests: the steps' memories back to their start.
void vs_opening_reset_for_tests();
