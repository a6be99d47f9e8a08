// The AimContext build and the targeting mask: an aimer's context is reset
// and offered every candidate with the mask's score; the mask refuses
// candidates the aimer may not target, measures the distance and aim word
// and runs the scoring stages its current record's mode flags select.
#include "guest/targeting/aim_directions.h"

using namespace targeting;
using namespace aim;

namespace {

constexpr uint32_t kRefused = 0x00170334, kHeldTarget = 0x0017220C;
constexpr uint32_t kSteepCut = 0x0018AC48;  // double
constexpr uint32_t kDirectRole = 24, kPreferredRole = 7;
constexpr uint32_t kUpVector = 0x00418BD0, kUpGuard = 0x00418BE0;

// Mode flags of the aimer's current record (the table's +0x458).
enum : uint32_t {
    // The bits from 0x1 to 0x400 can be combined, and their stages run in the order the mask's
    // code tests them, not in bit order: 0x200 acts before 0x10. Any of the last three replaces
    // those stages altogether.
    kFirstScorer = 0x1, kPlayerStage = 0x2, kTailScorer = 0x4, kCloseScorer = 0x10, kMarginScorer = 0x20,
    kOrderStage = 0x40, kGeometryScorer = 0x80, kForwardScorer = 0x100, kBaseScore = 0x200, kInverseDistance = 0x400,
    kPlayerOnly = 0x800, kPreferredA = 0x1000, kPreferredB = 0x2000,
};
constexpr uint32_t kAimerHolds = 0x8000;  // set on an aimer by the first preferred mode

// The preferred-target modes: one for the player (no preference set) or
// the preferred actor of role 7.
double preferred(uint32_t c, uint32_t preferred_actor) {
    // With a preference set, the player no longer scores, even when the preferred actor fails the
    // role test and nobody else scores either.
    const bool hit = (preferred_actor == 0 && c == rd32(kPlayer)) ||
                     (c == preferred_actor && rd32(c + game_object::kKindCode) == kPreferredRole);
    return rdf(hit ? kOne : kZero);
}

}  // namespace

