/*
 * Hands out zero-filled blocks of whole pages from the guest's contiguous window. An allocation
 * first looks for a block that was freed long enough ago, then advances a cursor through untouched
 * space, and last falls back to blocks freed more recently. Freeing marks a record and joins it
 * with free neighbours, while a reservation cuts a fixed range out of free or untouched space. All
 * of this works on one table of records under one lock: the functions ending in _locked expect the
 * caller to hold it, and blocks are cleared after it is released.
 */
#include "runtime/contiguous_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

std::atomic<uint32_t> g_contig_next{XBOX_CONTIG_VA};
// The first g_cblk_n records are in use, sorted by address and not overlapping. The binary search
// and the joining of neighbours both depend on that order.
contig_block g_cblk[XBOX_CONTIG_MAX_BLOCKS];
int g_cblk_n;
std::atomic<uint32_t> g_contig_high_used;
std::atomic<int> xbox_contig_testfill_now;

// Guest threads, the timer thread and the loading thread all allocate.
static std::mutex s_contig_lock;

// Read from the environment at the first use under the lock, then kept until xbox_ContiguousReset
// clears them.
struct contig_switches {
    bool read;
    bool reuse;
    bool first_fit;
    bool round;
    bool log;
    bool strict_rest;
    uint32_t testfill_kb;
};
static contig_switches s_sw;
static bool s_testfill_done;
static int s_window_full_logs;

static const uint32_t kRestMs = 3000;
static const uint32_t kRestWhenFullMs = 250;

static void read_switches() {
    if (s_sw.read) return;
    s_sw.reuse = !mk_getenv("VAVODO_CONTIG_NOREUSE");
    s_sw.first_fit = mk_getenv("VAVODO_CONTIG_FIRSTFIT") != nullptr;
    s_sw.round = mk_getenv("VAVODO_CONTIG_ROUND") != nullptr;
    s_sw.log = mk_getenv("VAVODO_CONTIG_LOG") != nullptr;
    s_sw.strict_rest = mk_getenv("VAVODO_CONTIG_STRICTREST") != nullptr;
    const char* fill = mk_getenv("VAVODO_CONTIG_TESTFILL");
    unsigned long kb = fill ? strtoul(fill, nullptr, 10) : 0;
    s_sw.testfill_kb = kb > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(kb);
    s_sw.read = true;
}

static uint32_t now_tick() {
    return static_cast<uint32_t>(mk_tick_ms());
}

// Works in 64 bits so that rounding near the top of the 32-bit range cannot wrap to a low address.
// With align 4096, 0x80001234 becomes 0x80002000.
static uint64_t round_up(uint64_t value, uint32_t align) {
    return (value + align - 1) / align * align;
}

static uint32_t free_bytes_locked() {
    uint64_t sum = 0;
    for (int i = 0; i < g_cblk_n; i++)
        if (g_cblk[i].free) sum += g_cblk[i].size;
    return static_cast<uint32_t>(sum);
}

// Opens `count` empty slots at `index`, moving the records behind it up.
static void open_slots(int index, int count) {
    // The ranges overlap, hence memmove. Callers check first that the table has room for `count`
    // more records.
    std::memmove(&g_cblk[index + count], &g_cblk[index], sizeof(contig_block) * static_cast<size_t>(g_cblk_n - index));
    g_cblk_n += count;
}

static void remove_slot(int index) {
    std::memmove(&g_cblk[index], &g_cblk[index + 1], sizeof(contig_block) * static_cast<size_t>(g_cblk_n - index - 1));
    g_cblk_n--;
}

