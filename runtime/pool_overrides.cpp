/*
 * Wraps the game's pool allocator so that requests the pool cannot or should not serve come from
 * spill memory. The four allocation entry points share pool_alloc, which consults pool_floor_take,
 * runs the translated body, and falls back to pool_spill when the body returns 0. pool_spill only
 * moves a mark forward: blocks are not freed singly, and the mark returns to the start on a level
 * change or release. s_spill_lock guards the placement and the mark, s_trace_lock the takers'
 * table. pool_high_claim must come before spill memory is placed above the window, because it
 * refuses afterwards.
 */
#include "runtime/pool_overrides.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_state.h"
#include "mods/net/frame_clock.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

uint32_t pool_spill_base, pool_spill_size, pool_spill_high;
std::atomic<uint32_t> pool_spill_used;
int32_t pool_spill_lv = -1;
uint32_t mk_high_front;
void (*g_physical_alloc_body_for_tests)();

namespace {

// The pool descriptor of the game.
constexpr uint32_t kTop = 0x006B1CE0;  // end rounded down to 16
constexpr uint32_t kLeft = 0x006B1CE4;
constexpr uint32_t kEndLow = 0x006B1CE8;  // low four bits of the end
constexpr uint32_t kArena = 0x006B1CEC;   // byte: 0 = the main pool
constexpr uint32_t kBottom = 0x006B1CF0;
constexpr uint32_t kSize = 0x006B1CF4;
constexpr uint32_t kEnd = 0x006B1CF8;
constexpr uint32_t kBase = 0x006B1CFC;
constexpr uint32_t kArenaNext = 0x006B1D00;
constexpr uint32_t kArenaRecord = 0x006B1D04;
constexpr uint32_t kScreen = 0x004AD050;
constexpr uint32_t kPoolCreation = 0x000E6E59;  // return address of the pool's system allocation
constexpr uint32_t kGameSize = 0x2000000;
constexpr uint32_t kSpillMax = 0x100000;

// A value starting with '0' counts as off here, while set() accepts it, so MK_POOL_FLOORKB=0
// really gives a floor of 0.
bool on(const char* v) { return v && *v && *v != '0'; }
bool set(const char* v) { return v && *v; }

// Settings read once (forgotten by the tests' reset).
int s_pool_mb = -1, s_floor = -1;

// Clamped to 32..48 and kept after the first read, so the allocation and the later descriptor
// widening agree on the size. 40 stays 40, 64 becomes 48, and text without a number becomes 32.
uint32_t pool_mb() {
    if (s_pool_mb < 0) {
        const char* v = mk_getenv("MK_POOL_MB");
        long mb = set(v) ? std::strtol(v, nullptr, 10) : 32;
        s_pool_mb = static_cast<int>(mb < 32 ? 32 : mb > 48 ? 48 : mb);
    }
    return static_cast<uint32_t>(s_pool_mb);
}

bool spill_low() { return on(mk_getenv("MK_POOL_SPILLLOW")); }

// Without a setting the floor is 1 MB when spill memory can lie above the window, otherwise 192
// KB. The choice is made at the first call and kept.
uint32_t floor_bytes() {
    if (s_floor < 0) {
        const char* kb = mk_getenv("MK_POOL_FLOORKB");
        if (set(kb))
            s_floor = static_cast<int>(std::strtoul(kb, nullptr, 10) * 1024u);
        else
            s_floor = xbox_ContiguousHigh(nullptr) && !spill_low() ? 0x100000 : 0x30000;
    }
    return static_cast<uint32_t>(s_floor);
}

// One lock for setting up and handing out spill memory: the game thread and
// its loading thread both allocate from the pool.
std::mutex s_spill_lock;
int32_t s_tried_lv = -1;
uint32_t s_spent_n, s_spill_n;

// Range check on the guest pointer to the arena's record, made before its first word is read as
// the arena's bytes left.
bool arena_record_valid(uint32_t a) { return a >= 0x10000 && a <= 0x87FFFFFF; }

// Spill memory for the first use; false when none can be had. Under the lock.
bool spill_setup(int32_t level) {
    uint32_t high_size = 0;
    const uint32_t high = xbox_ContiguousHigh(&high_size);
    // The strict comparison keeps the subtraction below from giving zero or wrapping when the
    // claimed front has used everything up.
    if (!spill_low() && high && high_size > mk_high_front) {
        pool_spill_base = high + mk_high_front;
        pool_spill_size = high_size - mk_high_front;
        pool_spill_high = 1;
        mk_dbg("[POOL] spill memory for when the pool is spent: %u MB above the console's memory, at %08X\n",
               high_size >> 20, high);
        return true;
    }
    // A level whose search found nothing is not searched again on each further request.
    if (s_tried_lv == level) return false;
    s_tried_lv = level;
    const char* v = mk_getenv("MK_POOL_SPILLMB");
    long mb = set(v) ? std::strtol(v, nullptr, 10) : 6;
    if (mb < 1) mb = 1;
    if (mb > 63) mb = 63;
    // Settles for less when the window is crowded: by default 6 MB is tried first, then 5, and so
    // on down to 1.
    for (; mb >= 1; mb--) {
        const uint32_t a = xbox_ContiguousAlloc(static_cast<uint32_t>(mb) << 20, 4096);
        if (a == 0) continue;
        pool_spill_base = a;
        pool_spill_size = static_cast<uint32_t>(mb) << 20;
        pool_spill_high = 0;
        mk_dbg("[POOL] spill memory for when the pool is spent: %u MB at %08X\n", static_cast<uint32_t>(mb), a);
        return true;
    }
    return false;
}

// The takers' table.
struct taker {
    uint32_t caller, calls, pool, arena;
};
std::mutex s_trace_lock;
taker s_takers[256];
int pt_n;
uint64_t s_trace_logged;

// The caller holds s_trace_lock; `threshold` is in bytes of pool and arena together.
void log_takers(uint32_t threshold) {
    mk_dbg("[POOLTRACE] pool %u KB left (screen %u); takers:\n", rd32(kLeft) / 1024, rd32(kScreen));
    for (int i = 0; i < pt_n; i++) {
        const taker& t = s_takers[i];
        if (static_cast<uint64_t>(t.pool) + t.arena > threshold)
            mk_dbg("[POOLTRACE]   %06X: %u calls, pool %u KB, arena %u KB\n", t.caller, t.calls, t.pool / 1024,
                   t.arena / 1024);
    }
}

// The four allocation entry points.
enum Entry { kPlain, kAligned, kFromTop, kSecond };
// Indexed by Entry, as are the counters below, so the names must stay in the enum's order.
const char* const kNames[] = {"sub_000E6B50", "sub_000E6BD0", "sub_000E6CE0", "sub_000E6D30"};
uint32_t s_none_n[4], s_copy_n[4];
bool s_drained;

void test_drain() {
    if (!on(mk_getenv("MK_POOL_TESTDRAIN")) || coop_p2_t0 == 0) return;
    const uint64_t now = mk_net_lockstep() ? static_cast<uint64_t>(mk_net_ms()) + 1000000u : mk_tick_ms();
    // The first test keeps the unsigned subtraction from wrapping when the start time lies ahead
    // of this clock.
    if (now < coop_p2_t0 || now - coop_p2_t0 < 20000) return;
    if (rd32(kLeft) <= 0x10000) return;
    wr32(kLeft, 0x10000);
    if (!s_drained) {
        s_drained = true;
        mk_dbg("[POOL] test: the pool drained to 64 KB\n");
    }
}

// Caller and arguments are read before the body runs, because the body pops the return address.
// Spill memory is tried at most once before the body and once after it.
void pool_alloc(Entry entry, void (*body)()) {
    const uint32_t caller = vavodo_caller_ra();
    const uint32_t size = vavodo_arg(0);
    const uint32_t arg1 = entry == kPlain ? 0 : vavodo_arg(1), arg2 = entry == kPlain ? 0 : vavodo_arg(2);
    uint32_t align = 16;
    // Only these two entries take their second word as an alignment, and only from 17 to 4096: 32
    // is used as given, 8192 falls back to 16.
    if ((entry == kAligned || entry == kSecond) && arg1 >= 17 && arg1 <= 4096) align = arg1;
    // The plain allocator takes whole 16-byte units; the others take the bytes asked.
    const uint32_t spill_size = entry == kPlain ? (size > 0xFFFFFFF0u ? 0 : (size + 15) & ~15u) : size;
    const uint32_t left_before = rd32(kLeft);
    const uint32_t record = rd32(kArenaRecord);
    const uint32_t arena_before = arena_record_valid(record) ? rd32(record) : 0;

    test_drain();
    // When spill memory has nothing to give, the request still goes on to the pool, floor or not.
    if (pool_floor_take(size)) {
        const uint32_t a = pool_spill(spill_size, align, caller);
        if (a) {
            vavodo_take_over(a, 0);
            return;
        }
    }

    body();
    const uint32_t result = g_eax;
    const bool trace = on(mk_getenv("MK_POOLTRACE"));
    if (trace) pool_trace(caller, left_before, arena_before, record);
    if (entry != kPlain && trace && (s_oc_building & 1) && s_copy_n[entry] < 60) {
        s_copy_n[entry]++;
        mk_dbg("[POOLCOPY] %s from %06X (%08X %08X %08X) -> %08X, pool -%u\n", kNames[entry], caller, size, arg1,
               arg2, result, left_before - rd32(kLeft));
    }
    if (result) return;
    const uint32_t a = pool_spill(spill_size, align, caller);
    // The body has already returned to the guest's caller, so replacing eax is enough; the path
    // above skips the body and needs vavodo_take_over.
    if (a) {
        g_eax = a;
        return;
    }
    if (s_none_n[entry] < 20) {
        s_none_n[entry]++;
        mk_dbg("[POOL] %s from %06X: none (%u bytes asked; %u KB left, arena %u)\n", kNames[entry], caller, size,
               rd32(kLeft) / 1024, rd8(kArena));
    }
}

}  // namespace

