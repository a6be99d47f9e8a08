// The relaunch: netplay never switches between the lobby and a game, or
// between two games, inside one process. It writes what comes next into the
// environment (the settings block, the slot, the seed, the game's tweaks,
// the co-op and versus switches), starts this program again with its own
// path, command line and working folder, and ends. A start that fails ends
// the online game in this process. Game thread only.
#pragma once
#include "mods/net/net_state.h"
#include "mods/net/relaunch_env.h"
#include "runtime/env.h"

// The relaunch modes.
enum : int {
    kNetRelaunchMenu = 0,       // back to the Online menu, connected again
    kNetRelaunchGame = 1,       // into the online game the settings block describes
    kNetRelaunchHostLeft = 3,   // back to the Online menu, not connected: the host left
    kNetRelaunchHeroesOn = 4,   // back to the Online menu, not connected: the extra heroes on
    kNetRelaunchLevelRunning = 5,  // back to the Online menu, connected: the host's level cannot be rejoined
};
// The note a joiner told that the host's level runs without him shows in the Online menu.
extern const char kNetLevelRunningNote[];
// The mode's text in the relaunch's log line.
const char* net_relaunch_mode_text(int mode);

// The environment changes of a relaunch of `n` into `mode`, in order, into
// `out`. Reads only the record and, through `get`, the pad-script chain
// (MK_NET_NEXTSCRIPT, MK_NET_NEXTSCRIPT2) and the co-op settings' names.
void net_relaunch_env(const net_state& n, int mode, net_env_list* out, const char* (*get)(const char*) = mk_getenv);
// The last change of `name` in `list`: its value, "" for a removal, null
// when the list does not name it (`removed`, when given, says which).
const char* net_env_value(const net_env_list& list, const char* name, bool* removed = nullptr);

// The real start of a new process is armed by the game program's start-up
// (mk_net_startup); until then the relaunch seam's default starts nothing
// and fails, so that a program that only links netplay (a test program)
// never starts itself again by accident.
void net_relaunch_arm();
// Tests only: unarmed again (after a test of the start-up).
void net_relaunch_disarm_for_tests();

// The relaunch into `mode` through the record's relaunch seam: returns only
// when no new process started, after which this process is out of the
// online game.
void net_relaunch(int mode);
// The relaunch a passed vote asks for (1 the level again, else the Online menu).
void mk_net_relaunch_vote(int result);
