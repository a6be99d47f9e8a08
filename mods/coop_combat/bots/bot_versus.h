// The versus bot's choice of whom to fight, shared with the versus aim
// targets. Game thread only.
#pragma once
#include <cstdint>

// The nearest opponent who is up of the player whose character is ch. In a
// match of two players, and when ch is no player's character or nobody is
// left to fight, the default: player 1's character for an extra player
// asking (is_extra nonzero), the live slot's character for player 1.
uint32_t vs_opp_for(uint32_t ch, int is_extra);

// The target step of a match of three or four players for the bot whose
// character is me: revenge on a recent hitter, else the player it fights
// already, else the nearest opponent. Keeps the choice per player and
// returns it, 0 when there is no one to fight.
uint32_t vs4_bot_target(uint32_t me, uint32_t now);
