// The player context in guest memory. The game knows one player and finds him
// through a set of guest globals (his character pointer, the primary port,
// the hero's gauges, effect words, mode and flags) and the current hero's
// progress record. To let the game act for an extra player, the context
// swaps those bytes: player 1's go into `coop_s1`, the live slot's own copy
// (`coop_s2`, per player, in coop_state.h) goes into guest memory, the game
// runs, and the swap is undone. Contexts never nest: an entry while one is
// live is refused and the call runs in the live context.
//
// Every user: enter; when that returned 1, do the work and leave exactly
// once; when it returned 0, do the work without leaving. Game thread only.
#pragma once
#include <cstdint>

#include "mods/coop/coop_state.h"

// The swapped ranges, in table order; a length of 0 is skipped. The images
// hold the present ranges one after the other from position 0.
struct coop_blk_entry {
    uint32_t address;
    uint32_t length;
};
constexpr int kCoopBlkEntries = 32;
extern coop_blk_entry coop_blk[kCoopBlkEntries];

// The images (coop_s1, every slot's coop_s2), the record area, the depth and
// the entry's notes are co-op state: coop_state.h.

// The HUD popup words noted at entry, to tell after the call whether the
// game started a popup for the extra player.
extern uint32_t coop_pop_t0;  // g:0x004A49BC, the popup word's text
extern float coop_pop_f0;     // g:0x004A5598, its time
extern uint32_t coop_nm_t0;   // g:0x004A4A98, the special move's name
extern float coop_nm_f0;      // g:0x004A55B8, its time

// Counters: entries and leaves through coop_enter_in / coop_leave_in, and
// leash stops.
extern uint32_t coop_n_enter;
extern uint32_t coop_n_leave;
extern uint32_t coop_leash_stops;

// Calls that moved the extra player, per guest function (up to 32).
constexpr int kCoopMvEntries = 32;
extern coop_move_count coop_mv[kCoopMvEntries];
extern int coop_mvn;

// Weapon methods per guest function (up to 64): calls on player 1's weapons
// ([0]) and on the extra player's copies ([1]).
struct coop_wm_entry {
    uint32_t fn;
    uint32_t calls[2];
};
constexpr int kCoopWmEntries = 64;
extern coop_wm_entry coop_wm[kCoopWmEntries];
extern int coop_nwm;

// Player 1's database record, noted at his first database method in clone
// mode (the extra player's twin is prepared from it), and 1 once noted.
extern uint32_t coop_dbrec;
extern uint8_t coop_dbrec_seen;

// --- Core operations (guest memory only) ---

// Reads the range switches once per process; every entry and leave calls it.
void coop_blk_opts();
// Sets the length of every entry with that address to 0.
void coop_blk_off(uint32_t guest_address);
// Bytes of the present ranges in an image (887 with every range on).
uint32_t coop_blk_image_bytes();

// Enters the live slot's context: 1 entered, 0 refused.
int coop_enter_ctx_in();
// The same for one of the live slot's weapon copies.
int coop_enter_weapon_in(uint32_t object);
// The entry of the method wrappers: `object` is the method's `this`.
int coop_enter_in(uint32_t object, uint32_t guest_fn);
// Leaves the live context. A leave without an entered context is ignored.
void coop_leave_in();

// The inline swap of overrides that keep their own bookkeeping: in puts
// player 1's bytes into coop_s1 and the live slot's into guest memory
// (ranges and record area), out saves the live slot's into coop_s2 and puts
// player 1's back. Neither touches coop_depth or the counters.
void coop_ctx_swap_in();
void coop_ctx_swap_out();
// The halves of those swaps: the live bytes of every present range (and the
// record area) into an image, and an image back into guest memory.
void coop_ctx_save(unsigned char* image);
void coop_ctx_load(const unsigned char* image);

// Nonzero while an extra player's context is live (bit 0 of coop_depth).
int coop_in_p2_ctx();
// The 32-bit value at `guest_address` as player `player` (0 player 1, 1 the
// live extra player) has it: the live word when his bytes are live, else
// the saved one; 0 when no present range holds all four bytes.
uint32_t coop_blk_val(int player, uint32_t guest_address);
// The live extra player's effect word n (g:0x0043B22C + 4n).
int coop_p2_pfx(int n);
// Player 1's character pointer as saved in coop_s1.
uint32_t coop_s1_player();
// The live slot's saved image, for readers and writers.
const unsigned char* coop_p2_state();
unsigned char* coop_p2_state_w();

// --- Combined operations (slot and context; what the rest calls) ---

// Switches to the object's owner slot, enters, and remembers the slot to
// return to on the slot stack; a refused entry switches back at once.
int mk_coop_enter(uint32_t object, uint32_t guest_fn);
int mk_coop_enter_weapon(uint32_t object);
// Counts the weapon method and notes the weapon phase first.
int mk_coop_enter_weapon2(uint32_t object, uint32_t guest_fn);
// After a weapon method: the weapon update (0x000905D0) clears the phase.
void mk_coop_weapon_post(uint32_t guest_fn);
int mk_coop_enter_ctx();
// Leaves and pops the slot stack.
void mk_coop_leave();

// Tests: coop_context_reset_for_tests (coop_state.h) puts the range table,
// the cached switches, the counters and the hooks back to their start.
