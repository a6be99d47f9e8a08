// The test switches of the extra player's closing phases: each one forces a
// situation (a move, an end state, a prop hit, a checkpoint, an experience,
// ammunition or health value, a down, a bought upgrade) at its time after the
// take-over, so a run can reach it without playing there, and logs what it
// did. A switch whose value lacks a separator it needs does nothing and keeps
// waiting. Game thread only, inside the extra player's step, no context live.
#include "mods/coop/closing_tests.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_words.h"
#include "mods/coop/placement.h"
#include "mods/fixes/game_words.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_calls.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"

namespace {

// Character words.
constexpr uint32_t kFacingX = 0x70, kFacingY = 0x74, kCopy90 = 0x90, kPos = 0xF0;
constexpr uint32_t kFlags110 = 0x110, kRole = 0x114, kWord124 = 0x124;
constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300, kAmmo = 0x304, kAnim = 0x3F8, kState = 0x408;
constexpr uint32_t kWord430 = 0x430, kBody = 0x494, kBodyLock = 0x98, kBodyPos = 0xE8;
// The position and the copies a position set writes with it.
constexpr uint32_t kPositions[] = {kPos, 0x628, 0x140, 0x130};
// The set-position method's place in a character's class table.
constexpr uint32_t kSetPositionSlot = 0x28;
// The words of a prop the prop test reads, from its start.
constexpr uint32_t kPropBytes = kWord430 + 4;
// Props the prop test leaves out: two roles and the weapon objects' names.
constexpr uint32_t kRoleSkipA = 17, kRoleSkipB = 22;
constexpr char kWeaponPrefix[] = "weaponobj";
constexpr int kPropLines = 150;
constexpr float kPropBack = 1.5f, kPropUp = 0.5f;
constexpr uint32_t kPropStatusMs = 1000;
// The prop hit: the game's function, its message and what the test puts in.
constexpr uint32_t kPropHitFn = 0x00091920, kHitBytes = 128, kHitAlign = 16;
constexpr uint32_t kHitDamage = 0x14, kHitter = 0x1C, kDamage = 95;
constexpr int64_t kPropHitAfterMs = 3000;
// Hero progress record words.
constexpr uint32_t kRecExperience = 0x6C, kRecLevel = 0x78, kRecLevelExp = 0x90, kRecWord98 = 0x98,
                   kRecWord9C = 0x9C;
// The game's words.
constexpr uint32_t kMissionManager = 0x008D2484, kEndStateSetter = 0x000F1230, kLevelNumber = 0x001BB2A4;
constexpr uint32_t kCheckpointId = 0x001BB354, kCheckpointWord = 0x001BB360;
constexpr uint32_t kUpgrades = 0x004AC5B0, kUpgradeBytes = 80, kPlayScreen = 6;
constexpr long kFirstHero = 1, kLastHero = 4;
// The experience tests' times (more than these), the ammunition test's.
constexpr int64_t kXpAfterMs = 2999, kXpAgainAfterMs = 8999, kAmmoAfterMs = 4999;

bool valid(uint32_t p) { return p >= 0x10000u && p <= 0x87FFFFFFu; }
const char* sw(const char* name) { return mk_getenv(name); }
uint32_t player1() { return rd32(coop_words::kPlayer); }
double d(float f) { return static_cast<double>(f); }
// Milliseconds since the take-over, -1 before it.
int64_t since() { return coop_p2_t0 ? static_cast<int64_t>(coop_age(coop_now(), coop_p2_t0)) : -1; }
bool at_least(int64_t ms) { return coop_p2_t0 && since() >= ms; }
bool more_than(int64_t ms) { return coop_p2_t0 && since() > ms; }
float plane_distance(uint32_t a, uint32_t b) {
    const float dx = rdf(a + kPos) - rdf(b + kPos), dy = rdf(a + kPos + 4) - rdf(b + kPos + 4);
    return std::sqrt(dx * dx + dy * dy);
}
// A float truncated toward zero as the console converts it: out of range
// (and NaN) gives the integer indefinite.
int32_t truncated(float f) {
    if (!(f > -2147483649.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}
int32_t health(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }

// "N:v": N, and the text after the ':'; null when the ':' is missing.
const char* after_colon(const char* v, long* n) {
    char* end = nullptr;
    *n = std::strtol(v, &end, 10);
    return *end == ':' ? end + 1 : nullptr;
}
// "x,y,N": false (nothing read) with fewer than two commas.
bool goto_value(const char* v, float* x, float* y, long* n) {
    const char* c1 = std::strchr(v, ',');
    const char* c2 = c1 ? std::strchr(c1 + 1, ',') : nullptr;
    if (!c2) return false;
    *x = static_cast<float>(std::atof(v));
    *y = static_cast<float>(std::atof(c1 + 1));
    *n = std::strtol(c2 + 1, nullptr, 10);
    return true;
}
// The text after the next ',' of `v`, null when there is none.
const char* next_field(const char* v) {
    const char* c = v ? std::strchr(v, ',') : nullptr;
    return c ? c + 1 : nullptr;
}

// A test done once per level: cleared by a level change since it was done.
struct level_once {
    int done;
    uint32_t level;
};
bool done_here(const level_once& o) { return o.done && o.level == coop_level_n; }
void mark(level_once& o) {
    o.done = 1;
    o.level = coop_level_n;
}

// Per slot: each test's flags, the chosen prop and the ammunition watch.
struct closing_slot {
    level_once end, p1_goto, to_prop, prop_hit, p2_goto, exp1, ammo, down1, down2;
    int ckpt, xp12, xp12b, upg, hp1, hp2;  // once per slot state
    uint32_t prop;        // the prop chosen in prop_level, 0 none
    uint32_t prop_level;
    long prop_n;          // the prop test's time, for the hit
    uint32_t prop_line_t;  // the status line's last time (clock OR 1)
    int prop_lines;       // prop lines written (per slot state)
    int32_t ammo_seen[2];  // players 1 and 2; -1 none since the level began
    uint32_t ammo_level;   // the level those are of, plus 1 (0 none)
};
COOP_PP(closing_slot, s_c, {});

// Program-wide: player 1's health test's flag and the hit message.
int s_p1_zero_done;  // not per player: one flag for the run
uint32_t s_hit_msg;  // not per player: made once, kept for later hits

void put3(uint32_t at, float x, float y, float z) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
}
// Writes the position and its copies (and the body's, for a body in the
// console's memory), then lets the character's own set-position method
// bring the rest of the game's state to it.
void set_position(uint32_t c, float x, float y, float z) {
    for (uint32_t at : kPositions) put3(c + at, x, y, z);
    const uint32_t body = rd32(c + kBody);
    if (fixes::guest_ram(body)) put3(body + kBodyPos, x, y, z);
    const uint32_t slot = rd32(c) + kSetPositionSlot;
    if (!fixes::readable(slot)) return;
    const uint32_t method = rd32(slot);
    if (!vavodo_lookup(method)) return;
    const uint32_t args[3] = {vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)};
    mk_gcall_at(method, VAVODO_GCALL_RETURN, c, 3, args);
}

// --- the prop test ------------------------------------------------------------------------

bool weapon_name(const char* name) {
    for (size_t i = 0; i + 1 < sizeof kWeaponPrefix; i++) {
        const char c = name[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kWeaponPrefix[i]) return false;
    }
    return true;
}
// A world object the prop test may take: readable, of the prop class, of
// neither left-out role, not named as a weapon object.
bool prop_candidate(uint32_t o, char (&name)[64]) {
    if (!fixes::there(o, kPropBytes) || rd32(o) != coop_words::kWeaponClass) return false;
    const uint32_t role = rd32(o + kRole);
    if (role == kRoleSkipA || role == kRoleSkipB) return false;
    coop_actor_name(o, name);
    return !weapon_name(name);
}

// Logs the props and puts the extra player by the nearest one with health.
void choose_prop(closing_slot& s, uint32_t p1) {
    const char* wanted = sw("MK_COOP_PROPNAME");
    uint32_t best = 0;
    float best_d = 0;
    char best_name[64] = "";
    for (int i = 0; i < coop_nwobjs && i < kCoopWeaponObjects; i++) {
        const uint32_t o = coop_wobjs[i];
        char name[64];
        if (!prop_candidate(o, name)) continue;
        const float dist = plane_distance(o, p1);
        if (s.prop_lines < kPropLines) {
            s.prop_lines++;
            mk_dbg("[PROPTEST] prop %08X '%s' role %u health %d +124 %08X, %.1f from player 1\n", o, name,
                   rd32(o + kRole), health(o), rd32(o + kWord124), d(dist));
        }
        if (health(o) <= 0 || (wanted && !std::strstr(name, wanted))) continue;
        if (best && !(dist < best_d)) continue;
        best = o;
        best_d = dist;
        std::memcpy(best_name, name, sizeof name);
    }
    if (!best) {
        mk_dbg("[PROPTEST] no breakable prop\n");
        return;
    }
    const uint32_t c = coop_p2;
    const float x = rdf(best + kPos) - kPropBack * rdf(c + kFacingX);
    const float y = rdf(best + kPos + 4) - kPropBack * rdf(c + kFacingY);
    const float z = rdf(best + kPos + 8) + kPropUp;
    put3(c + kCopy90, x, y, z);
    set_position(c, x, y, z);
    s.prop = best;
    s.prop_level = coop_level_n;
    mk_dbg("[PROPTEST] player 2 put by %08X '%s' at %.1f %.1f %.1f, health %d\n", best, best_name, d(x), d(y), d(z),
           health(best));
}

bool prop_chosen(const closing_slot& s) { return s.prop && s.prop_level == coop_level_n; }

void hit_prop(closing_slot& s) {
    if (done_here(s.prop_hit) || !sw("MK_COOP_TESTPROPHIT") || !prop_chosen(s) || !valid(coop_p2)) return;
    if (!at_least(static_cast<int64_t>(s.prop_n) + kPropHitAfterMs) || !fixes::there(s.prop, kPropBytes)) return;
    if (!s_hit_msg) s_hit_msg = xbox_ContiguousAlloc(kHitBytes, kHitAlign);
    if (!s_hit_msg) return;
    mark(s.prop_hit);
    vavodo_fill(s_hit_msg, 0, kHitBytes);
    wr32(s_hit_msg + kHitDamage, kDamage);
    wr32(s_hit_msg + kHitter, coop_p2);
    char name[64];
    coop_actor_name(s.prop, name);
    mk_dbg("[PROPTEST] his hit, damage 95, on '%s' health %d\n", name, health(s.prop));
    if (vavodo_lookup(kPropHitFn)) mk_gcall_at(kPropHitFn, VAVODO_GCALL_RETURN, s.prop, 1, &s_hit_msg);
    mk_dbg("[PROPTEST] after it: health %d +110 %08X\n", health(s.prop), rd32(s.prop + kFlags110));
}

void prop_status(closing_slot& s) {
    if (!prop_chosen(s) || !valid(coop_p2) || !fixes::there(s.prop, kPropBytes)) return;
    const uint32_t now = coop_now();
    if (s.prop_line_t && coop_age(now, s.prop_line_t) <= kPropStatusMs) return;
    s.prop_line_t = now | 1u;
    char name[64];
    coop_actor_name(s.prop, name);
    const uint32_t c = coop_p2;
    mk_dbg("[PROPTEST] '%s' health %d +110 %08X +3F8 %08X +408 %08X +430 %08X | P2 state %u at %.1f %.1f %.1f\n",
           name, health(s.prop), rd32(s.prop + kFlags110), rd32(s.prop + kAnim), rd32(s.prop + kState),
           rd32(s.prop + kWord430), rd32(c + kState), d(rdf(c + kPos)), d(rdf(c + kPos + 4)), d(rdf(c + kPos + 8)));
}

// --- the experience tests ----------------------------------------------------------------

bool experience_ready() { return valid(coop_p2) && coop_rec_addr; }
void put_saved_word(uint32_t at, int32_t v) { std::memcpy(coop_s2 + kCoopRecordAt + at, &v, 4); }
float saved_level_exp() {
    float f;
    std::memcpy(&f, coop_s2 + kCoopRecordAt + kRecLevelExp, 4);
    return f;
}

// "p1,p2,a,b": player 1's level experience, the extra player's saved one,
// and with a third number his saved record's two words.
void set_both_experiences(const char* v, bool again) {
    const float p1 = static_cast<float>(std::atof(v));
    const char* f2 = next_field(v);
    const char* f3 = next_field(f2);
    const char* f4 = next_field(f3);
    const float p2 = f2 ? static_cast<float>(std::atof(f2)) : 0.0f;
    wrf(coop_rec_addr + kRecLevelExp, p1);
    std::memcpy(coop_s2 + kCoopRecordAt + kRecLevelExp, &p2, 4);
    if (f3) {
        const int32_t a = std::atoi(f3), b = f4 ? std::atoi(f4) : 0;
        put_saved_word(kRecWord98, a);
        put_saved_word(kRecWord9C, b);
        mk_dbg("[COOPEXP] test: player 2's +0x98 %d, +0x9C %d\n", a, b);
    }
    const double now1 = d(rdf(coop_rec_addr + kRecLevelExp)), now2 = d(saved_level_exp());
    if (again)
        mk_dbg("[COOPEXP] test: level experience set again: player 1 %.0f, player 2 %.0f\n", now1, now2);
    else
        mk_dbg("[COOPEXP] test: level experience set: player 1 %.0f, player 2 %.0f\n", now1, now2);
}

// The two tests of both experiences, once per slot state after their times.
void both_experiences_test(const char* name, int& done, int64_t after, bool again) {
    const char* v = sw(name);
    if (!v || done || !experience_ready() || !more_than(after)) return;
    done = 1;
    set_both_experiences(v, again);
}

// --- the ammunition watch ------------------------------------------------------------------

int32_t ammo(uint32_t c) { return static_cast<int32_t>(rd16(c + kAmmo)); }

void ammo_watch(closing_slot& s, uint32_t p1, uint32_t p2) {
    if (s.ammo_level != coop_level_n + 1) {
        s.ammo_level = coop_level_n + 1;
        s.ammo_seen[0] = s.ammo_seen[1] = -1;
    }
    if (!done_here(s.ammo)) return;
    const uint32_t who[2] = {p1, p2};
    for (int i = 0; i < 2; i++) {
        const int32_t now = ammo(who[i]);
        if (s.ammo_seen[i] >= 0 && now > s.ammo_seen[i])
            mk_dbg("[COOPAMMO] P%d ammo %d -> %d at %.1f %.1f (the other hero %.1f away)\n", i + 1, s.ammo_seen[i],
                   now, d(rdf(who[i] + kPos)), d(rdf(who[i] + kPos + 4)), d(plane_distance(p1, p2)));
        s.ammo_seen[i] = now;
    }
}

// "N:hp" on a character's health, once per slot state.
void health_test(const char* name, int& done, uint32_t c, int player) {
    const char* v = sw(name);
    if (done || !v || !valid(c)) return;
    long n = 0;
    const char* hp = after_colon(v, &n);
    if (!hp || !at_least(n)) return;
    done = 1;
    const int32_t value = static_cast<int32_t>(std::strtol(hp, nullptr, 10));
    wr32(c + kHealth, static_cast<uint32_t>(value));
    mk_dbg("[COOPDEATH] test: P%d health set to %d\n", player, value);
}

}  // namespace

