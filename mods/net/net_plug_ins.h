// Where the connection, the lockstep step and the frame hash plug into the
// frame step. Empty until that work lands.
#pragma once
#include <cstdint>

// The connection: once per process, on the first frame step.
void mk_net_init();
// The lockstep step, before the game's body (nothing without an online game).
void mk_net_step();
// A passed vote applied at the end of the frame.
void mk_net_vote_apply();
// The frame hash of this frame.
void mk_simhash_frame();

// A peer's frame hash of `step`, from the datagrams of player `slot`.
void check_hash(int slot, uint32_t step, uint32_t hash);
