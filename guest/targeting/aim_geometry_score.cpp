// The geometry scorer of the targeting mask: the candidate judged by the
// direction to it (elevation, the angle to the aimer's facing, the view
// direction) inside the range and angle window of the per-player record.
#include <cmath>

#include "guest/targeting/actor_fields.h"
#include "guest/targeting/targeting_state.h"

using namespace targeting;

namespace {

constexpr uint32_t kPlayerObject = 0x0043B160, kViewSetting = 0x0043B188;
constexpr uint32_t kRejected = 0x00170334, kOwnTarget = 0x001705F8, kMarked = 0x00170580, kOneAnd = 0x0018AC68,
                   kBand5 = 0x00171338, kZero = 0x0018AC58, kAngleWindow = 0x00170450;
// Elevation bands: t1 .. t6 as multiples of pi.
constexpr uint32_t kBands[6] = {0x0017231C, 0x00172318, 0x00170580, 0x001711A0, 0x0017058C, 0x00172314};
constexpr uint32_t kRange = 0x340, kQ0Actor = 0x9C, kTypeFactor = 0x13C;
constexpr uint32_t kCharacter = 0x200, kGeometry = 0x20, kMarkedFlag = 0x40;

// The candidate's own factors: the marked character's, then its type's.
double candidate_factors(uint32_t b, double s, uint32_t return_address) {
    if ((rd32(b + game_object::kClassFlags) & kCharacter) && (rd32(b + ActorField::kFlags49C) & kMarkedFlag))
        s = s * rdf(kMarked);
    vavodo_call_cdecl(sub_0006CAB0, return_address, {rd32(b + ActorField::kType)});
    if (g_eax != 0) s = s * rdf(g_eax + kTypeFactor);
    return s;
}

double acos_of(double x, uint32_t return_address) {
    vavodo_fpush(x);
    vavodo_call(sub_000FF834, return_address);
    return vavodo_fpop();
}

}  // namespace

// (A, B, score, dist, facing cosine, aim word, direction, facing, view);
// pops 36; the score on the x87 stack.
void sub_00056890() {
    const uint32_t b = vavodo_arg(1), o = vavodo_arg(6), facing = vavodo_arg(7), view = vavodo_arg(8);
    const double dist = vavodo_argf(3), cosine = vavodo_argf(4);
    const uint32_t q0 = rd32(kPlayerObject), record = rd32(q0 + 4);
    const double pi = rdf(kPi), range = rdf(record + kRange);
    auto done = [](double score) {
        vavodo_fpush(score);
        vavodo_ret(36);
    };
    if (dist > range || !(rd32(b + game_object::kClassFlags) & (kCharacter | kGeometry))) return done(rdf(kRejected));
    const bool mode = rdf(kViewSetting) > rdf(kHalf);
    float v[4] = {rdf(o), rdf(o + 4), 0.0f, 1.0f};
    const double h = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1]);
    g_ecx = o;
    vavodo_call(sub_0001CC10, 0x00056891);
    const double l = vavodo_fpop();
    double elev = acos_of(h / l, 0x00056892);
    const double a2 = acos_of(static_cast<double>(v[0]) * rdf(facing) + static_cast<double>(v[1]) * rdf(facing + 4) +
                                  static_cast<double>(v[2]) * rdf(facing + 8),
                              0x00056893);
    if (rdf(o + 8) < rdf(kZero)) elev = -elev;
    if (h > rdf(kZero)) {
        const double scale = rdf(kOne) / h;
        for (float& c : v) c = vavodo_f32(c * scale);
    }
    if (mode) {
        const double s = static_cast<double>(v[0]) * rdf(view) + static_cast<double>(v[1]) * rdf(view + 4) +
                         static_cast<double>(v[2]) * rdf(view + 8);
        return done(candidate_factors(b, s, 0x00056894));
    }
    if (b == rd32(q0 + kQ0Actor)) return done(rdf(kOwnTarget));
    const double near = (range - dist) / range;
    const double x = cosine * (rdf(kOneAnd) + candidate_factors(b, near * near, 0x00056895));
    double t[6];
    for (uint32_t k = 0; k < 6; k++) t[k] = pi * rdf(kBands[k]);
    if (elev > t[0] || elev < t[1]) return done(rdf(kRejected));
    double score = x;
    if (elev > t[2] || elev < t[3])
        score = x * rdf(kOneAnd);
    else if (elev > t[4] || elev < t[5])
        score = x * rdf(kBand5);
    vavodo_call_cdecl(sub_0003C3E0, 0x00056896, {vavodo_bits(vavodo_f32(a2))});
    const double turn = vavodo_fpop();
    done(turn < pi * rdf(kAngleWindow) ? score : rdf(kRejected));
}
