// The frame driver's test switches: situations staged at a given time after
// the extra player took his twin over (controls taken, teleports, kills, move
// names, downs, pickups), each firing once in the run unless it repeats by
// its own rule. All of it is diagnostic.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mods/coop/bomb_objects.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_frame_driver.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/pickups.h"
#include "mods/coop/coop_words.h"
#include "mods/coop/status_report.h"
#include "mods/coop_hud/fonts.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

using namespace coop_report;

namespace {

constexpr uint32_t kControlsOff = 0x0043B1C0;
constexpr uint32_t kBarSetter = 0x000CC3A0;   // this 0, one f32
constexpr uint32_t kNamePopup = 0x000CCB30;   // this 0, the move id
constexpr uint32_t kKillAward = 0x00099D40;   // the killed character
constexpr uint32_t kCurrentHero = 0x000D2310;
constexpr uint32_t kRatingOfRecord = 0x004AB59C;  // record i's +4 at + 840 i
constexpr uint32_t kPickupClass = 0x001748B0;
// kCopy is a second place for the position in the character, which coop_test_p1tele writes besides
// calling the setter.
constexpr uint32_t kPos = 0xF0, kHealth = 0x2FC, kAmmo = 0x304, kCopy = 0x90;
constexpr uint32_t kPickupKind = 0x3D0, kPickupFlags = 0x3F8, kPickupFlagged = 0x4, kPickupOut = 2;
// Both ends are used, so the move-name test goes through six ids.
constexpr int kNameFirst = 27, kNameLast = 32;
constexpr int kMaxPicks = 256, kMaxProps = 60;

bool on(const char* name) { return mk_getenv(name) != nullptr; }
double d(float v) { return static_cast<double>(v); }
// Gives a float's bits as the 32-bit word a game call takes: -1.0f becomes 0xBF800000.
uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
// Ignores case. A text that ends early fails, because its closing zero differs from the next
// letter of the piece. The unsigned casts are needed because toupper is undefined for negative
// characters.
bool begins(const char* text, const char* piece) {
    for (; *piece; text++, piece++)
        if (std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*piece)))
            return false;
    return true;
}
// The hero record index the game calls current.
uint32_t current_record() { return mk_gcall(kCurrentHero, 0, 0, nullptr); }

}  // namespace

// The driver runs these in slot 0: one set of statics, none per player.
// One-shot tests: fired in this run.
static bool s_ctl_done, s_bomb_done, s_tele_done, s_diff_done;  // not per player
static bool s_prop_done, s_p2at_done, s_down_done;               // not per player
// The move-name test: the move id, the next extra player (0 player 2) and
// the clock of its next turn.
static int32_t s_name_id = kNameFirst;  // not per player
static int32_t s_name_w;  // not per player
// 0 means that no turn has been timed yet, so the first one is due at once.
static uint32_t s_name_nt;  // not per player
// The kill test: the player credited next (1 to the player count) and the
// clock of its next kill.
static int32_t s_kill_w = 1;  // not per player
static uint32_t s_kill_nt;  // not per player
// The pick test: the pickups found (-1 not scanned) and the one used last.
static uint32_t s_pks[kMaxPicks];  // not per player
// -1 differs from 0, which means that a scan was made and found nothing; without the difference an
// empty scan would be repeated at every try.
static int32_t s_npk = -1;  // not per player
static uint32_t s_lastpk;  // not per player

void coop_ctl_test() {
    const long ms = switch_ms("MK_COOP_CTLTEST");
    const uint32_t now = coop_now();
    // Unset gives -1, which turns the test off before the cast to unsigned could make it a very
    // long wait.
    if (ms < 0 || s_ctl_done || !after_take_over(now, static_cast<uint32_t>(ms))) return;
    s_ctl_done = true;
    wr8(kControlsOff, 1);
    const uint32_t minus_one = bits(-1.0f);
    mk_gcall(kBarSetter, 0, 1, &minus_one);
    mk_dbg("[COOPCTL] test: the controls taken and the bars set to -1 at t %u\n", now - coop_p2_t0);
}