// Targeting mask: ecx the table; (A, C, &distance, &aim word, &facing,
// &view); pops 24; the score on the x87 stack.
void sub_000599C0_gen() {
    // The aim word decides whether the caller keeps the candidate; the score only ranks it. Every
    // exit therefore writes the word as well as pushing a score.
    const uint32_t table = g_ecx, a = vavodo_arg(0), c = vavodo_arg(1), dist_out = vavodo_arg(2),
                   word_out = vavodo_arg(3), facing = vavodo_arg(4), view = vavodo_arg(5);
    // Each path pushes exactly one value, which the caller pops, and drops the six argument words
    // (24 bytes).
    auto done = [](double score) {
        vavodo_fpush(score);
        vavodo_ret(24);
    };
    // C's role mask has one bit per kind of aimer: an aimer of kind 7 needs bit 0x80 set in it.
    const uint32_t role_bit = rd32(a + game_object::kKindCode) & 31;
    if (!((rd32(c + ActorField::kRoleMask) >> role_bit) & 1) || (rd32(c + game_object::kFlags) & 0x2) || a == c ||
        ((rd32(a + ActorField::kFlags49C) & 0x200) &&
         rd32(a + ActorField::kMapIndex) != rd32(c + ActorField::kMapIndex))) {
        // The refusal comes before any measuring, so the caller's distance word is not written
        // here.
        wr32(word_out, 0);
        return done(rdf(kRefused));
    }
    // Every exit below must release back to this mark before done, because vavodo_ret works from
    // the stack pointer as it was on entry.
    const uint32_t mark = g_esp;
    const uint32_t diff = vavodo_locals(16, 4), unit = vavodo_locals(16, 4);
    vavodo_vcall(c, ActorField::kAimPointSlot, 0x000599C1);
    g_ecx = g_eax;
    vavodo_call_args(sub_0001BC10, 0x000599C2, {diff, table + AimTable::kAimerPosition});
    g_ecx = diff;
    vavodo_call(sub_0001CC10, 0x000599C3);
    float d = vavodo_f32(vavodo_fpop());
    wrf(dist_out, d);
    const double scale = rdf(kOne) / static_cast<double>(d);
    for (uint32_t k = 0; k < 16; k += 4) wrf(unit + k, vavodo_f32(rdf(diff + k) * scale));
    // Only x and y enter the product, while unit was scaled with z included, so height lowers the
    // result: facing (1, 0) with unit (0.6, 0, 0.8) gives 0.6.
    const float cosine = vavodo_f32(static_cast<double>(rdf(facing)) * rdf(unit) +
                                    static_cast<double>(rdf(facing + 4)) * rdf(unit + 4));
    const uint32_t brain = rd32(a + ActorField::kBrain);
    // For a target on another map and beyond the aiming range, the straight-line distance may be
    // replaced. Only d and the caller's word change; unit and cosine keep the direct line.
    if (!(rd32(brain + BrainField::kFlags) & 0x100000) &&
        rd32(c + ActorField::kMapIndex) != rd32(a + ActorField::kMapIndex) &&
        rdf(a + ActorField::kAimingRange) < d) {
        vavodo_call_cdecl(sub_0003C3E0, 0x000599C4, {rd32(unit + 8)});
        // The pop stands first in the condition so that the x87 stack is emptied whatever C's kind
        // is.
        if (vavodo_fpop() < rdd(kSteepCut) && rd32(c + game_object::kKindCode) != kDirectRole) {
            g_ecx = a;
            vavodo_call_args(sub_00081820, 0x000599C5, {c});
            d = vavodo_f32(vavodo_fpop());
            wrf(dist_out, d);
        }
    }
    const uint32_t mode = rd32(table + AimTable::kModeFlags);
    double score = 1.0;
    // These modes skip the scorers and test in a fixed order: 0x1800 acts as player only. The word
    // is 1 even for a zero score, so such a candidate is still offered.
    if (mode & (kPlayerOnly | kPreferredA | kPreferredB)) {
        if (mode & kPlayerOnly) {
            score = rdf(c == rd32(kPlayer) ? kOne : kZero);
        } else if (mode & kPreferredA) {
            wr32(a + game_object::kFlags, rd32(a + game_object::kFlags) | kAimerHolds);
            score = preferred(c, rd32(kMaskWord));
        } else {
            score = preferred(c, rd32(kMaskBits));
        }
        wr32(word_out, 1);
        vavodo_locals_release(mark);
        return done(score);
    }
    g_ecx = table;
    vavodo_call_args(sub_00058DD0, 0x000599C6, {a, c, vavodo_bits(d), vavodo_bits(cosine)});
    const uint32_t w = g_eax;
    wr32(word_out, w);
    g_ecx = table;
    vavodo_call_args(sub_00056140, 0x000599C7, {a});
    // Only the low byte is the answer. The aim word is already written, so a current target whose
    // word is 0 gets the held score here but is still not offered.
    if ((g_eax & 0xFF) != 0) {
        vavodo_locals_release(mark);
        return done(rdf(c == rd32(brain + BrainField::kCurrentTarget) ? kHeldTarget : kZero));
    }
    if (w == 0) {
        vavodo_locals_release(mark);
        return done(1.0);
    }
    // The running score is rounded to single precision on its way into each stage and comes back
    // as a double, so reordering or merging stages can change the result.
    auto stage = [&](vavodo_fn fn, uint32_t ra) {
        g_ecx = table;
        vavodo_call_args(fn, ra, {a, c, vavodo_bits(vavodo_f32(score)), vavodo_bits(d), vavodo_bits(cosine), w});
        score = vavodo_fpop();
    };
    auto wide_stage = [&](vavodo_fn fn, uint32_t ra) {
        g_ecx = table;
        vavodo_call_args(fn, ra,
                         {a, c, vavodo_bits(vavodo_f32(score)), vavodo_bits(d), vavodo_bits(cosine), w, unit, facing,
                          view});
        score = vavodo_fpop();
    };
    if (mode & kFirstScorer) stage(sub_00057F00, 0x000599C8);
    // This replaces the running score instead of adjusting it, so it must stay ahead of the stages
    // that build on it.
    if (mode & kBaseScore) score = base_score(d);
    if (mode & kCloseScorer) stage(sub_00058520, 0x000599C9);
    if (mode & kForwardScorer) stage(sub_00058100, 0x000599CA);
    if (mode & kMarginScorer) stage(sub_00058350, 0x000599CB);
    // Same arguments as a plain stage, but eax and edx are also loaded, with the cosine and the
    // aim word.
    if (mode & kOrderStage) {
        g_eax = vavodo_bits(cosine);
        g_edx = w;
        g_ecx = table;
        vavodo_call_args(sub_00056470, 0x000599CC,
                         {a, c, vavodo_bits(vavodo_f32(score)), vavodo_bits(d), vavodo_bits(cosine), w});
        score = vavodo_fpop();
    }
    if (mode & kPlayerStage) stage(sub_00058AF0, 0x000599CD);
    if (mode & kTailScorer) wide_stage(sub_000566C0, 0x000599CE);
    if (mode & kGeometryScorer) wide_stage(sub_00056890, 0x000599CF);
    // Coming last, this overrides whatever the earlier stages produced.
    if (mode & kInverseDistance) score = rdf(kOne) / static_cast<double>(d);
    vavodo_locals_release(mark);
    done(score);
}