uint32_t pool_spill(uint32_t size, uint32_t align, uint32_t caller) {
    if (size == 0 || size > kSpillMax || on(mk_getenv("MK_POOL_NOSPILL"))) return 0;
    uint32_t address, used;
    {
        std::lock_guard<std::mutex> hold(s_spill_lock);
        const int32_t level = static_cast<int32_t>(coop_level_n);
        if (pool_spill_base == 0 && !spill_setup(level)) return 0;
        // A new level starts again at the base and reuses the same bytes, so no spill block may be
        // relied on past its level.
        if (level != pool_spill_lv) {
            pool_spill_lv = level;
            pool_spill_used.store(0);
        }
        const uint64_t a = align > 16 ? align : 16;
        // Rounds up in 64 bits so that an address near 4 GB cannot wrap. With base 0x1000, 0x18
        // used and alignment 32, the block starts at 0x1020; 16 bytes then make `used` 0x30,
        // padding included.
        const uint64_t at = (static_cast<uint64_t>(pool_spill_base) + pool_spill_used.load() + a - 1) / a * a;
        if (at + size > static_cast<uint64_t>(pool_spill_base) + pool_spill_size) {
            if (s_spent_n++ < 5) mk_dbg("[POOL] spill memory spent too (%u bytes asked from %06X)\n", size, caller);
            // The mark has not moved, so a smaller request may still fit later.
            return 0;
        }
        address = static_cast<uint32_t>(at);
        used = address + size - pool_spill_base;
        pool_spill_used.store(used);
        if (pool_spill_high) {
            const uint32_t high = xbox_ContiguousHigh(nullptr);
            // The in-use mark counts from the start of the high memory, so the claimed front in
            // between is added to `used`.
            xbox_ContiguousHighSetInUse(pool_spill_base - high + used);
        }
        s_spill_n++;
        if (s_spill_n <= 20 || s_spill_n % 256 == 0)
            mk_dbg("[POOL] the pool spent: %u bytes from %06X out of the spill memory (%u KB of it used)\n", size,
                   caller, used / 1024);
    }
    // The block is this caller's alone now: zero it outside the lock.
    const uint32_t words = (size + 3) / 4;
    // Whole words are cleared: 5 bytes asked clear 8. The next block starts on a 16-byte boundary
    // at the earliest, so the excess never reaches it.
    for (uint32_t i = 0; i < words; i++) wr32(address + 4 * i, 0);
    return address;
}

