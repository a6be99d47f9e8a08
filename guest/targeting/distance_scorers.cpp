// The targeting mask's distance scorers for the mode bits 0x1, 0x100 and
// 0x20: a base score of the distance, the current-target bias, the zone and
// engagement factors of a character candidate, the range and aim-word
// weight, the target record's factor, then each scorer's own end rule.
#include "guest/targeting/scorer_form.h"

using namespace targeting;

namespace {

// Each of the three entry points reads its arguments once, turns the distance into a base score
// and passes it through a chain of guest calls whose results come back on the x87 stack. The order
// is fixed by two flags: the near flag comes from the character factors and feeds the weight call,
// and `out`, handed to the record factor, then steers the end rule. The scorers keep the score
// before the record factor (s1) beside the one after it (s2), and differ mainly in which of them
// they return.
constexpr uint32_t kNearShare = 0x0018AC40;   // double
constexpr uint32_t kFacingCut = 0x00172330;   // double
constexpr uint32_t kCloseMargin = 0x00172338;  // double
constexpr uint32_t kForwardFactor = 0x00418B78, kRelatedFactor = 0x001722A0;

// The factors of a character candidate: its zone, the near flag (it targets
// A from within the owner's near share) and, unless the brain is free, its
// engagement. `zone` false skips the zone and the near test.
double character_factors(const ScorerArgs& s, double score, bool zone, uint8_t& near, uint32_t ra) {
    near = 0;
    if (s.chr == 0) return score;
    if (zone) {
        vavodo_call_args(sub_00056260, ra, {s.a, s.chr, vavodo_bits(vavodo_f32(s.dist))});
        score = score * vavodo_fpop();
        const uint32_t chr_brain = rd32(s.chr + ActorField::kBrain);
        // The two ranges are added and scaled in double precision; the sum is not narrowed to
        // float before the strict comparison with the distance.
        const double share =
            (static_cast<double>(rdf(s.own + kOwnerMidRange)) + rdf(s.own + ActorField::kAimingRange)) * rdd(kNearShare);
        if (rd32(chr_brain + BrainField::kCurrentTarget) == s.a && s.dist < share) near = 1;
    }
    // The engagement call takes `ra + 1`, so a caller must leave that address free: 0x00057F03
    // passed in uses 0x00057F04 here, and the weight call follows with 0x00057F05.
    if (!s.free()) {
        vavodo_call_args(sub_000562E0, ra + 1, {s.a, s.chr, vavodo_bits(vavodo_f32(s.dist)), near});
        score = score * vavodo_fpop();
    }
    return score;
}

double bias(const ScorerArgs& s, double score, uint32_t ra) {
    vavodo_call_args(sub_00057E90, ra,
                     {s.a, s.b, vavodo_bits(vavodo_f32(s.dist)), vavodo_bits(vavodo_f32(score))});
    return vavodo_fpop();
}

double weight(const ScorerArgs& s, uint8_t near, uint32_t ra) {
    // The aim word is converted by value, not reinterpreted: 3 is passed as the bits of 3.0f.
    const float aim = static_cast<float>(static_cast<int32_t>(s.aw));
    vavodo_call_args(sub_00057C90, ra, {s.a, s.b, vavodo_bits(vavodo_f32(s.dist)), vavodo_bits(aim), near});
    return vavodo_fpop();
}

bool focus_rule(const ScorerArgs& s) {
    return s.aw == 3 || brain_focus(s.brain, s.b);
}

bool related(const ScorerArgs& s, uint32_t ra) {
    g_ecx = s.a;
    vavodo_call_args(sub_00081C80, ra, {s.b});
    // Only the low byte of eax carries the answer, so the upper bytes are masked off before the
    // test.
    return (g_eax & 0xFF) != 0;
}

double own_factor(uint32_t b, double score) {
    return score * rdf(b + ActorField::kScoreFactor);
}

}  // namespace