// AimContext build: ecx the table; (aimer index); pops 4.
void sub_00059EE0_gen() {
    const uint32_t table = g_ecx, i = vavodo_arg(0);
    const uint32_t ctx = context(table, i);
    g_ecx = ctx;
    vavodo_call(sub_000579A0, 0x00059EE1);
    const uint32_t a = rd32(table + AimTable::kAimers + 4 * i);
    // The reset has already run, so an aimer with this flag leaves with a cleared context and no
    // candidates offered.
    if (rd32(a + ActorField::kFlags49C) & 0x40000) return vavodo_ret(4);
    const uint32_t mark = g_esp;
    const uint32_t facing = vavodo_locals(16, 4), view = vavodo_locals(16, 4), payload = vavodo_locals(20, 4),
                   dist = vavodo_locals(4, 4), word = vavodo_locals(4, 4);
    aimer_words(table, a, facing);
    static_up(kUpVector, kUpGuard);
    store_direction(view, view_heading());
    const uint32_t player = rd32(kPlayer);
    // Only the player's own build restarts the nearest-character record; builds for other aimers
    // leave it alone.
    if (a == player) {
        wrf(kNearestDistance, kFarAway);
        wr32(kNearestMarked, 0);
    }
    // One distance word serves every candidate: a refused one leaves the
    // previous candidate's distance in it.
    for (uint32_t k = 0; k < rd32(table + AimTable::kCandidateCount); k++) {
        const uint32_t c = rd32(table + AimTable::kCandidates + 4 * k);
        g_ecx = table;
        vavodo_call_args(sub_000599C0, 0x00059EE2, {a, c, dist, word, facing, view});
        const double score = vavodo_fpop();
        if (rd32(word) != 0) {
            wrf(payload + AimNode::kScore, vavodo_f32(score));
            // The node holds the candidate's index in the table, not its address, so it is
            // meaningful only while the candidate list stays as it is.
            wr32(payload + AimNode::kCandidate, k);
            wr32(payload + AimNode::kDistance, rd32(dist));
            wr32(payload + AimNode::kAimWord, rd32(word));
            g_ecx = ctx;
            vavodo_call_args(sub_00059910, 0x00059EE3, {payload});
        }
        // This runs whatever the aim word says. The strict comparison keeps the earlier character
        // on a tie, and actor and distance are written together so that they stay a pair.
        if ((rd32(c + game_object::kClassFlags) & game_object::class_flag::kCharacter) && a == player &&
            rdf(dist) < rdf(kNearestDistance)) {
            wr32(kNearestMarked, c);
            wr32(kNearestDistance, rd32(dist));
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