void coop_test_atbomb() {
    const long n = switch_ms("MK_COOP_ATBOMB");
    const uint32_t now = coop_now();
    if (n < 0 || s_bomb_done || !after_take_over(now, 12000)) return;
    // Marked done before the search, so there is a single try, even when no bomb is found.
    s_bomb_done = true;
    char name[64];
    const uint32_t o = coop_bomb_object(n, mk_getenv("MK_COOP_ATBOMBNAME"), name);
    const uint32_t p1 = coop_first_char;
    if (o && there(p1, 0x300)) {
        // Offset by 3 in x and 1 in z: a bomb at 10, 20, 5 puts player 1 at 13, 20, 6.
        const float x = rdf(o + kPos) + 3.0f, y = rdf(o + kPos + 4), z = rdf(o + kPos + 8) + 1.0f;
        put_at(p1, x, y, z);
        mk_dbg("[TEST] player 1 put beside bomb %ld %08X '%s' at %.1f %.1f %.1f\n", n, o, name, d(x), d(y), d(z));
        return;
    }
    mk_dbg("[TEST] no bomb %ld to put player 1 beside\n", n);
}

void coop_test_p1tele() {
    const char* v = mk_getenv("MK_P1TELE");
    float x, y, z;
    int ms;
    const uint32_t now = coop_now();
    // All four values must be there: "10,20,5,8000" moves player 1 to 10, 20, 5 once more than 8
    // seconds have passed, while three values do nothing.
    if (!v || s_tele_done || std::sscanf(v, "%f,%f,%f,%d", &x, &y, &z, &ms) != 4 || ms < 0 ||
        !after_take_over(now, static_cast<uint32_t>(ms)))
        return;
    const uint32_t p1 = coop_first_char;
    if (!there(p1, 0x300)) return;
    // Marked done after the character proved readable, so the test keeps waiting for player 1 and
    // does not spend its one try.
    s_tele_done = true;
    put_at(p1, x, y, z);
    // Writes the same place to +90 as well. The other teleports here go through the setter alone.
    wrf(p1 + kCopy, x);
    wrf(p1 + kCopy + 4, y);
    wrf(p1 + kCopy + 8, z);
    mk_dbg("[TEST] player 1 put at %.1f %.1f %.1f\n", d(x), d(y), d(z));
}

// Gives one extra player a move name per turn, at least 4 seconds apart, and takes the next id
// once each has had the current one. With two extra players the turns go 27 for player 2, 27 for
// player 3, 28 for player 2, and after 32 back to 27.
void coop_test_move_name() {
    const uint32_t now = coop_now();
    if (coop_mode() != 3 || !on("MK_COOP_TESTMOVENAME") || !after_take_over(now, 15000)) return;
    // The signed difference works across a wrap of the clock: due at 10000 and now 9500 gives
    // -500, so it waits.
    if (s_name_nt && static_cast<int32_t>(now - s_name_nt) < 0) return;
    s_name_nt = now + 4000;
    const int extra = mk_coop_nplayers() - 1;
    if (extra < 1) return;
    // The number of players can have fallen since the last turn, which would leave the index past
    // the end.
    if (s_name_w >= extra) s_name_w = 0;
    // coop_p2 and the popup state belong to the live slot, so the slot is switched for the turn.
    // The old one must come back on every path, since the driver's other work expects it.
    const int live = coop_slot_cur;
    coop_slot_set(s_name_w);
    if (coop_p2 >= 0x10000u) {
        const uint32_t id = static_cast<uint32_t>(s_name_id);
        // The popup call runs in the extra player's context. The leave is tied to a successful
        // enter, so the two stay paired.
        const int entered = mk_coop_enter_ctx();
        mk_gcall(kNamePopup, 0, 1, &id);
        if (entered) mk_coop_leave();
        const bool shown = coop_p2name_on != 0;
        // Used when the game's popup call did not turn this player's popup on.
        if (!shown) coop_test_name(id);
        mk_dbg("[COOPHUD] test: move name %u for player %d%s\n", id, s_name_w + 2,
               shown ? " (his popup shows it)" : "");
    }
    coop_slot_set(live);
    if (++s_name_w >= extra) {
        s_name_w = 0;
        if (++s_name_id > kNameLast) s_name_id = kNameFirst;
    }
}

