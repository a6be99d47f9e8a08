// Per-player slots: slot 0 is player 2, slot 1 player 3, slot 2 player 4
// (player 1 has none: his values are the [0] halves below, never swapped).
// One slot is live; its values are the per-player section and the [1]
// halves of the two-player arrays. Switching saves them into the live slot's
// block and loads the new slot's block. Game thread only, no locks.
#pragma once
#include <cstddef>
#include <cstdint>

// The pieces outside the section: [0] player 1's, [1] the live slot's.
extern unsigned char coop_snap[2][1280];
extern unsigned char coop_csnap[2][768];
extern int coop_down[2];
extern int coop_down_t[2];
extern int coop_upwatch[2];
extern int coop_herohits[2];
extern int coop_hpmax_set[2];
extern unsigned char coop_sk[2][48];

// One slot's saved copy (`coop_slot_state`): the section's bytes, then
// coop_snap[1], coop_csnap[1], the five [1] ints and coop_sk[1].
size_t coop_slot_state_bytes();
extern unsigned char* coop_slot_mem[3];  // the blocks of slots 0, 1, 2
extern unsigned char* coop_slot_init;    // the pristine block, taken at start-up
extern int coop_slot_cur;                // the live slot

// Takes the pristine block and gives every slot a copy (once).
void coop_slot_ctor();
// Makes slot n live; nothing for n >= 3 (unsigned) or the live slot.
void coop_slot_set(int n);
// Slot n (0 to 2) back to the pristine state; the live slot does not change.
void coop_slot_fresh(int n);
// Copies `length` bytes of a per-player variable at `source` as slot n has
// them: from its block when n is another existing slot and the range lies in
// one piece, else the live bytes.
void coop_slot_peek(int n, const void* source, void* destination, size_t length);

// The slot stack of nested player contexts: each entry is the slot to make
// live again, or -1 for no change.
extern int coop_slot_sp;
extern int coop_slot_ret[8];
void coop_slot_push(int slot);
void coop_slot_pop();
