// Where the lockstep step, the frame hash, the online menu and the lobby plug
// into each other: the functions below stay empty (or do the least that keeps
// a game running) until the work that owns them lands.
#pragma once
#include <cstdint>

#include "input/input_types.h"
#include "mods/net/frame_hash.h"
#include "mods/net/lockstep.h"
#include "mods/net/online_flow.h"
#include "mods/net/relaunch.h"

// The connection: once per record, on the first frame step
// (mods/net/net_connection.cpp).
void mk_net_init();
// The frame hash, the desync check and the clock words: mods/net/frame_hash.h.

// The online menu and the chat line: mods/net/online_menu.h, mods/net/chat_line.h.

// The lobby: its tick (in the lobby, instead of the step), and a received
// progress block put into the game while the lockstep does not run.
void mk_net_lobby_tick_();
void mk_net_save_put();
// The out-of-play tick and the host's save hand-off: mods/net/online_flow.h.
// The received save written to online_save.bin (0 when it cannot be).
int write_save_file();
// The relaunch and the vote's relaunch: mods/net/relaunch.h.
