// The attacker commit: each aimer of a candidate's pair record gets its
// order on the candidate, the candidate's brain learns its attackers' sizes
// and centre, and every pair of attackers is pushed apart sideways.
#include <cmath>

#include "guest/targeting/aim_table.h"
#include "guest/targeting/scorer_form.h"

using namespace targeting;
using namespace aim;

namespace {

constexpr uint32_t kForwardCut = 0x0018AC48;  // double
constexpr uint32_t kSpacing = 0x0019CA3C, kLongLine = 0x001702F0, kShortShare = 0x00172320, kPushScale = 0x00170AAC;
constexpr uint32_t kBodyRadius = 0x2AC;
constexpr uint32_t kSteeringSum = BrainField::kSteeringSum, kAttackerCentre = 0x0E8;
constexpr uint32_t kNoAimer = 0xFFFFFFFFu;

double length3(uint32_t v) {
    const double x = rdf(v), y = rdf(v + 4), z = rdf(v + 8);
    return std::sqrt(x * x + y * y + z * z);
}

void copy4(uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < 16; k += 4) wr32(to + k, rd32(from + k));
}

void store_centre(uint32_t brain, float x, float y, float z, float w) {
    wrf(brain + kAttackerCentre, x);
    wrf(brain + kAttackerCentre + 4, y);
    wrf(brain + kAttackerCentre + 8, z);
    wrf(brain + kAttackerCentre + 12, w);
}

}  // namespace

// Point on a line: (P, A, B, out), cdecl; t on the x87 stack, eax = out. The
// point of the line A->B nearest to P in the horizontal plane.
void sub_00056EF0() {
    const uint32_t p = vavodo_arg(0), a = vavodo_arg(1), b = vavodo_arg(2), out = vavodo_arg(3);
    float d[4], w[4];
    for (uint32_t k = 0; k < 4; k++) {
        d[k] = vavodo_f32(static_cast<double>(rdf(b + 4 * k)) - rdf(a + 4 * k));
        w[k] = vavodo_f32(static_cast<double>(rdf(p + 4 * k)) - rdf(a + 4 * k));
    }
    const double n = static_cast<double>(d[0]) * d[0] + static_cast<double>(d[1]) * d[1];
    const double t = n == rdf(kZero) ? rdf(kZero)
                                      : (static_cast<double>(w[0]) * d[0] + static_cast<double>(w[1]) * d[1]) / n;
    for (uint32_t k = 0; k < 4; k++) wrf(out + 4 * k, vavodo_f32(rdf(a + 4 * k) + t * d[k]));
    g_eax = out;
    vavodo_fpush(t);
    vavodo_ret();
}