namespace {

// The damage note of `enemy`: its own entry, else the ring's next.
void note_damage(uint32_t enemy, uint32_t now, int player) {
    int k = 0;
    while (k < 64 && coop_lastdmg[k].character != enemy) k++;
    // Without an entry for this enemy the ring's next one is overwritten. The mask wraps the
    // index: after entry 63 comes entry 0.
    if (k == 64) {
        k = coop_lastdmg_i & 63;
        coop_lastdmg_i = (k + 1) & 63;
    }
    coop_lastdmg[k] = {enemy, now, player};
}

}  // namespace

// Stages a kill without harming the enemy: it notes the player as the last to damage him, sets
// that player's rating to 60 and calls the game's kill award. The note and the rating must be in
// place before the award runs.
void coop_test_kills() {
    const uint32_t now = coop_now();
    if (coop_mode() != 3 || !on("MK_COOP_TESTKILLS") || !after_take_over(now, 20000)) return;
    if (s_kill_nt && static_cast<int32_t>(now - s_kill_nt) < 0) return;
    s_kill_nt = now + 5000;
    uint32_t enemy = 0;
    for (int j = 0; j < coop_nchars && j < kCoopChars && !enemy; j++)
        if (living_enemy(coop_chars[j])) enemy = coop_chars[j];
    // Leaves before the turn advances, so the same player is tried again 5 seconds later.
    if (!enemy) return;
    const int players = mk_coop_nplayers();
    if (s_kill_w < 1 || s_kill_w > players) s_kill_w = 1;
    const int w = s_kill_w;
    note_damage(enemy, now, w);
    if (w == 1) {
        const uint32_t i = current_record();
        if (i < 16) wrf(kRatingOfRecord + coop_words::kHeroRecordBytes * i, 60.0f);
    } else {
        const int live = coop_slot_cur;
        // Player 2 has slot 0, so player 3's record is reached through slot 1. The rating goes
        // into the live slot's image, and the former slot is restored before the award is called.
        coop_slot_set(w - 2);
        const float rating = 60.0f;
        std::memcpy(coop_s2 + kCoopRecordAt + 4, &rating, 4);
        coop_slot_set(live);
    }
    mk_dbg("[COOPEXP] test: %08X %s credited as player %d's kill\n", enemy, coop_nm(enemy), w);
    mk_gcall(kKillAward, 0, 1, &enemy);
    // Goes round the players: with three of them 1 leads to 2, 2 to 3, and 3 to 3 % 3 + 1 = 1.
    s_kill_w = w % players + 1;
}

