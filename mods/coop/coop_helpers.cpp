// Co-op helpers, watches and dumps. The watches keep their last-seen values
// and log counts per player; the sector table and its level are shared.
#include "mods/coop/coop_helpers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_rating.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/message_hooks.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/phase_counters.h"
#include "mods/menus/front_end.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using coop_words::kHeroClass;
using coop_words::kHeroRecords;
using coop_words::kHeroRecordBytes;
using coop_words::kPlayer;

namespace {

// Guest addresses. The word at kWorld points to the world object, which is followed only after its
// own check.
constexpr uint32_t kWorld = 0x003C35A0;
constexpr uint32_t kSectorTable = 0x003C35CC, kSectorFlag = 0x003C35C8;
// Both the largest sector count accepted and the size of the table in bytes, so filling one byte
// per sector can't run past the block.
constexpr uint32_t kMaxSectors = 4096;
constexpr uint32_t kCharBytes = 0x540, kBodyBytes = 0x400;

// Range first, then readability. Callers pass the address of the last word they will read, such as
// box + 0x28, not the start of the object.
bool valid(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu && fixes::readable(p); }
// For optional links: a null or unreadable address reads as 0, so chains like character, body,
// word need no check at each step.
uint32_t word_or_0(uint32_t p) { return valid(p) ? rd32(p) : 0; }

// --- the sector table (shared) ---
uint32_t s_sector_block;
// 0xFFFFFFFF stands for no level yet, so the first call fills and logs the table.
uint32_t s_sector_level = 0xFFFFFFFF;
uint32_t s_sector_logged = 0xFFFFFFFF;

// --- the watches (per player) ---
COOP_PP(int32_t, s_xp_last[8], {});
// 0 until one pass has stored all eight values; without it the first pass would report changes
// from zero.
COOP_PP(int, s_xp_seen, 0);
COOP_PP(int, s_xp_lines, 0);
COOP_PP(uint32_t, s_box, 0);
COOP_PP(uint32_t, s_box28, 0);
COOP_PP(int, s_box_lines, 0);
COOP_PP(int, s_knife_n, -1);  // -1 until the first call collects the list
COOP_PP(uint32_t, s_knife[8], {});
COOP_PP(uint32_t, s_knife48[8], {});
COOP_PP(int, s_knife_lines, 0);
COOP_PP(uint32_t, s_p1_target, 0);
COOP_PP(int, s_target_seen, 0);
COOP_PP(int, s_target_lines, 0);
// Index 0 is the twin and 1 player 1, the reverse of coop_box and coop_bt.
COOP_PP(uint32_t, s_w50_last[2], {});
COOP_PP(int, s_w50_seen[2], {});

// The switch is read as hexadecimal with or without 0x: "98" gives 0x98. Text without hex digits
// gives offset 0; 0x90 applies only when the switch is not set.
uint32_t watch_offset() {
    const char* text = mk_getenv("MK_COOP_WATCHOFF");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 16)) : 0x90;
}

void watch_experience(const char* where) {
    const uint32_t off = watch_offset();
    for (uint32_t i = 0; i < 8; i++) {
        const uint32_t at = kHeroRecords + kHeroRecordBytes * i + off;
        const auto v = static_cast<int32_t>(rd32(at));
        // Twelve lines per player, then silence; the comparison itself goes on.
        if (s_xp_seen && v != s_xp_last[i] && s_xp_lines < 12) {
            s_xp_lines++;
            const coop_stack_code s(14, 1531);
            mk_dbg("[COOPEXP] hero %u experience %d -> %d seen in %s | player %08X depth %d | stack %X %X %X %X %X %X %X "
                   "%X %X %X %X %X %X %X\n",
                   i, s_xp_last[i], v, where, rd32(kPlayer), coop_depth, s.w[0], s.w[1], s.w[2], s.w[3], s.w[4],
                   s.w[5], s.w[6], s.w[7], s.w[8], s.w[9], s.w[10], s.w[11], s.w[12], s.w[13]);
        }
        // Stored even when nothing was logged, so a change is reported once, by the first watch
        // call that sees it. The writer ran somewhere between the previous call and this one.
        s_xp_last[i] = v;
    }
    s_xp_seen = 1;
}

