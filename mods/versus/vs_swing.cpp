// Swing judging: the blows the attack-box hook reports are measured against
// the opponent here and queued with their due time; the game's own blows and
// knock-backs are noted so that nothing counts twice; landed hits go into the
// match statistics with the victims' hurt voices.
#include "mods/versus/vs_swing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/achievement_triggers.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_foes.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_voices.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"

namespace {

// Byte offsets into a character's record. readable() has checked the whole span up to
// kCharacterBytes before any of them is read, so a new field beyond kState must raise that bound
// too.
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kFacingX = 0x70, kFacingY = 0x74, kState = 0x408;
constexpr uint32_t kCharacterBytes = kState + 4;  // every field read here lies below this
constexpr int32_t kKick = 3, kOldKind = 2;
constexpr uint32_t kThrottleMs = 450, kKickDueMs = 200, kBlowDueMs = 450;
constexpr uint32_t kEffortMs = 1201, kHurtMs = 701, kKickNoteMs = 1499;
constexpr int32_t kMaxDamage = 1000, kHeavy = 300;
constexpr float kKickRange2 = 19.36f;  // 4.4 units
constexpr float kTeamReach = 3.6f, kNearestLogRange = 30.0f;
constexpr float kArcDegrees = 100.0f, kDegree = 0.0174533f;
constexpr float kCloseBy = 0.6f, kNoFacing = 0.001f;
constexpr int kKickLines = 20;

// The effort voice's last time per attacker, in each player's slot.
COOP_PP(uint32_t, s_effort_t[2], {});
// Kept apart from s_foe_hurt_t, so a level enemy's blow does not silence the voice for a player's
// blow that follows within 701 ms.
uint32_t s_hurt_t[2];      // not per player: mk_vs_note_hit's voice per victim
uint32_t s_foe_hurt_t[2];  // not per player: mk_vs_note_foe_hit's
int s_kick_lines;          // not per player

// Only the presence of the switch counts; its text is not looked at.
bool set(const char* name) { return mk_getenv(name) != nullptr; }

// The fallback serves only when the switch is absent. Text that strtod cannot read gives 0, not
// the fallback.
float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::strtod(v, nullptr)) : fallback;
}

// A character whose fields this file reads are there, else 0.
uint32_t readable(uint32_t c) { return fixes::there(c, kCharacterBytes) ? c : 0u; }

// Player 1 (0) or the live slot's player (1) in a duel.
uint32_t duel_character(int i) { return readable(i == 0 ? coop_first_char : coop_p2); }

struct flat {
    float x, y;
};
flat position(uint32_t c) { return {rdf(c + kPosX), rdf(c + kPosY)}; }
// Squared distance on the ground; height is left out. Callers compare it with squared ranges and
// take the root only for the log.
float distance2(uint32_t a, uint32_t b) {
    const flat p = position(a), q = position(b);
    const float dx = q.x - p.x, dy = q.y - p.y;
    return dx * dx + dy * dy;
}

bool one_of(const char* skin, const char* const* names, int n) {
    if (!skin) return false;
    for (int k = 0; k < n; k++)
        if (std::strcmp(skin, names[k]) == 0) return true;
    return false;
}
const char* const kBig[] = {"troll", "troll2", "sylvar"};
const char* const kLong[] = {"grak", "grakcap", "grosk", "vaxarath"};

// What was learned about blows landing by themselves holds for one level instance. Both places
// that use vs_real_ok call this first, so a new level starts with both flags clear.
void level_instance() {
    const int32_t level = static_cast<int32_t>(coop_level_n);
    if (level == vs_real_lvl) return;
    vs_real_lvl = level;
    vs_real_ok[0] = vs_real_ok[1] = 0;
}

// The throttle of one attacker: 1 when this blow is judged (its time taken).
bool throttle_passes(uint32_t& last, uint32_t now) {
    // A last time of 0 means no blow yet. The unsigned difference stays right when the clock
    // wraps. With last 600, a blow at 1000 (400 ms) is refused and one at 1050 passes; a refused
    // blow leaves the time alone, so steady swinging cannot block itself for good.
    if (last != 0 && now - last < kThrottleMs) return false;
    last = now;
    return true;
}

// The hurt voice of victim v, one per 701 ms on `last`, on two in three
// seven-millisecond beats.
void hurt_voice(int v, uint32_t& last, uint32_t now) {
    // At now 7000 the beat is 1000, remainder 1, and the voice may play; at 7014 it is 1002,
    // remainder 0, and it stays silent. A silent beat does not take the time, so the next hit can
    // still speak.
    if (now - last < kHurtMs || (now / 7) % 3 == 0) return;
    last = now;
    mk_vs_voice(vs_skin_name(v), 4 + static_cast<int>((now / 13) % 3), 0.85f);
}

