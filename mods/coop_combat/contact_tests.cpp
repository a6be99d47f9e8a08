// The contact test, the sweep query with a target and the weapon-test list
// commands, with their counts and logs.
#include "mods/coop_combat/contact_tests.h"
#include "mods/coop/coop_words.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_own_context.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/fixes/combat_log.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_sylvar.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"

namespace {

// Attack box.
constexpr uint32_t kBoxAttacker = 0x08, kBoxHideWord = 0x14, kBoxWords = 0x20, kBoxContact = 0x28;
// Character.
constexpr uint32_t kFacing = 0x70, kPosition = 0xF0, kOwner = 0x11C, kState = 0x408;
constexpr uint32_t kAttackFlag = 0x466, kBrain = 0x494, kBrainLock = 0x98, kFlags = 0x49C;
constexpr uint32_t kFlagCounted = 0x100;
// Sweep record.
constexpr uint32_t kSweepStart = 0x00, kSweepEnd = 0x10, kSweepDelta = 0x20, kSweepAttacker = 0x38;
// The result lies at +0x40 and is 0x80 bytes long, so a record must span 0xC0 bytes before its
// result words may be read.
constexpr uint32_t kSweepResult = 0x40, kSweepResultBytes = 0x80;
constexpr uint32_t kPlayerWord = coop_words::kPlayer, kHeroByte = 0x004AB69D;
// Log budgets: the 40 ObbTest lines are shared by all players, the others are spent separately in
// each player's own copy of the counters.
constexpr int kObbBoxLines = 6, kObbLines = 40, kContactLines = 60, kResultLines = 6, kQueryLines = 4;
constexpr uint32_t kStatEvery = 5000, kGeoEvery = 3000, kFlipAfter = 60;  // ms, co-op clock

// Global: boxes per player number 1 to 4 (tested, player 1's or the twin's,
// with a contact, with a valid brain lock), the last count line, the
// ObbTest budget.
uint32_t s_bs[4][4];
uint32_t s_bt;
int s_obb_lines;

// Per player.
COOP_PP(int, s_noswap, -1);
COOP_PP(int, s_obb_box_lines, 0);
COOP_PP(int, s_contact_lines, 0);
// Index 0 of each pair is player 1's side, index 1 the twin's. tl and side steer the alternating
// sweep; dmin to ng cover one log window and restart after each line; k and kr run on, as they
// limit the raw dumps.
struct sweep_statics {
    uint32_t tl[2];
    int32_t side[2];
    float dmin[2], cosmax[2], bmin[2], bmax[2];
    uint32_t ng[2], k[2], kr[2];
    uint32_t last;
};
// The minima start at 1e9 and the cosine at -2, below any real cosine, so the first sample
// replaces them.
COOP_PP(sweep_statics, s_sweep, {{0, 0}, {0, 0}, {1e9f, 1e9f}, {-2.0f, -2.0f}, {1e9f, 1e9f}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0});

// Looks only at whether the name is set; the text of the value plays no part.
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// An unreadable address gives 0 instead of a fault, which lets callers chain reads, as in
// character to brain to lock, without a check at each step.
uint32_t word(uint32_t p, uint32_t offset) { return coop_read_ok(p, offset, 4) ? rd32(p + offset) : 0; }
float flt(uint32_t p, uint32_t offset) { return coop_read_ok(p, offset, 4) ? rdf(p + offset) : 0.0f; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compared without case (ASCII).
bool same_name(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (lower(*a) != lower(*b)) return false;
    // The loop also stops when one name ends first, so a prefix is no match: "bor" against
    // "borrik" leaves 0 against 'r' and gives false.
    return *a == *b;
}

bool base_hero(const char* name) {
    for (const char* n : {"caldrin", "ithvane", "borrik", "halvard"})
        if (same_name(name, n)) return true;
    return false;
}

// The answer indexes coop_bt, so -1 must be kept out of it by the caller. The zero checks stop an
// empty attacker from matching an unset character.
int who_of(uint32_t attacker) {
    if (attacker != 0 && attacker == coop_first_char) return 0;
    if (coop_twin != 0 && attacker == coop_twin) return 1;
    return -1;
}

bool lock_valid(uint32_t character) { return coop_valid(word(word(character, kBrain), kBrainLock)); }

void log_obb_box(uint32_t box, uint32_t first) {
    if (s_obb_box_lines >= kObbBoxLines) return;
    s_obb_box_lines++;
    mk_dbg("[COOPOBB] player 2's attack box %08X tested in his context: %08X '%s' on the weapon-test list\n", box,
           first, coop_nm(first));
}

// Whether the twin's box is tested in his context.
bool swap_wanted(uint32_t box) {
    // The switch is read once per player and cached; -1 means unread. When MK_COOP_BOXSWAP is set
    // the twin's box is swapped every time, before MK_COOP_NOOBBSWAP or the list is looked at.
    if (s_noswap < 0) s_noswap = on("MK_COOP_BOXSWAP") ? 0 : 1;
    if (s_noswap == 0) return true;
    if (on("MK_COOP_NOOBBSWAP")) return false;
    // By default the swap depends on the weapon-test list: with no entry there, the box is tested
    // in the context already live.
    const uint32_t first = coop_weapon_test_first();
    if (first == 0) return false;
    log_obb_box(box, first);
    return true;
}

// True only for the twin, outside versus, and only while his flag is 0. The caller relies on that
// last condition: it can put the flag back to 0 without having saved it.
bool attack_flag_wanted(int who, uint32_t attacker) {
    if (who != 1 || !coop_read_ok(attacker, kAttackFlag, 1)) return false;
    const char* name = mk_coop_p2_char_now;
    if (name == nullptr || name[0] == 0) return false;
    // MK_COOP_P2ATKFLAGGUEST leaves the four base heroes out, so that only other heroes get the
    // flag.
    if (base_hero(name) && on("MK_COOP_P2ATKFLAGGUEST")) return false;
    return rd8(attacker + kAttackFlag) == 0 && !mk_vs_on() && !on("MK_COOP_NOP2ATKFLAG");
}

int player_number(uint32_t attacker) {
    if (attacker == coop_first_char) return 1;
    // Slots 0 to 2 are players 2 to 4, hence slot + 2; an attacker who is nobody's character gets
    // 0 and is not counted.
    for (int slot = 0; slot < 3; slot++)
        if (coop_slot_actor(slot) == attacker) return slot + 2;
    return 0;
}

// Must run after the box test, as the contact word it counts is the test's outcome. The counts are
// not cleared after a line, so each line shows running totals.
void count_box(uint32_t box, uint32_t attacker, int who) {
    const int n = player_number(attacker);
    if (n >= 1 && n <= 4) {
        uint32_t* c = s_bs[n - 1];
        c[0]++;
        if (who >= 0) c[1]++;
        if (word(box, kBoxContact) != 0) c[2]++;
        if (lock_valid(attacker)) c[3]++;
    }
    const uint32_t now = coop_now();
    if (coop_age(now, s_bt) <= kStatEvery) return;
    s_bt = now;
    mk_dbg("[BOXSTAT] boxes/his/contact/target P1 %u %u %u %u | P2 %u %u %u %u | P3 %u %u %u %u | P4 %u %u %u %u | "
           "slot %d\n",
           s_bs[0][0], s_bs[0][1], s_bs[0][2], s_bs[0][3], s_bs[1][0], s_bs[1][1], s_bs[1][2], s_bs[1][3], s_bs[2][0],
           s_bs[2][1], s_bs[2][2], s_bs[2][3], s_bs[3][0], s_bs[3][1], s_bs[3][2], s_bs[3][3], coop_slot_cur);
}

void log_contact(uint32_t box, uint32_t attacker, int who) {
    if (s_contact_lines >= kContactLines) return;
    s_contact_lines++;
    uint32_t w[8] = {};
    // An unreadable box is still logged, with its eight words as zeros.
    if (coop_read_ok(box, kBoxWords, 32))
        for (int i = 0; i < 8; i++) w[i] = rd32(box + kBoxWords + 4 * i);
    const float x = flt(attacker, kPosition), y = flt(attacker, kPosition + 4);
    mk_dbg("[CONTACT] %s box %08X | +20 %08X +24 %08X +28 %08X +2C %08X +30 %08X +34 %08X +38 %08X +3C %08X | at "
           "%.1f %.1f state %u | list %08X %08X\n",
           who == 0 ? "P1" : "P2", box, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], static_cast<double>(x),
           static_cast<double>(y), word(attacker, kState), rd32(kWeaponTestList), rd32(kWeaponTestList + 4));
    // Lists the valid characters of boss kind 1 with their flat distance from the attacker, height
    // left out, to show how near a contact was.
    for (int j = 0; j < kCoopChars; j++) {
        const uint32_t c = coop_chars[j];
        if (!coop_valid(c) || coop_boss_kind(c) != 1) continue;
        const float cx = flt(c, kPosition), cy = flt(c, kPosition + 4);
        mk_dbg("[CONTACT]   %s state %u at %.1f %.1f (%.1f from the attacker)\n", coop_nm(c), word(c, kState),
               static_cast<double>(cx), static_cast<double>(cy), static_cast<double>(std::hypot(cx - x, cy - y)));
    }
}

// The hero name of a sweep's attacker and its side; false for any other.
bool sweep_hero(uint32_t a, const char*& name, int& side) {
    static const char* const kByte[] = {"caldrin", "caldrin", "ithvane", "borrik", "halvard"};
    if (a != 0 && a == coop_first_char) {
        const int guest = mk_heroes_guest();
        const uint8_t b = rd8(kHeroByte);
        // A guest hero takes precedence over the hero byte. Bytes 0 and 1 both give caldrin, and
        // so does any byte above 4, which keeps the index inside the table.
        name = guest >= 0 ? mk_heroes_guest_name(guest) : (b <= 4 ? kByte[b] : "caldrin");
        side = 0;
        return name != nullptr;
    }
    if (a == 0 || (a != coop_twin && a != coop_p2)) return false;
    name = mk_coop_p2_char_now != nullptr && mk_coop_p2_char_now[0] != 0 ? mk_coop_p2_char_now : "caldrin";
    side = 1;
    return true;
}

// The tree-herder's blow: a 7-unit bar 2.1 in front of him, swept from
// either end in turn.
void sylvar_sweep(uint32_t record) {
    const uint32_t a = word(record, kSweepAttacker);
    const char* name = nullptr;
    int side = 0;
    if (!sweep_hero(a, name, side) || !same_name(name, "sylvar")) return;
    if (!coop_read_ok(a, kPosition, 12) || !coop_read_ok(a, kFacing, 8)) return;
    const float px = rdf(a + kPosition), py = rdf(a + kPosition + 4), pz = rdf(a + kPosition + 8);
    float ux = rdf(a + kFacing), uy = rdf(a + kFacing + 4);
    const float length = std::sqrt(ux * ux + uy * uy);
    // A facing vector of almost no length cannot be normalised, so the bar then points along +y.
    if (length > 0.001f) {
        ux /= length;
        uy /= length;
    } else {
        ux = 0.0f;
        uy = 1.0f;
    }
    const float cx = px + 2.1f * ux, cy = py + 2.1f * uy;
    // The facing turned a quarter and scaled to half the bar. Facing (0, 1) gives h = (3.5, 0), so
    // the bar runs from x - 3.5 to x + 3.5, at y + 2.1.
    const float hx = 3.5f * uy, hy = -3.5f * ux;
    const uint32_t now = coop_now();
    // The direction turns only when over 60 ms have passed since the last turn. Queries closer
    // together, such as several in one frame, therefore sweep the same way.
    if (coop_age(now, s_sweep.tl[side]) > kFlipAfter) {
        s_sweep.side[side] ^= 1;
        s_sweep.tl[side] = now;
    }
    const float s = s_sweep.side[side] == 1 ? 1.0f : -1.0f;
    const float z = pz + 3.5f;
    const float sx = cx + s * hx, sy = cy + s * hy, ex = cx - s * hx, ey = cy - s * hy;
    wrf(record + kSweepStart, sx);
    wrf(record + kSweepStart + 4, sy);
    wrf(record + kSweepStart + 8, z);
    wrf(record + kSweepEnd, ex);
    wrf(record + kSweepEnd + 4, ey);
    wrf(record + kSweepEnd + 8, z);
    // The record holds start, end and their difference, so the difference is rewritten with them;
    // both ends share one height, which makes its z 0.
    wrf(record + kSweepDelta, ex - sx);
    wrf(record + kSweepDelta + 4, ey - sy);
    wrf(record + kSweepDelta + 8, 0.0f);
}

const char* side_name(int who) { return who == 0 ? "P1" : "twin"; }

void sweep_statistics(uint32_t record, int who, uint32_t result) {
    coop_bt[who][3]++;
    // Only the low byte of the result counts as the yes or no; the upper bits of eax are ignored.
    if ((result & 0xFF) != 0) coop_bt[who][4]++;
    sweep_statics& st = s_sweep;
    // Taken before the span check, so unreadable records also use up the numbers that limit the
    // query dump below.
    const uint32_t k = st.k[who]++;
    if (!coop_span_ok(record, kSweepResult + kSweepResultBytes)) return;
    const uint32_t attacker = who == 0 ? coop_first_char : coop_twin;
    const uint32_t target = word(word(attacker, kBrain), kBrainLock);
    if (coop_valid(target) && coop_read_ok(attacker, kPosition, 8) && coop_read_ok(target, kPosition, 8)) {
        const float ex = rdf(record + kSweepEnd), ey = rdf(record + kSweepEnd + 4);
        const float bx = rdf(attacker + kPosition), by = rdf(attacker + kPosition + 4);
        const float tx = rdf(target + kPosition), ty = rdf(target + kPosition + 4);
        const float end_to_target = std::hypot(ex - tx, ey - ty), body = std::hypot(tx - bx, ty - by);
        // Cosine between the directions from attacker to sweep end and from attacker to target.
        // With the attacker at (0, 0), the end at (3, 0) and the target at (3, 4) it is 9 / (3 x
        // 5) = 0.6. The small addend avoids dividing by zero when either distance is 0.
        const float cosine = ((ex - bx) * (tx - bx) + (ey - by) * (ty - by)) /
                             (std::hypot(ex - bx, ey - by) * body + 0.000001f);
        if (end_to_target < st.dmin[who]) st.dmin[who] = end_to_target;
        if (cosine > st.cosmax[who]) st.cosmax[who] = cosine;
        if (body < st.bmin[who]) st.bmin[who] = body;
        if (body > st.bmax[who]) st.bmax[who] = body;
        st.ng[who]++;
    }
    const uint32_t now = coop_now();
    if (coop_age(now, st.last) > kGeoEvery) {
        st.last = now;
        mk_dbg("[COOPGEO] sweeps with a target: P1 %u (closest end to target %.2f, best facing cos %.2f, body to "
               "target %.2f-%.2f) | P2 %u (%.2f, %.2f, %.2f-%.2f)\n",
               st.ng[0], static_cast<double>(st.dmin[0]), static_cast<double>(st.cosmax[0]),
               static_cast<double>(st.bmin[0]), static_cast<double>(st.bmax[0]), st.ng[1],
               static_cast<double>(st.dmin[1]), static_cast<double>(st.cosmax[1]), static_cast<double>(st.bmin[1]),
               static_cast<double>(st.bmax[1]));
        // Both sides start a new window, whichever side's query caused the line.
        for (int i = 0; i < 2; i++) {
            st.dmin[i] = st.bmin[i] = 1000000000.0f;
            st.cosmax[i] = -2.0f;
            st.bmax[i] = 0.0f;
            st.ng[i] = 0;
        }
    }
    uint32_t r[32];
    bool any = false;
    // The read stands left of the || on purpose: with any first, the first non-zero word would end
    // the reading and leave the rest of r unset for the log.
    for (int i = 0; i < 32; i++) any = (r[i] = rd32(record + kSweepResult + 4 * i)) != 0 || any;
    if (any && st.kr[who] < kResultLines) {
        st.kr[who]++;
        mk_dbg("[COOPQR] %s query result: +40 %08X %08X %08X %08X +50 %08X %08X %08X %08X +60 %08X %08X %08X %08X +70 "
               "%08X %08X %08X %08X\n",
               side_name(who), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13],
               r[14], r[15]);
    }
    if (k < kQueryLines) {
        uint32_t h[16];
        for (int i = 0; i < 16; i++) h[i] = rd32(record + 4 * i);
        mk_dbg("[COOPQ] %s box query %08X -> %08X | %08X %08X %08X %08X %08X %08X %08X %08X | %08X %08X %08X %08X "
               "%08X %08X %08X %08X\n",
               side_name(who), record, result, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10],
               h[11], h[12], h[13], h[14], h[15]);
    }
}