void watch_box(const char* where) {
    const uint32_t box = coop_box[0];
    // +28 is the highest word read here, so this also covers the +C and +10 of the log line.
    if (!valid(box + 0x28)) return;
    const uint32_t v = rd32(box + 0x28);
    // Values are compared only within one box. When player 1 has moved on to another box, its +28
    // merely becomes the new starting value.
    if (box == s_box && v != s_box28 && s_box_lines < 8) {
        s_box_lines++;
        const coop_stack_code s(14, 1531);
        mk_dbg("[COOPW28] P1's box %08X +28 %08X -> %08X (+C %08X +10 %08X) seen in %s | stack %X %X %X %X %X %X %X %X "
               "%X %X %X %X %X %X\n",
               box, s_box28, v, rd32(box + 0xC), rd32(box + 0x10), where, s.w[0], s.w[1], s.w[2], s.w[3], s.w[4],
               s.w[5], s.w[6], s.w[7], s.w[8], s.w[9], s.w[10], s.w[11], s.w[12], s.w[13]);
    }
    s_box = box;
    s_box28 = v;
}

void watch_knives(const char* where) {
    if (!mk_getenv("MK_COOP_KNIFEWATCH")) return;
    // The list is collected once, on the first call with the switch set: up to eight weapon
    // objects whose +11C is player 1's character. Weapons he gets later are not followed.
    if (s_knife_n < 0) {
        s_knife_n = 0;
        for (int i = 0; i < coop_nwobjs && i < kCoopWeaponObjects && s_knife_n < 8; i++) {
            const uint32_t w = coop_wobjs[i];
            if (valid(w + 0x11C) && coop_first_char && rd32(w + 0x11C) == coop_first_char) {
                s_knife[s_knife_n] = w;
                s_knife48[s_knife_n++] = rd32(w + 0x48);
            }
        }
    }
    for (int i = 0; i < s_knife_n; i++) {
        const uint32_t w = s_knife[i];
        // An object that has become unreadable reads as 0 and so shows up as a change to 0 instead
        // of faulting.
        const uint32_t v = word_or_0(w + 0x48);
        if (v != s_knife48[i] && s_knife_lines < 30) {
            s_knife_lines++;
            const coop_stack_code s(12, 1531);
            mk_dbg("[KNIFE] %s +48 %08X -> %08X seen in %s (twin event %d, P2 context %d) | stack %X %X %X %X %X %X %X "
                   "%X %X %X %X %X\n",
                   coop_nm(w), s_knife48[i], v, where, coop_oc_fi, coop_depth & 1, s.w[0], s.w[1], s.w[2], s.w[3],
                   s.w[4], s.w[5], s.w[6], s.w[7], s.w[8], s.w[9], s.w[10], s.w[11]);
        }
        s_knife48[i] = v;
    }
}

void watch_target(const char* where) {
    // Without a first character this reads address 0x494, which lies below the valid range and
    // gives 0; body + 0x98 then fails the next check as well.
    const uint32_t body = word_or_0(coop_first_char + 0x494);
    // The last value is kept while there is no body, so the next comparison spans the gap.
    if (!valid(body + 0x98)) return;
    const uint32_t v = rd32(body + 0x98);
    if (s_target_seen && v != s_p1_target && s_target_lines < 12) {
        s_target_lines++;
        const coop_stack_code s(12, 1531);
        mk_dbg("[COOPW98] P1 target %08X -> %08X seen in %s | stack %X %X %X %X %X %X %X %X %X %X %X %X\n", s_p1_target,
               v, where, s.w[0], s.w[1], s.w[2], s.w[3], s.w[4], s.w[5], s.w[6], s.w[7], s.w[8], s.w[9], s.w[10],
               s.w[11]);
    }
    s_p1_target = v;
    s_target_seen = 1;
}

