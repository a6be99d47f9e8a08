/*
 * Decodes the command words between the stored position and put, following jumps, calls and
 * returns in guest memory. Depending on the mode, the methods run at once on the walking thread or
 * are copied into a ring, from which the render thread runs them with the same executors. The
 * walking side moves the ring's tail and the render thread its head, so there may be one producer
 * at a time. Sleeping and waiting flags tell either side when the other needs its event set. The
 * settings and the mode are fixed by the first walk and hold until the test reset.
 */
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_mirrors.h"
#include "gpu/pb_front.h"
#include "kernel/time_services.h"
#include "kernel/timer_thread.h"
#include "platform/affinity.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/lookup_tables.h"
#include "runtime/runtime_threads.h"
#include "runtime/service_threads.h"

std::mutex g_pb_cs;
std::atomic<uint32_t> g_pb_runs;
std::atomic<uint64_t> g_perf_pb_ticks, g_perf_rt_ticks, g_cpustat_pb_ns;
void (*g_pb_consumer_delay_for_tests)();
void (*g_pb_ring_empty_seam_for_tests)();

// Masking wraps an index because the entry count is a power of two. Head and tail count entries,
// so the word position is twice the index.
static constexpr uint32_t kMask = PB_RING_ENTRIES - 1;
static constexpr uint32_t kRingWords = PB_RING_ENTRIES * 2;
// Bounds a walk whose jumps form a loop: once this many words are read the walk stops short of put
// and resync moves it there.
static constexpr uint32_t kWalkWordLimit = 0x200000;

// --- walk state (under g_pb_cs) ----------------------------------------------------
static uint32_t s_get;
static bool s_get_valid;
static bool s_in_call;
static uint32_t s_subr;
// The last 16 jumps and calls as address and word, kept for the log of resync. s_flow_n counts on
// past 16; the newest entry is at (s_flow_n - 1) % 16.
static uint32_t s_flow[16][2];
static uint32_t s_flow_n;
// Set by each walk and cleared by its first ring entry. A walk that emits nothing leaves no
// marker, so in ring mode g_pb_runs counts just the walks that put something in the ring, and
// counts them when the render thread gets there.
static bool s_mark_pending;
// Two half-open address ranges that jump and call targets must fall into; the second is copied
// afresh from g_pb_range2_lo and g_pb_range2_hi on each executing or scanning walk.
static uint32_t s_rng1_lo, s_rng1_hi, s_rng2_lo, s_rng2_hi;
static uint32_t s_mem_end;

enum { MODE_UNSET = -1, MODE_SYNC = 0, MODE_RING = 1 };
static std::atomic<int> s_mode{MODE_UNSET};

static struct {
    bool read, exec, trace, inventory, raw, cpustat, scan;
} s_set;

// --- ring ---------------------------------------------------------------------------
static uint32_t* s_ring;  // kRingWords words
static std::atomic<uint32_t> s_ring_head, s_ring_tail;
// Producer's own state. The local tail runs ahead of the published one; the room is a cached count
// of free entries that can be too low but not too high, since the render thread only ever frees
// entries. s_block_entries counts block entries towards the next publication.
static uint32_t s_ring_tail_local, s_ring_room, s_block_entries;
static std::atomic<int> s_rt_sleeping, s_pb_waiting, s_rt_stop;
static hs_object *s_ring_wake, *s_ring_space;
// How long the render thread stays awake after draining the ring (counter ticks).
static uint64_t s_rt_linger_ticks;
static runtime_thread s_render_thread;

// --- inventory ------------------------------------------------------------------------
static pb_seen s_seen[4096];
static int s_seen_n;
// Position in s_seen plus one, by subchannel and method / 4, so that 0 means the pair has not been
// seen.
static uint16_t s_seen_idx[8][2048];
static bool s_seen_full_logged;
uint32_t s_tot_segments, s_tot_words, s_tot_jumps, s_tot_unknown;