void coop_test_end() {
    closing_slot& s = s_c;
    const char* v = sw("MK_COOP_TESTEND");
    if (!v || done_here(s.end) || !coop_p2 || (coop_depth & 1)) return;
    const uint32_t p1 = player1();
    if (!p1 || p1 != coop_first_char) return;
    long n = 0;
    const char* code_text = after_colon(v, &n);
    if (!code_text || !at_least(n)) return;
    // The setter writes its word through the manager: without one the test
    // waits for a frame that has one.
    const uint32_t manager = rd32(kMissionManager);
    if (!valid(manager)) return;
    mark(s.end);
    const uint32_t code = static_cast<uint32_t>(std::strtoul(code_text, nullptr, 10));
    mk_dbg("[COOPEND] test: EndMission(%u), level [1BB2A4] %d\n", code, static_cast<int32_t>(rd32(kLevelNumber)));
    const uint32_t esp = g_esp, eax = g_eax, ecx = g_ecx, edx = g_edx;
    g_ecx = manager;
    vavodo_call_args(sub_000F1230, kEndStateSetter, {code});
    g_esp = esp, g_eax = eax, g_ecx = ecx, g_edx = edx;
}

void coop_test_p1_lock() {
    const char* v = sw("MK_COOP_P1LOCKOBJ");
    if (!v || !coop_p2_t0) return;
    const uint32_t p1 = player1();
    if (!valid(p1)) return;
    const uint32_t body = rd32(p1 + kBody);
    if (!valid(body)) return;
    wr32(body + kBodyLock, static_cast<uint32_t>(std::strtoul(v, nullptr, 16)));
}