namespace coop_report {

void diff23(uint32_t now) {
    const long ms = switch_ms("MK_COOP_DIFF23");
    if (ms < 0 || s_diff_done || coop_mode() != 3 || !after_take_over(now, static_cast<uint32_t>(ms))) return;
    // Indexes count from 0, so these are players 2 and 3. The test is marked done after both prove
    // readable, so it waits for a third player.
    const uint32_t a = coop_hero_n(1), b = coop_hero_n(2);
    if (!there(a, 1536) || !there(b, 1536)) return;
    s_diff_done = true;
    int differing = 0;
    // Compares 384 words, all inside the 1536 bytes checked above.
    for (uint32_t off = 0; off < 1536; off += 4)
        if (rd32(a + off) != rd32(b + off)) {
            differing++;
            mk_dbg("[DIFF23] +%03X P2 %08X P3 %08X\n", off, rd32(a + off), rd32(b + off));
        }
    mk_dbg("[DIFF23] P2 %08X and P3 %08X: %d differing words\n", a, b, differing);
}

void prop_scan(uint32_t now) {
    if (!on("MK_COOP_PROPSCAN") || s_prop_done || !after_take_over(now, 8000)) return;
    s_prop_done = true;
    const uint32_t table = coop_words::kWeaponClass;
    // Five rows of eight words; the offset is in bytes, so the second row is labelled +20 in
    // hexadecimal.
    for (uint32_t row = 0; row < 40; row += 8) {
        char line[160];
        int n = std::snprintf(line, sizeof line, "[PROP] class %08X +%02X:", table, row * 4);
        for (uint32_t k = row; k < row + 8; k++)
            n += std::snprintf(line + n, sizeof line - n, " %08X", rd32(table + 4 * k));
        mk_dbg("%s\n", line);
    }
    int found = 0;
    // A word from 0x00170000 up to 0x0017FFFF is taken as a possible class pointer at the start of
    // an object. The name then decides: other words are passed over, and the scan stops at the
    // 60th prop.
    scan_words(
        XBOX_CONTIG_VA, contiguous_end(), [](uint32_t w) { return w >= 0x00170000u && w < 0x00180000u; },
        [&](uint32_t o) {
            char name[64];
            if (!coop_actor_name(o, name) || !begins(name, "propObj")) return true;
            const bool placed = there(o, kPos + 12);
            mk_dbg("[PROP] %08X class %08X '%s' at %.1f %.1f %.1f\n", o, rd32(o), name,
                   placed ? d(rdf(o + kPos)) : 0.0, placed ? d(rdf(o + kPos + 4)) : 0.0,
                   placed ? d(rdf(o + kPos + 8)) : 0.0);
            return ++found < kMaxProps;
        });
    mk_dbg("[PROP] %d props found below %08X\n", found, contiguous_end());
}

void p2_at(uint32_t now) {
    const char* v = mk_getenv("MK_COOP_P2AT");
    float x, y, z;
    if (!v || s_p2at_done || !after_take_over(now, 10000) || std::sscanf(v, "%f,%f,%f", &x, &y, &z) != 3) return;
    if (!there(coop_p2, 0x300)) return;
    // Marked done after player 2 proved readable, so the move waits for him.
    s_p2at_done = true;
    put_at(coop_p2, x, y, z);
    mk_dbg("[COOP2] test: player 2 put at %.1f %.1f %.1f\n", d(x), d(y), d(z));
}

void p1_down_at(uint32_t now) {
    const long ms = switch_ms("MK_COOP_P1DOWNAT");
    if (ms < 0 || s_down_done || !after_take_over(now, static_cast<uint32_t>(ms)) || !there(coop_p2, 0x300)) return;
    s_down_done = true;
    mk_dbg("[COOPPICK] test: player 1 goes down at t %u\n", now - coop_p2_t0);
    coop_p1_down_now();
}

namespace {

// Up to 256 pickup objects: the contiguous window, then low guest memory.
int find_pickups() {
    int n = 0;
    // Matches by the class word alone, which is why pick_test checks each find again before using
    // it.
    const auto is_pickup = [](uint32_t w) { return w == kPickupClass; };
    const auto keep = [&](uint32_t o) {
        s_pks[n++] = o;
        return n < kMaxPicks;
    };
    scan_words(XBOX_CONTIG_VA, contiguous_end(), is_pickup, keep);
    // Without the test a full table would take the second scan's first match past its end, because
    // keep stores before it looks at the count.
    if (n < kMaxPicks) scan_words(0x0018B000u, 0x04000000u, is_pickup, keep);
    mk_dbg("[COOPPICK] test: %d pickups found\n", n);
    return n;
}

// Among the pickups a player touched already (the co-op pickups' table).
bool touched(uint32_t pickup) {
    for (int i = 0; i < coop_npick && i < kCoopPicks; i++)
        if (coop_pick[i].pickup == pickup) return true;
    return false;
}

}  // namespace

void pick_test(uint32_t now) {
    // Acts in the even seconds since the take-over: at 12400 ms it runs, at 13400 ms it does not.
    if (!on("MK_COOP_PICKTEST") || !after_take_over(now, 12000) || ((now - coop_p2_t0) / 1000) % 2 != 0) return;
    // The scan is made once and its finds are kept until tests_reset, so pickups created later are
    // not seen.
    if (s_npk < 0) s_npk = find_pickups();
    const bool any = on("MK_COOP_PICKANY");
    const long kind = switch_ms("MK_COOP_PICKKIND");
    const uint32_t who = on("MK_COOP_PICKP1") ? coop_first_char : coop_p2;
    if (!there(who, 0x400)) return;
    for (int i = 0; i < s_npk; i++) {
        const uint32_t pk = s_pks[i];
        // The memory may have been reused since the scan, so the class word is compared again.
        if (!there(pk, 0x400) || rd32(pk) != kPickupClass) continue;
        const bool usable = any || (rd32(pk + kPickupFlags) & kPickupFlagged) || touched(pk);
        // Skipping the last one used makes two usable pickups take turns. With MK_COOP_PICKANY set
        // this does not apply, and the first that fits is taken each time.
        if (!usable || rdf(pk + kPos) == 0.0f || (!any && pk == s_lastpk)) continue;
        if (kind >= 0 && rd32(pk + kPickupKind) != static_cast<uint32_t>(kind)) continue;
        s_lastpk = pk;
        const float px = rdf(pk + kPos), py = rdf(pk + kPos + 4), pz = rdf(pk + kPos + 8);
        // The direction runs from the player to the pickup, so adding 0.2 of it puts him on the
        // far side. From 0, 0 to a pickup at 3, 4 the length is 5 and he lands at 3.12, 4.16.
        float dx = px - rdf(who + kPos), dy = py - rdf(who + kPos + 4);
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0f) {
            dx /= length;
            dy /= length;
        } else {
            // A player exactly on the pickup has no direction; x is used, which avoids dividing by
            // 0.
            dx = 1.0f;
            dy = 0.0f;
        }
        const float x = px + 0.2f * dx, y = py + 0.2f * dy;
        put_at(who, x, y, pz);
        wr32(who + kHealth, 300);
        wr16(who + kAmmo, 3);
        // Replaces the whole word, so the 0x4 bit goes too. The pickup then counts as usable if it
        // was touched or if any will do.
        if (on("MK_COOP_PICKOUT")) wr32(pk + kPickupFlags, kPickupOut);
        mk_dbg("[COOPPICK] test: %s put 0.2 past pickup %08X kind %u at %.2f %.2f %.2f, health 300, ammo 3\n",
               who == coop_first_char ? "player 1" : "player 2", pk, rd32(pk + kPickupKind), d(x), d(y), d(pz));
        return;
    }
}

