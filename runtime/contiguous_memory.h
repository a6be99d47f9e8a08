// The contiguous window (guest 0x80000000, 64 MB): the console's physically
// contiguous memory for textures, pushbuffers and sound buffers. A bump
// cursor plus an address-sorted record table; freed blocks are reused only
// after they have rested, since the GPU and the audio processor may still be
// reading them. Also the bookkeeping of the memory above the window.
// Results are guest addresses; memory handed out is zeroed. Every entry
// point is safe to call from any thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "runtime/address_space.h"

const uint32_t XBOX_CONTIG_BYTES = 0x04000000u;
const uint32_t XBOX_CONTIG_BUMP_TOP = 0x83FE0000u;  // the top 128 KB are never bump-allocated
const uint32_t XBOX_CONTIG_MAX_BLOCKS = 8192;
const uint32_t XBOX_CONTIG_HIGH_BYTES = 0x04000000u;

struct contig_block {
    uint32_t address;
    uint32_t size;
    uint32_t tick;  // when it was freed (milliseconds, clock of runtime/clock.h)
    uint8_t free;
};

// Written under the window's lock; read without it by the size query, which
// the GPU asks for every address it resolves.
extern std::atomic<uint32_t> g_contig_next;
extern contig_block g_cblk[XBOX_CONTIG_MAX_BLOCKS];  // sorted by address
extern int g_cblk_n;
extern std::atomic<uint32_t> g_contig_high_used;
// Set by whoever wants the one-time test fill (VAVODO_CONTIG_TESTFILL) to
// happen on the next allocation.
extern std::atomic<int> xbox_contig_testfill_now;

// Guest address of max(size, 1) bytes rounded up to 4 KB, aligned to `align`
// (at least 4096), or 0 when the window is exhausted.
uint32_t xbox_ContiguousAlloc(uint32_t size, uint32_t align);
// 1 when `address` starts a recorded in-use block (or reuse is off), else 0.
uint32_t xbox_ContiguousFree(uint32_t address);
uint32_t xbox_ContiguousFreeBytes();
uint32_t xbox_ContiguousAllocatedBytes();
// Moves the cursor to the window base + `bytes` and forgets every record.
void xbox_ContiguousSetAllocatedBytes(uint32_t bytes);

// Records the fixed range [address, address + size) (widened to whole 4 KB
// pages; size 0 counts as one page) as an in-use block, for callers that ask
// for memory at a fixed physical place. Refused (0) when the range leaves the
// window or meets memory that is in use or cannot be accounted for; on
// success (1) nothing else is ever handed out over it until it is freed with
// xbox_ContiguousFree(page-aligned start). The memory is not zeroed here.
int xbox_ContiguousReserveRange(uint32_t address, uint32_t size);

// Takes `len` bytes (rounded up to 4 KB) aligned to `align` (at least 4096)
// from a free record that has rested at least `min_age_ms`, splitting off
// what is left, and zeroes them; 0 when none fits or `len` is 0.
uint32_t contig_from_free(uint32_t len, uint32_t align, uint32_t min_age_ms);

// 0x84000000 with 64 MB in *out_size when that memory exists, else 0 and 0.
// `out_size` may be null.
uint32_t xbox_ContiguousHigh(uint32_t* out_size);
void xbox_ContiguousHighSetInUse(uint32_t bytes);
uint32_t xbox_ContiguousHighInUse();

// Back to the start state: cursor, records, counters, the high-water mark,
// and the switches are read again on next use.
void xbox_ContiguousReset();
