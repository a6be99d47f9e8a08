// Shots between players and the projectile damage check. In clone mode a
// player's shot flies through the other players and the companions (and,
// when he had locked on, through every character but his lock); a hit of
// such a shot on an enemy is checked three passes later, and when the game
// dropped it the damage is applied here and credited to the shooter.
#include "mods/coop_combat/projectile_hits.h"
#include "mods/coop/coop_words.h"

#include <cstdio>
#include <cstring>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

// Global, not per player: the hit pass reads any player's notes and checks.
coop_pn_rec coop_pn[kCoopShotNotes];
uint32_t coop_pn_i;
coop_pdmg_rec coop_pdmg[kCoopDamageChecks];

namespace {

constexpr uint32_t kCharacterClass = coop_words::kHeroClass;
// Character fields.
constexpr uint32_t kRole = 0x114, kFlags124 = 0x124, kHealth = 0x2FC, kFlag3F0 = 0x3F0, kState = 0x408,
                   kBrain = 0x494, kLastAttacker = 0x4BC, kAward = 0x526;
constexpr uint32_t kCharacterBytes = kAward + 1;
constexpr uint32_t kBrainTarget = 0x98;
// Projectile fields.
constexpr uint32_t kPosition = 0xF0, kOwner = 0x11C, kStart = 0x3E8, kAim = 0x3F8, kNext = 0x408, kLast = 0x418;
constexpr uint32_t kProjectileBytes = kLast + 12;
// The hit pass's record: the words scanned for the character hit, and the
// object hit the log names.
constexpr uint32_t kRecordWords = 52, kRecordObject = 0x68;
constexpr int32_t kRoleCompanion = 2, kRoleEnemy = 3;
constexpr int kHitLines = 60;

COOP_PP(int, s_hit_lines, 0);

bool set(const char* name) { return mk_getenv(name) != nullptr; }
bool clone_mode() { return coop_mode() == 3; }
bool valid(uint32_t p) { return coop_span_ok(p, 4); }

bool character(uint32_t p) { return coop_span_ok(p, kCharacterBytes) && rd32(p) == kCharacterClass; }
// A field of an object, 0 when the object does not span it.
uint32_t field(uint32_t p, uint32_t offset) { return coop_span_ok(p, offset + 4) ? rd32(p + offset) : 0u; }
int32_t role_of(uint32_t p) { return coop_span_ok(p, kRole + 4) ? static_cast<int32_t>(rd32(p + kRole)) : -1; }
int32_t health_of(uint32_t p) { return static_cast<int32_t>(field(p, kHealth)); }
bool player_character(uint32_t p) { return valid(p) && (p == coop_p2 || p == coop_first_char); }

bool registered(uint32_t p) {
    const int n = coop_nchars < 0 ? 0 : coop_nchars > kCoopChars ? kCoopChars : coop_nchars;
    for (int i = 0; i < n; i++)
        if (coop_chars[i] == p) return true;
    return false;
}

// The target word of a character's brain: its lock on (0 without a brain).
uint32_t lock_of(uint32_t shooter) {
    const uint32_t brain = field(shooter, kBrain);
    return coop_span_ok(brain, kBrainTarget + 4) ? rd32(brain + kBrainTarget) : 0u;
}

// A label kept past the next coop_nm call.
struct label {
    char text[64];
    explicit label(uint32_t object) { std::snprintf(text, sizeof text, "%s", coop_nm(object)); }
};

void log_decision(uint32_t p, uint32_t r, uint32_t t, uint32_t a, uint32_t offset, uint32_t lock, bool through) {
    if (!set("MK_COOP_PROJLOG") || s_hit_lines >= kHitLines) return;
    const label who(a);
    mk_dbg("[PROJHIT] %s's projectile %08X hits %08X %s (role %d, result +%X), his lock %08X: %s\n",
           t == coop_p2 ? "P2" : "P1", p, a, a ? who.text : "(no character)", a ? role_of(a) : -1, offset, lock,
           through ? "let through" : "hit");
    if (++s_hit_lines >= kHitLines) return;
    const uint32_t o = rd32(r + kRecordObject);
    const label object(o);
    mk_dbg("[PROJHIT]   object hit %08X '%s' vt %06X role %d hp %d +124 %08X | shooter +124 %08X\n", o, object.text,
           field(o, 0), role_of(o), health_of(o), field(o, kFlags124), field(t, kFlags124));
    if (++s_hit_lines >= kHitLines) return;
    const bool ok = coop_span_ok(p, kProjectileBytes);
    const auto at = [&](uint32_t offset, int k) { return ok ? rdf(p + offset + 4 * k) : 0.0f; };
    mk_dbg("[PROJHIT]   at %.1f %.1f %.1f, last %.1f %.1f %.1f, next %.1f %.1f %.1f, start %.1f %.1f %.1f, aim %.1f "
           "%.1f %.1f\n",
           at(kPosition, 0), at(kPosition, 1), at(kPosition, 2), at(kLast, 0), at(kLast, 1), at(kLast, 2),
           at(kNext, 0), at(kNext, 1), at(kNext, 2), at(kStart, 0), at(kStart, 1), at(kStart, 2), at(kAim, 0),
           at(kAim, 1), at(kAim, 2));
    ++s_hit_lines;
}

}  // namespace

