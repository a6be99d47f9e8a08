// Sector wake around a frozen player, the boss health share and the mirrors
// that keep the twin active and drawn like player 1. Each runs once per extra
// player per frame from the placement step, with his slot live and no guest
// context live, so the guest player word still names player 1's character.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/own_machines.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/vavodo.h"

using coop_words::kHeroClass;
using coop_words::kPlayer;

namespace {

constexpr uint32_t kWorld = 0x003C35A0, kWorldPortals = 0x14;
constexpr uint32_t kSectorTable = 0x003C35CC, kSectorFlag = 0x003C35C8;
constexpr uint32_t kFlags = 0x110, kHealth = 0x2FC;
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4;
constexpr uint32_t kActive = 0x1000, kDrawn = 0x20000;
// Active, but none of the two bits the game sets on a character it keeps
// awake: what a sleeping sector leaves its characters with.
constexpr uint32_t kFrozenMask = 0xB000, kFrozen = 0x1000;
constexpr uint32_t kSetActiveSlot = 0x30;

constexpr uint32_t kWakeMs = 1500, kWakeGapMs = 3000;
constexpr float kWakeReach2 = 900.0f;  // 30 units in the plane
constexpr uint32_t kMirrorLogMs = 2000;
constexpr int kBossRows = 4, kBossLines = 40;
constexpr uint32_t kTestBlowMs = 2000;
constexpr int32_t kTestBlow = 35;

// Per player: the wake, the boss table's level and log count, the times of
// the test blow and of the two mirror logs.
struct wake_state {
    uint32_t until;  // co-op clock the wake lasts until; 0 none running
    uint32_t next;   // earliest co-op clock of the next wake; 0 any
    uint32_t sv_arr;
    uint8_t sv_flag;
    uint32_t lv;  // the level the wake began in
    uint32_t blv;
    uint32_t lt;  // the last test blow
    int n;
    uint32_t lt_active, lt_drawn;
};
COOP_PP(wake_state, s_wake, {});

// The boss table: one row per boss seen in the level.
struct boss_row {
    uint32_t character;
    int32_t last;       // health after the last blow the share saw
    int32_t remainder;  // quarters of a point owed to the next blow
};
boss_row s_boss[kBossRows];  // not per player

bool object(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu && fixes::readable(p); }
bool present(uint32_t p) { return p >= 0x00010000u; }
bool frozen(uint32_t character) { return (rd32(character + kFlags) & kFrozenMask) == kFrozen; }
bool clone_play() { return coop_mode() == 3 && !mk_vs_on(); }

// The sector table and flag the game had before the wake: the live words,
// unless another extra player's wake is running, whose array is in them now
// while his slot keeps the game's own.
void save_game_sectors(wake_state& w) {
    w.sv_arr = rd32(kSectorTable);
    w.sv_flag = rd8(kSectorFlag);
    for (int n = 0; n < 3; n++) {
        if (n == coop_slot_cur) continue;
        wake_state other;
        coop_slot_peek(n, &s_wake, &other, sizeof other);
        if (!other.until || other.lv != coop_level_n) continue;
        w.sv_arr = other.sv_arr;
        w.sv_flag = other.sv_flag;
        return;
    }
}

void run_wake(uint32_t c, uint32_t p) {
    wake_state& w = s_wake;
    const uint32_t now = coop_now();
    const bool fp = frozen(p), fc = frozen(c);
    // A wake the level ended is forgotten: the table it saved was the old
    // level's, and the new level's own must stay.
    if (w.until && w.lv != coop_level_n) w.until = w.next = 0;
    if (w.until) {
        if (static_cast<int32_t>(now - w.until) < 0 && (fp || fc) && !mk_in_scene()) {
            coop_all_sectors();
            return;
        }
        wr32(kSectorTable, w.sv_arr);
        wr8(kSectorFlag, w.sv_flag);
        mk_dbg("[COOPWAKE] sectors back after %u ms: player %d +110 %08X, player 1 %08X\n", now - w.until + kWakeMs,
               2, rd32(c + kFlags), rd32(p + kFlags));
        w.until = 0;
        w.next = now + kWakeGapMs;
        return;
    }
    if (fp == fc || (w.next && static_cast<int32_t>(now - w.next) < 0)) return;
    const float dx = rdf(c + kPosX) - rdf(p + kPosX), dy = rdf(c + kPosY) - rdf(p + kPosY);
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < kWakeReach2) || mk_in_scene() || coop_down[0] || coop_down[1]) return;
    save_game_sectors(w);
    w.lv = coop_level_n;
    w.until = now + kWakeMs;
    coop_all_sectors();
    const uint32_t sleeper = fc ? c : p;
    mk_dbg("[COOPWAKE] player %d frozen %.1f from the other: every sector for a moment (+110 %08X, array %08X flag "
           "%u)\n",
           fc ? 2 : 1, static_cast<double>(std::sqrt(d2)), rd32(sleeper + kFlags), w.sv_arr,
           static_cast<unsigned>(w.sv_flag));
}

