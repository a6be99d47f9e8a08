// The screen tick: once at the end of every application frame, in the front
// end and in play. It drives the co-op post-level screens (each extra player
// his own stats and shop visit) and carries the front end's diagnostics.
#pragma once
#include <cstdint>

#include "runtime/guest_context.h"

// The post-level phase, copied every tick for the menu element hook, the pad
// filter and the netplay pad hook: 0 none, 1 the extra players' stats, 2
// player 1's shop, 3 an extra player's shop, 4 every shop done.
extern int mk_coop_post_ph;

void mk_main_tick();
// Application frames that ended on the play screen since the start (a count
// of ticks, on no clock): play's own frames, not the frame steps its
// set-up runs while the level loads.
extern uint32_t mk_play_frames_ended;

namespace fixes {

// The post-level sequence's state.
struct PostLevel {
    int ph;               // the phase (above)
    int cx;               // whose screens run: 0 player 1, 1 to 3 players 2 to 4
    uint32_t hb1;         // player 1's hero byte, taken when the sequence starts
    uint32_t hbx[4];      // per player the hero of his screens, 0 none of his own
    const char* hsk[4];   // per player the extra hero whose shop he gets, or null
    int p1shopseen;       // player 1's shop has been seen running
    int p2shoplog;        // the current extra player's shop has been seen open
    int p2set;            // the stats screen is set up for the current extra player
    int hon;              // the extra heroes' shop is open
    int lt;               // play frames towards the next guest-skin scan
    int lg[4];            // the player's character line is written
};
extern PostLevel g_post_level;

// Clone co-op: the co-op mode 3, or 0 with co-op chosen in the menu.
bool clone_coop();

// Steps of the tick, in its order.
void post_level_reset_on_leave(uint32_t screen);  // screens 1, 4 and 6, with the guest-skin scan
void post_level_sequence(uint32_t screen);        // clone co-op only
void post_level_trace(uint32_t screen);           // closes the sequence
void diagnostics_before_calls(uint32_t screen);   // camera log, shop dump, record watch, sound flags
void diagnostics_pokes_and_dump();                // byte pokes, memory dump
void diagnostics_after_sequence(uint32_t screen, const vavodo_gpr_snapshot& saved);  // screen log, debug jump

// Tests only: every state of the tick and its diagnostics back to its start.
void screen_tick_reset();
void screen_diagnostics_reset();

}  // namespace fixes
