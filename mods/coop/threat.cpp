// Threat decay, damage notes and kill credit: once per frame, in player 2's
// step only, every player's threat on each enemy fades with a half-life,
// each fall of an enemy's health becomes threat for the player who hit him
// last and a note of who did the damage, and an enemy killed soon after a
// player's hit credits that player. The threat arbitration and the
// spawn-pool step run after it.
#include "mods/coop/coop_threat.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_experience.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_spawners.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop_combat/threat.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr coop_threat_callee_fns kCallees = {coop_kill_by, coop_threat_apply, coop_pool_frame_x};

constexpr uint32_t kRole = 0x114, kHealth = 0x2FC;
constexpr uint32_t kAttacker = 0x3F4, kAttackerElse = 0x4BC;
constexpr uint32_t kEnemy = 3;
constexpr uint32_t kThreatMs = 1499;  // a fall this long after the hit still counts
constexpr uint32_t kCreditMs = 2999;  // a kill this long after the hit still credits
constexpr uint32_t kNoteGapMs = 20;   // notes of one character at least this far apart
constexpr int32_t kWeakHealth = 5;    // the weak-enemies test's health (from 6 up)
constexpr float kDefaultHalf = 6.0f, kLeastHalf = 0.5f;
constexpr int kNotes = 64;

// Per player as every static of the step; only slot 0's copy is used.
COOP_PP(uint32_t, s_tprev, 0);     // co-op clock of the previous decay, 0 none
COOP_PP(float, s_half, -1.0f);     // half-life in seconds, -1 until read

float half_life() {
    if (s_half < 0.0f) {
        const char* v = mk_getenv("MK_COOP_THREATHALF");
        float h = v ? static_cast<float>(std::atof(v)) : kDefaultHalf;
        if (!(h >= kLeastHalf)) h = kLeastHalf;  // a value that is no number too
        s_half = h;
    }
    return s_half;
}

// The factor every threat is multiplied by in this frame: 1 on the first.
float decay_factor(uint32_t now) {
    const float half = half_life();
    float factor = 1.0f;
    if (s_tprev != 0) {
        const double elapsed = static_cast<double>(now - s_tprev);
        factor = static_cast<float>(std::pow(0.5, elapsed / (static_cast<double>(half) * 1000.0)));
    }
    s_tprev = now;
    return factor;
}

// The entry of `c` among the first `n`, restarted as c's when it is not c's.
coop_threat& entry_of(uint32_t c, int i, int n) {
    for (int j = 0; j < n; j++)
        if (coop_thr[j].character == c) return coop_thr[j];
    coop_threat& e = coop_thr[i];
    std::memset(&e, 0, sizeof e);
    e.character = c;
    e.health_prev = static_cast<int32_t>(rd32(c + kHealth));
    e.target = -1;
    return e;
}

// The player number the damage on `c` is noted for: 1 player 1, slot + 2 an
// extra player; 0 for damage by anyone else.
int damage_player(uint32_t c) {
    const uint32_t p1 = coop_first_char;
    uint32_t a = rd32(c + kAttacker);
    if (a != p1 && a != coop_p2) a = rd32(c + kAttackerElse);
    if (a == 0) return 0;
    if (a == p1) return 1;
    const int s = coop_slot_of(a);
    if (s < 0) return 0;
    if (a == coop_p2) return s + 2;
    uint32_t saved = 0;
    if (s < 3 && s != coop_slot_cur) coop_slot_peek(s, &coop_p2, &saved, sizeof saved);
    return saved == a ? s + 2 : 0;
}

void note_damage(uint32_t c, uint32_t now) {
    coop_damage_note* own = nullptr;
    for (coop_damage_note& n : coop_lastdmg)
        if (n.character == c) {
            own = &n;
            break;
        }
    if (own && now - own->t < kNoteGapMs) return;
    const int player = damage_player(c);
    if (player == 0) return;
    if (!own) {
        own = &coop_lastdmg[coop_lastdmg_i & (kNotes - 1)];
        coop_lastdmg_i = (coop_lastdmg_i + 1) & (kNotes - 1);
    }
    *own = {c, now, player};
}

// The last hitter of the entry (1 to 4), 0 for none.
int last_hitter(const coop_threat& e) {
    return e.last_hitter >= 1 && e.last_hitter <= 4 ? e.last_hitter : 0;
}

void track_enemy(uint32_t c, coop_threat& e, uint32_t now, float factor) {
    int32_t hp = static_cast<int32_t>(rd32(c + kHealth));
    if (mk_getenv("MK_COOP_TESTWEAK") && hp >= kWeakHealth + 1) {
        hp = kWeakHealth;
        wr32(c + kHealth, static_cast<uint32_t>(hp));
    } else {
        // In 64 bits: a wild health word must not overflow the difference.
        const int64_t drop = static_cast<int64_t>(e.health_prev) - hp;
        const int p = last_hitter(e);
        const uint32_t since_hit = now - e.hit_t;
        if (drop > 0) {
            if (p && since_hit <= kThreatMs) e.threat[p - 1] += static_cast<float>(drop);
            note_damage(c, now);
        }
        if (hp <= 0 && e.health_prev > 0 && p && since_hit <= kCreditMs) coop_threat_callees.kill_by(p, c);
    }
    e.health_prev = hp;
    for (float& t : e.threat) t *= factor;
}

}  // namespace

coop_threat_callee_fns coop_threat_callees = kCallees;

void coop_threat_track() {
    if (coop_slot_cur != 0) return;
    const uint32_t now = coop_now();
    const float factor = decay_factor(now);
    const int n = coop_nchars < kCoopChars ? coop_nchars : kCoopChars;
    for (int i = 0; i < n; i++) {
        const uint32_t c = coop_chars[i];
        coop_threat& e = entry_of(c, i, n);
        if (rd32(c + kRole) == kEnemy) track_enemy(c, e, now, factor);
    }
    coop_threat_callees.threat_apply();
    coop_threat_callees.pool_frame();
}

void coop_threat_reset_for_tests() {
    coop_threat_callees = kCallees;
}
