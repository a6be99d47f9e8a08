// The calling form and the shared steps of the targeting mask's distance
// scorers: (A, B, score so far, dist, facing cosine, aim word); pops 24;
// the score on the x87 stack.
#pragma once
#include "guest/targeting/actor_fields.h"
#include "guest/targeting/targeting_state.h"

namespace targeting {

// The scorers' image constants: the base score of a distance.
constexpr uint32_t kBaseTop = 0x00172214, kBaseSpan = 0x00172218;
constexpr uint32_t kBaseScale = 0x00170638;  // double
constexpr uint32_t kZero = 0x0018AC58;
// Owner-record ranges the scorers compare the distance with.
constexpr uint32_t kOwnerFarRange = 0x320, kOwnerReach = 0x324, kOwnerCloseRange = 0x328, kOwnerMidRange = 0x344;

struct ScorerArgs {
    uint32_t a, b, aw;
    uint32_t brain, own;  // A's brain and its owner record
    uint32_t chr;         // B when B is a character with a brain, else 0
    double dist, cosine;

    bool free() const { return brain != 0 && rd8(brain + BrainField::kFree) != 0; }
};

inline ScorerArgs scorer_args() {
    ScorerArgs s;
    s.a = vavodo_arg(0);
    s.b = vavodo_arg(1);
    s.dist = vavodo_argf(3);
    s.cosine = vavodo_argf(4);
    s.aw = vavodo_arg(5);
    s.brain = rd32(s.a + ActorField::kBrain);
    s.own = rd32(s.brain + BrainField::kOwner);
    s.chr = (rd32(s.b + game_object::kClassFlags) & game_object::class_flag::kCharacter) ? s.b : 0;
    return s;
}

// |v| as the guest takes it: negated when below the zero constant.
inline double absolute(double v) {
    return v < rdf(kZero) ? -v : v;
}

inline double base_score(double dist) {
    return (static_cast<double>(rdf(kBaseTop)) - dist) / rdf(kBaseSpan) * rdd(kBaseScale);
}

// The brain's focus: mode 1 names one actor, mode 2 a set of roles.
inline bool brain_focus(uint32_t brain, uint32_t b) {
    switch (rd32(brain + BrainField::kFocusMode)) {
    case 1: return b == rd32(brain + BrainField::kFocusActor);
    case 2: return (rd32(brain + BrainField::kFocusRoles) >> (rd32(b + game_object::kKindCode) & 31)) & 1;
    default: return false;
    }
}

// The factor of the brain's current target record for B; `out` receives
// the byte the record's list sets (0 when it leaves it).
inline double record_factor(const ScorerArgs& s, uint8_t& out, uint32_t return_address) {
    const uint32_t mark = g_esp;
    const uint32_t out_byte = vavodo_locals(4, 4);
    wr8(out_byte, 0);
    g_ecx = current_record(s.brain);
    vavodo_call_args(sub_00054270, return_address, {s.own, s.b, out_byte});
    const double f = vavodo_fpop();
    out = rd8(out_byte);
    vavodo_locals_release(mark);
    return f;
}

// How many attackers a brain admits (its owner's capacity word, or fewer),
// as the float it is compared as.
inline double admits(uint32_t brain, uint32_t return_address) {
    g_ecx = brain;
    vavodo_call(sub_00053B40, return_address);
    return static_cast<double>(static_cast<int32_t>(g_eax));
}

// Returns the score: one x87 push, the out byte in al, pops 24.
inline void scorer_return(double score, uint8_t out) {
    vavodo_set_al(out);
    vavodo_fpush(score);
    vavodo_ret(24);
}

}  // namespace targeting
