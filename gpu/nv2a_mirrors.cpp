/*
 * Plays the hardware's side of the NV2A handshake from a repeating pass: it acknowledges status
 * registers, copies fence and counter words within guest memory, ticks frame counters and walks
 * the pushbuffer up to PUT. Registration calls fill small tables, which the pass reads through an
 * atomic count. Walks take g_pb_cs, while single register words rely on atomic operations alone.
 * Beside the pass, a callback ring hands function and context pairs to whoever takes them through
 * the kernel hooks, and those hooks must be connected before the kernel can reach it.
 */
#include "gpu/nv2a_mirrors.h"

#include <cstdio>
#include <mutex>

#include "gpu/nv2a_diag.h"
#include "gpu/pb_front.h"
#include "kernel/hal_services.h"
#include "kernel/time_services.h"
#include "kernel/timer_thread.h"
#include "kernel/waits.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/service_threads.h"

namespace {
// `device` is the guest address of a pointer, not of the structure itself; `a` and `b` are offsets
// added to the pointer read from there. Frame counters use only `a`.
struct mirror_entry {
    uint32_t device, a, b;
};
mirror_entry s_fence[4], s_counter[4], s_frame[4];
std::atomic<int> s_fence_n, s_counter_n, s_frame_n;

// Ring of 64 slots with one always left empty, so head == tail can only mean empty; it holds 63
// callbacks at most.
uint32_t s_cb_fn[64], s_cb_ctx[64];
std::atomic<uint32_t> s_cb_head, s_cb_tail;

std::atomic<uint32_t> s_fb_va, s_fb_pitch;

// Acknowledge thread's own state.
uint32_t s_last_put;
uint64_t s_last_kick_ms, s_last_report_ms, s_last_fb_ms;
uint32_t s_last_fb_sum, s_last_pcrtc;
// False until the first hash, so that one is reported as CHANGED whatever its sum.
bool s_fb_sum_valid;
int s_perf_notes;
}  // namespace

// Milliseconds of the last flip and of the last timed tick; zero means none so far.
std::atomic<uint64_t> g_frame_counter_flip_ms, g_frame_counter_last_ms;
void (*g_ack_kick_seam_for_tests)();

// Checks that a whole 32-bit word at a guest address is backed by memory. The address is widened
// first because a + 4 would wrap near the top of 32 bits: 0xFFFFFFFE would become 2 and pass.
// Values below 0x4000 are refused, which also catches null pointers and small offsets from them.
bool nv2a_usable(uint32_t address) {
    uint64_t a = address;
    if (a < 0x4000) return false;
    if (a + 4 <= g_memory_size && g_xbox_mem_offset) return true;
    if (a >= 0x80000000u && a <= 0x83FFFFFCu) return g_contig_memory != nullptr;
    if (a >= 0x84000000u && a <= 0x87FFFFFCu) return g_contig_high != nullptr;
    return false;
}

// Register words are shared with the guest and the interrupt override: touch
// them with single atomic operations so no concurrently set bit is lost.
static inline uint32_t reg_load(uint32_t a) {
    return __atomic_load_n(gptr<uint32_t>(a), __ATOMIC_RELAXED);
}
static inline void reg_and(uint32_t a, uint32_t v) {
    __atomic_fetch_and(gptr<uint32_t>(a), v, __ATOMIC_RELAXED);
}
static inline void reg_or(uint32_t a, uint32_t v) {
    __atomic_fetch_or(gptr<uint32_t>(a), v, __ATOMIC_RELAXED);
}
static inline void reg_store(uint32_t a, uint32_t v) {
    __atomic_store_n(gptr<uint32_t>(a), v, __ATOMIC_RELAXED);
}

// The entry is written before the count is released, so a reader that acquires the count never
// sees a half-filled slot. The count is loaded and stored in two steps, so registrations must not
// run at the same time. A full table gives -1.
static int add_entry(mirror_entry* table, std::atomic<int>& count, mirror_entry e) {
    int n = count.load();
    if (n >= 4) return -1;
    table[n] = e;
    count.store(n + 1, std::memory_order_release);
    return 0;
}

// The target has one more indirection than the source. With a device pointer of 0x80010000,
// put_off 0x30 and get_off 0x34, the word at 0x80010030 is copied to the address stored at
// 0x80010034.
int xbox_Nv2aMirrorFence(uint32_t device_va, uint32_t put_off, uint32_t get_off) {
    if (add_entry(s_fence, s_fence_n, {device_va, put_off, get_off})) return -1;
    mk_dbg("  NV2A fence mirror: device at 0x%08X, PUT +0x%X -> *(GET +0x%X)\n", device_va, put_off, get_off);
    return 0;
}