static void read_settings() {
    if (s_set.read) return;
    s_set.exec = vavodo_cgetenv("VAVODO_PB_EXEC") != nullptr;
    s_set.trace = vavodo_cgetenv("VAVODO_PB_FLOW") != nullptr;
    s_set.scan = vavodo_cgetenv("VAVODO_PB_SCAN") != nullptr;
    // The inventory counts methods one at a time, so having it on also keeps nv2a_pb_run from
    // sending blocks.
    s_set.inventory = !s_set.exec || s_set.scan || vavodo_cgetenv("VAVODO_PB_INVENTORY") != nullptr;
    s_set.raw = vavodo_cgetenv("VAVODO_PB_NO_RAW") == nullptr;
    s_set.cpustat = vavodo_cgetenv("MK_CPUSTAT") != nullptr;
    s_rng1_lo = 0;
    s_rng1_hi = 0xFFFFFFFFu;
    const char* range = vavodo_cgetenv("VAVODO_PB_RANGE");
    // Takes "low-high" in any base strtoul recognises and moves both into the 0x80000000 window:
    // "0x10000-0x20000" allows targets from 0x80010000 up to, but not including, 0x80020000.
    // Without the second number the upper bound stays open.
    if (range && *range) {
        char* end = nullptr;
        s_rng1_lo = static_cast<uint32_t>(strtoul(range, &end, 0)) | 0x80000000u;
        if (end && *end == '-') s_rng1_hi = static_cast<uint32_t>(strtoul(end + 1, nullptr, 0)) | 0x80000000u;
    }
    s_mem_end = g_contig_high ? 0x87FFFFFCu : 0x83FFFFFCu;
    s_set.read = true;
}

void pb_inventory_note(uint32_t subchannel, uint32_t method) {
    uint16_t& slot = s_seen_idx[subchannel & 7][(method / 4) & 2047];
    if (slot) {
        s_seen[slot - 1].count++;
        return;
    }
    if (s_seen_n >= 4096) {
        if (!s_seen_full_logged) {
            s_seen_full_logged = true;
            mk_dbg("[PB] method table full at %d -- inventory is truncated\n", 4096);
        }
        return;
    }
    s_seen[s_seen_n] = {method, subchannel, 1};
    slot = static_cast<uint16_t>(++s_seen_n);
}

const pb_seen* nv2a_pb_inventory(int* count) {
    if (count) *count = s_seen_n;
    return s_seen;
}

int pb_ring_mode() {
    return s_mode.load();
}

uint64_t pb_render_linger_ticks() {
    return s_rt_linger_ticks;
}

// --- producer -----------------------------------------------------------------------

static void publish_tail() {
    // The words are written before the tail moves, so a render thread that sees the new tail sees
    // them too. The flag must be read after the tail is stored: the render thread sets the flag
    // and then reads the tail again, and in the other order a thread just going to sleep would be
    // missed until its 2 ms wait runs out.
    s_ring_tail.exchange(s_ring_tail_local);
    if (s_rt_sleeping.load()) hs_event_set(s_ring_wake);
}

static void reserve(uint32_t need) {
    // Returns once `need` entries are free, and asks for the head again only when the cached room
    // is too small. One entry stays unused so that equal head and tail mean empty: a head of 10
    // and a tail of 5 leave 4 entries, equal ones 0x7FFFF. A larger need would wait forever.
    if (s_ring_room >= need) return;
    for (;;) {
        s_ring_room = (s_ring_head.load(std::memory_order_acquire) - s_ring_tail_local - 1) & kMask;
        if (s_ring_room >= need) return;
        // The entries written so far must be published before waiting, or the render thread could
        // not see them, would free nothing and the wait would not end.
        publish_tail();
        s_pb_waiting.store(1);
        // Tested again after the flag is set, since the render thread may have moved the head in
        // between without seeing the flag.
        if (((s_ring_head.load(std::memory_order_acquire) - s_ring_tail_local - 1) & kMask) < need)
            hs_wait(s_ring_space, 2, false);
        s_pb_waiting.store(0);
    }
}

static void write_entry(uint32_t a, uint32_t b) {
    reserve(1);
    s_ring[2 * s_ring_tail_local] = a;
    s_ring[2 * s_ring_tail_local + 1] = b;
    s_ring_tail_local = (s_ring_tail_local + 1) & kMask;
    s_ring_room--;
}

// The first entry of a walk is preceded by a kick marker.
static void marker_if_pending() {
    if (!s_mark_pending) return;
    s_mark_pending = false;
    write_entry(PB_MARKER, 0);
}