// Signed overflow is undefined in C++, so the sum is made on unsigned values and a full counter
// wraps.
int32_t add_wrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The glide just started for player p, unless it has no length.
void drop_empty_glide(int p) {
    // Written as a negated comparison so that a NaN length is dropped as well.
    if (!(vs_push[p].total > 0.0f)) vs_push[p].t0 = 0;
}

// Judges one box of a duel and leaves the result in vs_sw[i] as a due time and a damage. The
// effort voice comes before every test of the blow, so it also sounds for swings that are then
// refused. Only slot 0 is judged.
void judge_duel(int i, int32_t damage, uint32_t now) {
    if (coop_slot_cur != 0) return;
    level_instance();
    if (vs_state == 0 && !coop_down[i] && now - s_effort_t[i] >= kEffortMs && (now / 11) % 2 == 1) {
        s_effort_t[i] = now;
        mk_vs_voice(vs_skin_name(i), static_cast<int>((now / 17) % 4), 0.7f);
    }
    // Under this switch an attacker whose blows were seen to land by themselves is no longer
    // judged, except for kicks and for kind 2 with a second argument of 0.
    if (set("MK_VS_OLDJUDGE") && vs_real_ok[i] && vs_box_k4[i] != kKick &&
        !(vs_box_k4[i] == kOldKind && vs_box_k2[i] == 0))
        return;
    const uint32_t a = duel_character(i), v = duel_character(i ^ 1);
    if (set("MK_VS_NOSWINGJUDGE") || !a || !v || vs_state != 0 || coop_down[0] || coop_down[1]) return;
    VsSwing& sw = vs_sw[i];
    // Taken after the tests above, so a swing refused there costs no time. A swing that passes
    // here takes its 450 ms even when it turns out to be too short.
    if (!throttle_passes(sw.last, now)) return;
    const float d2 = distance2(a, v);
    if (set("MK_VS_SWINGLOG"))
        mk_dbg("[VS] P%d swings (%d) at %.1f from the other, state %u\n", i + 1, damage,
               static_cast<double>(std::sqrt(d2)), rd32(a + kState));
    // A kick ignores the box's damage and is queued as -1, which is how mk_vs_real_hit tells it
    // from a blow. It needs the victim in front; the plain blow below tests the distance alone.
    if (vs_box_k4[i] == kKick) {
        if (d2 <= kKickRange2 && vs_in_front(a, v)) {
            sw.due = now + kKickDueMs;
            sw.damage = -1;
        }
        return;
    }
    // The victim's body adds to the attacker's reach: an ordinary skin against a troll gets 3.6 +
    // 2.5 = 6.1, so the squared distance may be up to 37.21.
    const float reach = vs_reach(i) + vs_body(i ^ 1);
    if (damage >= 1 && damage <= kMaxDamage && d2 <= reach * reach) {
        sw.due = now + kBlowDueMs;
        sw.damage = damage;
    }
}

// The opponent of player p nearest within r and in p's arc (the later index
// on equal distances), -1 none.
int nearest_in_arc(int p, uint32_t a, float r) {
    int best = -1;
    float best_d2 = r * r;
    const int side = vs_side_of(p + 1);
    for (int q = 0; q < 4; q++) {
        // Sides are asked by player number from 1, hence q + 1. Team mates and players who are
        // down are no targets.
        if (q == p || vs_side_of(q + 1) == side || coop_hero_down_n(q)) continue;
        const uint32_t c = readable(coop_hero_n(q));
        if (!c || !vs_in_front(a, c)) continue;
        const float d2 = distance2(a, c);
        if (d2 <= best_d2) {
            best = q;
            best_d2 = d2;
        }
    }
    return best;
}

// For the log alone: unlike nearest_in_arc it looks up to 30 units, ignores the arc and includes
// players who are down, to show why a swing found nobody.
void log_nearest(int p, uint32_t a) {
    int best = -1;
    float best_d2 = kNearestLogRange * kNearestLogRange;
    const int side = vs_side_of(p + 1);
    for (int q = 0; q < 4; q++) {
        if (q == p || vs_side_of(q + 1) == side) continue;
        const uint32_t c = readable(coop_hero_n(q));
        if (!c) continue;
        const float d2 = distance2(a, c);
        if (d2 <= best_d2) {
            best = q;
            best_d2 = d2;
        }
    }
    if (best < 0) return;
    const uint32_t c = readable(coop_hero_n(best));
    mk_dbg("[VS]   nearest foe P%d %.1f away, in front %d (faces %.2f %.2f)\n", best + 1,
           static_cast<double>(std::sqrt(best_d2)), vs_in_front(a, c), static_cast<double>(rdf(a + kFacingX)),
           static_cast<double>(rdf(a + kFacingY)));
}

