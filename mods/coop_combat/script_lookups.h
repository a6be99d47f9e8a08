// The script-command object lookup's co-op rules as functions other hooks
// share (the lookup override itself is declared in runtime/vavodo.h).
#pragma once
#include <cstdint>

// The replay mark: 1 while the replay run for player 2 goes on; otherwise
// marks the current command as having named something player 2 has a copy
// of, and answers 0.
int coop_resolved_hook();

// The IsPlayerWeapon rule for a lookup from `ra` that found `object`: while
// that command runs on one of player 2's weapons, the player pointer counts
// him as the player until the command returns.
void mk_coop_ispw_lookup(uint32_t ra, uint32_t object);

// Tests: the lookup's log counters and tables back to their start.
void script_lookups_reset_for_tests();