// Separation: (X, Y, Z); pops 12. Y is pushed off the line X->Z and X the
// other way when Y stands closer to it than their wanted spacing.
void sub_00057050() {
    const uint32_t x = vavodo_arg(0), y = vavodo_arg(1), z = vavodo_arg(2);
    const uint32_t mark = g_esp;
    const uint32_t px = vavodo_locals(16, 4), py = vavodo_locals(16, 4), pz = vavodo_locals(16, 4),
                   q = vavodo_locals(16, 4), v = vavodo_locals(16, 4);
    copy4(px, x + game_object::kPosition);
    copy4(py, y + game_object::kPosition);
    copy4(pz, z + game_object::kPosition);
    vavodo_call_cdecl(sub_00056EF0, 0x00057051, {py, px, pz, q});
    const double t = vavodo_fpop();
    if (t < rdd(kForwardCut)) {
        for (uint32_t k = 0; k < 16; k += 4) wrf(v + k, vavodo_f32(static_cast<double>(rdf(q + k)) - rdf(py + k)));
        const double d = length3(v);
        float e[4];
        for (uint32_t k = 0; k < 4; k++) e[k] = vavodo_f32(static_cast<double>(rdf(px + 4 * k)) - rdf(pz + 4 * k));
        const double len = std::sqrt(static_cast<double>(e[0]) * e[0] + static_cast<double>(e[1]) * e[1] +
                                     static_cast<double>(e[2]) * e[2]);
        const double r = static_cast<double>(rdf(x + kBodyRadius)) + rdf(y + kBodyRadius);
        const double base = r * rdf(kSpacing);
        double s = base;
        if (!(len > rdf(kLongLine))) {
            s = rdf(kShortShare) * base * len;
            if (s < r) s = r;
        }
        if (d < s) {
            vavodo_call_args(sub_000FF0C2, 0x00057052, {v, v});
            const uint32_t bx = rd32(x + ActorField::kBrain) + kSteeringSum, by = rd32(y + ActorField::kBrain) + kSteeringSum;
            const double scale = rdf(kPushScale);
            for (uint32_t k = 0; k < 16; k += 4) {
                const float push = vavodo_f32(rdf(v + k) * s * scale);
                wrf(bx + k, vavodo_f32(static_cast<double>(rdf(bx + k)) + push));
                wrf(by + k, vavodo_f32(static_cast<double>(rdf(by + k)) - push));
            }
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// Commit: ecx the table; (candidate index, clear byte); pops 8.
void sub_00057350() {
    const uint32_t table = g_ecx, k = vavodo_arg(0), clear = vavodo_arg(1) & 0xFF;
    const uint32_t c = rd32(table + AimTable::kCandidates + 4 * k);
    const bool character = (rd32(c + game_object::kClassFlags) & game_object::class_flag::kCharacter) != 0;
    const uint32_t cb = character ? rd32(c + ActorField::kBrain) : 0;
    if (character) {
        store_centre(cb, 0.0f, 0.0f, 0.0f, 1.0f);
        if (clear != 0) {
            wrf(cb + BrainField::kAttackerSum, 0.0f);
            wrf(cb + BrainField::kReachSum, 0.0f);
        }
    }
    uint32_t committed = 0;
    for (uint32_t l = 0; l < PairSlot::kPerRecord; l++) {
        const uint32_t sl = slot(table, k, l), index = rd32(sl + PairSlot::kAimer);
        if (index == kNoAimer) break;
        const uint32_t a = rd32(table + AimTable::kAimers + 4 * index), ab = rd32(a + ActorField::kBrain);
        g_ecx = ab;
        vavodo_call_args(sub_000539F0, 0x00057351,
                         {c, rd32(sl + PairSlot::kDistance), rd32(sl + PairSlot::kAimWord), rd32(sl + PairSlot::kScore)});
        if (character) {
            const double dist = rdf(sl + PairSlot::kDistance);
            const double range = rdf(rd32(ab + BrainField::kOwner) + ActorField::kAimingRange);
            const double beyond = range >= dist ? 0.0 : dist;
            g_ecx = ab;
            vavodo_call(sub_00053BB0, 0x00057352);
            const double size = vavodo_fpop();
            wrf(cb + BrainField::kAttackerSum, vavodo_f32(rdf(cb + BrainField::kAttackerSum) + size));
            if (beyond == rdf(kZero)) wrf(cb + BrainField::kReachSum, vavodo_f32(rdf(cb + BrainField::kReachSum) + size));
            for (uint32_t w = 0; w < 16; w += 4)
                wrf(cb + kAttackerCentre + w, vavodo_f32(static_cast<double>(rdf(cb + kAttackerCentre + w)) +
                                                         rdf(a + game_object::kPosition + w)));
        }
        wr8(table + AimTable::kAimerBytes + index, 1);
        committed++;
        for (uint32_t j = l + 1; j < PairSlot::kPerRecord; j++) {
            const uint32_t other = rd32(slot(table, k, j) + PairSlot::kAimer);
            if (other == kNoAimer) break;
            vavodo_call_args(sub_00057050, 0x00057353, {a, rd32(table + AimTable::kAimers + 4 * other), c});
        }
    }
    if (character) {
        if (committed > 0) {
            const double scale = rdf(kOne) / static_cast<double>(committed);
            for (uint32_t w = 0; w < 16; w += 4)
                wrf(cb + kAttackerCentre + w, vavodo_f32(rdf(cb + kAttackerCentre + w) * scale));
        } else {
            copy4(cb + kAttackerCentre, c + game_object::kPosition);
        }
    }
    vavodo_ret(8);
}
