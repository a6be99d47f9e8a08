// The listener phases of the extra player's step and the auto-target of his
// brain (listeners.cpp). Game thread only.
#pragma once
#include <cstdint>

// Auto-target changes made so far, all players together (read by the
// diagnostics).
extern uint32_t coop_p2tgt_set;

// Tests: the shared counter back to 0 (the per-player statics go with the
// slot blocks).
void coop_listeners_reset_for_tests();