uint32_t pool_high_claim(uint32_t bytes) {
    std::lock_guard<std::mutex> hold(s_spill_lock);
    uint32_t high_size = 0;
    const uint32_t high = xbox_ContiguousHigh(&high_size);
    // Spill memory above the window starts where the front ended at its setup; moving the front
    // afterwards would overlap blocks already handed out.
    if (!high || (pool_spill_base != 0 && pool_spill_high)) return 0;
    if (static_cast<uint64_t>(bytes) + mk_high_front > high_size / 2) return 0;
    const uint32_t address = high + mk_high_front;
    mk_high_front += bytes;
    xbox_ContiguousHighSetInUse(mk_high_front);
    return address;
}

int pool_floor_take(uint32_t size) {
    if (on(mk_getenv("MK_POOL_NOFLOOR"))) return 0;
    if (rd32(kScreen) != 6) return 0;
    if (coop_mode() != 3 || mk_coop_nplayers() <= 2) return 0;
    if (rd8(kArena) != 0) return 0;
    // With a 1 MB floor and 1100 KB left, a request of 100 KB goes to spill memory (1100 < 1124),
    // while one of 76 KB stays with the pool. The 64-bit sum keeps a huge size from wrapping.
    return static_cast<uint64_t>(rd32(kLeft)) < static_cast<uint64_t>(size) + floor_bytes() ? 1 : 0;
}