void sub_00057F00() {
    // Saved before the first guest call, since `bias` may leave another value in ecx and the order
    // call below needs the caller's.
    const uint32_t caller_ecx = g_ecx;
    const ScorerArgs s = scorer_args();
    double score = bias(s, base_score(s.dist), 0x00057F01);
    if (rd32(s.brain + BrainField::kOrderTarget) != 0) {
        g_ecx = caller_ecx;
        g_eax = vavodo_bits(vavodo_f32(s.cosine));
        g_edx = s.aw;
        vavodo_call_args(sub_00056470, 0x00057F02,
                         {s.a, s.b, vavodo_bits(vavodo_f32(score)), vavodo_bits(vavodo_f32(s.dist)),
                          vavodo_bits(vavodo_f32(s.cosine)), s.aw});
        // The order call receives the score as an argument, so its result replaces the score and
        // is not multiplied into it.
        score = vavodo_fpop();
    }
    uint8_t near = 0, out = 0;
    score = character_factors(s, score, true, near, 0x00057F03);
    const double s1 = score * weight(s, near, 0x00057F05);
    double s2 = s1 * record_factor(s, out, 0x00057F06);
    // Undoes a record factor that lowered a character's score. With s1 = 10 and a factor of 0.5,
    // s2 is 5 and 10 is returned, without the candidate's own factor. A factor of 1 or more fails
    // `s2 < s1` and goes on to the normal ending.
    if (s.dist < rdf(s.own + ActorField::kAimingRange) && focus_rule(s) && s2 < s1 && s.chr != 0)
        return scorer_return(s1, out);
    if (out == 0) s2 = own_factor(s.b, s2);
    scorer_return(s2, out);
}

void sub_00058100() {
    const ScorerArgs s = scorer_args();
    double score = bias(s, base_score(s.dist), 0x00058101);
    uint8_t near = 0, out = 0;
    score = character_factors(s, score, true, near, 0x00058102);
    double s1 = score * weight(s, near, 0x00058104);
    // The relation call is made only for character candidates; others pass on range and cosine
    // alone. The factor goes into s1 before the record factor, so both possible results carry it.
    if (s.dist < rdf(s.own + kOwnerMidRange) && (s.chr == 0 || related(s, 0x00058105)) &&
        s.cosine > rdd(kFacingCut))
        s1 = s1 * rdf(kForwardFactor);
    const double s2 = s1 * record_factor(s, out, 0x00058106);
    // Here `out` is tested first and keeps s2; otherwise a character gets s1 even where the record
    // factor had raised the score, unlike the `s2 < s1` test of sub_00057F00.
    if (s.dist < rdf(s.own + ActorField::kAimingRange) && focus_rule(s)) {
        if (out != 0) return scorer_return(s2, out);
        if (s.chr != 0) return scorer_return(s1, out);
    }
    if (out != 0) return scorer_return(s2, out);
    // The related factor takes the place of the candidate's own factor; the two are not combined.
    if (related(s, 0x00058107)) return scorer_return(s2 * rdf(kRelatedFactor), out);
    scorer_return(own_factor(s.b, s2), out);
}

void sub_00058350() {
    const ScorerArgs s = scorer_args();
    vavodo_vcall(s.b, ActorField::kAimPointSlot, 0x00058351);
    double score = bias(s, base_score(s.dist), 0x00058352);
    uint8_t near = 0, out = 0;
    // A free brain skips the zone and near test here and the engagement inside, so its score comes
    // back unchanged with `near` 0.
    score = character_factors(s, score, !s.free(), near, 0x00058353);
    const double s1 = score * weight(s, near, 0x00058355);
    double s2 = s1 * record_factor(s, out, 0x00058356);
    // s1 serves as a floor, not as the final result: with s1 = 10, s2 = 5 and an own factor of
    // 0.8, s2 becomes 10 and then 8 if `out` is 0. The candidate need not be a character.
    if (s.dist < static_cast<double>(rdf(s.own + kOwnerMidRange)) + rdd(kCloseMargin) && focus_rule(s) && s2 < s1)
        s2 = s1;
    if (out == 0) s2 = own_factor(s.b, s2);
    scorer_return(s2, out);
}
