// The play screen's flow: the cheat entry's log and the screen switch hook.
#pragma once
#include <cstdint>

// The game polled the cheat entry during this play frame.
extern int mk_cheat_ran;

// Tests only: the cheat flag, the log budgets and the cached switch back to
// their start.
void play_flow_reset();
