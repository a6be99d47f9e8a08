// The threat pass: which player each living enemy fights, from the threat
// the players built against it, and the brain target set to match.
#include "mods/coop_combat/threat.h"
#include "mods/coop/coop_words.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_rating.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/copy_weapons.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_calls.h"
#include "runtime/vavodo.h"

// coop_threat_apply gates the pass, runs the weapon upkeep, then gives each enemy to two_players
// or the whole character list to more_players. Both take the enemy's record from record_of, pick a
// candidate by threat, hold it against the recorded target with clears_hysteresis, and let
// boss_moment override it for bosses. Ordinary enemies without threat go by distance instead, and
// with three or more players by crowding too. Threat values are only read here, apart from the
// wipe in record_of. The generator below feeds the boss rolls.
coop_rand_state coop_rand;

namespace {

constexpr uint32_t kCharacterClass = coop_words::kHeroClass;
constexpr uint32_t kSetTarget = 0x00053AE0;
constexpr uint32_t kPosition = 0xF0, kRole = 0x114, kHealth = 0x2FC, kBrain = 0x494, kBrainTarget = 0x98;
constexpr uint32_t kEnemy = 3;
constexpr int kCharsHandled = 256;
constexpr int32_t kRollEvery = 8000, kMomentLength = 5000;
constexpr uint32_t kMomentChance = 32;  // (r mod 100) at most this
constexpr float kNearerBy = 2.0f;
constexpr double kSpreadRange = 25.0, kAttackerWeight = 3.0, kSpreadMargin = 2.0, kNoScore = 1e18;

COOP_PP(int, s_nothreat, -1);
COOP_PP(int, s_noprox, -1);
COOP_PP(uint32_t, s_nearer_n, 0);

// -1 means not read yet, so a switch changed after the first call goes unseen; env_on asks again
// at each call.
int cached(int& cache, const char* name) {
    if (cache < 0) cache = mk_getenv(name) != nullptr ? 1 : 0;
    return cache;
}
bool env_on(const char* name) { return mk_getenv(name) != nullptr; }

// The span runs through the brain word, the highest character offset read here, so one check
// covers position, role and health as well.
bool valid_char(uint32_t c) { return coop_span_ok(c, kBrain + 4); }
bool valid_brain(uint32_t b) { return coop_span_ok(b, kBrainTarget + 4); }
int32_t health_of(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
uint32_t brain_target(uint32_t b) { return rd32(b + kBrainTarget); }

// Horizontal distance only: height is ignored.
float distance(uint32_t a, uint32_t b) {
    const float dx = rdf(a + kPosition) - rdf(b + kPosition);
    const float dy = rdf(a + kPosition + 4) - rdf(b + kPosition + 4);
    return std::sqrt(dx * dx + dy * dy);
}

// The brain's set-target method: its body, or with `via_override` the host
// override of it (which logs the change itself).
void set_target(uint32_t brain, uint32_t target, bool via_override = false) {
    if (via_override) {
        // The guest call takes the brain in ecx and may change these registers, so they are saved
        // and put back, leaving the guest state as the pass found it.
        const uint32_t eax = g_eax, ecx = g_ecx, edx = g_edx, esp = g_esp;
        g_ecx = brain;
        vavodo_call_args(sub_00053AE0, kSetTarget, {target});
        g_eax = eax, g_ecx = ecx, g_edx = edx, g_esp = esp;
    } else {
        coop_set_brain_target(brain, target);
    }
    coop_thr_set++;
}

// The record of the character at index i: the one at its first index,
// reset when it belonged to another character.
coop_threat& record_of(int i, uint32_t e) {
    // A character listed twice, say at 2 and 5, shares record 2, so its threat and target are not
    // split. The scan ends at i at the latest, because callers pass e = coop_chars[i].
    int j = 0;
    while (j < i && coop_chars[j] != e) j++;
    coop_threat& r = coop_thr[j];
    if (r.character != e) {
        std::memset(&r, 0, sizeof r);
        r.character = e;
        r.health_prev = health_of(e);
        // -1 is "no player chosen yet"; the zero left by the memset would mean player 1.
        r.target = -1;
    }
    return r;
}

bool living_enemy(uint32_t e) { return rd32(e + kRole) == kEnemy && health_of(e) > 0; }

enum class kind { ordinary, boss, skip };

bool troll_label(const char* label) {
    static const char kTroll[] = "troll";
    // A label shorter than five letters fails at its terminator, so nothing past its end is read.
    for (int i = 0; i < 5; i++)
        if (std::tolower(static_cast<unsigned char>(label[i])) != kTroll[i]) return false;
    return true;
}

kind kind_of(uint32_t e) {
    const char* label = coop_nm(e);
    const bool captain = rd32(e) == kCharacterClass && std::strstr(label, "rosk") != nullptr;
    const bool captain_ordinary = env_on("MK_COOP_GROSKOWN");
    // With the boss rules switched off, bosses count as ordinary, but the captain is skipped
    // altogether unless MK_COOP_GROSKOWN is set.
    if (env_on("MK_COOP_NOBOSSAGGRO")) return captain && !captain_ordinary ? kind::skip : kind::ordinary;
    if (captain && !captain_ordinary) return kind::boss;
    const int boss = coop_boss_kind(e);
    if (boss == 1 || boss == 3) return kind::boss;
    // Kind 4 keeps a troll label from making the enemy a boss.
    if (troll_label(label) && boss != 4) return kind::boss;
    return kind::ordinary;
}

// Whether an enemy on player c turns to the candidate p.
bool clears_hysteresis(const coop_threat& r, int c, int p, bool boss) {
    // Ratio and gap must both be cleared: the gap decides at low threat, the ratio at high. For an
    // ordinary enemy with tc = 100, tp must pass 160 (gap), with tc = 400 it must pass 500
    // (ratio). A boss turns sooner: past 120 for tc = 100.
    const float tc = r.threat[c], tp = r.threat[p];
    if (boss) return tp > tc * 1.1 && tp - tc > 20;
    return tp > tc * 1.25 && tp - tc > 60;
}

// A boss's moments on another player: a roll every 8 to 16 seconds, then
// for 5 seconds the candidate is the player the roll chose. `pick` answers
// the other player for a candidate (-1 for none).
template <typename Pick>
int boss_moment(coop_threat& r, uint32_t e, int p, uint32_t now, Pick pick) {
    // Zero means no roll is scheduled, so a fresh record waits a full 8 seconds before its first.
    if (r.own8 == 0) r.own8 = now + kRollEvery;
    // The signed difference keeps the comparison right when the millisecond clock wraps.
    if (static_cast<int32_t>(now - r.own8) >= 0) {
        r.own8 = now + kRollEvery + coop_rand_draw() % kRollEvery;
        // Remainders 0 to 32 pass, about 33 rolls in 100. The next roll is at least 8 seconds off,
        // so a 5-second moment ends before it.
        if (coop_rand_draw() % 100 <= kMomentChance) {
            const int other = pick(p);
            if (other >= 0) {
                r.own44 = static_cast<uint32_t>(other);
                r.own12 = now + kMomentLength;
                mk_dbg("[COOPTHREAT] %s turns on P%d for a moment\n", coop_nm(e), other + 1);
            }
        }
    }
    // own44 counts only while own12 is set and still ahead. Callers store the returned player in
    // r.target, so turning back afterwards has to clear the hysteresis.
    if (r.own12 != 0 && static_cast<int32_t>(now - r.own12) < 0) return static_cast<int>(r.own44);
    r.own12 = 0;
    return p;
}

// Two players: 0 player 1, 1 the live extra player.
uint32_t char2(int p) { return p == 0 ? coop_first_char : coop_p2; }

void two_players(uint32_t e, coop_threat& r, uint32_t now) {
    const uint32_t brain = rd32(e + kBrain);
    const bool brain_ok = valid_brain(brain);
    const int d1 = coop_down[0], d2 = coop_down[1];
    // With exactly one player down, threat is not consulted: a brain on the fallen player moves to
    // the standing one, and any other target is left alone. With both down the rules below still
    // run.
    if (d1 != d2 && !env_on("MK_COOP_DOWNAGGRO")) {
        const int standing = d1 == 0 ? 0 : 1;
        if (brain_ok && brain_target(brain) == char2(1 - standing)) set_target(brain, char2(standing));
        return;
    }
    const kind k = kind_of(e);
    if (k == kind::skip) return;
    const bool boss = k == kind::boss;
    const float* t = r.threat;
    // Threat below 1 counts as none. An ordinary enemy then forgets its recorded target and goes
    // by distance; a boss carries on to the threat rules.
    if (t[0] < 1 && t[1] < 1 && !boss) {
        r.target = -1;
        if (cached(s_noprox, "MK_COOP_NOPROXAGGRO") || d1 || d2 || !brain_ok) return;
        const uint32_t target = brain_target(brain);
        // A brain aimed at something other than the two players is not redirected.
        if (target != char2(0) && target != char2(1)) return;
        const int cur = target == char2(0) ? 0 : 1;
        const float from1 = distance(e, char2(0)), from2 = distance(e, char2(1));
        const float dcur = cur == 0 ? from1 : from2, dother = cur == 0 ? from2 : from1;
        // The margin stops an enemy between two players from flipping each frame: at 7.5 from its
        // target and 5.0 from the other it turns, at 6.5 and 5.0 it stays.
        if (dcur - dother > kNearerBy) {
            if (s_nearer_n++ % 64 == 0)
                mk_dbg("[COOPTHREAT] nearer hero: enemy %08X on P%d (%.1f from P1, %.1f from P2), %u so far\n", e,
                       2 - cur, from1, from2, s_nearer_n);
            set_target(brain, char2(1 - cur), true);
        }
        return;
    }
    int p;
    if (t[0] >= 1 || t[1] >= 1)
        p = t[1] > t[0] ? 1 : 0;
    else
        p = r.target > 0 ? r.target : 0;
    // A record at -1 skips the hysteresis and takes its first candidate at once.
    if (r.target >= 0 && p != r.target && !clears_hysteresis(r, r.target, p, boss)) p = r.target;
    if (boss) p = boss_moment(r, e, p, now, [](int q) { return 1 - q; });
    if (p != r.target) {
        if (r.target >= 0) coop_thr_switch[p]++;
        mk_dbg("[COOPTHREAT] enemy %08X now on P%d (threat P1 %.0f, P2 %.0f)\n", e, p + 1, t[0], t[1]);
        r.target = p;
    }
    // Compared with the live brain rather than r.target, so a target changed elsewhere is put back
    // on the next pass. A fallen player is never set here.
    if (coop_down[p] == 0 && brain_ok && brain_target(brain) != char2(p)) set_target(brain, char2(p));
}

// Three or four players: index 0 player 1, k the player coop_hero_n(k).
uint32_t char_n(int k) { return k == 0 ? coop_first_char : coop_hero_n(k); }
bool down_n(int k) { return k == 0 ? coop_down[0] != 0 : coop_hero_down_n(k) != 0; }
bool standing_n(int k) { return valid_char(char_n(k)) && !down_n(k); }

// Scores each standing player in range by crowding plus distance, lowest best. Example: the
// enemy's player has 3 attackers at distance 6, giving (3 - 1) * 3 + 6 = 12; another has none at
// distance 8, giving 8. As 12 > 8 + 2, the enemy moves.
void spread(uint32_t e, uint32_t brain, uint32_t t, int n, int* attackers) {
    int f = -1;
    for (int k = 0; k < n && f < 0; k++)
        if (t == char_n(k)) f = k;
    double score[4];
    bool scored[4] = {};
    int best = -1;
    for (int k = 0; k < n; k++) {
        if (!standing_n(k)) continue;
        const double d = distance(e, char_n(k));
        if (!(d <= kSpreadRange)) continue;
        // The enemy is left out of its own target's count, or it would be pushed away by itself.
        score[k] = (k == f ? attackers[k] - 1 : attackers[k]) * kAttackerWeight + d;
        scored[k] = true;
        if (best < 0 || score[k] < score[best]) best = k;
    }
    if (f < 0 || best < 0) return;
    // A target out of range gets a huge score, so any player in range beats it.
    const double current = scored[f] ? score[f] : kNoScore;
    if (!down_n(f) && !(current > score[best] + kSpreadMargin)) return;
    // The counts are shared by the whole pass, so later enemies see this move and do not all pick
    // the same player.
    attackers[f]--;
    attackers[best]++;
    if (char_n(best) != t) set_target(brain, char_n(best));
}

void more_players(const int last, uint32_t now) {
    const int n = mk_coop_nplayers();
    // Filled for the whole list before any enemy is moved, since spread needs complete counts.
    // This array and spread's scores hold four entries, so n must not exceed 4.
    int attackers[4] = {};
    for (int i = 0; i < last; i++) {
        const uint32_t e = coop_chars[i];
        if (!valid_char(e) || !living_enemy(e)) continue;
        const uint32_t brain = rd32(e + kBrain);
        if (!valid_brain(brain)) continue;
        const uint32_t t = brain_target(brain);
        if (t == 0) continue;
        for (int k = 0; k < n; k++)
            if (t == char_n(k)) {
                attackers[k]++;
                break;
            }
    }
    for (int i = 0; i < last; i++) {
        const uint32_t e = coop_chars[i];
        if (!valid_char(e)) continue;
        coop_threat& r = record_of(i, e);
        if (!living_enemy(e)) continue;
        const uint32_t brain = rd32(e + kBrain);
        if (!valid_brain(brain)) continue;
        const uint32_t t = brain_target(brain);
        bool any = false;
        for (int k = 0; k < n; k++) any = any || standing_n(k);
        if (!any) continue;
        const kind k = kind_of(e);
        if (k == kind::skip) continue;
        const bool boss = k == kind::boss;
        int best = -1;
        // Only standing players compete; on equal threat the lower index wins.
        for (int m = 0; m < n; m++)
            if (standing_n(m) && r.threat[m] >= 1 && (best < 0 || r.threat[m] > r.threat[best])) best = m;
        if (best < 0 && !boss) {
            r.target = -1;
            spread(e, brain, t, n, attackers);
            continue;
        }
        int p = best >= 0 ? best : r.target > 0 ? r.target : 0;
        // A fallen target gets no hysteresis, so the enemy can leave it at once.
        if (r.target >= 0 && p != r.target && !down_n(r.target) && !clears_hysteresis(r, r.target, p, boss))
            p = r.target;
        if (boss)
            p = boss_moment(r, e, p, now, [n](int q) {
                // Drawing the current candidate or a player who is not standing gives no moment;
                // that roll is simply spent.
                const int other = static_cast<int>(coop_rand_draw() % static_cast<uint32_t>(n));
                return other != q && standing_n(other) ? other : -1;
            });
        // A boss's fallback or its moment's player may be down; target and brain then stay as they
        // are.
        if (!standing_n(p)) continue;
        if (p != r.target) {
            if (r.target >= 0) coop_thr_switch[p]++;
            mk_dbg("[COOPTHREAT] enemy %08X now on P%d (threat %.0f %.0f %.0f %.0f)\n", e, p + 1, r.threat[0],
                   r.threat[1], r.threat[2], r.threat[3]);
            r.target = p;
        }
        if (char_n(p) != t) set_target(brain, char_n(p));
    }
}

}  // namespace

uint32_t coop_rand_draw() {
    if (!coop_rand.seeded) {
        // Setting the low bit keeps the seed from being zero.
        coop_rand.state = mk_rand_time() | 1u;
        coop_rand.seeded = 1;
    }
    coop_rand.state = coop_rand.state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short cycles, and callers take small
    // remainders, so they are dropped.
    return coop_rand.state >> 8;
}

void coop_threat_apply() {
    if (cached(s_nothreat, "MK_COOP_NOTHREAT")) return;
    if (coop_mode() != 3) return;
    // Both characters are read through (positions), so both must be real.
    if (!valid_char(coop_p2) || !valid_char(coop_first_char)) return;
    coop_oc_weapon_upkeep();
    // A longer list is cut at 256 entries; the rest get no threat handling.
    const int last = coop_nchars < kCharsHandled ? coop_nchars : kCharsHandled;
    if (mk_coop_nplayers() >= 3) {
        more_players(last, coop_now());
        return;
    }
    for (int i = 0; i < last; i++) {
        const uint32_t e = coop_chars[i];
        if (!valid_char(e)) continue;
        // Taken before the living check, so a slot passed to another character is reset even when
        // that one is dead or no enemy.
        coop_threat& r = record_of(i, e);
        const uint32_t now = coop_now();
        if (!living_enemy(e)) continue;
        two_players(e, r, now);
    }
}