void pb_emit(uint32_t subchannel, uint32_t method, uint32_t parameter) {
    if (s_mode.load(std::memory_order_relaxed) != MODE_RING) {
        nv2a_pb_exec_method(subchannel, method, parameter);
        return;
    }
    marker_if_pending();
    // A subchannel of at most 7 and a method below 0x2000 give at most 0x71FFC, far below the
    // block codes from 0xFFF00000 up, which is how consume_one tells them apart.
    write_entry((subchannel << 16) | method, parameter);
    // Lets the render thread start while a long walk goes on. A block can carry the tail past a
    // multiple of 4096, so pb_emit_block keeps a count of its own.
    if ((s_ring_tail_local & 4095) == 0) publish_tail();
}

void pb_emit_block(uint32_t code, const uint32_t* words, uint32_t count) {
    // A block is one entry of code and word count, then the words packed two to an entry: 5 words
    // take 1 + 3 entries. The consumer steps by the same sum, so the two must change together.
    uint32_t data_entries = (count + 1) / 2;
    marker_if_pending();
    reserve(data_entries + 1);
    s_ring[2 * s_ring_tail_local] = code;
    s_ring[2 * s_ring_tail_local + 1] = count;
    // The data may run over the ring's end. With the tail at 0x7FFFD and 6 words, start is
    // 0xFFFFC, 4 words fit before the end and the other 2 go to the start of the ring.
    uint32_t start = 2 * ((s_ring_tail_local + 1) & kMask);
    uint32_t first = count < kRingWords - start ? count : kRingWords - start;
    memcpy(s_ring + start, words, first * 4);
    if (count > first) memcpy(s_ring, words + first, (count - first) * 4);
    if (count & 1) s_ring[(start + count) % kRingWords] = 0;
    s_ring_tail_local = (s_ring_tail_local + 1 + data_entries) & kMask;
    s_ring_room -= data_entries + 1;
    s_block_entries += data_entries + 1;
    if (s_block_entries >= 4096) {
        s_block_entries = 0;
        publish_tail();
    }
}

// A block of methods: into the ring, or executed at once on this thread (the
// same executors the render thread runs it with).
static void run_block(bool ring, uint32_t code, const uint32_t* words, uint32_t count) {
    if (ring) {
        pb_emit_block(code, words, count);
    } else if (code == PB_RAW) {
        nv2a_pb_exec_raw(words, count);
    } else if (code == PB_INLINE) {
        nv2a_pb_exec_inline(words, count);
    } else if (code == PB_CONSTS) {
        nv2a_pb_exec_consts(words, count);
    } else {
        nv2a_pb_exec_block(code, words, count, 0);
    }
}

// --- consumer -----------------------------------------------------------------------

static std::vector<uint32_t> s_scratch;

// Calls `fn` on the block's data, in one or two pieces around the ring's end.
template <class F>
static void with_pieces(uint32_t head, uint32_t n, F fn) {
    uint32_t start = 2 * ((head + 1) & kMask);
    uint32_t first = n < kRingWords - start ? n : kRingWords - start;
    // The last argument is the number of words already handed over, which lets the callee place
    // the second piece within the block.
    fn(s_ring + start, first, 0u);
    if (n > first) fn(s_ring, n - first, first);
}

// Executes the entry at `h` and returns how many entries it took, data included; the caller
// advances the head by that. It must match what the producer reserved, or the next read would take
// data for a code.
static uint32_t consume_one(uint32_t h) {
    uint32_t a = s_ring[2 * h], b = s_ring[2 * h + 1];
    if (a == PB_MARKER) {
        g_pb_runs.fetch_add(1, std::memory_order_relaxed);
        return 1;
    }
    if (a >= 0xFFF00000u && a <= 0xFFFDFFFFu) {
        with_pieces(h, b, [a](const uint32_t* w, uint32_t n, uint32_t done) { nv2a_pb_exec_block(a, w, n, done); });
        return 1 + (b + 1) / 2;
    }
    if (a == PB_CONSTS || a == PB_INLINE) {
        with_pieces(h, b, [a](const uint32_t* w, uint32_t n, uint32_t) {
            if (a == PB_CONSTS)
                nv2a_pb_exec_consts(w, n);
            else
                nv2a_pb_exec_inline(w, n);
        });
        return 1 + (b + 1) / 2;
    }
    if (a == PB_RAW) {
        uint32_t start = 2 * ((h + 1) & kMask);
        if (start + b <= kRingWords) {
            nv2a_pb_exec_raw(s_ring + start, b);
        } else {
            // A raw block mixes headers with their data, and the ring's end may fall inside one
            // method. The two pieces are therefore joined in a scratch buffer first; it grows to
            // twice the need so that growing stays rare.
            if (s_scratch.size() < b) s_scratch.resize(2 * static_cast<size_t>(b));
            with_pieces(h, b, [](const uint32_t* w, uint32_t n, uint32_t done) {
                memcpy(s_scratch.data() + done, w, n * 4);
            });
            nv2a_pb_exec_raw(s_scratch.data(), b);
        }
        return 1 + (b + 1) / 2;
    }
    nv2a_pb_exec_method(a >> 16, a & 0xFFFF, b);
    return 1;
}