void pool_trace(uint32_t caller, uint32_t left_before, uint32_t arena_before, uint32_t arena_record) {
    std::lock_guard<std::mutex> hold(s_trace_lock);
    taker* t = nullptr;
    for (int i = 0; i < pt_n; i++)
        if (s_takers[i].caller == caller) t = &s_takers[i];
    // Once 256 callers are known, new ones go uncounted while the known ones still add up.
    if (!t && pt_n < 256) {
        t = &s_takers[pt_n++];
        *t = {caller, 0, 0, 0};
    }
    if (t) {
        t->calls++;
        const uint32_t left = rd32(kLeft);
        // Only a drop counts; a pool that was reset or refilled meanwhile would otherwise add a
        // wrapped difference.
        if (left_before > left) t->pool += left_before - left;
        // The record must be the same one as before the call, or the counts of two different
        // arenas would be compared.
        if (arena_record > 0xFFFF && rd32(kArenaRecord) == arena_record && arena_record_valid(arena_record)) {
            const uint32_t now = rd32(arena_record);
            if (arena_before > now) t->arena += arena_before - now;
        }
    }
    const uint64_t now = mk_tick_ms();
    if (s_trace_logged == 0 || now - s_trace_logged >= 10000) {
        // 0 means nothing logged yet, so a clock reading of 0 is stored as 1.
        s_trace_logged = now ? now : 1;
        log_takers(100000);
    }
}

void pool_clear_next(uint32_t size) {
    // In 64 bits: a size near 4 GB (bad data) fits nowhere rather than
    // wrapping round to a small one.
    const uint64_t n = (uint64_t{size} + 15) & ~uint64_t{15};
    if (rd8(kArena) == 0) {
        // Asks for 16 bytes beyond the rounded size: a size of 20 clears 32 bytes, and only if at
        // least 48 are left.
        if (rd32(kLeft) >= n + 16) vavodo_fill(rd32(kBottom), 0, static_cast<uint32_t>(n));
        return;
    }
    const uint32_t next = rd32(kArenaNext), record = rd32(kArenaRecord);
    if (next != 0 && arena_record_valid(record) && rd32(record) >= n + 16)
        vavodo_fill(next, 0, static_cast<uint32_t>(n));
}

void mk_pool_dump() {
    if (!on(mk_getenv("MK_POOLTRACE"))) return;
    std::lock_guard<std::mutex> hold(s_trace_lock);
    log_takers(50000);
}

