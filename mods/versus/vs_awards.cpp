// The match awards drawn from the two sides' statistics.
#include "mods/versus/vs_awards.h"

#include <cstdint>

#include "mods/menus/coop_settings.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_troll_records.h"
#include "runtime/env.h"

namespace {

// One slot for each add call in candidates(). Each call stores at most one entry, so a further
// award needs a larger count here.
constexpr int kCandidates = 6;
constexpr uint32_t kDrawMix = 0x9E3779B1u;

struct Candidate {
    int32_t kind, side;
};

// Ranged hits per thousand shots; -1 with fewer than two shots.
int32_t accuracy(const VsStats& s) {
    // Widened to 64 bits before the multiplication, which could overflow 32 bits; 3 hits from 4
    // shots give 750.
    return s.shots >= 2 ? static_cast<int32_t>(static_cast<int64_t>(s.ranged_hits) * 1000 / s.shots) : -1;
}

// The side that has the larger value, -1 on a tie.
int larger(int32_t a, int32_t b) { return a > b ? 0 : (b > a ? 1 : -1); }

// Fastest round wins, 0 none: the side with a win that is the faster one.
int faster(uint32_t a, uint32_t b) {
    // Zero means no win, not a quick one: 0 against 900 goes to side 1, and equal times go to
    // nobody.
    if (a != 0 && (b == 0 || b > a)) return 0;
    if (b != 0 && (a == 0 || b < a)) return 1;
    return -1;
}

int candidates(Candidate out[kCandidates]) {
    const VsStats& a = mk_vs_st[0];
    const VsStats& b = mk_vs_st[1];
    int m = 0;
    const auto add = [&](int32_t kind, int side) {
        if (side >= 0) out[m++] = {kind, side};
    };
    const int32_t acc0 = accuracy(a), acc1 = accuracy(b);
    // The hit test matters because two misses score 0, which would otherwise beat the -1 of a side
    // with too few shots.
    add(kAwardSharpshooter, acc0 > acc1 && a.ranged_hits > 0 ? 0 : (acc1 > acc0 && b.ranged_hits > 0 ? 1 : -1));
    add(kAwardHeavyHitter, larger(a.biggest_hit, b.biggest_hit));
    // Arguments swapped on purpose: the side that took less damage wins.
    add(kAwardIronWall, larger(b.taken, a.taken));
    add(kAwardSpeedDemon, faster(static_cast<uint32_t>(a.fastest_win), static_cast<uint32_t>(b.fastest_win)));
    add(kAwardBrawler, larger(a.hits, b.hits));
    add(kAwardRelentless, larger(a.dealt, b.dealt));
    return m;
}

void draw_awards() {
    Candidate c[kCandidates];
    int r = candidates(c);
    mk_vs_res_award[0][0] = mk_vs_res_award[1][0] = -1;
    // Only the tick and the statistics feed the draw, so the same inputs give the same awards.
    const uint32_t g = static_cast<uint32_t>(mk_sim_tick()) * kDrawMix;
    uint32_t s = 8;
    for (int k = 0; k < 2 && r > 0; k++) {
        const int j = static_cast<int>((g >> s) % static_cast<uint32_t>(r));
        mk_vs_res_award[k][0] = c[j].kind;
        mk_vs_res_award[k][1] = c[j].side;
        // The last candidate fills the drawn slot, so the second draw cannot repeat the first;
        // with a single candidate the second award stays -1.
        c[j] = c[r - 1];
        r--;
        s += 5;
    }
}

void offer_troll_records() {
    // Cleared before the mode test, so flags from an earlier troll match do not linger.
    for (int32_t& beaten : mk_vs_trec_new) beaten = 0;
    if (!mk_vs_troll_mode()) return;
    for (int side = 0; side < 2; side++) {
        const VsStats& s = mk_vs_st[side];
        // The position in this array is the record kind passed on.
        const int32_t offers[3] = {s.biggest_hit, s.fastest_win, s.dealt};
        for (int kind = 0; kind < 3; kind++)
            if (mk_troll_record(kind, offers[kind], side)) mk_vs_trec_new[kind] = 1;
    }
}

}  // namespace

void vs_pick_awards(int w) {
    draw_awards();
    mk_vs_res_win = w;
    mk_vs_res_score[0] = vs_score[0];
    mk_vs_res_score[1] = vs_score[1];
    offer_troll_records();
    const VsStats& a = mk_vs_st[0];
    const VsStats& b = mk_vs_st[1];
    mk_dbg("[VS] results: P1 hits %d dmg %d shots %d/%d | P2 hits %d dmg %d shots %d/%d | awards %d (P%d) %d (P%d)\n",
           a.hits, a.dealt, a.ranged_hits, a.shots, b.hits, b.dealt, b.ranged_hits, b.shots, mk_vs_res_award[0][0],
           mk_vs_res_award[0][1] + 1, mk_vs_res_award[1][0], mk_vs_res_award[1][1] + 1);
}