static void publish_head(uint32_t h) {
    // Moving the head gives the entries back to the producer, which may overwrite them at once, so
    // it must follow their execution. xbox_PbRingEmpty relies on the same order.
    s_ring_head.exchange(h);
    if (s_pb_waiting.load()) hs_event_set(s_ring_space);
}

// A game kicks every few draws: the render thread waits awake a little for
// the next kick after draining the ring, so that the walking thread need not
// wake it once per kick (a costly hand-off, under Wine above all). True when
// the ring has work again or the thread is asked to stop.
static bool work_comes_soon(uint32_t h) {
    const uint64_t until = mk_perf_counter() + s_rt_linger_ticks;
    // The clock is read once per 64 polls. Even with a linger of 0 ticks one round of polls is
    // made.
    do {
        for (int i = 0; i < 64; i++) {
            if (s_ring_tail.load(std::memory_order_acquire) != h || s_rt_stop.load(std::memory_order_relaxed))
                return true;
            hs_cpu_pause();
        }
    } while (mk_perf_counter() < until);
    return false;
}

static void render_thread_body(void*) {
    xbox_UnpinServiceThread();
    if (hs_thread* self = hs_thread_current()) {
        hs_thread_set_priority(self, 1);
        hs_thread_release(self);
    }
    // A stop request is looked at between batches: the entries up to the tail read below are still
    // executed, later ones are not.
    while (!s_rt_stop.load()) {
        uint32_t h = s_ring_head.load(std::memory_order_relaxed);
        uint32_t t = s_ring_tail.load(std::memory_order_acquire);
        if (h == t) {
            if (work_comes_soon(h)) continue;
            // The flag goes up before the tail is read again, the counterpart of the order in
            // publish_tail. The 2 ms limit on the wait also bounds how late a stop or a new tail
            // can be noticed.
            s_rt_sleeping.store(1);
            if (s_ring_tail.load(std::memory_order_acquire) == h) hs_wait(s_ring_wake, 2, false);
            s_rt_sleeping.store(0);
            continue;
        }
        uint64_t t0 = mk_perf_counter();
        uint32_t since = 0;
        while (h != t) {
            if (g_pb_consumer_delay_for_tests) g_pb_consumer_delay_for_tests();
            uint32_t used = consume_one(h);
            h = (h + used) & kMask;
            since += used;
            // Hands room back during a long batch, so that a producer waiting on a full ring need
            // not wait for the whole batch.
            if (since >= 1024) {
                since = 0;
                publish_head(h);
            }
        }
        publish_head(h);
        g_perf_rt_ticks.fetch_add(mk_perf_counter() - t0, std::memory_order_relaxed);
    }
}

static bool ring_start() {
    // 0.2 ms, what one wake-up costs under Wine; only while the kicking game
    // thread has a processor of its own (on one, the spin keeps it out).
    uint64_t process = 0, system = 0;
    const bool apart = plat_process_affinity(&process, &system) && std::popcount(process) > 1;
    // A 5000th of a second: at 10,000,000 ticks per second this is 2000 ticks.
    s_rt_linger_ticks = apart ? mk_perf_frequency() / 5000 : 0;
    s_ring = static_cast<uint32_t*>(lookup_table_alloc(uint64_t{kRingWords} * 4));
    s_ring_wake = hs_event_create(false, false);
    s_ring_space = hs_event_create(false, false);
    if (s_ring && s_ring_wake && s_ring_space) {
        s_rt_stop.store(0);
        if (runtime_thread_start(s_render_thread, "render thread", render_thread_body, nullptr, [](void*) {
                s_rt_stop.store(1);
                hs_event_set(s_ring_wake);
            }))
            return true;
    }
    // Anything missing undoes the rest, and the false result makes nv2a_pb_run fall back to
    // executing on the walking thread.
    lookup_table_free(s_ring, uint64_t{kRingWords} * 4);
    s_ring = nullptr;
    if (s_ring_wake) hs_close(s_ring_wake);
    if (s_ring_space) hs_close(s_ring_space);
    s_ring_wake = s_ring_space = nullptr;
    return false;
}

