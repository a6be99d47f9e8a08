// The option pages' input: the pad filter's part (every pad state passes
// mk_opt_filter before the game sees it), the pages' navigation once a frame
// (mk_opt_tick), the pointer over the pages (mk_opt_mouse), the menu sounds,
// leaving the Options screen, starting a co-op or versus game from page 5
// and key capture for bindings. Game thread.
#pragma once
#include <cstdint>

#include "input/input_types.h"
#include "mods/menus/front_end.h"

// Menu bits made from a pad state.
enum opt_menu_bit : uint32_t {
    kBitUp = 0x01, kBitDown = 0x02, kBitLeft = 0x04, kBitRight = 0x08,
    kBitA = 0x10, kBitBack = 0x20, kBitStart = 0x40,
};
uint32_t opt_menu_bits(const xbox_pad_state& pad);

// 1 when the program's pages were drawn within the last 400 ms; ours: and the
// page is not the game's own; the co-op page: and no key is being captured
// and the page is the hub, co-op options, page 5, a player's pad controls or
// the online options.
int mk_opt_up();
int mk_opt_ours();
int mk_opt_coop_page();

// The game's menu sounds: the move sound (cue 2717 left, then 2718 right)
// and the select sound (2717 left).
void mk_opt_move_sound();
void mk_opt_select_sound();

// Sees and may change every pad state before the game does.
void mk_opt_filter(uint32_t port, xbox_pad_state* pad);
// The pages' navigation, once a frame.
void mk_opt_tick();
// The Back item's action.
void back_activate();
// The pointer at (x, y) of the 640 x 480 screen: moved, the button went down
// this frame, the button is down. 1 when the pointer is over the program's
// pages (the game then ignores it).
int mk_opt_mouse(float x, float y, int moved, int clicked, int held);

// State the pad filter, the tick and the pointer share.
extern uint32_t s_held_acc;      // not per player; menu bits of every pad since the last tick
extern uint32_t s_held_last;     // not per player; the bits of the last pad state seen
extern int s_b_block;            // not per player; a back press that acted is still held
extern uint64_t s_quiet_until;   // not per player; pads muted until this tick
extern int s_leave_pending;      // not per player; the Options screen is being left
extern uint64_t s_leave_t;       // not per player
extern int s_mouse_down;         // not per player

// Tests: this file's state back to its start.
void option_input_reset_for_tests();
