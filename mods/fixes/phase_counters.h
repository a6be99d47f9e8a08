// Which model, node and view routines run on behalf of which co-op player:
// eleven small game functions count their calls in the row of the co-op
// phase that is live (coop_tn), then run the game's body. Game thread only.
#pragma once
#include <cstdint>

// The co-op trace report: per counted function with a count in the rows of
// player 1 or player 2, one line with both counts; then every count to 0.
void mk_coop_trace_dump();