void watch_body50(const char* where) {
    const uint32_t who[2] = {coop_twin, coop_first_char};
    const char* const names[2] = {"twin", "player 1"};
    for (int k = 0; k < 2; k++) {
        const uint32_t body = word_or_0(who[k] + 0x494);
        // One of the two may lack a body without stopping the watch of the other. This watch has
        // no line limit: each change seen is logged.
        if (!valid(body + 0x50)) continue;
        const uint32_t v = rd32(body + 0x50);
        if (s_w50_seen[k] && v != s_w50_last[k]) {
            const coop_stack_code s(8, 155);
            mk_dbg("[COOPW50] %s +50 %08X -> %08X (vt %08X) seen in %s; stack code %X %X %X %X %X %X %X %X\n", names[k],
                   s_w50_last[k], v, word_or_0(v), where, s.w[0], s.w[1], s.w[2], s.w[3], s.w[4], s.w[5], s.w[6],
                   s.w[7]);
        }
        s_w50_last[k] = v;
        s_w50_seen[k] = 1;
    }
}

// One word-by-word comparison: equal words at or above 0x88000000 are
// shared pointers; differing words count unless each points into its own
// object at the same place.
void compare(const char* prefix, uint32_t original, uint32_t twin, uint32_t bytes) {
    // The reads below are unguarded; the caller must have checked both ranges up to their last
    // word.
    unsigned shared = 0, differing = 0;
    for (uint32_t off = 0; off < bytes; off += 4) {
        const uint32_t a = rd32(original + off), b = rd32(twin + off);
        if (a == b) {
            if (a >= 0x88000000u) {
                shared++;
                mk_dbg("[COOPDIFF] %s%03X %08X %08X  SHARED pointer\n", prefix, off, a, b);
            }
            continue;
        }
        // The subtractions are unsigned, so a pointer below its object wraps to a huge number and
        // fails the range test. With objects at 80010000 and 80020000, the words 80010040 and
        // 80020040 both give 0x40 and are skipped.
        const bool self = a - original < bytes && b - twin < bytes && a - original == b - twin;
        if (self) continue;
        differing++;
        // The top bit serves as the pointer test: 80010000 against 0 gets the remark, 5 against 7
        // does not.
        const bool one_pointer = (static_cast<int32_t>(a) < 0) != (static_cast<int32_t>(b) < 0);
        mk_dbg("[COOPDIFF] %s%03X %08X %08X%s\n", prefix, off, a, b, one_pointer ? "  (pointer in one only)" : "");
    }
    mk_dbg("[COOPDIFF] %u shared pointers, %u differing words (self-pointers at the same offset not counted)\n", shared,
           differing);
}

}  // namespace

int coop_boss_kind(uint32_t character) {
    // The class word is checked before the label, so an object of another class with a matching
    // label is no boss.
    if (!valid(character) || rd32(character) != kHeroClass) return 0;
    const char* label = coop_nm(character);
    static const struct {
        const char* prefix;
        int kind;
    } kBosses[] = {{"Tentacle", 1}, {"DeepcoilObj", 2}, {"TrollBoss", 3}, {"TrollChain", 4}};
    // Only the prefix counts: "TrollBoss2" gives 3. No prefix begins another, so the order of the
    // table does not matter.
    for (const auto& b : kBosses)
        if (std::strncmp(label, b.prefix, std::strlen(b.prefix)) == 0) return b.kind;
    return 0;
}

