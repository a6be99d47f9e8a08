// The script routing's program-wide diagnostics (the overrides themselves
// are declared with every host function in runtime/vavodo.h).
#pragma once

// Tests: the routing's log counters, keys and periods back to their start.
void script_routing_reset_for_tests();
