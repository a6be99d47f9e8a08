// The frame's judging of queued shots and blows: an entry is due once the
// clock reached its time (a signed difference, so a time across the clock's
// wrap still comes due), is emptied first, and lands only when the rules of
// that moment let it.
#include "mods/versus/vs_judge.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "mods/coop/coop_character.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/versus/vs_downs.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_guard.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_sylvar.h"
#include "mods/versus/vs_swing.h"
#include "mods/versus/vs_voices.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kHealth = 0x2FC;
constexpr uint32_t kCharacterBytes = 0x3DC;  // through the input component's word
constexpr int kTakeDamage = 5, kKnockBack = 3;
constexpr int kShotEvent = 3, kKickEvent = 2;
constexpr float kDodge = 2.2f;          // a target who moved farther escaped the shot
constexpr float kSwingSlack = 0.8f;     // four-player blows reach this much farther at the due time
constexpr uint32_t kOwnHitMs = 500;     // the game's own hit this recent lands instead
constexpr uint32_t kOwnKnockMs = 600;   // the game's own knock-back this recent glides instead
constexpr int kLines = 20;

struct log_budget {
    int left = kLines;
    bool take() { return left > 0 && left-- > 0; }
};
log_budget s_missed;     // not per player
log_budget s_shot_hits;  // not per player
log_budget s_swing_hits; // not per player
log_budget s_not_now;    // not per player
log_budget s_own_knock;  // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }

uint32_t readable(uint32_t c) { return fixes::there(c, kCharacterBytes) ? c : 0u; }
uint32_t duel_character(int i) { return readable(i == 0 ? coop_first_char : coop_p2); }

// Empties the entry and answers 1 when its time has come.
bool take_due(uint32_t& due, uint32_t now) {
    if (due == 0 || static_cast<int32_t>(now - due) < 0) return false;
    due = 0;
    return true;
}

// Hits count: outside shield mode, or once somebody carries the shield.
bool hits_count() { return !vs_shield_mode() || vs_carrier >= 0; }

float flat_distance(uint32_t a, uint32_t b) {
    const float dx = rdf(a + kPosX) - rdf(b + kPosX), dy = rdf(a + kPosY) - rdf(b + kPosY);
    return std::sqrt(dx * dx + dy * dy);
}

int32_t clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

void shot_due(VsShot& s, uint32_t now) {
    const uint32_t target = readable(s.target);
    if (!take_due(s.due, now) || !target) return;
    const float dx = rdf(target + kPosX) - s.target_x, dy = rdf(target + kPosY) - s.target_y;
    const float moved = std::sqrt(dx * dx + dy * dy);
    if (mk_vs_tdm()) {
        if (moved <= kDodge && hits_count()) vs4_hurt(s.target_p, s.damage, now, s.shooter, "shot");
        return;
    }
    if ((s.shooter != 0 && s.shooter != 1) || !hits_count()) return;
    const int v = s.shooter ^ 1;
    if (vs_state != 0 || coop_down[v] || moved > kDodge) {
        if (s_missed.take()) mk_dbg("[VS] P%d's shot missed (moved %.1f)\n", s.shooter + 1, static_cast<double>(moved));
        return;
    }
    if (!duel_character(v)) return;
    const int32_t left = vs_apply_damage(v, s.shooter, s.damage, 1);
    if (s_shot_hits.take()) mk_dbg("[VS] P%d's shot hits P%d: health %d\n", s.shooter + 1, v + 1, left);
}

void swing4_due(int p, uint32_t now) {
    VsSwing4& s = vs_sw4[p];
    if (!take_due(s.due, now)) return;
    if (s.target < 0 || s.target > 3) return;
    const uint32_t a = readable(coop_hero_n(p)), v = readable(coop_hero_n(s.target));
    if (!a || !v || !hits_count() || !(flat_distance(a, v) <= s.reach + kSwingSlack)) return;
    vs4_hurt(s.target, s.damage, now, p, "swing");
}

void knock_back_due(int e, int v, uint32_t a, uint32_t victim, uint32_t now) {
    if (vs_state != 0 || coop_down[v]) {
        if (set("MK_VS_SWINGLOG") && s_not_now.take())
            mk_dbg("[VS] knock back on P%d not now (state %d, down %d)\n", v + 1, vs_state, coop_down[v]);
        return;
    }
    mk_ach_vs_event(kKickEvent, e, 0, 0, nullptr);
    vs_kicked_t[v] = now | 1;
    if (vs_kb_in_t[v] != 0 && now - vs_kb_in_t[v] < kOwnKnockMs) {
        if (set("MK_VS_SWINGLOG") && s_own_knock.take())
            mk_dbg("[VS] P%d knocked back by the game's own contact\n", v + 1);
    } else {
        coop_hero_state(victim, kKnockBack);
        vs_push_start(v, a);
    }
    mk_vs_voice(vs_voice_name(v), 4 + static_cast<int>(now % 3), 0.9f);
}

void swing_due(int e, uint32_t now) {
    VsSwing& s = vs_sw[e];
    if (!take_due(s.due, now)) return;
    const int v = e ^ 1;
    const uint32_t a = duel_character(e), victim = duel_character(v);
    if (!a || !victim) return;
    if (s.damage < 0) return knock_back_due(e, v, a, victim, now);
    const bool own_hit = vs_realhit_t[v] != 0 && now - vs_realhit_t[v] < kOwnHitMs;
    if (own_hit || vs_state != 0 || coop_down[v] || !hits_count()) return;
    const int32_t left = vs_apply_damage(v, e, s.damage, 0);
    if (s_swing_hits.take()) mk_dbg("[VS] P%d's swing judged a hit on P%d: health %d\n", e + 1, v + 1, left);
}

}  // namespace

int32_t vs_apply_damage(int v, int a, int32_t damage, int ranged) {
    const uint32_t c = (v == 0 || v == 1) ? duel_character(v) : 0u;
    if (!c) return 0;
    const int64_t pct = vs_shield_mode() && vs_carrier == a ? 133 : 100;
    int32_t d = clamp32(static_cast<int64_t>(damage) * pct / 100);
    d = mk_vs_shield_take(v, d);
    mk_vs_note_hit(v, d, ranged);
    vs_impact(c);
    // A shot's achievement counts the hit as soon as its impact played.
    if (ranged) mk_ach_vs_event(kShotEvent, a, 0, 0, nullptr);
    const int32_t health = static_cast<int32_t>(rd32(c + kHealth));
    const int64_t left = static_cast<int64_t>(health) - d;
    if (d < health) {
        wr32(c + kHealth, static_cast<uint32_t>(static_cast<int32_t>(left)));
        coop_hero_state(c, kTakeDamage);
    } else {
        wr32(c + kHealth, 1);
        coop_down[v] = 1;
        coop_down_t[v] = static_cast<int>(coop_now());
    }
    return clamp32(left);
}

void vs_shots_due() {
    const uint32_t now = coop_now();
    for (VsShot& s : vs_shot) shot_due(s, now);
}

void vs_swings_due() {
    const uint32_t now = coop_now();
    for (int p = 0; p < 4; p++) swing4_due(p, now);
    for (int e = 0; e < 2; e++) swing_due(e, now);
}

void vs_judge_reset_for_tests() {
    for (log_budget* b : {&s_missed, &s_shot_hits, &s_swing_hits, &s_not_now, &s_own_knock}) *b = {};
}
