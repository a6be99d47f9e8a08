// Safe ground, falls and ring-outs.
#pragma once

void vs_edge_guard();

// Tests: the edge guard's memories.
void vs_edge_reset_for_tests();
