// The versus arenas drawn whole: the world's view test answers in view at
// the draw's call sites while versus plays.
#pragma once

// Tests only: the log mode's sites, counts and clock back to their start.
void versus_cull_reset();
