// The targeting mask's close-range scorer (mode bit 0x10): the base score
// of the distance with a height test and a close flag, the candidate's class
// by aim word, the brain's focus factors, and rules on how many attackers
// the candidate already has.
#include "guest/targeting/scorer_form.h"

using namespace targeting;

namespace {

constexpr uint32_t kRatioCut = 0x00172340, kSteepCut = 0x0018AC40, kAttackerCut = 0x0018AC48;  // doubles
constexpr uint32_t kTwo = 0x00172208;
constexpr uint32_t kTargeted = 0x0017221C, kMiddleNear = 0x00172228, kWideNear = 0x0017222C, kCloseFacing = 0x00172230,
                   kNotFaced = 0x00172234, kCrowded = 0x00172238, kUnattacked = 0x0017223C, kInRange = 0x00172248,
                   kFull = 0x0017224C, kAttackedFar = 0x0017225C, kUnreached = 0x00172260, kFarBonus = 0x00172264,
                   kOverAttacked = 0x00172268;
constexpr uint32_t kCloseWeight = 0x0019CA28, kCloseBonus = 0x0019CA2C;  // set by the aim-list build
constexpr float kZeroDistance = 0.01f;

}  // namespace

// Nearly every rule multiplies one running score, so their order matters only around the single
// additive step for the current target. The score and the out byte leave through scorer_return on
// both exits.
void sub_00058520() {
    const ScorerArgs s = scorer_args();
    const uint32_t player = rd32(kPlayer), target = rd32(s.brain + BrainField::kCurrentTarget);
    vavodo_vcall(s.b, ActorField::kAimPointSlot, 0x00058521);
    // The virtual call leaves the aim point's address in g_eax, so its height is read before
    // another call replaces it.
    const double h = static_cast<double>(rdf(s.a + game_object::kPosition + 8)) - rdf(g_eax + 8);
    const double r = absolute(h) / s.dist;
    const bool close = s.dist < rdf(s.own + kOwnerReach) && r < rdd(kRatioCut);
    // The substitute feeds base_score and the later range tests; r and close keep the raw
    // distance.
    const double dist = s.dist == rdf(kZero) ? kZeroDistance : s.dist;
    double score = base_score(dist);

    auto by_range = [&](uint32_t factor) {
        // The player counts as in range out to the far range, others only to the close range: at
        // distance 8 with ranges 5 and 10, only the player keeps the factor.
        const bool in_range = dist < rdf(s.own + kOwnerCloseRange) || (dist < rdf(s.own + kOwnerFarRange) && s.b == player);
        score = score * rdf(in_range ? factor : kZero);
    };
    // The current target takes this branch whatever its aim word, so it skips the range gate.
    if (s.aw == 3 || s.b == target)
        score = score * rdf(kTargeted);
    else if (s.aw == 1)
        by_range(kWideNear);
    else if (s.aw == 2)
        by_range(kMiddleNear);

    if (close) {
        if (s.aw == 3) {
            score = score * rdf(kCloseFacing);
            const float half = vavodo_f32(static_cast<double>(rdf(kPi)) * rdf(kHalf));
            // The callee takes the two positions in eax and ecx and answers in eax, where 0 means
            // the factor applies.
            g_eax = s.b + game_object::kPosition;
            g_ecx = s.a + game_object::kPosition;
            vavodo_call_cdecl(sub_00057880, 0x00058522, {rd32(s.b + game_object::kHeading), vavodo_bits(half)});
            if (g_eax == 0) score = score * rdf(kNotFaced);
        }
        if (dist < rdf(s.own + ActorField::kAimingRange)) score = score * rdf(kInRange);
        // This applies to every close candidate, so one with aim word 3 takes the factor twice.
        score = score * rdf(kCloseFacing);
    }
    // With kTwo as 2, a ratio of 1.5 above the cut halves the score.
    if (r > rdd(kSteepCut)) score = score * (rdf(kTwo) - r);

    const bool focus = brain_focus(s.brain, s.b);
    if (s.chr != 0) {
        const uint32_t bb = rd32(s.b + ActorField::kBrain);
        if (close && rdf(bb + BrainField::kReachSum) < rdf(kOne)) score = score * rdf(kUnreached);
        if (close && rd32(bb + BrainField::kCurrentTarget) == s.a) score = score * rdf(kCloseWeight);
        if (close && s.b == player) score = score * rdf(kCloseWeight);
        score = score * rdf(s.brain + (focus ? BrainField::kFocusFactor : BrainField::kOtherFactor));
        if (s.b == target) {
            // Factors applied earlier do not scale this bonus, but those below do.
            score = score + rdf(close ? kCloseBonus : kFarBonus) - rdf(kTwo);
            g_ecx = s.brain;
            vavodo_call(sub_00053BB0, 0x00058523);
            // The divisor comes back on the x87 stack and must be popped exactly once.
            const double q = rdf(bb + BrainField::kAttackerSum) / vavodo_fpop();
            if (q > rdd(kAttackerCut) && rdf(s.own + kOwnerReach) < dist) score = score * rdf(kOverAttacked);
            if (q == rdd(kAttackerCut)) score = score * rdf(kUnattacked);
        } else {
            // Equality counts as full here, while the crowded test below needs the sum to be
            // strictly greater.
            if (!(admits(bb, 0x00058524) > rdf(bb + BrainField::kReachSum))) score = score * rdf(kFull);
            if (!(rdf(bb + BrainField::kAttackerSum) == rdf(kZero)) && rdf(s.own + kOwnerReach) < dist)
                score = score * rdf(kAttackedFar);
        }
        if (rdf(bb + BrainField::kAttackerSum) == rdf(kZero)) {
            // A target without the character flag is treated as none, so its brain field is never
            // read.
            const uint32_t tchr =
                target != 0 && (rd32(target + game_object::kClassFlags) & game_object::class_flag::kCharacter) ? target
                                                                                                               : 0;
            if (tchr == 0 || rdf(rd32(tchr + ActorField::kBrain) + BrainField::kAttackerSum) > rdf(kOne))
                score = score * rdf(kUnattacked);
        }
        if (admits(bb, 0x00058525) < rdf(bb + BrainField::kAttackerSum)) score = score * rdf(kCrowded);
    }

    uint8_t out = 0;
    const double s1 = score;
    double s2 = s1 * record_factor(s, out, 0x00058526);
    // A lowering record factor is ignored for a close or focused character: 10 with factor 0.5
    // returns 10, and kScoreFactor is skipped too.
    if (s2 < s1 && (close || focus) && s.chr != 0) return scorer_return(s1, out);
    if (out == 0) s2 = s2 * rdf(s.b + ActorField::kScoreFactor);
    scorer_return(s2, out);
}