// --- the walk ---------------------------------------------------------------------------

static bool in_ranges(uint32_t target) {
    return (target >= s_rng1_lo && target < s_rng1_hi) || (target >= s_rng2_lo && target < s_rng2_hi);
}

// Gives up on the words between the lost position and put and goes on from put at the next walk.
// The log shows the latest jumps, newest first, and 40 words from 32 bytes below put. The call
// state is dropped too, so that a later return does not go to an old address.
static void resync(uint32_t put) {
    mk_dbg("  [PB] GPU fetch lost its place (GET %08X, PUT %08X); resyncing\n", s_get, put);
    uint32_t n = s_flow_n < 16 ? s_flow_n : 16;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t* f = s_flow[(s_flow_n - 1 - i) % 16];
        mk_dbg("  [PB]   flow -%u: @%08X %08X\n", i, f[0], f[1]);
    }
    uint32_t seg = ((put & 0x8FFFFFFCu) - 32);
    for (uint32_t i = 0; i < 40; i++) {
        uint32_t a = seg + 4 * i;
        mk_dbg("  [PB]   seg+%03X: %08X\n", 4 * i, nv2a_usable(a) ? rd32(a) : 0u);
    }
    s_get = put;
    s_in_call = false;
}

static uint32_t words_available(uint32_t pos, uint32_t put, uint32_t n) {
    // Data of a method may reach past put, where the words are not yet announced. From 0x80001000
    // with put at 0x80001010, 10 words become 4. With put below the position just the end of
    // memory limits the count.
    if (put > pos && (put - pos) / 4 < n) n = (put - pos) / 4;
    uint32_t to_end = pos >= s_mem_end ? 0 : (s_mem_end - pos) / 4;
    return n < to_end ? n : to_end;
}

// A run of plain method headers with all their data, for one raw block.
static uint32_t raw_run(uint32_t pos, uint32_t put) {
    uint32_t limit = put > pos ? put : s_mem_end;
    uint32_t q = pos;
    // The size is tested before each header, so a run can exceed the limit by one method's data
    // but does not cut a method in two.
    while (q < limit && q - pos <= 0x3FFFF) {
        uint32_t h = rd32(q);
        // Stops at jumps, calls, returns and other words that are not plain headers; bit 30, the
        // non-incrementing form, is let through. A header of 0x00080100 has 2 parameters and moves
        // the position on by 12 bytes.
        if (h & 0xA0030003u) break;
        uint64_t end = uint64_t{q} + 4 + 4ull * ((h >> 18) & 0x7FF);
        // A method whose data is not all there is left to the word-by-word path of nv2a_pb_run.
        if (end > limit) break;
        q = static_cast<uint32_t>(end);
    }
    return (q - pos) / 4;
}