uint32_t coop_all_sectors() {
    const uint32_t world = rd32(kWorld);
    if (!valid(world + 0x14)) return 0;
    const uint32_t n = rd32(world + 0x10);
    // An empty level or a count beyond the block leaves the game's own table in place.
    if (n == 0 || n > kMaxSectors) return 0;
    if (!s_sector_block) {
        // Allocated on first use and then kept for all levels.
        s_sector_block = xbox_ContiguousAlloc(kMaxSectors, 16);
        // The window's very first byte is not taken for a table.
        if (s_sector_block == 0x80000000u) s_sector_block = xbox_ContiguousAlloc(kMaxSectors, 16);
        // After a failed second try the word goes back to 0, so the next call asks again instead
        // of using a bad address.
        if (!s_sector_block || s_sector_block == 0x80000000u) {
            s_sector_block = 0;
            return 0;
        }
    }
    const uint32_t table = rd32(kSectorTable);
    // The table is refilled when the game's word points elsewhere or the level has changed;
    // otherwise the earlier fill still stands.
    if (table != s_sector_block || s_sector_level != coop_level_n) {
        unsigned hidden = 0;
        // Counted for the log only, and before the fill, because the old table may be this very
        // block.
        if (valid(table) && fixes::readable(table + n - 1))
            for (uint32_t i = 0; i < n; i++) hidden += rd8(table + i) == 0;
        vavodo_fill(s_sector_block, 1, n);
        // Refills can happen several times in a level; the line appears once.
        if (s_sector_logged != coop_level_n) {
            s_sector_logged = coop_level_n;
            mk_dbg("[COOPSEC] sectors: %u in the level (portals %08X, flag %u, array %08X with %u hidden): all drawn\n",
                   n, rd32(world + 0x14), rd32(kSectorFlag), table, hidden);
        }
        s_sector_level = coop_level_n;
    }
    // Written on every call, also without a refill, so a table the game has set in the meantime is
    // replaced again.
    wr32(kSectorTable, s_sector_block);
    wr32(kSectorFlag, 1);
    return s_sector_block;
}

uint32_t coop_rng_pair(int which) {
    // With no pairs noted, entry 0 may be left over from earlier and is not given out.
    if (coop_rng_n <= 0) return 0;
    return which == 0 ? coop_rng_orig[0] : coop_rng_copy[0];
}

uint32_t coop_ispw_count(int which) { return which ? coop_ispw_p2 : coop_ispw_all; }

void coop_watch50(const char* where) {
    // The text goes to a %s in each watch, so null is replaced before the first one.
    if (!where) where = "?";
    watch_experience(where);
    watch_box(where);
    watch_knives(where);
    watch_target(where);
    watch_body50(where);
}

void coop_twin_dump(uint32_t character) {
    for (int i = 0; i < coop_nchars && i < kCoopChars; i++) {
        const uint32_t c = coop_chars[i];
        // +494 is the highest character word read in this loop; body and +50 may be missing and
        // then print as 0.
        if (!valid(c + 0x494)) continue;
        const uint32_t body = word_or_0(c + 0x494);
        const uint32_t b50 = word_or_0(body + 0x50);
        mk_dbg("[COOPBRAINOBJ] char %08X +114 %u: component %08X +50 %08X (vt %08X) +3F8 %08X%s\n", c, rd32(c + 0x114),
               body, b50, word_or_0(b50), rd32(c + 0x3F8),
               c == coop_twin ? "  <- twin" : (c == coop_first_char ? "  <- player 1" : ""));
    }
    const uint32_t twin = coop_twin;
    // Given the twin itself, the comparison runs against player 1, since comparing it with itself
    // would show nothing.
    const uint32_t original = character == twin ? coop_first_char : character;
    if (!valid(original) || !valid(twin) || original == twin) return;
    // The last word of each object, +53C, must be readable before compare runs over all 0x540
    // bytes.
    if (!fixes::readable(original + kCharBytes - 4) || !fixes::readable(twin + kCharBytes - 4)) return;
    mk_dbg("[COOPDIFF] original %08X twin %08X (0x540 bytes): offset original twin\n", original, twin);
    compare("+", original, twin, kCharBytes);
    const uint32_t ob = rd32(original + 0x494), tb = rd32(twin + 0x494);
    mk_dbg("[COOPDIFF] component +494: original %08X twin %08X\n", ob, tb);
    if (!valid(ob) || !valid(tb) || !fixes::readable(ob + kBodyBytes - 4) || !fixes::readable(tb + kBodyBytes - 4))
        return;
    compare("c+", ob, tb, kBodyBytes);
}