void coop_test_p1_goto() {
    closing_slot& s = s_c;
    const char* v = sw("MK_COOP_P1GOTO");
    if (!v || done_here(s.p1_goto)) return;
    const uint32_t p1 = player1();
    float x = 0, y = 0;
    long n = 0;
    if (!valid(p1) || !goto_value(v, &x, &y, &n) || !at_least(n)) return;
    mark(s.p1_goto);
    const char* zv = sw("MK_COOP_P1GOTOZ");
    const float z = zv ? static_cast<float>(std::atof(zv)) : rdf(p1 + kPos + 8);
    put3(p1 + kPos, x, y, z);
    put3(p1 + kCopy90, x, y, z);
    mk_dbg("[COOPGOTO] test: player 1 put at %.1f %.1f %.1f\n", d(x), d(y), d(z));
}

void coop_test_p2_to_prop() {
    closing_slot& s = s_c;
    const char* v = sw("MK_COOP_P2TOPROP");
    if (!v) return;
    const long n = std::strtol(v, nullptr, 10);
    const uint32_t p1 = player1();
    if (!done_here(s.to_prop) && valid(coop_p2) && valid(p1) && at_least(n)) {
        mark(s.to_prop);
        s.prop = 0;
        s.prop_n = n;
        choose_prop(s, p1);
    }
    hit_prop(s);
    prop_status(s);
}

