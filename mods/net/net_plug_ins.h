// Where the lockstep step, the frame hash, the online menu and the lobby plug
// into each other: the functions below stay empty (or do the least that keeps
// a game running) until the work that owns them lands.
#pragma once
#include <cstdint>

#include "input/input_types.h"
#include "mods/net/frame_hash.h"
#include "mods/net/lockstep.h"
#include "mods/net/save_handoff.h"

// The connection: once per record, on the first frame step
// (mods/net/net_connection.cpp).
void mk_net_init();
// The frame hash, the desync check and the clock words: mods/net/frame_hash.h.

// The online menu and the chat line: mods/net/online_menu.h, mods/net/chat_line.h.

// The lobby: its tick (in the lobby, instead of the step), and the
// out-of-play tick.
void mk_net_lobby_tick_();
void mk_net_game_over_tick_();
// The host's save hand-off (ends in the relaunch).
void flow_go();
// The save's copies, chunks, file and upgrades: mods/net/save_handoff.h.
// The relaunch into `mode` through the record's relaunch seam: returns only
// when no new process started (always, until the relaunch lands).
void net_relaunch(int mode);
// The relaunch a passed vote asks for (1 the level again, else the Online menu).
void mk_net_relaunch_vote(int result);
