// The play screen's flow: the play update's done check and co-op cheat poll,
// the pause screens' logs, the cheat entry's log and the screen switch hook.
#pragma once
#include <cstdint>

// The game polled the cheat entry during this play frame.
extern int mk_cheat_ran;
// How the last play frame ended a sub-screen: 0 none, 1 the pause menu
// reported done, 2 the in-play sub-screen.
extern int s_scr_path;

// Tests only: the cheat flag, the log budgets and the cached switch back to
// their start.
void play_flow_reset();
