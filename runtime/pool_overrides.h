// The game's level memory pool and its system-library allocation, replaced
// around the translated bodies: the pool may grow up to 48 MB, requests the
// pool cannot serve (and, in crowded co-op games, requests that would take it
// below a floor) come from "spill memory" (the memory above the contiguous
// window, or a block of the window), and the pool's takers can be traced.
// The overrides are the guest functions sub_000F89F0, sub_000E6AE0,
// sub_000E6B50, sub_000E6BD0, sub_000E6CE0 and sub_000E6D30.
#pragma once
#include <atomic>
#include <cstdint>

// Spill memory: guest base (0 = none yet), size, whether it lies above the
// window, bytes handed out in the current level, and that level (-1 after a
// release).
extern uint32_t pool_spill_base, pool_spill_size, pool_spill_high;
extern std::atomic<uint32_t> pool_spill_used;
extern int32_t pool_spill_lv;
// Bytes at the front of the memory above the window already claimed (the
// game's moved push buffer); spill memory there starts behind them.
extern uint32_t mk_high_front;

// Claims `bytes` at the front of the memory above the window for the moved
// push buffer: its guest address, or 0 when that memory is absent, spill
// memory already lies there, or the claim would pass half of it. The
// in-use mark rises to the new front; the block is not zeroed here.
uint32_t pool_high_claim(uint32_t bytes);

// A zeroed block of spill memory of `size` bytes aligned to max(align, 16),
// or 0 (size 0 or above 1 MB, spill memory switched off, none to be had, or
// spent). Safe to call from the game thread and the loading thread at once:
// concurrent requests always get disjoint blocks.
uint32_t pool_spill(uint32_t size, uint32_t align, uint32_t caller);
// Nonzero when a request of `size` bytes is to come from spill memory
// before the pool is asked (crowded clone co-op games near the pool's end).
int pool_floor_take(uint32_t size);
// Counts one pool call of `caller` in the takers' table, with the pool's
// bytes left and the arena's byte count before it.
void pool_trace(uint32_t caller, uint32_t left_before, uint32_t arena_before, uint32_t arena_record);
// Zeroes the free bytes the next bottom allocation of `size` bytes will
// take (the pool's bottom, or the selected arena's front while the pool is
// locked); nothing when the request would not fit there. For callers whose
// block is read before it is written: a reset pool keeps the last level's
// data.
void pool_clear_next(uint32_t size);
// Screen changes: window spill memory is given back on the title screen and
// the first screen; memory above the window stays reserved. Either way the
// next level hands out from the start again.
void mk_pool_spill_release();
// Sets spill memory up ahead of need (a 16-byte request), then hands out
// from its start again.
void mk_pool_spill_ready();
// Logs the takers' table (with MK_POOLTRACE).
void mk_pool_dump();

// Tests only: while set, the physical-allocation override runs this in
// place of the system library's body.
extern void (*g_physical_alloc_body_for_tests)();
// Tests only: forgets spill memory (without freeing it), the counters, the
// takers' table and the settings read once.
void pool_overrides_reset_for_tests();
