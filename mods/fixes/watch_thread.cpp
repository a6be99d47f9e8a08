// The watch thread: every 50 ms five steps over guest memory. Its writes
// (the frozen health, the weapon's hidden bits, the cycled slot words) are
// single aligned 32-bit atomic stores, so the game thread never sees half a
// word; its reads may see words the game is changing, which only the logs
// show.
#include "mods/fixes/watch_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "guest/spawning/game_object.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/heroes/anim_compose.h"
#include "mods/net/frame_clock.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/runtime_threads.h"
#include "runtime/vavodo.h"

namespace {

// Runs five diagnostic steps in turn on a background thread, each returning early when its switch
// or its data is absent. pass reads the clock once and hands that time to the steps that need it;
// what they find between passes is kept in s_watch. The animation watch and the slot cycle locate
// their set by its size word through find_set, while the weapon step starts from the addresses in
// s_wobj. watch_main sleeps on s_wake between passes and ends when request_stop raises s_stop;
// s_lock guards that flag and is not held during a pass.
constexpr uint32_t kWindow = 0x80000000u, kSetSearchEnd = 0x83FFFEF0u, kWordSearchEnd = 0x83FFFFF8u;
constexpr uint32_t kAniz = 0x7A696E61u, kAnim = 0x6D696E61u;  // "aniz", "anim"
constexpr uint32_t kSetSlots = 6, kSetSize = 12, kSetTable = 0x10;
constexpr uint32_t kPassMs = 50;
constexpr uint64_t kFindMs = 40000, kCompareMs = 90000, kPosMs = 500, kCycleMs = 5000;
constexpr int kCandidates = 4096;
constexpr uint32_t kHolders = 64, kSnapWords = 48, kSnapBack = 96, kWatched = 64;
// Counted in passes at least 50 ms apart: the first holder search comes about 10 s after the set
// was found, rescans about every 7.5 s.
constexpr uint32_t kFirstHolderPass = 200, kRescanPasses = 150;
constexpr uint32_t kWeaponWords = 512;
constexpr uint32_t kActorX = 144;
// Byte offsets into a slot table of 4-byte entries, so 0x84 is slot 33 and 0x9C slot 39. The last
// entry ends at 0xA0, the length slot_cycle tests before it writes; a higher offset here needs a
// longer test there.
constexpr uint32_t kCycleOffsets[] = {0x00, 0x04, 0x0C, 0x10, 0x14, 0x84, 0x88, 0x94, 0x98, 0x9C};
constexpr uint64_t kUnixEpoch100ns = 116444736000000000ull;

struct Holder {
    uint32_t at;
    uint32_t snap[kSnapWords];
    bool taken;
};
struct Weapon {
    uint32_t object;  // the object the snapshot is of
    uint32_t snap[kWeaponWords];
};
struct WatchState {
    int hp_n = -1;  // candidates, -1 until searched
    uint32_t hp_at[kCandidates];
    uint64_t hp_t0 = 0;
    bool hp_started = false, hp_reported = false;
    float frozen = 0;
    bool frozen_taken = false;
    uint32_t s_aw_set = 0, s_aw_ns = 0;
    uint32_t s_aw_n = 0;
    Holder s_aw_watch[kHolders];
    uint32_t aw_passes = 0;
    Weapon weapon[2];
    uint64_t pos_t = 0;
    uint32_t cyc_set = 0;
    uint64_t cyc_t = 0;
    bool cyc_ran = false;
    uint32_t cyc_k = 0;
};
// Never freed, so a thread still running while the process ends does not find its record
// destroyed.
WatchState* s_watch = new WatchState();

runtime_thread s_thread;
std::atomic<bool> s_started{false};
std::mutex s_lock;
std::condition_variable s_wake;
bool s_stop = false;

float bits_float(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The contiguous window is there to be read (it always is in the game).
bool window_there() { return fixes::readable(kWindow) && fixes::readable(kWordSearchEnd); }

// The first "aniz" chunk whose size word is `size`, 0 when none.
uint32_t find_set(uint32_t size) {
    if (!window_there()) return 0;
    // Chunks are looked for on 16-byte boundaries, and the size word at +12 tells the wanted set
    // from other ones with the same tag.
    for (uint32_t a = kWindow; a <= kSetSearchEnd; a += 16)
        if (rd32(a) == kAniz && rd32(a + kSetSize) == size) return a;
    return 0;
}

// 1. The health search: candidates after 40 s, their changes after 90 s.
void health_search(uint64_t now) {
    WatchState& w = *s_watch;
    const char* text = mk_getenv("MK_HPFIND");
    if (!text) return;
    // The text is searched for in both forms: "100" matches the float word 0x42C80000 and the
    // integer 0x64.
    const uint32_t as_float = vavodo_bits(static_cast<float>(std::atof(text)));
    const uint32_t as_int = static_cast<uint32_t>(std::atoi(text));
    if (!w.hp_started) {
        w.hp_started = true;
        w.hp_t0 = now;
    }
    // hp_n turns from -1 to a count here, so the search runs once; while the window cannot be read
    // it stays -1 and the next pass tries again.
    if (w.hp_n < 0 && now - w.hp_t0 > kFindMs && window_there()) {
        w.hp_n = 0;
        for (uint32_t a = kWindow; a <= kWordSearchEnd && w.hp_n < kCandidates; a += 4) {
            const uint32_t v = rd32(a);
            if (v == as_float || v == as_int) w.hp_at[w.hp_n++] = a;
        }
        mk_dbg("[HP] %d candidates\n", w.hp_n);
    }
    if (w.hp_n >= 0 && !w.hp_reported && now - w.hp_t0 > kCompareMs) {
        w.hp_reported = true;
        for (int k = 0; k < w.hp_n; k++) {
            const uint32_t v = rd32(w.hp_at[k]);
            if (v != as_float && v != as_int) mk_dbg("[HP] %08X now %.2f / %u\n", w.hp_at[k], bits_float(v), v);
        }
    }
}

// The freeze address: a word of guest RAM (either view of it), 4-aligned
// and mapped; 0 when the text names none.
uint32_t freeze_address(const char* text) {
    char* end = nullptr;
    const unsigned long long a = std::strtoull(text, &end, 16);
    // Refuses text without hex digits, with anything left after them, or with a value beyond 32
    // bits.
    if (end == text || *end != '\0' || a > 0xFFFFFFFFull) return 0;
    const uint32_t at = static_cast<uint32_t>(a);
    const bool ram = (at >= 0x00010000u && at <= 0x03FFFFFCu) || (at >= 0x80000000u && at <= 0x87FFFFFCu);
    return ram && (at & 3) == 0 && fixes::readable(at) ? at : 0;
}

// 2. The freeze: the first nonzero value is kept; a lower one is put back.
void health_freeze() {
    WatchState& w = *s_watch;
    const char* text = mk_getenv("MK_HPFREEZE");
    if (!text) return;
    const uint32_t at = freeze_address(text);
    if (!at) {
        VAVODO_LOG_ONCE("[HP] MK_HPFREEZE %s is no 4-aligned word of guest RAM; no freeze\n", text);
        return;
    }
    const uint32_t v = atomic_load32(at);
    if (!w.frozen_taken) {
        // A zero is not taken as the value to hold, so the freeze waits until the word is filled.
        if (v == 0) return;
        w.frozen = bits_float(v);
        w.frozen_taken = true;
    }
    // With 100 held, 80 is put back to 100 while 120 stays; the held value does not follow it
    // upwards.
    if (bits_float(v) < w.frozen) atomic_store32(at, vavodo_bits(w.frozen));
}

// The slot of the set whose table entry plus the set's address is `value`, -1 none.
int slot_of(uint32_t value) {
    const WatchState& w = *s_watch;
    // The table's place and its entries are offsets from the set's start, so the set's address is
    // added to both.
    const uint32_t table = w.s_aw_set + rd32(w.s_aw_set + kSetTable);
    for (uint32_t k = 0; k < w.s_aw_ns; k++)
        if (fixes::readable(table + 4 * k) && w.s_aw_set + rd32(table + 4 * k) == value) return static_cast<int>(k);
    return -1;
}
bool inside_set(uint32_t v) {
    const WatchState& w = *s_watch;
    return v > w.s_aw_set && v - w.s_aw_set < rd32(w.s_aw_set + kSetSize);
}

// Words outside the set that hold the set or one of its animations.
void find_holders(bool rescan) {
    WatchState& w = *s_watch;
    const uint32_t set = w.s_aw_set, size = rd32(set + kSetSize);
    // The bounds leave 96 bytes on both sides, so the snapshot around a holder stays inside the
    // window.
    for (uint32_t a = kWindow + kSnapBack; a <= kWordSearchEnd - kSnapBack && w.s_aw_n < kHolders; a += 4) {
        if (a >= set && a - set < size) continue;
        const uint32_t v = rd32(a);
        // Accepts the set's own address, or an address inside the set where an "anim" tag stands;
        // other numbers that happen to fall in that range are passed over.
        if (v != set && !(inside_set(v) && fixes::readable(v) && rd32(v) == kAnim)) continue;
        bool known = false;
        for (uint32_t k = 0; k < w.s_aw_n && !known; k++) known = w.s_aw_watch[k].at == a;
        if (known) continue;
        w.s_aw_watch[w.s_aw_n++] = Holder{a, {}, false};
        mk_dbg(rescan ? "[AW] new %08X holds %08X (slot %d; +64 %u)\n" : "[AW] %08X holds %08X (slot %d; +64 %u)\n", a,
               v, slot_of(v), rd32(a + kWatched));
    }
}

// 3. The animation watch.
void animation_watch(uint64_t now) {
    WatchState& w = *s_watch;
    const char* text = mk_getenv("MK_ANIMWATCH");
    if (!text) return;
    if (!w.s_aw_set) {
        // "1" asks for the set composed last, by its published size; any other text is the size in
        // hex.
        const uint32_t id = std::strcmp(text, "1") == 0 ? s_comp_size.load() : static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
        w.s_aw_set = find_set(id);
        if (!w.s_aw_set) return;
        w.s_aw_ns = rd16(w.s_aw_set + kSetSlots);
        mk_dbg("[AW] set at %08X, %u slots\n", w.s_aw_set, w.s_aw_ns);
    }
    w.aw_passes++;
    if (w.aw_passes == kFirstHolderPass) find_holders(false);
    else if (w.aw_passes > kFirstHolderPass && (w.aw_passes - kFirstHolderPass) % kRescanPasses == 0 &&
             mk_getenv("MK_AWRESCAN"))
        find_holders(true);
    // The snapshot starts 96 bytes before the holder, so the word at +64 has index (96 + 64) / 4 =
    // 40.
    constexpr uint32_t kWatchedWord = (kSnapBack + kWatched) / 4;
    for (uint32_t k = 0; k < w.s_aw_n; k++) {
        Holder& h = w.s_aw_watch[k];
        uint32_t now_words[kSnapWords];
        for (uint32_t j = 0; j < kSnapWords; j++) now_words[j] = rd32(h.at - kSnapBack + 4 * j);
        const uint32_t old = h.snap[kWatchedWord], v = now_words[kWatchedWord];
        // Logs a change when the new value is below 260 or an address inside the set. The first
        // snapshot has nothing to be compared with, so it logs nothing.
        if (h.taken && v != old && (v < 260 || inside_set(v)))
            mk_dbg("[AW] t%u %08X+%d: %u -> %u (slot %d)\n", static_cast<uint32_t>(now / 100 % 100000), h.at,
                   static_cast<int>(kWatched), old, v, slot_of(v));
        std::memcpy(h.snap, now_words, sizeof h.snap);
        h.taken = true;
    }
}

// 4. The weapon objects and the actor's position.
void weapon_objects(uint64_t now) {
    WatchState& w = *s_watch;
    const char* show = mk_getenv("MK_WOBJSHOW");
    const char* pos = mk_getenv("MK_POSLOG");
    const char* watch = mk_getenv("MK_WOBJWATCH");
    if (!show && !pos && !watch) return;
    if (show) {
        const uint32_t mask = static_cast<uint32_t>(std::strtoul(show, nullptr, 16));
        const uint32_t word = s_wobj[0] + game_object::kFlags;
        if (s_wobj[0] && fixes::there(word, 4) && (word & 3) == 0) {
            // The word is stored when a masked bit is set, and left alone otherwise.
            const uint32_t v = atomic_load32(word);
            if (v & mask) atomic_store32(word, v & ~mask);
        }
    }
    if (pos && s_wobj[2] && fixes::there(s_wobj[2] + kActorX, 12) && now - w.pos_t > kPosMs) {
        w.pos_t = now;
        const uint32_t a = s_wobj[2] + kActorX;
        mk_dbg("[POS] %.2f %.2f %.2f\n", rdf(a), rdf(a + 4), rdf(a + 8));
    }
    if (!watch || std::strcmp(watch, "0") == 0) return;
    for (int n = 0; n < 2; n++) {
        Weapon& weapon = w.weapon[n];
        const uint32_t object = s_wobj[n];
        if (!object || !fixes::there(object, 4 * kWeaponWords)) continue;
        for (uint32_t j = 0; j < kWeaponWords; j++) {
            const uint32_t v = rd32(object + 4 * j);
            // Differences count only against a snapshot of the same object; when the address in
            // s_wobj changes, the first pass refills the snapshot silently.
            if (weapon.object == object && v != weapon.snap[j])
                mk_dbg("[WOBJ] t%u w%d %08X+%X: %08X -> %08X\n", static_cast<uint32_t>(now / 10 % 1000000), n, object,
                       4 * j, weapon.snap[j], v);
            weapon.snap[j] = v;
        }
        weapon.object = object;
    }
}

// 5. The slot cycle: each cycle entry's word shown in turn in the composed set.
void slot_cycle(uint64_t now) {
    WatchState& w = *s_watch;
    // One read of the count: the game thread clears it when it composes
    // again, which must not reach the modulo below.
    const uint32_t count = s_ncyc.load(std::memory_order_acquire);
    // The acquire load pairs with the release store at the end of Composer::cycle_list: a nonzero
    // count means s_cyc and the entries behind it were written first.
    if (count == 0 || !s_cyc) return;
    if (!w.cyc_set) {
        w.cyc_set = find_set(s_comp_size);
        if (!w.cyc_set) return;
        mk_dbg("[CYC] set at %08X\n", w.cyc_set);
    }
    const char* period_text = mk_getenv("MK_CYCMS");
    const uint64_t period = period_text ? std::strtoull(period_text, nullptr, 10) : kCycleMs;
    // The first entry is shown at once, the later ones a period apart.
    if (w.cyc_ran && now - w.cyc_t < period) return;
    w.cyc_ran = true;
    w.cyc_t = now;
    const uint32_t table = w.cyc_set + rd32(w.cyc_set + kSetTable);
    if ((table & 3) != 0 || !fixes::there(table, 0xA0)) {
        VAVODO_LOG_ONCE("[CYC] slot table %08X is no aligned table of guest RAM; nothing shown\n", table);
        return;
    }
    // cyc_k keeps growing; with 3 entries it shows 0, 1, 2, 0 and so on. The count is nonzero
    // here, tested above.
    const hero_anim_cycle& e = s_cyc[w.cyc_k % count];
    for (uint32_t offset : kCycleOffsets) atomic_store32(table + offset, e.value);
    const uint64_t unix_s = (mk_system_time_100ns() - kUnixEpoch100ns) / 10000000ull;
    mk_dbg("[CYC] unix %llu showing his slot %u\n", static_cast<unsigned long long>(unix_s), e.slot);
    w.cyc_k++;
}

void pass() {
    const uint64_t now = mk_sim_tick();
    health_search(now);
    health_freeze();
    animation_watch(now);
    weapon_objects(now);
    slot_cycle(now);
}

void watch_main(void*) {
    std::unique_lock<std::mutex> hold(s_lock);
    for (;;) {
        // The predicate is tested before sleeping too, so a stop raised during a pass ends the
        // thread without another wait.
        s_wake.wait_for(hold, std::chrono::milliseconds(kPassMs), [] { return s_stop; });
        if (s_stop) return;
        // The lock is released for the pass, so request_stop need not wait for a long memory
        // search to finish.
        hold.unlock();
        pass();
        hold.lock();
    }
}

void request_stop(void*) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_stop = true;
    s_wake.notify_all();
}

}  // namespace

void mk_watch_start() {
    if (s_started.exchange(true)) return;
    {
        // An earlier stop leaves the flag raised; without this the new thread would return on its
        // first test.
        std::lock_guard<std::mutex> hold(s_lock);
        s_stop = false;
    }
    if (!runtime_thread_start(s_thread, "watch thread", watch_main, nullptr, request_stop))
        mk_dbg("[WATCH] the watch thread could not be started\n");
}

void watch_pass_for_tests() { pass(); }

void watch_thread_reset() {
    // The thread must be stopped before the record is replaced, because pass uses it without a
    // lock.
    runtime_thread_stop(s_thread);
    *s_watch = WatchState();
    s_started.store(false);
}