void nv2a_pb_run(uint32_t put, uint32_t get) {
    read_settings();
    // The mode is chosen once, on the first executing walk. A ring that cannot be started leaves
    // synchronous mode, not an error.
    if (s_set.exec && s_mode.load() == MODE_UNSET) {
        bool ring = !vavodo_cgetenv("VAVODO_GPU_SYNC") && ring_start();
        s_mode.store(ring ? MODE_RING : MODE_SYNC);
        mk_dbg("  [NV2A] GPU commands %s\n",
               ring ? "recorded as kicked, executed on a render thread of their own" : "executed as kicked");
    }
    const bool ring = s_mode.load() == MODE_RING;
    s_mark_pending = true;
    if (!ring) g_pb_runs.fetch_add(1, std::memory_order_relaxed);
    if (!s_set.exec && !s_set.scan) return;
    uint64_t t0 = mk_perf_counter();
    uint64_t cpu0 = s_set.cpustat ? hs_thread_cpu_ns() : 0;
    // Offsets become addresses in the 0x80000000 window: 0x01234560 turns into 0x81234560. Bit 31
    // is also what the walk loop tests.
    put = (put & 0x0FFFFFFFu) | 0x80000000u;
    if (!s_get_valid) {
        s_get = get ? (get & 0x0FFFFFFFu) | 0x80000000u : put;
        s_get_valid = true;
    }
    uint32_t pos = s_get;
    // A put a little behind the position, in the same 64 KB, counts as already walked: with the
    // position at 0x80012000 and put at 0x80011F00 nothing is done. A put further back is taken
    // for a buffer that has wrapped, and the walk goes on until a jump leads there.
    if ((pos & ~0xFFFFu) == (put & ~0xFFFFu) && put < pos && pos - put < 0x8000) return;
    if (s_set.trace) mk_dbg("  [PBFLOW] run GET %08X -> PUT %08X\n", pos, put);
    s_rng2_lo = g_pb_range2_lo;
    s_rng2_hi = g_pb_range2_hi;
    // Runs of methods go as blocks in both modes: one call for many words.
    const bool blocks = s_set.exec && !s_set.inventory;
    const bool raw = blocks && s_set.raw && !s_set.trace;
    uint32_t words = 0;
    while ((pos & 0x80000000u) && pos != put && words < kWalkWordLimit) {
        if (pos >= s_mem_end) break;
        if (raw) {
            // Takes as many whole methods as it can in one call; 0 means the word here needs the
            // decoding below.
            uint32_t n = raw_run(pos, put);
            if (n) {
                run_block(ring, PB_RAW, gptr<const uint32_t>(pos), n);
                pos += 4 * n;
                words += n;
                continue;
            }
        }
        uint32_t w = rd32(pos);
        words++;
        // The newer jump and the call are told by the low two bits, the older jump by its top
        // three: 0x00010001 and 0x20010000 both lead to 0x80010000.
        const bool jump = (w & 3) == 1, old_jump = (w & 0xE0000003u) == 0x20000000u, call = (w & 3) == 2;
        if (jump || old_jump || call) {
            s_flow[s_flow_n % 16][0] = pos;
            s_flow[s_flow_n % 16][1] = w;
            s_flow_n++;
            if (s_set.trace)
                mk_dbg(jump ? "  [PBFLOW] %08X jump %08X\n"
                            : old_jump ? "  [PBFLOW] %08X oldjump %08X\n" : "  [PBFLOW] %08X call %08X\n",
                       pos, old_jump ? w & 0x1FFFFFFCu : w & ~3u);
            uint32_t target = (w & 0x0FFFFFFCu) | 0x80000000u;
            // The position stays on the jump word, so it differs from put after the loop and
            // resync takes over.
            if (!in_ranges(target)) break;
            if (call) {
                // There is one return address and no stack: a call inside a call replaces it.
                s_subr = pos + 4;
                s_in_call = true;
            }
            pos = target;
            continue;
        }
        if ((w & 0xFFFF0003u) == 0x00020000u) {
            if (s_set.trace) mk_dbg("  [PBFLOW] %08X return (in call %d -> %08X)\n", pos, s_in_call ? 1 : 0, s_subr);
            // Outside a call a return word is skipped like a single idle word.
            if (s_in_call) {
                pos = s_subr;
                s_in_call = false;
            } else {
                pos += 4;
            }
            continue;
        }
        pos += 4;
        if (w & 0x00030003u) continue;
        // A header of 0x00102394 has 4 parameters for subchannel 1, methods 0x394 to 0x3A0. In the
        // non-incrementing form all parameters go to the one method.
        uint32_t n = (w >> 18) & 0x7FF, sub = (w >> 13) & 7, method = w & 0x1FFC;
        const bool ni = (w & 0xE0000000u) == 0x40000000u;
        if (blocks && n >= 2) {
            uint32_t avail = words_available(pos, put, n), code = 0;
            // Incrementing constants must end by 0xC00: 32 words from 0xB80 end exactly there and
            // qualify, 33 do not and are tried as a general block.
            if (sub == 0 && ni && method == 0x1818)
                code = PB_INLINE;
            else if (sub == 0 && (method & 0x1F80) == 0x0B80 && (ni || method + 4 * n <= 0xC00))
                code = PB_CONSTS;
            else if (avail >= 2 && !(ni && sub >= 6))  // those codes would read as reserved ones
                code = pb_block_code(sub, method, ni);
            // What the block took is removed from the count, and the method moves on with it, so
            // the loop below goes on at the right parameter.
            if (code && avail) {
                run_block(ring, code, gptr<const uint32_t>(pos), avail);
                pos += 4 * avail;
                words += avail;
                n -= avail;
                if (!ni) method += 4 * avail;
            }
        }
        for (; n && pos != put && pos < s_mem_end; n--) {
            if (s_set.inventory) pb_inventory_note(sub, method);
            if (s_set.exec) pb_emit(sub, method, rd32(pos));
            pos += 4;
            words++;
            if (!ni) method += 4;
        }
    }
    // Stored before resync, which logs this position and then replaces it with put.
    s_get = pos;
    if (pos != put) resync(put);
    // Makes the rest of the walk visible before the caller writes get; xbox_Nv2aDrained depends on
    // that order.
    if (ring) publish_tail();
    g_perf_pb_ticks.fetch_add(mk_perf_counter() - t0, std::memory_order_relaxed);
    if (s_set.cpustat) g_cpustat_pb_ns.fetch_add(hs_thread_cpu_ns() - cpu0, std::memory_order_relaxed);
}

