// The test switches of the extra player's closing phases (closing_tests.cpp;
// the switches themselves are declared with the step's phases in coop_step.h).
#pragma once

// Tests: the switches' program-wide state (the one-in-the-run flag of player
// 1's health test, the hit message) back to start-up; the per-player flags
// start over with the slots.
void coop_closing_tests_reset_for_tests();