void obb_command(const char* label, void (*body)()) {
    // Both are read before the body runs, so the log shows the player and the caller as they were
    // on entry.
    const uint32_t player = rd32(kPlayerWord), ra = vavodo_caller_ra();
    // The flag brackets exactly one command, and the object is cleared first so that one left by
    // an earlier command is not logged as this one's.
    coop_in_obb = 1;
    coop_obb_obj = 0;
    body();
    coop_in_obb = 0;
    if (coop_mode() == 0 || s_obb_lines >= kObbLines) return;
    s_obb_lines++;
    const uint32_t weapon = coop_obb_obj, owner = word(weapon, kOwner);
    // The zero tests keep a weapon without an owner from showing as player 2's when there is no
    // extra player.
    const bool owner_p2 = owner != 0 && owner == coop_p2, player_p2 = player != 0 && player == coop_p2;
    mk_dbg("[COOPOBB] %s weapon %08X (owner %08X%s) | player %08X%s | list %08X %08X %08X %08X %08X | from %08X\n",
           label, weapon, owner, owner_p2 ? " = P2" : "", player, player_p2 ? " = P2" : "", rd32(kWeaponTestList),
           rd32(kWeaponTestList + 4), rd32(kWeaponTestList + 8), rd32(kWeaponTestList + 12),
           rd32(kWeaponTestList + 16), ra);
}

}  // namespace

