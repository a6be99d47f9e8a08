// The stance multipliers the step reads from the current-hero record, shared
// by every player. Game thread only.
#pragma once

// The three multipliers of the current hero (+0x84, +0x88, +0x8C), last read.
extern float coop_stance[3];

void coop_step_notes_reset_for_tests();