int xbox_Nv2aMirrorCounter(uint32_t device_va, uint32_t src_off, uint32_t dst_off) {
    if (add_entry(s_counter, s_counter_n, {device_va, src_off, dst_off})) return -1;
    mk_dbg("  NV2A counter mirror: device at 0x%08X, +0x%X -> +0x%X\n", device_va, src_off, dst_off);
    return 0;
}

int xbox_Nv2aFrameCounter(uint32_t device_va, uint32_t count_off) {
    if (add_entry(s_frame, s_frame_n, {device_va, count_off, 0})) return -1;
    mk_dbg("  Frame counter: device at 0x%08X, count +0x%X @ %d Hz\n", device_va, count_off, 62);
    return 0;
}

// The device pointer is read again on each tick, so a counter may be registered before the guest
// has set it. The add is atomic because flips and the acknowledge pass can both get here.
static void advance_frame_counters() {
    int n = s_frame_n.load(std::memory_order_acquire);
    for (int i = 0; i < n; i++) {
        if (!nv2a_usable(s_frame[i].device)) continue;
        uint32_t counter = rd32(s_frame[i].device) + s_frame[i].a;
        if (nv2a_usable(counter)) __atomic_fetch_add(gptr<uint32_t>(counter), 1u, __ATOMIC_RELAXED);
    }
}

int xbox_Nv2aFrameCounterFlip() {
    uint64_t now = mk_tick_ms();
    // A clock reading of 0 is stored as 1, since 0 stands for no flip yet.
    g_frame_counter_flip_ms.store(now ? now : 1);
    advance_frame_counters();
    return s_frame_n.load();
}

void xbox_SetDisplayFramebuffer(uint32_t va, uint32_t pitch) {
    s_fb_pitch.store(pitch);
    s_fb_va.store(va);
}

uint32_t xbox_GetDisplayFramebuffer(uint32_t* out_pitch) {
    if (out_pitch) *out_pitch = s_fb_pitch.load();
    return s_fb_va.load();
}

// --- callback queue -------------------------------------------------------------------

bool pb_cb_queue(uint32_t fn, uint32_t ctx) {
    uint32_t tail = s_cb_tail.load(std::memory_order_relaxed);
    uint32_t next = (tail + 1) % 64;
    // Full when the next slot is the head: with head 0 and tail 63, next is 0 and the callback is
    // refused.
    if (next == s_cb_head.load(std::memory_order_acquire)) return false;
    s_cb_fn[tail] = fn;
    s_cb_ctx[tail] = ctx;
    // Release, so the consumer that sees the new tail also sees the slot's two words.
    s_cb_tail.store(next, std::memory_order_release);
    return true;
}

int xbox_PbTakeCallback(uint32_t* fn, uint32_t* ctx) {
    uint32_t head = s_cb_head.load(std::memory_order_relaxed);
    if (head == s_cb_tail.load(std::memory_order_acquire)) return 0;
    if (fn) *fn = s_cb_fn[head];
    if (ctx) *ctx = s_cb_ctx[head];
    // Head moves only after the slot was copied out, because moving it lets the producer overwrite
    // the slot.
    s_cb_head.exchange((head + 1) % 64);
    return 1;
}

int xbox_PbCallbacksPending() {
    return s_cb_head.load() != s_cb_tail.load();
}

void xbox_PbWakeIfPending() {
    if (xbox_PbCallbacksPending()) xbox_TimerThreadWake();
}

void xbox_PerfWaitNote(uint32_t flag) {
    if (!flag) return;
    // Called on every guest delay: the thread's id, not a handle of its own.
    const uint32_t id = plat_thread_id();
    // The exchange yields the previous id, so a line is logged only when the thread changes, and
    // eight times at most.
    if (xbox_perf_game_tid.exchange(id) != id && s_perf_notes < 8) {
        s_perf_notes++;
        mk_dbg("  [PERF] the game's frame thread: %lu\n", static_cast<unsigned long>(id));
    }
}

static uint64_t cpustat_pb_ns() {
    return g_cpustat_pb_ns.load();
}

// Once, by whichever of the kick and the acknowledge thread comes first.
static std::atomic<int> s_connected;

void nv2a_mirrors_connect() {
    int expected = 0;
    if (!s_connected.compare_exchange_strong(expected, 1)) return;
    xbox_pb_take_callback_hook = xbox_PbTakeCallback;
    xbox_pb_wake_if_pending_hook = xbox_PbWakeIfPending;
    xbox_cpustat_pb_ns_source = cpustat_pb_ns;
    xbox_set_display_framebuffer_hook = xbox_SetDisplayFramebuffer;
}

void nv2a_front_install() {
    g_nv2a_ack_body = nv2a_ack_thread;
    nv2a_mirrors_connect();
}

