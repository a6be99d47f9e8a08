// The message queue hooks: the enqueue override (drops of undeliverable
// messages, contact hits credited to the player who dealt them, brain
// message counts, diagnostics) and the posters of animation and brain
// machines, which note per level the machine each character was given.
// Game thread only.
#pragma once
#include <cstdint>

// Credits a contact hit on the enemy character `enemy` by `source` (a
// character or an object) in the enemy's threat record. Answers the credited
// player index (0 player 1, 1 to 3 players 2 to 4), or -1 when the enemy is
// not in the character list or no player dealt the hit.
int coop_threat_hit(uint32_t enemy, uint32_t source);

// Notes the machine poster's arguments ([esp+4] machine, [esp+8] character,
// [esp+12] parameter) in table k (0 animation machines, 1 brain machines).
void coop_mev_note(int k);

// The first `count` (at most 14) guest stack words from [esp] upward whose
// values lie in the game's code, looking at no more than `bytes` bytes;
// places not filled are 0.
struct coop_stack_code {
    uint32_t w[14] = {};
    coop_stack_code(int count, uint32_t bytes);
};

// Tests: the program-wide budgets and counters back to their start.
void message_hooks_reset_for_tests();