void coop_proj_note(uint32_t projectile, uint32_t shooter, int beam) {
    if (!valid(shooter) || projectile < 0x10000u || !clone_mode()) return;
    const uint32_t lock = lock_of(shooter);
    coop_pn[coop_pn_i % kCoopShotNotes] = {projectile, shooter, lock, static_cast<uint32_t>(beam)};
    ++coop_pn_i;
    if (set("MK_COOP_PROJLOG"))
        mk_dbg("[PROJNOTE] shot %08X by %08X, his lock %08X%s\n", projectile, shooter, lock, beam ? " (a beam)" : "");
}

int coop_proj_pass() {
    const uint32_t p = g_ecx, r = rd32(g_esp + 8);
    const uint32_t t = coop_span_ok(p, kOwner + 4) ? rd32(p + kOwner) : 0u;
    if (!clone_mode() || !valid(coop_p2) || !player_character(t) || !coop_span_ok(r, kRecordWords * 4) ||
        mk_vs_on() || set("MK_COOP_PROJHITALL"))
        return 0;

    uint32_t a = 0, offset = 0;
    for (uint32_t k = 0; k < kRecordWords && a == 0; k++) {
        const uint32_t w = rd32(r + 4 * k);
        if (valid(w) && w != t && (player_character(w) || registered(w))) a = w, offset = 4 * k;
    }

    uint32_t lock = lock_of(t);
    for (const coop_pn_rec& note : coop_pn) {
        if (note.projectile != p || note.shooter != t) continue;
        if (!set("MK_COOP_PROJLOCKNOW")) lock = note.lock;
        if (note.beam != 0 && !set("MK_COOP_BEAMLOCKONLY")) lock = 0;
        break;
    }
    if (!(character(lock) && role_of(lock) == kRoleEnemy && health_of(lock) >= 1)) lock = 0;

    const bool through = a != 0 && (player_character(a) || role_of(a) == kRoleCompanion || (lock != 0 && a != lock));
    if (a != 0 && !through && role_of(a) == kRoleEnemy) coop_pdmg_note(a, t);
    log_decision(p, r, t, a, offset, lock, through);
    return through ? 1 : 0;
}

void coop_pdmg_note(uint32_t victim, uint32_t shooter) {
    if (set("MK_COOP_NOPROJDMG") || !valid(victim)) return;
    if (!set("MK_COOP_GROSKOWN") && character(victim) && std::strstr(coop_nm(victim), "rosk") != nullptr) return;
    for (coop_pdmg_rec& c : coop_pdmg) {
        if (c.victim != 0) continue;
        c = {victim, shooter, health_of(victim), -1, 0};
        return;
    }
}

void coop_pdmg_msg(uint32_t victim, int32_t damage) {
    if (victim == 0) return;
    for (coop_pdmg_rec& c : coop_pdmg) {
        if (c.victim != victim || c.damage >= 0) continue;
        c.damage = damage;
        c.health = health_of(victim);
        return;
    }
}

namespace {

// The hit goes into the victim's last-damage record, else the oldest.
void credit(uint32_t victim, uint32_t shooter) {
    coop_damage_note* note = nullptr;
    for (coop_damage_note& n : coop_lastdmg)
        if (n.character == victim) note = &n;
    if (note == nullptr) {
        const int i = coop_lastdmg_i < 0 || coop_lastdmg_i >= 64 ? 0 : coop_lastdmg_i;
        note = &coop_lastdmg[i];
        coop_lastdmg_i = (i + 1) % 64;
    }
    note->character = victim;
    note->player = shooter == coop_first_char ? 1 : 2 + coop_slot_of(shooter);
    note->t = coop_now();
}

void check(coop_pdmg_rec& c) {
    const uint32_t v = c.victim;
    const int32_t h = health_of(v), d = c.damage, n = c.health;
    const bool log = set("MK_COOP_PROJLOG");
    const label shooter(c.shooter), victim(v);
    if (d > 0 && h > 0 && static_cast<int64_t>(h) > static_cast<int64_t>(n) - d && character(v)) {
        const bool kill0 = set("MK_COOP_PDMGKILL0");
        const bool killing = static_cast<int64_t>(h) - d <= 0;
        const int32_t now = killing ? (kill0 ? 0 : 1) : h - d;
        wr32(v + kHealth, static_cast<uint32_t>(now));
        wr32(v + kLastAttacker, c.shooter);
        if (!killing || kill0) wr32(v + kFlag3F0, 0);
        credit(v, c.shooter);
        if (role_of(v) == kRoleEnemy) wr8(v + kAward, 1);
        if (log)
            mk_dbg("[PROJDMG] %s's hit on %s (state %u) not taken by the game: health %d -> %d here%s\n", shooter.text,
                   victim.text, rd32(v + kState), h, now, killing ? " (a killing blow)" : "");
    } else if (log) {
        mk_dbg("[PROJDMG] %s's hit on %s: taken by the game (health %d -> %d, damage %d)\n", shooter.text, victim.text,
               n, h, d);
    }
    c.victim = 0;
}

}  // namespace

void coop_pdmg_frame_x() {
    // Every extra player's step calls it; the first (slot 0's, stepped
    // first in every player update) ages the checks, once a frame.
    if (coop_slot_cur != 0) return;
    for (coop_pdmg_rec& c : coop_pdmg) {
        if (c.victim == 0) continue;
        if (c.age++ < 2) continue;
        check(c);
    }
}

void projectile_hits_reset_for_tests() {
    std::memset(coop_pn, 0, sizeof coop_pn);
    coop_pn_i = 0;
    std::memset(coop_pdmg, 0, sizeof coop_pdmg);
    s_hit_lines = 0;
}