uint32_t nv2a_pb_get() {
    return s_get & 0x0FFFFFFFu;
}

uint32_t nv2a_pb_subr() {
    // Bit 0 marks an open call and is free because addresses are multiples of 4: a return address
    // of 0x80001004 reads as 0x00001005.
    return s_in_call ? (s_subr & 0x0FFFFFFEu) | 1 : 0;
}

void xbox_Nv2aKickNow() {
    if (!g_nv2a_memory) return;
    nv2a_mirrors_connect();
    std::lock_guard<std::mutex> lock(g_pb_cs);
    // The acknowledge thread reads put and writes get as well.
    uint32_t put = __atomic_load_n(gptr<uint32_t>(0xFD800040u), __ATOMIC_ACQUIRE);
    nv2a_pb_run(put, __atomic_load_n(gptr<uint32_t>(0xFD800044u), __ATOMIC_RELAXED));
    uint32_t g = nv2a_pb_get();
    // The position is still 0 while walks neither execute nor scan; put is written then, so get
    // catches up all the same.
    __atomic_store_n(gptr<uint32_t>(0xFD800044u), g ? g : put, __ATOMIC_RELEASE);
    __atomic_store_n(gptr<uint32_t>(0xFD00324Cu), nv2a_pb_subr(), __ATOMIC_RELAXED);
}

int xbox_PbRingEmpty() {
    if (s_mode.load() != MODE_RING) return 1;
    // The tail first: a head equal to it afterwards has passed every entry
    // published before the call. Read the other way round (as a thread other
    // than the walker may be, while the walk goes on), a stale head could
    // meet a tail that has gone once round the ring since, and a ring still
    // full of unexecuted methods would read as empty.
    const uint32_t tail = s_ring_tail.load();
    if (g_pb_ring_empty_seam_for_tests) g_pb_ring_empty_seam_for_tests();
    return s_ring_head.load() == tail;
}

int xbox_Nv2aDrained() {
    if (!g_nv2a_memory) return 1;
    // The walkers store get (release) after publishing the ring's tail: a
    // get read here at put brings that tail with it, so the ring test below
    // covers the walk's methods.
    const uint32_t put = __atomic_load_n(gptr<uint32_t>(0xFD800040u), __ATOMIC_ACQUIRE);
    return put == __atomic_load_n(gptr<uint32_t>(0xFD800044u), __ATOMIC_ACQUIRE) && xbox_PbRingEmpty();
}

uint64_t xbox_PbWaitProgress(uint32_t ms) {
    uint64_t t0 = mk_perf_counter();
    if (s_mode.load() == MODE_RING) {
        // With the flag up the render thread sets the event at its next head publication, which
        // may come long before the ring is empty. A caller that needs an empty ring has to ask
        // again after the return.
        s_pb_waiting.store(1);
        if (xbox_PbRingEmpty())
            hs_yield();
        else
            hs_wait(s_ring_space, ms, false);
        s_pb_waiting.store(0);
    } else {
        hs_yield();
    }
    uint64_t spent = mk_perf_counter() - t0;
    // The thread's id without a handle of its own (under Wine each handle
    // made and closed is a round trip to its server): the waits poll this.
    if (plat_thread_id() == xbox_perf_game_tid.load()) xbox_perf_wait_ticks.fetch_add(spent);
    return spent;
}