void coop_test_p2_goto() {
    closing_slot& s = s_c;
    const char* v = sw("MK_COOP_P2GOTO");
    if (!v || done_here(s.p2_goto)) return;
    const uint32_t p1 = player1(), c = coop_p2;
    float x = 0, y = 0;
    long n = 0;
    if (!valid(c) || !valid(p1) || !goto_value(v, &x, &y, &n) || !at_least(n)) return;
    mark(s.p2_goto);
    const char* zv = sw("MK_COOP_P2GOTOZ");
    const float z = zv ? static_cast<float>(std::atof(zv)) : rdf(p1 + kPos + 8);
    coop_goto_t = coop_now() | 1u;
    set_position(c, x, y, z);
    put3(c + kCopy90, x, y, z);
    mk_dbg("[COOPGOTO] test: player 2 put at %.1f %.1f %.1f\n", d(x), d(y), d(z));
}

void coop_test_ckpt() {
    closing_slot& s = s_c;
    const char* v = sw("MK_COOP_TESTCKPT");
    if (!v || s.ckpt || !experience_ready() || !at_least(std::strtol(v, nullptr, 10))) return;
    s.ckpt = 1;
    const int32_t exp = truncated(rdf(coop_rec_addr + kRecLevelExp));
    wr32(kCheckpointWord, static_cast<uint32_t>(exp));
    mk_dbg("[CHECKPT] test: a checkpoint taken (id %d, player 1's level experience %d)\n",
           static_cast<int32_t>(rd32(kCheckpointId)), exp);
}

