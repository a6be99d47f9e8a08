// The versus frame's test and diagnostic switches: forced events at a chosen
// time after "FIGHT!", enemies felled or weakened for a test, and log lines
// about the players and the level's enemies. None acts while unset.
#pragma once

// Runs the switches that sit at `step` of the frame (8 the logs, 11 the
// placements, 17 the enemies, 19 the pickups, 22 the forced events).
void vs_test_switches(int step);

// Tests: the switches' memories back to their start.
void vs_tests_reset_for_tests();
