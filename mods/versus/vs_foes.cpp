// Level enemies' blows on versus players.
#include "mods/versus/vs_foes.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Decides whether a hit on a versus player came from a level enemy or from the other player.
// mk_vs_foe_box stamps an enemy into a small table, vs_foe_be for who and vs_foe_bt for when, and
// mk_vs_hit_by_foe searches that table for the nearest recent entry. A box therefore has to be
// noted before the hit it explains is judged. A recent swing by the other player close by
// outweighs any enemy.
constexpr uint32_t kPos = 0xF0;
constexpr uint32_t kBoxMs = 3000;          // an enemy's box counts this long
constexpr float kFoeReach2 = 144.0f;       // an enemy within 12 units
constexpr float kOtherReach2 = 64.0f;      // the other player within 8 units
constexpr uint32_t kSwingMs = 1500;        // his swing counts this long
constexpr int32_t kFoeDamage = 60;
constexpr int kBoxLines = 30, kHitLines = 20;

int s_box_lines;  // not per player
int s_hit_lines;  // not per player

bool log_on() { return mk_getenv("MK_VS_FOELOG") != nullptr; }

// A character whose position can be read.
bool standing(uint32_t c) { return fixes::there(c, kPos + 12); }

// Height plays no part, and the result stays squared, so it compares with 144 and 64 rather than
// with 12 and 8.
float squared_between(uint32_t a, uint32_t b) {
    const float dx = rdf(a + kPos) - rdf(b + kPos), dy = rdf(a + kPos + 4) - rdf(b + kPos + 4);
    return dx * dx + dy * dy;
}

}  // namespace

void mk_vs_foe_box(uint32_t enemy) {
    if (enemy < 0x10000u) return;
    // The low bit is forced on so that a stamp is never 0, the mark of an empty entry.
    const uint32_t now = coop_now(), t = now | 1;
    int at = -1;
    for (int i = 0; i < kVsFoeBoxes && at < 0; i++)
        if (vs_foe_be[i] == enemy) at = i;
    if (at < 0) {
        // The stalest entry; an empty one is staler than any, the first wins a tie.
        uint64_t oldest = 0;
        for (int i = 0; i < kVsFoeBoxes; i++) {
            const uint64_t age = vs_foe_bt[i] ? coop_age(now, vs_foe_bt[i]) : UINT64_MAX;
            if (at < 0 || age > oldest) at = i, oldest = age;
        }
        vs_foe_be[at] = enemy;
    }
    vs_foe_bt[at] = t;
    if (log_on() && s_box_lines < kBoxLines) {
        s_box_lines++;
        mk_dbg("[VSFOE] box of enemy %08X\n", enemy);
    }
}

int mk_vs_hit_by_foe(int v, int32_t* damage) {
    if (!mk_vs_enemies_on() || v < 0 || v > 1) return 0;
    const uint32_t me = v == 0 ? coop_first_char : coop_p2, other = v == 0 ? coop_p2 : coop_first_char;
    if (!standing(me) || !standing(other)) return 0;
    const uint32_t now = coop_now();
    uint32_t m = 0;
    // Starting at the limit with a strict comparison leaves m at 0 unless an enemy is nearer than
    // 12 units.
    float best = kFoeReach2;
    for (int i = 0; i < kVsFoeBoxes; i++) {
        const uint32_t e = vs_foe_be[i];
        if (!vs_foe_bt[i] || coop_age(now, vs_foe_bt[i]) > kBoxMs || !standing(e)) continue;
        const float d2 = squared_between(e, me);
        if (d2 < best) best = d2, m = e;
    }
    const float other2 = squared_between(other, me);
    const uint32_t swung = vs_sw[v ^ 1].last;
    // An enemy 5 units away (25 < 144) is picked, yet another player 6 units away (36 < 64) who
    // swung 1000 ms ago still makes the answer 0.
    const bool swinging = other2 < kOtherReach2 && swung && coop_age(now, swung) < kSwingMs;
    if (log_on())
        mk_dbg("[VSFOE] P%d hit: enemy %08X at %.1f, the other %.1f away%s\n", v + 1, m,
               m ? std::sqrt(static_cast<double>(best)) : 0.0, std::sqrt(static_cast<double>(other2)),
               swinging ? " and swinging" : "");
    if (swinging || !m) return 0;
    // With a null or non-positive damage nothing is rewritten, but the hit still counts as the
    // enemy's.
    if (damage && *damage > 0) {
        const char* fixed = mk_getenv("MK_VS_FOEDMG");
        *damage = fixed ? std::atoi(fixed) : kFoeDamage;
    }
    if (s_hit_lines < kHitLines) {
        s_hit_lines++;
        if (damage && *damage > 0) mk_dbg("[VSFOE] P%d hit by enemy %08X: %d\n", v + 1, m, *damage);
    }
    return 1;
}

void vs_foes_reset_for_tests() {
    s_box_lines = 0;
    s_hit_lines = 0;
}
