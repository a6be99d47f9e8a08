// The updates that carry their sender to a target over a given time: kind
// 16 moves the position, kind 17 turns the rotation the shorter way. Both
// add a fraction of the whole difference each frame (linear or on a cosine
// curve), land on the target one frame before the time is up and leave a
// per-second velocity estimate in the record.
#include <cmath>

#include "guest/combat/combat_message.h"
#include "runtime/guest_math.h"

using namespace combat;

namespace {

constexpr uint32_t kOne = 0x0018AC38, kZero = 0x0018AC58, kHalfTurn = 0x0017B050, kCurveScale = 0x0018AC34,
                   kVelocityScale = 0x00172554;            // f32
constexpr uint32_t kMoveBound = 0x0017B088, kTurnBound = 0x0017B090;  // f64
constexpr uint32_t kSlotPosition = 0x28, kSlotRotation = 0x2C;      // sender methods: (x, y, z)
constexpr uint32_t kInstantMoveBits = 0x07;                         // sender u8 +0x114
constexpr uint32_t kExtraPositions[] = {0x140, 0x130};               // sender vectors set on an instant move
constexpr uint32_t kVelocityEstimate = 0x14;
constexpr uint32_t kD = 0x00, kV = 0x10, kNew = 0x20, kLocals = 0x30;

// The share of the difference this frame covers.
double fraction(uint32_t curve, double dt, double e, double total) {
    const double k = rdf(kOne) / total, a = rdf(kHalfTurn), b = rdf(kCurveScale);
    if (curve == 0) return dt / total;
    if (curve == 1) return dt * rc_cos(a * e * k - b * a) * (b * a) * k;
    return 0.0;
}

void velocity_estimate(uint32_t m, uint32_t d, double f, double dt) {
    const double per_second = rdf(kOne) / dt;
    for (uint32_t k = 0; k < 16; k += 4)
        wrf(m + kVelocityEstimate + k,
            vavodo_f32(static_cast<double>(rdf(d + k)) * f * rdf(kVelocityScale) * per_second));
}

// new = from + d x f in the locals.
void advance(uint32_t at, uint32_t from, double f, uint32_t ra) {
    g_ecx = at + kD;
    vavodo_call_args(sub_0001D770, ra, {at + kV, vavodo_bits(vavodo_f32(f))});
    g_ecx = from;
    vavodo_call_args(sub_0001CB90, ra + 1, {at + kNew, at + kV});
}

void set_three(uint32_t sender, uint32_t slot, uint32_t v, uint32_t ra) {
    g_ecx = sender;
    vavodo_vcall_args(sender, slot, ra, {rd32(v), rd32(v + 4), rd32(v + 8)});
}

void finish(uint32_t m, uint32_t ra) {
    wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kCancelled);
    if (const uint32_t p = rd32(m + message::kNotify)) notice(rd32(m + message::kSender), p, ra);
}

}  // namespace

// ecx the kind-16 handler; (record): the sender's position towards the target.
void sub_000BFC90() {
    const uint32_t h = g_ecx, m = vavodo_arg(0), sender = rd32(m + message::kSender);
    const double dt = frame_step(h, 0x000BFC91);
    message_ended(m, dt, 0x000BFC92);  // the lifetime rule's end is the pool's business
    if (halt_ends(m)) {
        vavodo_ret(4);
        return;
    }
    const float e = vavodo_f32(static_cast<double>(rdf(m + kind16::kElapsed)) + dt);
    wrf(m + kind16::kElapsed, e);
    if (rd8(m + kind16::kTargetForm) == 0)
        for (uint32_t k = 0; k < 16; k += 4)
            wr32(m + kind16::kPoint + k, rd32(rd32(m + kind16::kTarget) + game_object::kPosition + k));
    const uint32_t mark = g_esp, at = vavodo_locals(kLocals, 16);
    for (uint32_t k = 0; k < 16; k += 4)
        wrf(at + kD + k, vavodo_f32(static_cast<double>(rdf(m + kind16::kPoint + k)) - rdf(m + kind16::kStart + k)));
    const double dx = rdf(at + kD), dy = rdf(at + kD + 4), dz = rdf(at + kD + 8);
    const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float total = rdf(m + kind16::kTotal);
    double f = 0.0;
    if (vavodo_fcom(static_cast<double>(e) + dt, total) == 1) {
        if (vavodo_fcom(total, rdf(kZero)) == 0 && (rd8(sender + game_object::kKindCode) & kInstantMoveBits) != 0)
            for (const uint32_t extra : kExtraPositions)
                for (uint32_t k = 0; k < 16; k += 4) wr32(sender + extra + k, rd32(m + kind16::kPoint + k));
        set_three(sender, kSlotPosition, m + kind16::kPoint, 0x000BFC93);
        finish(m, 0x000BFC94);
    } else if (vavodo_fcom(std::fabs(dist), rdd(kMoveBound)) == 1) {
        f = fraction(rd16(m + kind16::kCurve), dt, e, total);
        advance(at, sender + game_object::kPosition, f, 0x000BFC95);
        set_three(sender, kSlotPosition, at + kNew, 0x000BFC97);
    }
    velocity_estimate(m, at + kD, f, dt);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx the kind-17 handler; (record): the sender's rotation towards the
// target, each angle the shorter way round.
void sub_000C03E0() {
    const uint32_t h = g_ecx, m = vavodo_arg(0), sender = rd32(m + message::kSender);
    const double dt = frame_step(h, 0x000C03E1);
    if (message_ended(m, dt, 0x000C03E2)) {
        if (const uint32_t p = rd32(m + message::kNotify)) notice(sender, p, 0x000C03E3);
        vavodo_ret(4);
        return;
    }
    if (halt_ends(m)) {
        vavodo_ret(4);
        return;
    }
    const float e = vavodo_f32(static_cast<double>(rdf(m + kind17::kElapsed)) + dt);
    wrf(m + kind17::kElapsed, e);
    const uint32_t mark = g_esp, at = vavodo_locals(kLocals, 16);
    for (uint32_t k = 0; k < 16; k += 4)
        wrf(at + kD + k, vavodo_f32(static_cast<double>(rdf(m + kind17::kTarget + k)) - rdf(m + kind17::kStart + k)));
    const double a = rdf(kHalfTurn);
    double sum = 0.0;
    for (uint32_t k = 0; k < 12; k += 4) {
        const double c = rdf(at + kD + k);
        if (vavodo_fcom(c, a) == 1) {
            wrf(at + kD + k, vavodo_f32(c - 2.0 * a));
            wrf(at + kD + 12, 1.0f);
        } else if (vavodo_fcom(c, -a) == -1) {
            wrf(at + kD + k, vavodo_f32(c + 2.0 * a));
            wrf(at + kD + 12, 1.0f);
        }
        const double w = rdf(at + kD + k);
        sum += vavodo_fcom(w, rdf(kZero)) == -1 ? -w : w;
    }
    const float total = rdf(m + kind17::kTotal);
    const double f = fraction(rd16(m + kind17::kCurve), dt, e, total);
    if (vavodo_fcom(static_cast<double>(e) + dt, total) == 1) {
        set_three(sender, kSlotRotation, m + kind17::kTarget, 0x000C03E4);
        finish(m, 0x000C03E5);
    } else if (vavodo_fcom(sum, rdd(kTurnBound)) == 1) {
        advance(at, sender + game_object::kAngles, f, 0x000C03E6);
        g_ecx = sender;
        vavodo_call_args(sub_00018180, 0x000C03E8, {at + kNew});
    }
    velocity_estimate(m, at + kD, f, dt);
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
