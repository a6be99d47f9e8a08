// An extra player's own animation machine, built from his picked hero's
// machine script in the current level's pack: a script state of its own in a
// heap of the slot's, player 1's hero table values, and a machine object on
// that state. Game thread only.
#pragma once
#include <cstdint>

// Builds the machine for the live slot from hero `name`'s script; the guest
// address of the machine, 0 when none was built. Runs with the slot live and
// player 1's guest context in place.
uint32_t coop_machine_from_file(const char* name);

// The machine and script state last built, and the same for each slot.
extern uint32_t coop_fm;
extern uint32_t coop_fm_l;
extern uint32_t coop_fm_x[3];
extern uint32_t coop_fm_lx[3];