bool is_boss(uint32_t b) {
    if (coop_boss_kind(b) == 2) return true;
    return !mk_getenv("MK_COOP_GROSKOWN") && std::strstr(coop_nm(b), "rosk");
}

// The test switch's blow: 35 off a boss that can take it, at most every
// 2 s and only once the extra player has taken his twin over.
void test_blow(uint32_t b) {
    wake_state& w = s_wake;
    if (!mk_getenv("MK_COOP_TESTBOSSHIT") || !coop_p2_t0) return;
    const uint32_t now = coop_now();
    if (now - coop_p2_t0 <= kTestBlowMs || now - w.lt <= kTestBlowMs) return;
    const auto h = static_cast<int32_t>(rd32(b + kHealth));
    if (h < kTestBlow + 1) return;
    w.lt = now;
    wr32(b + kHealth, static_cast<uint32_t>(h - kTestBlow));
}

void share_blow(uint32_t b) {
    boss_row* row = nullptr;
    for (boss_row& r : s_boss)
        if (r.character == 0 || r.character == b) {
            row = &r;
            break;
        }
    if (!row) return;  // beyond the table: the boss keeps every blow
    if (row->character == 0) {
        row->character = b;
        row->last = static_cast<int32_t>(rd32(b + kHealth));
        return;
    }
    test_blow(b);
    const auto h = static_cast<int32_t>(rd32(b + kHealth));
    if (h > 0 && h < row->last) {
        const int32_t blow = row->last - h;
        const int32_t total = blow + row->remainder;
        const int32_t back = total / 4;
        row->remainder = total - 4 * back;
        wr32(b + kHealth, static_cast<uint32_t>(h + back));
        wake_state& w = s_wake;
        if (w.n < kBossLines)
            mk_dbg("[COOPBOSS] %s: blow %d, %d given back (health %d)\n", coop_nm(b), blow, back, h + back);
        w.n++;
    }
    row->last = static_cast<int32_t>(rd32(b + kHealth));
}

bool log_due(uint32_t* last) {
    const uint32_t now = coop_now();
    if (now - *last <= kMirrorLogMs) return false;
    *last = now;
    return true;
}

}  // namespace

void coop_sector_wake() {
    const uint32_t c = coop_p2;
    if (!clone_play() || !present(c)) return;
    if (mk_getenv("MK_COOP_ALLSECTORS")) {
        const uint32_t world = rd32(kWorld);
        if (object(world) && fixes::readable(world + kWorldPortals) && rd32(world + kWorldPortals))
            coop_all_sectors();
    }
    const uint32_t p = rd32(kPlayer);
    if (!present(p) || mk_getenv("MK_COOP_NOWAKE")) return;
    run_wake(c, p);
}

void coop_boss_share() {
    if (!clone_play() || mk_coop_setting(0) < 2 || mk_getenv("MK_COOP_NOBOSSHP")) return;
    wake_state& w = s_wake;
    if (w.blv != coop_level_n) {
        w.blv = coop_level_n;
        coop_zero(s_boss);
    }
    const int n = coop_nchars < kCoopChars ? coop_nchars : kCoopChars;
    for (int i = 0; i < n; i++) {
        const uint32_t b = coop_chars[i];
        if (!object(b) || rd32(b) != kHeroClass || !is_boss(b)) continue;
        share_blow(b);
    }
}

void coop_mirrors() {
    const uint32_t c = coop_p2, p = rd32(kPlayer);
    if (!present(c) || c != coop_twin || !present(p) || p != coop_first_char || mk_vs_on() ||
        mk_getenv("MK_COOP_NOACTIVEMIRROR"))
        return;
    wake_state& w = s_wake;
    const bool hero = rd32(c) == kHeroClass;
    if ((rd32(p + kFlags) & kActive) && !(rd32(c + kFlags) & kActive) && !coop_down[1] && hero) {
        const uint32_t on = 1;
        mk_gcall(rd32(kHeroClass + kSetActiveSlot), c, 1, &on);
        if (log_due(&w.lt_active))
            mk_dbg("[COOP2] player 2 was deactivated while player 1 is active: activated (+110 now %08X)\n",
                   rd32(c + kFlags));
    }
    if (mk_getenv("MK_COOP_NODRAWMIRROR") || mk_in_scene()) return;
    if ((rd32(p + kFlags) & kDrawn) && !(rd32(c + kFlags) & kDrawn) && !coop_down[1] && hero) {
        wr32(c + kFlags, rd32(c + kFlags) | kDrawn);
        coop_p2_show_hands(0);
        if (log_due(&w.lt_drawn)) mk_dbg("[COOP2] player 2 not drawn while player 1 is (outside a cutscene): drawn again\n");
    }
}

void coop_sector_wake_reset_for_tests() { coop_zero(s_boss); }
