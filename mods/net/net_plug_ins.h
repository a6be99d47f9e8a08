// Where the lockstep step and the frame hash plug into the frame step, and
// the network pad source. Empty until that work lands.
#pragma once
#include <cstdint>

#include "input/input_types.h"

// The connection: once per record, on the first frame step
// (mods/net/net_connection.cpp).
void mk_net_init();
// The lockstep step, before the game's body (nothing without an online game).
void mk_net_step();
// A passed vote applied at the end of the frame.
void mk_net_vote_apply();
// The frame hash of this frame.
void mk_simhash_frame();

// A peer's frame hash of `step`, from the datagrams of player `slot`.
void check_hash(int slot, uint32_t step, uint32_t hash);

// The network pad source installed for an online game: -1 (the local pad
// answers) until the lockstep step fills pads from the exchanged inputs.
int net_pad_hook(uint32_t port, xbox_pad_state* state);
