// Melee blows between versus players: the attack-box hook's blow kinds, the
// judging that queues a blow with its due time (the frame applies it), the
// reach, body and facing rules behind it, the notes of the game's own blows
// and knock-backs, and the statistics and hurt voices of the hits that land.
// Attackers and victims i are 0 (player 1) and 1 (the live extra player);
// player indexes p run 0 to 3. Game thread only.
#pragma once
#include <cstdint>

// The attack box's blow kind k4 (3 a kick) and second argument k2 (6 a kill
// move) of attacker i; k2 also for his player index.
void mk_vs_box_kind(int i, int32_t k2, int32_t k4);
// 1 when attacker i's last box was a kick.
int mk_vs_last_box_kick(int i);
// Judges one attack box of attacker i with the box's damage: queues the blow
// when it will reach.
void mk_vs_swing(int i, int32_t damage);
// Reach and body radius of player i's skin.
float vs_reach(int i);
float vs_body(int i);
// 1 when character b stands in character a's hitting arc.
int vs_in_front(uint32_t a, uint32_t b);
// The game's own blow of the other player landed on player v (0 or 1).
void mk_vs_real_hit(int v);
// The game posted its knock-back to player p's character.
void mk_vs_kb_in(int p);
// A blow between players landed on player v (0 or 1) with `damage`.
void mk_vs_note_hit(int v, int32_t damage, int ranged);
// A level enemy's blow landed on player v (0 or 1).
void mk_vs_note_foe_hit(int v, int32_t damage);

// Tests: the hurt-voice times, the log counters and the live slot's effort
// voice times back to their start.
void vs_swing_reset_for_tests();