// Team counterpart of judge_duel: it chooses a target among up to four players and queues the blow
// in vs_sw4 under the attacker's player index, with the target and the reach used.
void judge_team(int i, int32_t damage, uint32_t now) {
    if (set("MK_VS_SWINGLOG"))
        mk_dbg("[VS] P%d swings (%d, kick %d, reach %.1f, skin %s)\n", i == 0 ? 1 : coop_slot_cur + 2, damage,
               vs_box_k4[i & 1] == kKick ? 1 : 0, static_cast<double>(vs_reach(i)), vs_skin_name(i));
    // Attacker 1 stands for whichever extra player is live: with slot 2 current he is player index
    // 3.
    const int p = i == 0 ? 0 : coop_slot_cur + 1;
    if (p < 0 || p > 3 || vs_state != 0 || coop_hero_down_n(p) || set("MK_VS_NOSWINGJUDGE")) return;
    VsSwing4& sw = vs_sw4[p];
    if (!throttle_passes(sw.last, now)) return;
    // Kicks are not queued in team play. The throttle has already been taken, so a kick also holds
    // back this player's blows for 450 ms.
    if (damage < 1 || damage > kMaxDamage || vs_box_k4[i] == kKick) return;
    // The reach never falls below 3.6 here, even when MK_VS_REACH is smaller.
    const float r = std::fmax(kTeamReach, vs_reach(i));
    const uint32_t a = readable(coop_hero_n(p));
    if (!a) return;
    if (set("MK_VS_SWINGLOG")) log_nearest(p, a);
    int t = vs4_foe_near(p, r);
    if (t < 0) return;
    // The first choice is kept when he is in front, or when his character cannot be read, since
    // vs_in_front then answers 1. Otherwise the nearest opponent inside the arc takes his place,
    // if there is one.
    if (!vs_in_front(a, readable(coop_hero_n(t)))) t = nearest_in_arc(p, a, r);
    if (t < 0) return;
    sw.due = now + kBlowDueMs;
    sw.damage = damage;
    sw.target = t;
    sw.reach = r;
}

}  // namespace

// Has to run before mk_vs_swing for the same box, because the judging reads the kind noted here.
// The values stay until the attacker's next box.
void mk_vs_box_kind(int i, int32_t k2, int32_t k4) {
    if (i != 0 && i != 1) return;
    vs_box_k2[i] = k2;
    vs_box_k4[i] = k4;
    const int p = i == 0 ? 0 : coop_slot_cur + 1;
    if (p >= 0 && p <= 3) vs_k2p[p] = k2;
}

int mk_vs_last_box_kick(int i) { return (i == 0 || i == 1) && vs_box_k4[i] == kKick ? 1 : 0; }

// The clock is read once, so the throttle, the voice and the due time of one swing all count from
// the same moment.
void mk_vs_swing(int i, int32_t damage) {
    if (i != 0 && i != 1) return;
    const uint32_t now = coop_now();
    if (mk_vs_tdm())
        judge_team(i, damage, now);
    else
        judge_duel(i, damage, now);
}

// MK_VS_REACH replaces the reach of every skin; without it a skin in neither list, or no skin name
// at all, gets 3.6.
float vs_reach(int i) {
    if (mk_getenv("MK_VS_REACH")) return switch_float("MK_VS_REACH", 0.0f);
    const char* skin = vs_skin_name(i);
    if (one_of(skin, kBig, 3)) return 5.5f;
    if (one_of(skin, kLong, 4)) return 4.2f;
    return 3.6f;
}

float vs_body(int i) {
    if (mk_getenv("MK_VS_BODY")) return switch_float("MK_VS_BODY", 0.0f);
    return one_of(vs_skin_name(i), kBig, 3) ? 2.5f : 0.0f;
}

