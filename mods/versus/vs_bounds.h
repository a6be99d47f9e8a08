// Arena bounds (the leash, the tower's summit and ring) and level 4's gates.
#pragma once

void vs_leash();
void vs_gates();

// Tests: the leash's and the gates' memories.
void vs_bounds_reset_for_tests();