void mk_coop_box_dump() {
    const char* const names[2] = {"P1", "twin"};
    for (int k = 0; k < 2; k++) {
        const uint32_t b = coop_box[k];
        if (!valid(b) || !fixes::readable(b + 0x58)) continue;
        mk_dbg("[COOPBOXF] %s's last box %08X: +0 %08X +8 %08X +C %08X +10 %08X +14 %08X +18 %08X +1C %08X +20 %08X +24 "
               "%08X +28 %08X +4C %08X +50 %08X +54 %08X +58 %08X\n",
               names[k], b, rd32(b), rd32(b + 0x8), rd32(b + 0xC), rd32(b + 0x10), rd32(b + 0x14), rd32(b + 0x18),
               rd32(b + 0x1C), rd32(b + 0x20), rd32(b + 0x24), rd32(b + 0x28), rd32(b + 0x4C), rd32(b + 0x50),
               rd32(b + 0x54), rd32(b + 0x58));
    }
}

void mk_coop_bt_dump() {
    const char* const names[2] = {"P1", "twin"};
    for (int k = 0; k < 2; k++) {
        const uint32_t* c = coop_bt[k];
        mk_dbg("[COOPBT] %s boxes tested %u, attacker +49C&100 %u, +466 %u, queries %u, query hits %u, box +28 set after "
               "%u\n",
               names[k], c[0], c[1], c[2], c[3], c[4], c[5]);
    }
    // The counts start over, so each report covers only the time since the one before.
    std::memset(coop_bt, 0, sizeof coop_bt);
}

void mk_coop_trace_dump() {
    // coop_tn holds blocks of kCoopTraced counts. Function k has player 1's count in the second
    // block and player 2's in the third; the first is not printed but is cleared below with the
    // rest.
    const uint32_t* const p1 = coop_tn + kCoopTraced;
    const uint32_t* const p2 = coop_tn + 2 * kCoopTraced;
    for (uint32_t k = 0; k < kCoopTraced; k++)
        if (p1[k] != 0 || p2[k] != 0)
            mk_dbg("[COOPTRACE] %08X  P1 step %u  P2 step %u\n", kCoopTracedFns[k], p1[k], p2[k]);
    coop_zero(coop_tn);
}

void mk_coop_weapon_methods_dump() {
    for (int i = 0; i < coop_nwm && i < kCoopWmEntries; i++)
        mk_dbg("[COOPWM] %08X  on player 1's weapons %u, on player 2's copies %u\n", coop_wm[i].fn,
               coop_wm[i].calls[0], coop_wm[i].calls[1]);
    // Setting the count to 0 empties the list; the next entries overwrite the old ones.
    coop_nwm = 0;
}

void mk_coop_brainmsg_dump() {
    for (int t = 0; t < 64; t++)
        if (coop_bm[0][t] || coop_bm[1][t])
            mk_dbg("[COOPBMSG] type %2d: from player 1's context %u, from player 2's %u\n", t, coop_bm[0][t],
                   coop_bm[1][t]);
    std::memset(coop_bm, 0, sizeof coop_bm);
}

void coop_helpers_reset_for_tests() {
    // With the block forgotten and both levels at their start value, the next coop_all_sectors
    // allocates, fills and logs as at start-up.
    s_sector_block = 0;
    s_sector_level = s_sector_logged = 0xFFFFFFFF;
}

void coop_set_brain_target(uint32_t brain, uint32_t target) {
    coop_tgt_log("53AE0", brain, target);
    // Saved before ecx is loaded with the brain, so guest code in progress around this call finds
    // its registers unchanged.
    const uint32_t esp = g_esp, eax = g_eax, ecx = g_ecx, edx = g_edx;
    g_ecx = brain;
    vavodo_call_args(sub_00053AE0_gen, 0x00053AE0, {target});
    g_esp = esp, g_eax = eax, g_ecx = ecx, g_edx = edx;
}