// Compares the cosine of the angle between a's facing and the line to b with that of the arc,
// which counts to each side: 100 degrees gives about -0.17. Facing (1, 0), a foe at (0, 2) gives 0
// and is in front; one at (-2, 0) gives -1 and is not.
int vs_in_front(uint32_t a, uint32_t b) {
    const float arc = switch_float("MK_VS_HITARC", kArcDegrees);
    a = readable(a);
    b = readable(b);
    // When nothing can be judged the answer is 1, so a missing character or an arc of 0 switches
    // the test off instead of blocking the hit.
    if (!a || !b || !(arc > 0.0f)) return 1;
    const flat p = position(a), q = position(b);
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float fx = rdf(a + kFacingX), fy = rdf(a + kFacingY);
    const float d = std::sqrt(dx * dx + dy * dy), f = std::sqrt(fx * fx + fy * fy);
    // Within 0.6 units the direction means little and he counts as in front. This also keeps the
    // division below from a zero length.
    if (d < kCloseBy || f < kNoFacing) return 1;
    return (fx * dx + fy * dy) / (f * d) >= static_cast<float>(rc_cos(arc * kDegree)) ? 1 : 0;
}

void mk_vs_real_hit(int v) {
    if (v != 0 && v != 1) return;
    level_instance();
    // The lowest bit is set so that a noted time is never 0, at a cost of at most 1 ms.
    vs_realhit_t[v] = coop_now() | 1;
    const int e = v ^ 1;
    // A kick proves nothing about ordinary blows, so it does not set the flag.
    if (vs_box_k4[e] == kKick || vs_real_ok[e]) return;
    vs_real_ok[e] = 1;
    // The queued blow is dropped because the game has just landed its own, and it would count
    // twice. A queued kick, damage -1, stays.
    if (vs_sw[e].damage >= 0) vs_sw[e].due = 0;
    mk_dbg("[VS] P%d's blows land by themselves here: no judging\n", e + 1);
}

// Decides who caused the knock-back and starts the victim's glide away from him. In a duel it is
// the other player unless a level enemy's hit explains it; in team play only a hit noted within
// the last 1499 ms names the kicker.
void mk_vs_kb_in(int p) {
    const uint32_t now = coop_now();
    if (!mk_vs_tdm()) {
        if (p != 0 && p != 1) return;
        int32_t none = 0;
        if (mk_vs_hit_by_foe(p, &none)) return;
        vs_kicked_t[p] = vs_kb_in_t[p] = now | 1;
        vs_kick_by[p] = p ^ 1;
        vs_push_start(p, p == 0 ? coop_p2 : coop_first_char);
        drop_empty_glide(p);
        return;
    }
    if (p < 0 || p > 3) return;
    // vs4_hit_by counts from 1 with 0 for nobody, so nobody becomes -1 and is refused together
    // with the player himself.
    const int r = vs4_hit_by[p] - 1;
    if (r == p || r < 0 || r > 3 || now - vs4_hit_t[p] > kKickNoteMs) return;
    if (p <= 1) vs_kb_in_t[p] = now | 1;
    vs_kicked_t[p] = now | 1;
    vs_kick_by[p] = r;
    if (s_kick_lines < kKickLines) {
        s_kick_lines++;
        mk_dbg("[VS] P%d kicked by P%d\n", p + 1, r + 1);
    }
    vs_push_start(p, coop_hero_n(r));
    drop_empty_glide(p);
}

// Credits attacker v ^ 1 and charges victim v, so it knows two players only. Damage below 1 leaves
// the statistics, the achievement and the voice untouched.
void mk_vs_note_hit(int v, int32_t damage, int ranged) {
    if ((v != 0 && v != 1) || damage < 1) return;
    const int a = v ^ 1;
    mk_ach_vs_hit(a, damage, ranged, vs_skin_name(a), mk_vs_troll_mode());
    VsStats& by = mk_vs_st[a];
    by.hits = add_wrapping(by.hits, 1);
    by.dealt = add_wrapping(by.dealt, damage);
    if (damage > by.biggest_hit) by.biggest_hit = damage;
    if (damage >= kHeavy) by.heavy_hits = add_wrapping(by.heavy_hits, 1);
    if (ranged) by.ranged_hits = add_wrapping(by.ranged_hits, 1);
    mk_vs_st[v].taken = add_wrapping(mk_vs_st[v].taken, damage);
    hurt_voice(v, s_hurt_t[v], coop_now());
}

// Only the victim's side is booked: a level enemy's blow gives the opponent no hit and no dealt
// damage.
void mk_vs_note_foe_hit(int v, int32_t damage) {
    if ((v != 0 && v != 1) || damage < 1) return;
    mk_vs_st[v].taken = add_wrapping(mk_vs_st[v].taken, damage);
    hurt_voice(v, s_foe_hurt_t[v], coop_now());
}

void vs_swing_reset_for_tests() {
    s_effort_t[0] = s_effort_t[1] = 0;
    s_hurt_t[0] = s_hurt_t[1] = 0;
    s_foe_hurt_t[0] = s_foe_hurt_t[1] = 0;
    s_kick_lines = 0;
}