void coop_test_xp12() {
    both_experiences_test("MK_COOP_TESTXP12", s_c.xp12, kXpAfterMs, false);
}

void coop_test_xp12b() {
    both_experiences_test("MK_COOP_TESTXP12B", s_c.xp12b, kXpAgainAfterMs, true);
}

void coop_test_exp1() {
    closing_slot& s = s_c;
    const char* v = sw("MK_COOP_TESTEXP1");
    if (!v || done_here(s.exp1) || !experience_ready() || !more_than(kXpAfterMs)) return;
    mark(s.exp1);
    const uint32_t r = coop_rec_addr;
    wrf(r + kRecLevelExp, static_cast<float>(std::atof(v)));
    mk_dbg("[COOPEXP] test: player 1's level experience set to %s (record %08X: experience %d, level %d)\n", v, r,
           static_cast<int32_t>(rd32(r + kRecExperience)), static_cast<int32_t>(rd32(r + kRecLevel)));
}

void coop_test_ammo() {
    closing_slot& s = s_c;
    const char* v = sw("MK_COOP_TESTAMMO");
    const uint32_t p1 = player1(), c = coop_p2;
    if (!v || !valid(c) || !valid(p1)) return;
    if (!done_here(s.ammo) && more_than(kAmmoAfterMs)) {
        mark(s.ammo);
        const int32_t a = std::atoi(v);
        const char* second = next_field(v);
        const int32_t b = second ? std::atoi(second) : a;
        wr16(p1 + kAmmo, static_cast<uint16_t>(a));
        wr16(c + kAmmo, static_cast<uint16_t>(b));
        mk_dbg("[COOPAMMO] test: ammo set P1 %d P2 %d\n", a, b);
    }
    ammo_watch(s, p1, c);
}

