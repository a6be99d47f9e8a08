// The pushbuffer front end: the walk from the get position to the put
// register on the thread that announced the work, and the 4 MB render ring
// (single producer, single consumer) that the render thread drains.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

inline constexpr uint32_t PB_RING_ENTRIES = 0x80000;  // of two words each
inline constexpr uint32_t PB_MARKER = 0xFFFFFFFFu;
inline constexpr uint32_t PB_RAW = 0xFFFE0001u;
inline constexpr uint32_t PB_CONSTS = 0xFFFE0B80u;
inline constexpr uint32_t PB_INLINE = 0xFFFE1818u;

// Serialises walks (the kick and the acknowledge thread both walk).
extern std::mutex g_pb_cs;

// Walk to `put`; `get` seeds the position on the first walk (0: start at put).
// NV2A offsets; the caller holds g_pb_cs.
void nv2a_pb_run(uint32_t put, uint32_t get);
// The walk position as a 28-bit NV2A offset; the subroutine register value.
uint32_t nv2a_pb_get();
uint32_t nv2a_pb_subr();
// Walks from the put register and writes back get and the subroutine register.
void xbox_Nv2aKickNow();
// Put and get equal and the ring empty.
int xbox_Nv2aDrained();
// True in synchronous mode; in ring mode, true only when the render thread
// has executed every method published before the call (any thread may ask).
int xbox_PbRingEmpty();
// Lets the render thread catch up; performance-counter ticks spent on the
// game's frame thread.
uint64_t xbox_PbWaitProgress(uint32_t ms);
// Stand-alone diagnostic decode of one segment; returns the jumps taken.
int nv2a_pb_scan(uint32_t start, uint32_t end);

// Producer side of the ring.
void pb_emit(uint32_t subchannel, uint32_t method, uint32_t parameter);
void pb_emit_block(uint32_t code, const uint32_t* words, uint32_t count);

extern std::atomic<uint32_t> g_pb_runs;
extern std::atomic<uint64_t> g_perf_pb_ticks, g_perf_rt_ticks, g_cpustat_pb_ns;

// Inventory of (subchannel, method) pairs seen by inventory walks.
struct pb_seen {
    uint32_t method, subchannel, count;
};
const pb_seen* nv2a_pb_inventory(int* count);
void pb_inventory_note(uint32_t subchannel, uint32_t method);
extern uint32_t s_tot_segments, s_tot_words, s_tot_jumps, s_tot_unknown;

// 1 in ring mode, 0 in synchronous mode, -1 before the first executing walk.
int pb_ring_mode();
// How long the render thread waits awake for the next kick after draining
// the ring, in performance-counter ticks: 0 for a program on one processor
// (there the spin would keep the kicking thread out), set when the ring starts.
uint64_t pb_render_linger_ticks();

// Tests only: stops the render thread, frees the ring, forgets the walk
// position, the mode and the switches (read again on the next walk). The
// ring starts at entry `ring_start`.
void pb_front_reset_for_tests(uint32_t ring_start = 0);
// Tests only: while set, the render thread calls it before each entry (a slow consumer).
extern void (*g_pb_consumer_delay_for_tests)();
// Tests only: while set, xbox_PbRingEmpty calls it between its two index reads.
extern void (*g_pb_ring_empty_seam_for_tests)();