// Keeps position, return address and counts in locals, so the real walk is not moved. With
// execution on, methods run directly on the calling thread, not through the ring. The walk ends at
// `end`, at unusable memory, after 0xFFFFF words, or, with `end` above `start`, 4 MB past the
// start.
int nv2a_pb_scan(uint32_t start, uint32_t end) {
    read_settings();
    if (start == end || (!s_set.exec && !s_set.scan)) return 0;
    if (s_set.trace) mk_dbg("  [PBFLOW] scan %08X..%08X\n", start, end);
    uint32_t pos = start, ret = 0, jumps = 0, outside = 0, words = 0, unknown = 0;
    bool in_call = false;
    while (pos != end && words < 0xFFFFF) {
        if (end > start && pos >= start && pos - start >= 0x400000) break;
        if (!nv2a_usable(pos)) break;  // a diagnostic walk may be handed any pointer
        uint32_t w = rd32(pos);
        words++;
        // With `end` below `start` there is no span to compare with, and all positions count as
        // inside. Otherwise the 257th jump, call or return found outside ends the scan.
        const bool inside = end > start ? pos >= start && pos < end : true;
        const bool jump = (w & 3) == 1 || (w & 0xE0000003u) == 0x20000000u, call = (w & 3) == 2;
        const bool is_return = !jump && !call && (w & 0xFFFF0003u) == 0x00020000u;
        if (jump || call || is_return) {
            if (!inside && ++outside > 256) break;
            if (s_set.trace) mk_dbg("  [PBFLOW]   @%08X %08X (outside=%d ret=%08X)\n", pos, w, outside, ret);
            if (is_return) {
                pos = in_call ? ret : pos + 4;
                in_call = false;
                continue;
            }
            jumps++;
            if (call) {
                ret = pos + 4;
                in_call = true;
            }
            pos = (w & 0x0FFFFFFCu) | 0x80000000u;
            continue;
        }
        pos += 4;
        if (w & 0x00030003u) {
            unknown++;
            if (s_set.trace) mk_dbg("  [PBFLOW]   ?? @%08X %08X\n", pos - 4, w);
            continue;
        }
        uint32_t n = (w >> 18) & 0x7FF, sub = (w >> 13) & 7, method = w & 0x1FFC;
        const bool ni = (w & 0xE0000000u) == 0x40000000u;
        for (; n && pos != end && nv2a_usable(pos) && words < 0xFFFFF; n--) {
            if (s_set.inventory) pb_inventory_note(sub, method);
            if (s_set.exec) nv2a_pb_exec_method(sub, method, rd32(pos));
            pos += 4;
            words++;
            if (!ni) method += 4;
        }
    }
    s_tot_segments++;
    s_tot_words += words;
    s_tot_jumps += jumps;
    s_tot_unknown += unknown;
    return static_cast<int>(jumps);
}

void pb_front_reset_for_tests(uint32_t ring_start) {
    // A render thread that does not stop keeps its ring and events.
    if (!runtime_thread_stop(s_render_thread)) return;
    lookup_table_free(s_ring, uint64_t{kRingWords} * 4);
    s_ring = nullptr;
    if (s_ring_wake) hs_close(s_ring_wake);
    if (s_ring_space) hs_close(s_ring_space);
    s_ring_wake = s_ring_space = nullptr;
    ring_start &= kMask;
    s_ring_head.store(ring_start);
    s_ring_tail.store(ring_start);
    s_ring_tail_local = ring_start;
    // A room of 0 makes the next reserve compute it from the new head and tail. A start of 0x7FFFF
    // puts the very next block's data across the ring's end.
    s_ring_room = s_block_entries = 0;
    s_rt_sleeping.store(0);
    s_pb_waiting.store(0);
    s_mode.store(MODE_UNSET);
    s_get = s_subr = s_flow_n = 0;
    s_get_valid = s_in_call = s_mark_pending = false;
    s_set = {};
    g_pb_runs.store(0);
    s_seen_n = 0;
    memset(s_seen_idx, 0, sizeof s_seen_idx);
    s_seen_full_logged = false;
    s_tot_segments = s_tot_words = s_tot_jumps = s_tot_unknown = 0;
    g_pb_consumer_delay_for_tests = nullptr;
    g_pb_ring_empty_seam_for_tests = nullptr;
}
