// The twin: prepared from player 1's character on a level's first frame and
// taken over a few seconds later. In ally mode the ally noted for the extra
// player is taken over instead. Runs in every extra player's step, after
// the lock mirror and before his own update, only while he has no
// character. Game thread only, outside any player context.
#include <cstdint>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_take.h"
#include "mods/coop/coop_words.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_math.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

using coop_words::kHeroClass;

namespace {

constexpr uint32_t kTakeOverAfterMs = 3000;
constexpr uint32_t kStatsSite = 0x00086B30;     // the stats method's own address
constexpr uint32_t kDrawTreeAdd = 0x00042ED0;   // the game's draw-tree registration
constexpr uint32_t kDrawTreePool = 0x003B1B54;  // its places: 2048 entries of 72 bytes
constexpr uint32_t kDrawTreeEntries = 2048, kDrawTreeEntryBytes = 72;
// Character words.
constexpr uint32_t kX = 0xF0, kY = 0xF4, kZ = 0xF8, kRole = 0x114, kPlace = 0x118;
constexpr uint32_t kHealth = 0x2FC, kMaxHealth = 0x300, kBody = 0x494;
constexpr uint32_t kCopiedFrom = 0x2AC, kCopiedTo = 0x3EC;  // the block the fix-up copies, both ends in
constexpr uint32_t kModel = 0x3F8, kStateWord = 0x41C, kLockWord = 0x464, kPointer53C = 0x53C;
// Component words.
constexpr uint32_t kLink = 0x50, kCompFlags = 0x30, kComp58 = 0x58;
constexpr uint32_t kSharedLockBit = 0x10000, kSharedFlagBit = 0x400000;

// What the phase remembers per slot (the per-player section): the level it
// saw last and the co-op clock of that level's first frame (OR 1; 0 none),
// and in clone mode whether the take-over was tried in it.
struct ally_watch {
    uint32_t level, t0;
};
struct clone_watch {
    uint32_t level, t0, tried;
};
COOP_PP(ally_watch, s_ally, {});
COOP_PP(clone_watch, s_clone, {});

bool present(uint32_t p) { return p >= 0x10000u; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool console_pointer(uint32_t v) { return v >= 0x80000000u && v <= 0x87FFFFFFu; }
uint32_t word_or_0(uint32_t object, uint32_t at) { return present(object) ? rd32(object + at) : 0u; }
bool past_wait(uint32_t t0) { return coop_age(coop_now(), t0) > kTakeOverAfterMs; }

// --- ally mode ---------------------------------------------------------------------

void ally_phase(uint32_t p) {
    if (!coop_p2_ally || !present(p)) return;
    if (s_ally.level != coop_level_n) {
        s_ally.level = coop_level_n;
        s_ally.t0 = 0;
    }
    if (!s_ally.t0) s_ally.t0 = coop_now() | 1u;
    // Tried every frame: the take-over sets coop_p2, which ends the phase.
    if (past_wait(s_ally.t0)) coop_take(coop_p2_ally);
}

// --- clone mode: the twin prepared ------------------------------------------------------

// The twin's stats from player 1's database record, through the character
// method the game gave it to player 1 with (it removes its argument).
void twin_stats() {
    if (coop_dbrec_seen != 1 || !present(coop_twin) || on("MK_COOP_NOSTATS")) return;
    const uint32_t twin = coop_twin, record = coop_dbrec;
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    g_ecx = twin;
    vavodo_call_args(sub_00086B30_gen, kStatsSite, {record});
    const bool balanced = g_esp == saved.esp;
    mk_dbg("[COOP2] twin %08X: slot 43 with %08X -> max hp %d hp %d, +3F8 %08X +53C %08X, component +50 %08X; esp %s\n",
           twin, record, static_cast<int32_t>(rd32(twin + kMaxHealth)), static_cast<int32_t>(rd32(twin + kHealth)),
           rd32(twin + kModel), rd32(twin + kPointer53C), word_or_0(rd32(twin + kBody), kLink),
           balanced ? "balanced" : "NOT balanced");
    // Whatever the method left, the caller's registers stand.
    vavodo_restore_gprs(saved);
    coop_p2_own_type("after player 1's database record");
}

// Player 1's words of the block into the twin, but pointers into the
// console's contiguous memory (player 1's own objects); the words changed.
uint32_t copy_words(uint32_t t, uint32_t o) {
    uint32_t changed = 0;
    for (uint32_t at = kCopiedFrom; at <= kCopiedTo; at += 4) {
        const uint32_t v = rd32(o + at);
        if (console_pointer(v) || rd32(t + at) == v) continue;
        wr32(t + at, v);
        ++changed;
    }
    return changed;
}

// The twin keeps a draw-tree place of his own, or gets one; with
// MK_COOP_SHARE118 he takes player 1's.
void draw_tree_place(uint32_t t_obj, uint32_t o_obj) {
    const uint32_t t = rd32(t_obj + kPlace), o = rd32(o_obj + kPlace);
    const uint32_t i = t & 0xFFFFu;
    // An index past the pool names no entry: nothing is read there.
    const bool in_pool = i < kDrawTreeEntries;
    const uint32_t entry = kDrawTreePool + kDrawTreeEntryBytes * i;
    const uint32_t owner = in_pool ? rd32(entry) : 0u, generation = in_pool ? rd32(entry + 0x10) : 0u;
    const bool own = in_pool && t != o && owner == t_obj && (generation & 0xFFFFu) == (t >> 16);
    const bool share = on("MK_COOP_SHARE118");
    mk_dbg("[COOP2] twin's draw-tree place +118 %08X (entry obj %08X gen %X), player 1's %08X: %s\n", t, owner,
           generation, o, share ? "shared (test)" : (own ? "his own, kept" : "a new one"));
    if (share) {
        wr32(t_obj + kPlace, o);
        return;
    }
    if (own) return;
    // The registration is reached as from host code; the caller's seven
    // registers come back.
    if (vavodo_lookup(kDrawTreeAdd)) mk_gcall_at(kDrawTreeAdd, VAVODO_GCALL_RETURN, 0, 1, &t_obj);
    mk_dbg("[COOP2] twin's new draw-tree place +118 %08X\n", rd32(t_obj + kPlace));
}

// The twin's component shares player 1's link object and its two flags.
void component_link(uint32_t t_obj, uint32_t o_obj) {
    const uint32_t co = rd32(o_obj + kBody), ct = rd32(t_obj + kBody);
    const uint32_t link = word_or_0(co, kLink);
    const uint32_t w0 = word_or_0(link, 0);
    mk_dbg("[COOP2] component link +50: original %08X (vt %08X, its +0..+C %08X %08X %08X %08X), twin %08X\n", link, w0,
           w0, word_or_0(link, 4), word_or_0(link, 8), word_or_0(link, 0xC), word_or_0(ct, kLink));
    if (!present(ct) || !present(co) || on("MK_COOP_NOSHARE50")) return;
    wr32(ct + kLink, link);
    wr32(ct, rd32(ct) | (rd32(co) & kSharedLockBit));
    wr32(ct + kCompFlags, rd32(ct + kCompFlags) | (rd32(co + kCompFlags) & kSharedFlagBit));
    wr32(ct + kComp58, rd32(co + kComp58));
    mk_dbg("[COOP2] twin component: +50 shared, flags copied\n");
}

// The twin brought in line with player 1's character O (player 1's first
// character when the guest player pointer is the twin himself).
void twin_fix_up(uint32_t p) {
    const uint32_t t = coop_twin;
    const uint32_t o = p == t ? coop_first_char : p;
    if (t == o || !present(t) || !present(o)) return;
    uint32_t count = copy_words(t, o);
    draw_tree_place(t, o);
    wr32(t + kStateWord, rd32(o + kStateWord));
    wr32(t + kLockWord, rd32(o + kLockWord));
    count += 3;
    const bool pointers = on("MK_COOP_TWINPTR");
    if (pointers) {
        wr32(t + kModel, rd32(o + kModel));
        wr32(t + kPointer53C, rd32(o + kPointer53C));
        count += 2;
    }
    component_link(t, o);
    mk_dbg("[COOP2] twin %08X: %u words copied from player 1 %08X (hp %d)%s\n", t, count, o,
           static_cast<int32_t>(rd32(t + kHealth)), pointers ? ", pointers shared" : "");
}

void prepare_twin(uint32_t p) {
    twin_stats();
    coop_twin_dump(p);
    if (!on("MK_COOP_NOFIX")) twin_fix_up(p);
}

// --- clone mode: the take-over ----------------------------------------------------------

void refused(uint32_t p) { mk_dbg("[COOP2] no twin to take over (twin %08X, player 1 %08X)\n", coop_twin, p); }

// The twin put beside player 1 (player 2 along +x, players 3 and 4 at a
// third of a turn each) with player 1's health, and taken over.
void take_twin(uint32_t p) {
    s_clone.tried = 1;
    const uint32_t t = p == coop_twin ? coop_first_char : coop_twin;
    if (on("MK_COOP_NOTAKE")) {
        mk_dbg("[COOP2] MK_COOP_NOTAKE: twin %08X left alone\n", coop_twin);
        refused(p);
        return;
    }
    if (!present(t) || t == p || rd32(t) != kHeroClass) {
        refused(p);
        return;
    }
    const float a = static_cast<float>(coop_slot_cur) * 2.0943952f;
    const float c = vavodo_f32(rc_cos(a)), s = vavodo_f32(rc_sin(a));
    wrf(t + kX, vavodo_f32(static_cast<double>(rdf(p + kX)) + static_cast<double>(c) * 1.5));
    wrf(t + kY, vavodo_f32(static_cast<double>(rdf(p + kY)) + static_cast<double>(s) * 1.5));
    wrf(t + kZ, rdf(p + kZ));
    mk_dbg("[COOP2] twin before take-over: +114 %u hp %d (player 1 hp %d)\n", rd32(t + kRole),
           static_cast<int32_t>(rd32(t + kHealth)), static_cast<int32_t>(rd32(p + kHealth)));
    if (on("MK_COOP_P2_ROLE1")) wr32(t + kRole, 1);
    wr32(t + kHealth, rd32(p + kHealth));
    coop_take(t);
    coop_place_frames = 4;
}

void clone_phase(uint32_t p) {
    if (!present(p)) return;
    if (s_clone.level != coop_level_n) {
        s_clone.level = coop_level_n;
        s_clone.tried = 0;
        s_clone.t0 = 0;
    }
    if (!s_clone.t0) {
        s_clone.t0 = coop_now() | 1u;
        prepare_twin(p);
    }
    if (!s_clone.tried && past_wait(s_clone.t0)) take_twin(p);
}

}  // namespace

void coop_twin_phase(uint32_t p1) {
    if (coop_p2) return;
    const int mode = coop_mode();
    if (mode == 2)
        ally_phase(p1);
    else if (mode == 3)
        clone_phase(p1);
}

// Every remembered value is per player: it starts over with the slots.
void coop_twin_phase_reset_for_tests() {}