void nv2a_front_uninstall_for_tests() {
    g_nv2a_ack_body = nullptr;
    xbox_pb_take_callback_hook = nullptr;
    xbox_pb_wake_if_pending_hook = nullptr;
    xbox_cpustat_pb_ns_source = nullptr;
    xbox_set_display_framebuffer_hook = nullptr;
    // Cleared so that a later install connects the hooks again.
    s_connected.store(0);
}

// --- the acknowledge pass -----------------------------------------------------------------

static void mirror_fences() {
    int n = s_fence_n.load(std::memory_order_acquire);
    for (int i = 0; i < n; i++) {
        const mirror_entry& e = s_fence[i];
        if (!nv2a_usable(e.device)) continue;
        uint32_t dev = rd32(e.device), src = dev + e.a, holder = dev + e.b;
        // Every hop is checked before it is followed, as the guest may not have filled in its
        // pointers yet; such an entry is simply tried again on the next pass.
        if (!nv2a_usable(src) || !nv2a_usable(holder)) continue;
        uint32_t target = rd32(holder);
        if (!nv2a_usable(target)) continue;
        uint32_t v = reg_load(src);
        if (reg_load(target) != v) reg_store(target, v);
    }
}

static void mirror_counters() {
    int n = s_counter_n.load(std::memory_order_acquire);
    for (int i = 0; i < n; i++) {
        const mirror_entry& e = s_counter[i];
        if (!nv2a_usable(e.device)) continue;
        uint32_t dev = rd32(e.device), src = dev + e.a, dst = dev + e.b;
        if (!nv2a_usable(src) || !nv2a_usable(dst)) continue;
        uint32_t v = reg_load(src);
        if (reg_load(dst) != v) reg_store(dst, v);
    }
}

static void frame_counters(uint64_t now) {
    if (!s_frame_n.load()) return;
    uint64_t last = g_frame_counter_last_ms.load();
    // Ticks need a gap of at least 16 ms, about 62 a second: after a tick at 1000, 1015 returns
    // and 1016 goes on.
    if (last && now - last <= 15) return;
    g_frame_counter_last_ms.store(now);
    uint64_t flip = g_frame_counter_flip_ms.load();
    // Flips drive the counters while they keep coming; the timer takes over once 2000 ms have gone
    // by without one, so a count is not advanced from both sources.
    if (!flip || now - flip >= 2000) advance_frame_counters();
}

static void framebuffer_hash(uint64_t now) {
    if (s_last_fb_ms && now - s_last_fb_ms < 1000) return;
    uint32_t pitch = 0, va = xbox_GetDisplayFramebuffer(&pitch);
    if (!va || !pitch || uint64_t{va} + uint64_t{pitch} * 480 > g_memory_size || va < 0x4000) return;
    // Set only after the buffer passed the checks, so a missing one is looked for on each pass
    // instead of once a second.
    s_last_fb_ms = now;
    uint32_t words = pitch * 480 / 4, sum = 0, nonzero = 0;
    for (uint32_t i = 0; i + 1 < words; i += 2) {
        uint32_t t = rd32(va + 4 * i), a = rd32(va + 4 * i + 4);
        // Two steps of sum * 33 + word folded into one, as 1089 is 33 * 33.
        sum = sum * 1089 + t * 33 + a;
        nonzero += (t != 0) + (a != 0);
    }
    mk_dbg("  [FB] 0x%08X sum=%08X nonzero=%u/%u %s\n", va, sum, nonzero, words,
           s_fb_sum_valid && sum == s_last_fb_sum ? "same" : "CHANGED");
    s_last_fb_sum = sum;
    s_fb_sum_valid = true;
}