uint32_t coop_weapon_test_first() {
    // Empty words are skipped, so an entry behind a gap is still found; 0 means that the whole
    // list is empty.
    for (int i = 0; i < kWeaponTestWords; i++)
        if (const uint32_t w = rd32(kWeaponTestList + 4 * static_cast<uint32_t>(i))) return w;
    return 0;
}

void contact_tests_reset_for_tests() {
    std::memset(s_bs, 0, sizeof s_bs);
    s_bt = 0;
    s_obb_lines = 0;
    s_noswap = -1;  // the live slot's cache
}

void sub_000BE0D0_in(void (*body)()) {
    // Fetched before the body, which pops the argument off the guest stack.
    const uint32_t box = vavodo_arg(0);
    const uint32_t attacker = word(box, kBoxAttacker);
    // Saved and put back at the end, so that a box test inside another leaves the outer one's
    // owner in place.
    const int32_t old_who = coop_bt_who;
    int prev = -1;
    // Outside versus, a box of anyone but player 1's character may switch to the attacker's slot.
    // The per-player caches and budgets used below are then that slot's; prev is the slot to
    // return to, negative for none.
    if (coop_valid(attacker) && attacker != coop_first_char && !mk_vs_on() && !on("MK_COOP_NOBOXSLOT"))
        prev = coop_slot_for_src(attacker);
    const int who = coop_valid(attacker) ? who_of(attacker) : -1;
    const bool counted = who >= 0 && coop_p2 != 0;
    if (counted) {
        coop_bt[who][0]++;
        if (word(attacker, kFlags) & kFlagCounted) coop_bt[who][1]++;
        if (coop_read_ok(attacker, kAttackFlag, 1) && rd8(attacker + kAttackFlag) != 0) coop_bt[who][2]++;
    }
    // The | 1 keeps the time from being 0, at the cost of at most one tick.
    if (attacker != 0 && attacker == coop_troll_seen) coop_troll_box_t = coop_now() | 1;
    coop_own_context ctx;
    if (who == 1 && coop_p2 != 0 && swap_wanted(box)) ctx = coop_own_enter();
    coop_bt_who = who;
    mk_clog_swing(box, 0);
    if (attack_flag_wanted(who, attacker)) {
        wr8(attacker + kAttackFlag, 1);
        body();
        // Lowered only if it is still 1: had the body written 2, say, that value would stay.
        if (rd8(attacker + kAttackFlag) == 1) wr8(attacker + kAttackFlag, 0);
    } else {
        // A hide that took effect must be undone right after the body, hence the remembered
        // answer.
        const bool hid = mk_vs_sylvar_hide(attacker, word(box, kBoxHideWord)) != 0;
        body();
        if (hid) mk_vs_sylvar_unhide();
    }
    mk_clog_swing(box, 1);
    // The context is left before the counting and logging; the box's owner and then the slot are
    // put back last, in the reverse of the order they were set.
    coop_own_leave(ctx);
    const bool contact = word(box, kBoxContact) != 0;
    if (counted && contact) coop_bt[who][5]++;
    if (coop_valid(attacker) && on("MK_COOP_BOXSTAT")) count_box(box, attacker, who);
    if (who >= 0 && contact && on("MK_COOP_CONTACTLOG")) log_contact(box, attacker, who);
    coop_bt_who = old_who;
    if (prev >= 0) coop_slot_set(prev);
}

// (box): pops 4.
void sub_000BE0D0() { sub_000BE0D0_in(sub_000BE0D0_gen); }

void sub_0006A160_in(void (*body)()) {
    const uint32_t record = vavodo_arg(0);
    // Set by the box test around this query; -1 for a query outside one or for another attacker's
    // box, which is not counted.
    const int who = coop_bt_who;
    // The sweep is rewritten in the record before the body, so the game's own query runs along the
    // new bar. The full span is checked first because the sweep's words are written without
    // further checks.
    if (coop_span_ok(record, kSweepResult + kSweepResultBytes) && mk_vs_on() && on("MK_VS_SYLVARSWEEP"))
        sylvar_sweep(record);
    body();
    // g_eax still holds the body's answer here; it is handed over by value, and the statistics
    // only read the record.
    if ((who == 0 || who == 1) && coop_p2 != 0) sweep_statistics(record, who, g_eax);
}

// (record): the caller removes the argument.
void sub_0006A160() { sub_0006A160_in(sub_0006A160_gen); }

void sub_000AFE10() { obb_command("ObbTestOn ", sub_000AFE10_gen); }
void sub_000AFEA0() { obb_command("ObbTestOff", sub_000AFEA0_gen); }
