// The sound rules of versus and the troll slam: the positional sound by id
// pulls sounds toward the versus camera, hands heroes', enemies' and the
// world's sounds to the versus sound code, and starts the delayed ground
// slam of a troll or Sylvar swing; the plain sound by id logs and can block
// one id. Game thread only.
#pragma once
#include <cstdint>

// When each player's (1 and 2) slam is due on the mk_sim_tick base: odd, 0 none.
extern uint32_t troll_slam_due[2];
// The latest positional sound's id and caller, and the latest one the game
// itself played from the character sound site.
extern uint32_t mk_snd3d_last_id, mk_snd3d_last_from;
extern uint32_t mk_snd3d_hit_id;
extern float mk_snd3d_hit_vol, mk_snd3d_hit_pitch;

// Tests only: every value above and the logs' counts back to their start.
void sound_rules_reset();