// Index of the first record whose address is not below `address`.
static int lower_bound(uint32_t address) {
    int lo = 0, hi = g_cblk_n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (g_cblk[mid].address < address)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Picks the smallest free block that fits, or the lowest one with first_fit, and splits it. For
// example, 0x8000 bytes free at 0x80001000, asked for 0x2000 at alignment 0x4000, give the address
// 0x80004000 with a lead of 0x3000 and a tail of 0x3000, so one record becomes three. Returns 0
// when nothing fits.
static uint32_t take_free_locked(uint32_t len, uint32_t align, uint32_t min_age_ms) {
    uint32_t now = now_tick();
    int pick = -1;
    for (int i = 0; i < g_cblk_n; i++) {
        const contig_block& b = g_cblk[i];
        // The unsigned difference stays right when the 32-bit tick wraps between the free and now.
        if (!b.free || now - b.tick < min_age_ms) continue;
        uint64_t lead = round_up(b.address, align) - b.address;
        if (b.size < len + lead) continue;
        if (s_sw.first_fit) {
            pick = i;
            break;
        }
        if (pick < 0 || b.size < g_cblk[pick].size) pick = i;
        // An exact fit cannot be bettered. It also implies a lead of 0, as the size test above has
        // passed.
        if (b.size == len) break;
    }
    if (pick < 0) return 0;

    contig_block b = g_cblk[pick];
    uint32_t a = static_cast<uint32_t>(round_up(b.address, align));
    uint32_t lead = a - b.address;
    uint32_t tail = b.size - lead - len;
    int extra = (lead ? 1 : 0) + (tail ? 1 : 0);
    if (g_cblk_n + extra > static_cast<int>(XBOX_CONTIG_MAX_BLOCKS)) {
        // The table cannot hold the split. With a lead, the returned address would differ from the
        // record's own, and xbox_ContiguousFree finds blocks only by their record's address.
        if (lead) return 0;
        // No room to record the rest: the whole record goes out.
        g_cblk[pick].free = 0;
        return a;
    }
    open_slots(pick + 1, extra);
    int i = pick;
    if (lead) g_cblk[i++] = contig_block{b.address, lead, b.tick, 1};
    g_cblk[i++] = contig_block{a, len, 0, 0};
    // The pieces were freed when the whole was, so they keep its tick.
    if (tail) g_cblk[i] = contig_block{a + len, tail, b.tick, 1};
    return a;
}

// Serves a request from freed blocks alone: the cursor is never moved, and 0 means that no free
// block of the given age fits.
uint32_t contig_from_free(uint32_t len, uint32_t align, uint32_t min_age_ms) {
    // Same units as the allocator, so no record gets a size of 0 or a
    // fraction of a page.
    if (len == 0 || len > 0xFFFFF000u) return 0;
    len = static_cast<uint32_t>(round_up(len, 4096));
    if (align <= 4096) align = 4096;
    uint32_t a;
    {
        std::lock_guard<std::mutex> lock(s_contig_lock);
        read_switches();
        a = take_free_locked(len, align, min_age_ms);
    }
    if (a) vavodo_fill(a, 0, len);
    return a;
}

static void test_fill_locked() {
    if (s_testfill_done || !xbox_contig_testfill_now.load() || !s_sw.testfill_kb) return;
    s_testfill_done = true;
    // Moves the cursor without adding a record, so the skipped bytes can be neither freed nor
    // reused. The end of the window caps it.
    uint64_t next = round_up(uint64_t{g_contig_next} + uint64_t{s_sw.testfill_kb} * 1024, 4096);
    uint64_t end = uint64_t{XBOX_CONTIG_VA} + XBOX_CONTIG_BYTES;
    g_contig_next = static_cast<uint32_t>(next < end ? next : end);
    fprintf(stderr, "  [CONTIG] test: %u KB taken (%u KB used)\n", s_sw.testfill_kb,
            (g_contig_next - XBOX_CONTIG_VA) / 1024);
}

// Never inlined: the log line reports the caller's position relative to it.
__attribute__((noinline)) uint32_t xbox_ContiguousAlloc(uint32_t size, uint32_t align) {
    intptr_t caller = reinterpret_cast<intptr_t>(__builtin_return_address(0));
    // Sizes beyond the window saturate rather than wrap; they fail below.
    uint32_t len = size > 0xFFFFF000u ? 0xFFFFF000u : static_cast<uint32_t>(round_up(size, 4096));
    if (align <= 4096) align = 4096;

    uint32_t result = 0;
    {
        std::lock_guard<std::mutex> lock(s_contig_lock);
        read_switches();
        if (s_sw.round && len >= 0x5000 && len <= 0x8000) len = 0x9000;
        if (len == 0) len = 4096;
        test_fill_locked();

        // A freed block normally rests for kRestMs before it is handed out again; the shorter
        // rests below apply only once the cursor has no room left.
        if (s_sw.reuse) result = take_free_locked(len, align, kRestMs);
        if (!result) {
            uint64_t bump = round_up(g_contig_next, align);
            // Ranges reserved at fixed places may lie above the cursor: step over them.
            int first = lower_bound(static_cast<uint32_t>(bump < 0xFFFFFFFFu ? bump : 0xFFFFFFFFu));
            // Starts one record early, because the block before `first` may begin below the cursor
            // position and still reach past it.
            for (int i = first > 0 ? first - 1 : 0; i < g_cblk_n; i++) {
                uint64_t start = g_cblk[i].address, end = start + g_cblk[i].size;
                if (end <= bump) continue;
                if (start >= bump + len) break;
                // Rounding up again can land inside the next record, so the loop goes on until a
                // record starts at or beyond the end of the request.
                bump = round_up(end, align);
            }
            if (bump + len <= XBOX_CONTIG_BUMP_TOP) {
                result = static_cast<uint32_t>(bump);
                // With a full table the block is still handed out but has no record, so a later
                // xbox_ContiguousFree of it returns 0.
                if (g_cblk_n < static_cast<int>(XBOX_CONTIG_MAX_BLOCKS)) {
                    int at = lower_bound(result);
                    open_slots(at, 1);
                    g_cblk[at] = contig_block{result, len, 0, 0};
                }
                // Anything skipped for alignment now lies below the cursor without a record, so it
                // counts as handed out.
                g_contig_next = result + len;
                if (s_sw.log) {
                    intptr_t self = reinterpret_cast<intptr_t>(&xbox_ContiguousAlloc);
                    fprintf(stderr, "  [CONTIGLOG] +%u at %08X (top %u KB, %d blocks) from rel %lld\n", len, result,
                            (g_contig_next - XBOX_CONTIG_VA) / 1024, g_cblk_n,
                            static_cast<long long>(caller - self));
                }
            }
        }
        if (!result && s_sw.reuse && !s_sw.strict_rest) {
            // Tries the shorter rest before giving up on any rest, so that a block freed a moment
            // ago is used only as the last resort.
            result = take_free_locked(len, align, kRestWhenFullMs);
            if (!result) result = take_free_locked(len, align, 0);
            if (result && s_window_full_logs < 20) {
                s_window_full_logs++;
                fprintf(stderr, "  [CONTIG] window full: %u bytes from a block freed lately\n", len);
            }
        }
        if (!result) {
            fprintf(stderr, "  [CONTIG] arena exhausted (%u requested, %u of %u used, %u free in pieces)\n", len,
                    g_contig_next - XBOX_CONTIG_VA, XBOX_CONTIG_BYTES, free_bytes_locked());
            return 0;
        }
    }
    // The block is the caller's alone from here on.
    vavodo_fill(result, 0, len);
    return result;
}

// Returns 1 when `address` is the start of a recorded block in use, and 0 for an address outside
// the window, inside a block, unrecorded or already free. With reuse switched off the record
// simply stays in use.
uint32_t xbox_ContiguousFree(uint32_t address) {
    if (address < XBOX_CONTIG_VA || address - XBOX_CONTIG_VA >= XBOX_CONTIG_BYTES) return 0;
    std::lock_guard<std::mutex> lock(s_contig_lock);
    read_switches();
    int i = lower_bound(address);
    if (i == g_cblk_n || g_cblk[i].address != address || g_cblk[i].free) return 0;
    if (!s_sw.reuse) return 1;

    uint32_t now = now_tick();
    contig_block& b = g_cblk[i];
    b.free = 1;
    b.tick = now;
    // Joining needs both records free and touching. The merged block takes the new tick, so the
    // older part rests again: a block freed at 1000 and joined at 2500 is ready at 5500. The next
    // record is merged first, as that leaves index i valid for the step below.
    if (i + 1 < g_cblk_n && g_cblk[i + 1].free && g_cblk[i + 1].address == b.address + b.size) {
        b.size += g_cblk[i + 1].size;
        remove_slot(i + 1);
    }
    if (i > 0 && g_cblk[i - 1].free && g_cblk[i - 1].address + g_cblk[i - 1].size == g_cblk[i].address) {
        g_cblk[i - 1].size += g_cblk[i].size;
        g_cblk[i - 1].tick = now;
        remove_slot(i);
    }
    return 1;
}

// Takes a fixed range, widened to whole pages, and returns 1, or returns 0 with the table
// unchanged. The contents are not cleared. Reserving 0x2000 bytes at 0x80004000 inside a free
// block from 0x80000000 to 0x80010000 leaves 0x4000 bytes free before it and 0xA000 after it.
int xbox_ContiguousReserveRange(uint32_t address, uint32_t size) {
    uint64_t lo = address / 4096 * 4096;
    uint64_t hi = round_up(uint64_t{address} + (size ? size : 1), 4096);
    if (lo < XBOX_CONTIG_VA || hi > uint64_t{XBOX_CONTIG_VA} + XBOX_CONTIG_BYTES) return 0;

    std::lock_guard<std::mutex> lock(s_contig_lock);
    read_switches();
    // Every byte below the cursor has been handed out once: only free records
    // may be taken back there. Above it only other reserved ranges can be in the way.
    int first = lower_bound(static_cast<uint32_t>(lo));
    // The record before may start below the range and reach into it, in which case it has to be
    // checked and split too.
    if (first > 0 && uint64_t{g_cblk[first - 1].address} + g_cblk[first - 1].size > lo) first--;
    uint64_t covered = lo;
    int last = first;
    for (; last < g_cblk_n && g_cblk[last].address < hi; last++) {
        const contig_block& b = g_cblk[last];
        if (!b.free) return 0;
        if (b.address > covered && covered < g_contig_next) return 0;  // handed out, never recorded
        covered = uint64_t{b.address} + b.size;
    }
    // The part of the range behind the last record must be untouched space, so it has to start at
    // or above the cursor.
    if (covered < hi && covered < g_contig_next) return 0;

    // The replacement records are built aside, because the moves below would overwrite the ones
    // they are taken from.
    contig_block pieces[3];
    int k = 0;
    if (last > first && g_cblk[first].address < lo) {
        const contig_block& b = g_cblk[first];
        pieces[k++] = contig_block{b.address, static_cast<uint32_t>(lo - b.address), b.tick, 1};
    }
    pieces[k++] = contig_block{static_cast<uint32_t>(lo), static_cast<uint32_t>(hi - lo), 0, 0};
    if (last > first && covered > hi) {
        const contig_block& b = g_cblk[last - 1];
        pieces[k++] = contig_block{static_cast<uint32_t>(hi), static_cast<uint32_t>(covered - hi), b.tick, 1};
    }
    int removed = last - first;
    if (g_cblk_n - removed + k > static_cast<int>(XBOX_CONTIG_MAX_BLOCKS)) return 0;
    // Exactly one of these adjusts the table, so that k slots stand where the `removed` records
    // were and the order by address holds.
    if (k > removed) open_slots(last, k - removed);
    for (int i = removed; i > k; i--) remove_slot(first);
    for (int i = 0; i < k; i++) g_cblk[first + i] = pieces[i];
    return 1;
}

uint32_t xbox_ContiguousFreeBytes() {
    std::lock_guard<std::mutex> lock(s_contig_lock);
    return free_bytes_locked();
}

// The distance the cursor has travelled, not the bytes in use: freed blocks still count, and
// ranges reserved above the cursor do not.
uint32_t xbox_ContiguousAllocatedBytes() {
    return g_contig_next.load(std::memory_order_acquire) - XBOX_CONTIG_VA;
}

void xbox_ContiguousSetAllocatedBytes(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(s_contig_lock);
    // A cursor past the window would wrap into guest RAM.
    g_contig_next = XBOX_CONTIG_VA + (bytes < XBOX_CONTIG_BYTES ? bytes : XBOX_CONTIG_BYTES);
    // Everything below the new cursor counts as handed out for good: without records, those bytes
    // can be neither freed nor reused.
    g_cblk_n = 0;
}

uint32_t xbox_ContiguousHigh(uint32_t* out_size) {
    bool present = g_contig_high != nullptr;
    if (out_size) *out_size = present ? XBOX_CONTIG_HIGH_BYTES : 0;
    return present ? XBOX_HIGH_VA : 0;
}

// Keeps the highest value ever passed in. A failed exchange reloads `seen`, so the loop ends once
// the stored value is at least `bytes`, whichever thread wrote it.
void xbox_ContiguousHighSetInUse(uint32_t bytes) {
    uint32_t seen = g_contig_high_used.load();
    while (bytes > seen && !g_contig_high_used.compare_exchange_weak(seen, bytes)) {
    }
}

uint32_t xbox_ContiguousHighInUse() {
    return g_contig_high_used.load();
}

void xbox_ContiguousReset() {
    std::lock_guard<std::mutex> lock(s_contig_lock);
    g_contig_next = XBOX_CONTIG_VA;
    g_cblk_n = 0;
    g_contig_high_used.store(0);
    xbox_contig_testfill_now.store(0);
    // Clearing `read` along with the rest makes the next call look at the environment again.
    s_sw = contig_switches{};
    s_testfill_done = false;
    s_window_full_logs = 0;
}
