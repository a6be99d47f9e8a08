// Where the lockstep step, the frame hash, the online menu, the lobby, the
// save hand-off and the relaunch plug into each other: the index of the
// entry points each part calls of the others.
#pragma once
#include <cstdint>

#include "input/input_types.h"
#include "mods/net/frame_hash.h"
#include "mods/net/lockstep.h"
#include "mods/net/online_flow.h"
#include "mods/net/relaunch.h"
#include "mods/net/save_handoff.h"

// The connection: once per record, on the first frame step
// (mods/net/net_connection.cpp).
void mk_net_init();
// The frame hash, the desync check and the clock words: mods/net/frame_hash.h.

// The online menu and the chat line: mods/net/online_menu.h, mods/net/chat_line.h.

// The lobby: its tick (in the lobby, instead of the step).
void mk_net_lobby_tick_();
// The out-of-play tick and the host's hand-off: mods/net/online_flow.h.
// The save's copies, chunks, file and upgrades: mods/net/save_handoff.h.
// The relaunch and the vote's relaunch: mods/net/relaunch.h.