static void kick(uint64_t now) {
    // Acquire: the words up to put were written before it moved.
    uint32_t put = __atomic_load_n(gptr<uint32_t>(0xFD800040u), __ATOMIC_ACQUIRE);
    // An unmoved PUT is still walked again once more than 2000 ms have passed since the last kick.
    if (put == s_last_put && now - s_last_kick_ms <= 2000) return;
    if (g_ack_kick_seam_for_tests) g_ack_kick_seam_for_tests();
    {
        std::lock_guard<std::mutex> lock(g_pb_cs);
        // Put again, under the lock: a kick of the game's may have walked
        // past the first reading meanwhile (round the ring's end, to a lower
        // address), and a walk to that reading would run the last lap's
        // stale commands.
        put = __atomic_load_n(gptr<uint32_t>(0xFD800040u), __ATOMIC_ACQUIRE);
        nv2a_pb_run(put, reg_load(0xFD800044u));
    }
    if (s_nv2a_trace && (!s_last_report_ms || now - s_last_report_ms > 10000)) {
        s_last_report_ms = now ? now : 1;
        nv2a_pb_scan_report();
    }
    uint32_t get;
    {
        std::lock_guard<std::mutex> lock(g_pb_cs);
        uint32_t g = nv2a_pb_get();
        // A walker position of zero is replaced by PUT, which shows the guest a ring that has
        // caught up.
        get = g ? g : put;
        // Release: a waiter that sees get reach put sees the walk's ring tail.
        __atomic_store_n(gptr<uint32_t>(0xFD800044u), get, __ATOMIC_RELEASE);
        reg_store(0xFD00324Cu, nv2a_pb_subr());
    }
    // Keeps the value read under the lock, the one actually walked to, so a PUT that moved between
    // the two readings does not cause a second walk.
    s_last_put = put;
    s_last_kick_ms = now;
    if (vavodo_cgetenv("VAVODO_NV2A_TRACE"))
        mk_dbg("  [NV2A] DMA_PUT = 0x%08X  DMA_GET = 0x%08X%s\n", put, get, put != get ? "  (GPU behind)" : "");
}

// One round of acknowledgements, mirrors and the kick; without register memory it does nothing.
// Registers are read first and written only when a bit needs changing.
void nv2a_ack_pass() {
    if (!g_nv2a_memory) return;
    uint32_t v = reg_load(0xFD100410u);
    if (v & 0x10000u) reg_and(0xFD100410u, ~0x10000u);
    v = reg_load(0xFD000100u);
    // Keeps bit 24 alone: 0x01100000 becomes 0x01000000.
    if (v & ~0x01000000u) reg_and(0xFD000100u, 0x01000000u);
    for (uint32_t a : {0xFD001100u, 0xFD002100u, 0xFD400100u})
        if (reg_load(a)) reg_store(a, 0);
    if (reg_load(0xFD600100u) > 1) reg_and(0xFD600100u, 1);
    for (uint32_t a : {0xFD002400u, 0xFD003214u})
        if (!(reg_load(a) & 0x10)) reg_or(a, 0x10);
    mirror_fences();
    for (int i = 0; i < g_dsp_ack_count && i < 8; i++)
        if (nv2a_usable(g_dsp_ack[i]) && reg_load(g_dsp_ack[i])) reg_store(g_dsp_ack[i], 0);
    // Pokes are compared on every pass, so a word the guest overwrites gets its set value back.
    for (int i = 0; i < g_poke_count && i < 8; i++)
        if (nv2a_usable(g_poke[i].address) && reg_load(g_poke[i].address) != g_poke[i].value)
            reg_store(g_poke[i].address, g_poke[i].value);
    mirror_counters();
    uint64_t now = mk_tick_ms();
    frame_counters(now);
    if (s_nv2a_trace) framebuffer_hash(now);
    kick(now);
    if (s_nv2a_trace) {
        uint32_t pcrtc = reg_load(0xFD600800u);
        if (pcrtc != s_last_pcrtc) {
            s_last_pcrtc = pcrtc;
            mk_dbg("  [NV2A] PCRTC_START = 0x%08X\n", pcrtc);
        }
    }
    if (g_mcpx_regs && !g_apu_mmio_trapped)
        __atomic_fetch_add(reinterpret_cast<uint32_t*>(g_mcpx_regs + 0x20010), 1u, __ATOMIC_RELAXED);
    if (nv2a_usable(0x960020u)) reg_store(0x960020u, static_cast<uint32_t>(now));
}

// The stop flag is looked at between passes, so a pass under way always finishes before the thread
// ends.
void nv2a_ack_thread() {
    xbox_UnpinServiceThread();
    nv2a_mirrors_connect();
    while (!g_nv2a_ack_stop.load()) {
        nv2a_ack_pass();
        hs_sleep(0, false);
    }
}

// Zero counts are enough to hide the old table entries. The acknowledge thread must not be
// running, since several of these fields are plain variables it uses without a lock.
void nv2a_mirrors_reset_for_tests() {
    s_fence_n.store(0);
    s_counter_n.store(0);
    s_frame_n.store(0);
    s_cb_head.store(0);
    s_cb_tail.store(0);
    s_fb_va.store(0);
    s_fb_pitch.store(0);
    g_frame_counter_flip_ms.store(0);
    g_frame_counter_last_ms.store(0);
    s_last_put = 0;
    s_last_kick_ms = s_last_report_ms = s_last_fb_ms = 0;
    s_last_fb_sum = s_last_pcrtc = 0;
    s_fb_sum_valid = false;
    s_perf_notes = 0;
    xbox_perf_game_tid.store(0);
    xbox_perf_wait_ticks.store(0);
}
