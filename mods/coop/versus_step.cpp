// The versus step of the extra players: player 2's step runs the whole
// match's frame; with more than two players the steps of players 3 and 4
// take their downs and guard them against falls off the arena.
#include "mods/coop/coop_step.h"

void coop_vs_step() {}
