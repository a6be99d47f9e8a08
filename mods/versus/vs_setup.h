// The match set-up on a new level instance (the scene wait, the start spots)
// and the late start of players 3 and 4.
#pragma once

void vs_match_setup();
void vs_late_starts();

// Tests: the scene wait.
void vs_setup_reset_for_tests();
