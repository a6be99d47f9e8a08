// The falling and landing step at any frame rate: the fall speed and the
// shortest move the game's step takes are scaled to the real frame time,
// the players the versus frame carries itself are left to it, and the steps
// and landings can be logged.
#pragma once

// Tests only: the counters, the landing table and the cached switches back
// to their start.
void fall_step_reset();