void coop_test_down() {
    closing_slot& s = s_c;
    const char* v = sw("MK_COOP_TESTDOWN");
    if (!v || !valid(coop_p2) || !coop_p2_t0) return;
    if (sw("MK_COOP_TESTDOWN_P2ONLY") && coop_slot_cur != 0) return;
    const long n1 = std::strtol(v, nullptr, 10);
    const char* second = next_field(v);
    if (!done_here(s.down1) && at_least(n1)) {
        mark(s.down1);
        mk_dbg("[COOPDEATH] test: player 1 down\n");
        coop_p1_down_now();
    }
    if (second && !done_here(s.down2) && at_least(std::strtol(second, nullptr, 10))) {
        mark(s.down2);
        mk_dbg("[COOPDEATH] test: player 2 down\n");
        coop_p2_down_now();
    }
}

void coop_test_upg() {
    closing_slot& s = s_c;
    const char* v = sw("MK_COOP_TESTUPG");
    if (!v || s.upg || (!coop_p2_t0 && rd32(fixes::kScreenId) != kPlayScreen)) return;
    s.upg = 1;
    for (const char* p = v; p; p = next_field(p)) {
        long hero = 0;
        const char* u = after_colon(p, &hero);
        if (!u) break;
        const long upgrade = std::strtol(u, nullptr, 10);
        if (hero < kFirstHero || hero > kLastHero || upgrade < 0 || upgrade >= static_cast<long>(kUpgradeBytes))
            continue;
        wr8(kUpgrades + kUpgradeBytes * static_cast<uint32_t>(hero) + static_cast<uint32_t>(upgrade), 1);
        mk_dbg("[COOPMOVES] test: hero %d's upgrade %d bought\n", static_cast<int>(hero), static_cast<int>(upgrade));
    }
}

void coop_test_p1_zero() {
    const char* v = sw("MK_COOP_TESTP1ZERO");
    if (!v || s_p1_zero_done || coop_slot_cur != 0 || !more_than(std::strtol(v, nullptr, 10))) return;
    const uint32_t p1 = player1();
    if (!valid(p1)) return;
    s_p1_zero_done = 1;
    wr32(p1 + kHealth, 0);
    mk_dbg("[COOPDEATH] test: player 1's health to 0\n");
}

void coop_test_p1_hold() {
    if (!sw("MK_COOP_TESTP1HOLD") || !coop_p2_t0) return;
    const uint32_t p1 = player1();
    if (valid(p1) && health(p1) > 0) wr32(p1 + kHealth, rd32(p1 + kMaximum));
}

void coop_test_hp1() { health_test("MK_COOP_TESTHP1", s_c.hp1, player1(), 1); }

void coop_test_hp2() { health_test("MK_COOP_TESTHP2", s_c.hp2, coop_p2, 2); }

void coop_closing_tests_reset_for_tests() {
    s_p1_zero_done = 0;
    s_hit_msg = 0;
}