void mk_pool_spill_release() {
    std::lock_guard<std::mutex> hold(s_spill_lock);
    if (pool_spill_base == 0) return;
    const uint32_t screen = rd32(kScreen);
    if (screen != 4 && screen != 1) return;
    // Keeping spill memory also keeps its mark and level, so nothing below runs.
    if (on(mk_getenv("MK_POOL_SPILLKEEP"))) return;
    const uint32_t used = pool_spill_used.load();
    if (pool_spill_high) {
        if (used > 16) mk_dbg("[POOL] spill memory free again (%u KB of it used last)\n", used / 1024);
    } else {
        mk_dbg("[POOL] spill memory given back (%u MB, %u KB of it used last)\n", pool_spill_size >> 20, used / 1024);
        xbox_ContiguousFree(pool_spill_base);
        // A base of 0 makes the next pool_spill set spill memory up afresh.
        pool_spill_base = 0;
        pool_spill_size = 0;
    }
    pool_spill_used.store(0);
    pool_spill_lv = -1;
}

void mk_pool_spill_ready() {
    // Called before the lock is taken, because pool_spill takes the same non-recursive mutex
    // itself.
    pool_spill(16, 16, 0);
    std::lock_guard<std::mutex> hold(s_spill_lock);
    // Blocks handed out earlier in the level would be given out a second time after this, so it
    // belongs before the level's first request.
    pool_spill_used.store(0);
}

void pool_overrides_reset_for_tests() {
    std::lock_guard<std::mutex> hold(s_spill_lock);
    // The one place that holds both locks; the other functions here take one at a time, so the
    // order cannot deadlock.
    std::lock_guard<std::mutex> hold_trace(s_trace_lock);
    pool_spill_base = pool_spill_size = pool_spill_high = 0;
    pool_spill_used.store(0);
    pool_spill_lv = s_tried_lv = -1;
    mk_high_front = 0;
    s_pool_mb = s_floor = -1;
    s_spent_n = s_spill_n = 0;
    for (int i = 0; i < 4; i++) s_none_n[i] = s_copy_n[i] = 0;
    s_drained = false;
    pt_n = 0;
    s_trace_logged = 0;
    g_physical_alloc_body_for_tests = nullptr;
}

// The system library's physical allocation: the pool's creation asks for
// the larger pool when MK_POOL_MB wants one. (size, highest address,
// alignment, protection): eax the address; pops 16.
void sub_000F89F0() {
    void (*body)() = g_physical_alloc_body_for_tests ? g_physical_alloc_body_for_tests : sub_000F89F0_gen;
    const uint32_t mb = pool_mb();
    // Other callers of this general allocation, and other sizes, pass through unchanged.
    if (vavodo_caller_ra() != kPoolCreation || vavodo_arg(0) != kGameSize || mb <= 32) {
        body();
        return;
    }
    vavodo_set_arg(0, mb << 20);
    mk_dbg("[POOL] the game's pool asked for as %u MB (32 MB as the game had it)\n", mb);
    body();
    mk_dbg("[POOL] got %08X\n", g_eax);
}

// The pool's (re)initialisation: a pool created larger gets its descriptor
// widened before the body resets it. Pops nothing.
void sub_000E6AE0() {
    const uint32_t base = rd32(kBase), mb = pool_mb();
    // The size test lets the widening happen once: afterwards kSize no longer equals the game's
    // own size. The pool is widened only if it was really allocated.
    if (base != 0 && rd32(kSize) == kGameSize && mb > 32) {
        const uint32_t size = mb << 20, end = base + size;
        wr32(kSize, size);
        wr32(kEnd, end);
        // The end is kept split in two. Base 0x01000008 with 40 MB ends at 0x03800008, giving a
        // low part of 8 and a top of 0x03800000.
        wr32(kEndLow, end & 0xF);
        wr32(kTop, end & ~0xFu);
    }
    sub_000E6AE0_gen();
}

// The pool's allocation entry points: (size) and (size, alignment, third
// word); eax the block or 0; each pops only its return address.
void sub_000E6B50() { pool_alloc(kPlain, sub_000E6B50_gen); }
void sub_000E6BD0() { pool_alloc(kAligned, sub_000E6BD0_gen); }
void sub_000E6CE0() { pool_alloc(kFromTop, sub_000E6CE0_gen); }
void sub_000E6D30() { pool_alloc(kSecond, sub_000E6D30_gen); }