void test_near(float nearest, uint32_t enemy) {
    // Above 2.2 the division further down cannot be by 0. After a move to 1.6 the test rests until
    // the nearest enemy is more than 2.2 away again.
    if (!on("MK_COOP_TESTNEAR") || !enemy || nearest <= 2.2f) return;
    const uint32_t p2 = coop_p2;
    const float ex = rdf(enemy + kPos), ey = rdf(enemy + kPos + 4), ez = rdf(enemy + kPos + 8);
    const float dx = rdf(p2 + kPos) - ex, dy = rdf(p2 + kPos + 4) - ey;
    // nearest must be the plane distance from player 2 to this enemy. With the enemy at 0, 0 and
    // player 2 at 8, 0 the result is 8 / 8 * 1.6, so he lands at 1.6, 0, on the side he came from.
    const float x = ex + dx / nearest * 1.6f, y = ey + dy / nearest * 1.6f;
    put_at(p2, x, y, ez);
    mk_dbg("[COOPNEAR] test: player 2 put 1.6 from %08X %s (it was %.1f away)\n", enemy, coop_nm(enemy), d(nearest));
}

void tests_reset() {
    s_ctl_done = s_bomb_done = s_tele_done = s_diff_done = s_prop_done = s_p2at_done = s_down_done = false;
    s_name_id = kNameFirst;
    s_name_w = 0;
    s_name_nt = 0;
    s_kill_w = 1;
    s_kill_nt = 0;
    coop_zero(s_pks);
    // -1 and not 0, so the next pick test scans again.
    s_npk = -1;
    s_lastpk = 0;
}

}  // namespace coop_report
