// The kind-2 update: the sender carried along a path while it tumbles, its
// position and body angles integrated each frame and the angles from the
// post handed back when the message ends; the kind-20 push along the
// heading at a ramped speed and the kind-21 turn of heading and pitch
// toward an object (their classes have no poster).
#include <cmath>

#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

constexpr uint32_t kPivotDrop = 0x0017B0A0;  // f32: taken off the pivot's height
constexpr uint32_t kSlotPosition = 0x28;     // sender method: (x, y, z)
constexpr uint32_t kPivotBelow = 0xC0400000;  // -3.0: the pivot under the body's origin
// Kind-2 payload: velocity, acceleration, angular velocity, body angles,
// angles at the post, position, angular acceleration.
constexpr uint32_t kVelocity = kind2::kFirst, kAcceleration = kind2::kSecond, kSpin = kind2::kThird,
                   kAngles = kind2::kBodyCopy, kPostAngles = kind2::kBody, kPlace = kind2::kStart,
                   kSpinUp = kind2::kFourth;
constexpr uint32_t kZero = 0x0018AC58, kHalfTurn = 0x0017B050;  // f32
constexpr uint32_t kSlotRotation = 0x2C;                          // sender method: (x, y, z)
// Kind-21 payload.
constexpr uint32_t kFaceTarget = 0x24, kRates = 0x28, kRateChange = 0x30, kRateLimit = 0x34, kPitchStep = 0x14,
                   kHeadingStep = 0x1C, kStepMark = 0x20;
constexpr uint32_t kMatrix = 0x00, kPoint = 0x40, kQ = 0x50, kLocals = 0x60;
// Kind-20 payload: the last displacement direction, speed, its change per
// second and the target speed. The heading turns about the up axis (z).
constexpr uint32_t kDirection = 0x14, kSpeed = 0x28, kSpeedChange = 0x2C, kTargetSpeed = 0x30;
constexpr uint32_t kAxis = 0x50, kPushLocals = 0x70;

void body_angles(uint32_t sender, uint32_t angles, uint32_t ra) {
    g_ecx = sender;
    vavodo_call_args(sub_00086610, ra, {angles});
}

// v += a x t over four components.
void integrate(uint32_t v, uint32_t a, double t) {
    for (uint32_t k = 0; k < 16; k += 4)
        wrf(v + k, vavodo_f32(rdf(v + k) + static_cast<double>(rdf(a + k)) * t));
}

}  // namespace

// ecx the kind-2 handler; (record): one frame of the tumble.
void sub_000C2350() {
    const uint32_t h = g_ecx, m = vavodo_arg(0), sender = rd32(m + message::kSender);
    const double t = frame_step(h, 0x000C2351);
    if (message_ended(m, t, 0x000C2352)) {
        body_angles(sender, m + kPostAngles, 0x000C2353);
        if (const uint32_t p = rd32(m + message::kNotify)) notice(sender, p, 0x000C2354);
        vavodo_ret(4);
        return;
    }
    const uint32_t flags = rd32(m + message::kFlags);
    if ((flags & message::kHalt) != 0) {
        for (const uint32_t v : {kVelocity, kAcceleration, kSpin, kSpinUp}) {
            wrf(m + v, 0.0f);
            wrf(m + v + 4, 0.0f);
            wrf(m + v + 8, 0.0f);
            wrf(m + v + 12, 1.0f);
        }
        wr32(m + message::kFlags, flags & ~message::kHalt);
        vavodo_ret(4);
        return;
    }
    integrate(m + kVelocity, m + kAcceleration, t);
    integrate(m + kSpin, m + kSpinUp, t);
    integrate(m + kAngles, m + kSpin, t);
    integrate(m + kPlace, m + kVelocity, t);
    const uint32_t mark = g_esp, at = vavodo_locals(kLocals, 16);
    g_ecx = at + kMatrix;
    vavodo_call(sub_0001FED0, 0x000C2355);
    g_ecx = at + kMatrix;
    vavodo_call_args(sub_00025800, 0x000C2356,
                     {rd32(m + kAngles), rd32(m + kAngles + 4), rd32(m + kAngles + 8)});
    wr32(at + kPoint, 0);
    wr32(at + kPoint + 4, 0);
    wr32(at + kPoint + 8, kPivotBelow);
    wrf(at + kPoint + 12, 1.0f);
    g_ecx = at + kMatrix;
    vavodo_call_args(sub_000257B0, 0x000C2357, {at + kQ, at + kPoint});
    wrf(at + kQ + 8, vavodo_f32(static_cast<double>(rdf(at + kQ + 8)) - rdf(kPivotDrop)));
    for (uint32_t k = 0; k < 12; k += 4)
        wrf(at + kQ + k, vavodo_f32(static_cast<double>(rdf(at + kQ + k)) + rdf(m + kPlace + k)));
    g_ecx = sender;
    vavodo_vcall_args(sender, kSlotPosition, 0x000C2358, {rd32(at + kQ), rd32(at + kQ + 4), rd32(at + kQ + 8)});
    vavodo_locals_release(mark);
    body_angles(sender, m + kAngles, 0x000C2359);
    vavodo_ret(4);
}

// ecx the kind-20 handler; (record): the sender pushed along its heading
// at a speed ramped toward the target speed.
void sub_000C1070() {
    const uint32_t h = g_ecx, m = vavodo_arg(0), sender = rd32(m + message::kSender);
    const double t = frame_step(h, 0x000C1071);
    if (message_ended(m, t, 0x000C1072)) {
        if (const uint32_t p = rd32(m + message::kNotify)) notice(sender, p, 0x000C1073);
        vavodo_ret(4);
        return;
    }
    const uint32_t flags = rd32(m + message::kFlags);
    if ((flags & message::kHalt) != 0) {
        wrf(m + kDirection, 0.0f);
        wrf(m + kDirection + 4, 0.0f);
        wrf(m + kDirection + 8, 0.0f);
        wrf(m + kDirection + 12, 1.0f);
        wr32(m + kSpeedChange, 0);
        wr32(m + kSpeed, 0);
        wr32(m + message::kFlags, flags & ~message::kHalt);
        vavodo_ret(4);
        return;
    }
    const double speed = rdf(m + kSpeed), target = rdf(m + kTargetSpeed);
    const double d = target - speed, step = t * rdf(m + kSpeedChange);
    if (std::fabs(d) <= step) {
        wrf(m + kSpeed, static_cast<float>(target));
    } else if (speed < target) {
        wrf(m + kSpeed, vavodo_f32(speed + step));
    } else {
        wrf(m + kSpeed, vavodo_f32(speed - step));
    }
    const uint32_t mark = g_esp, at = vavodo_locals(kPushLocals, 16);
    g_ecx = at + kMatrix;
    vavodo_call(sub_0001FED0, 0x000C1074);
    wr32(at + kAxis, 0);
    wr32(at + kAxis + 4, 0);
    wrf(at + kAxis + 8, 1.0f);
    g_ecx = at + kMatrix;
    vavodo_call_args(sub_00088330, 0x000C1075, {at + kAxis, rd32(sender + game_object::kHeading)});
    wr32(at + kPoint, 0);
    wrf(at + kPoint + 4, -rdf(m + kSpeed));
    wr32(at + kPoint + 8, 0);
    wrf(at + kPoint + 12, 1.0f);
    g_ecx = at + kMatrix;
    vavodo_call_args(sub_000257B0, 0x000C1076, {at + kQ, at + kPoint});
    wrf(at + kQ + 12, 1.0f);
    for (uint32_t k = 0; k < 16; k += 4) wr32(m + kDirection + k, rd32(at + kQ + k));
    const uint32_t p = sender + game_object::kPosition;
    uint32_t w[3];
    for (uint32_t k = 0; k < 3; k++)
        w[k] = vavodo_bits(vavodo_f32(static_cast<double>(rdf(p + 4 * k)) + static_cast<double>(rdf(at + kQ + 4 * k)) * t));
    vavodo_locals_release(mark);
    vavodo_vcall_args(sender, kSlotPosition, 0x000C1077, {w[0], w[1], w[2]});
    vavodo_ret(4);
}

// ecx the kind-21 handler; (record): heading, then pitch, turned at a
// ramped rate toward the target object, landing on the goal when a step
// would pass it.
void sub_000C1FD0() {
    const uint32_t h = g_ecx, m = vavodo_arg(0), sender = rd32(m + message::kSender);
    const double t = frame_step(h, 0x000C1FD1);
    const uint32_t target = rd32(m + kFaceTarget);
    if (message_ended(m, t, 0x000C1FD2) || target == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t flags = rd32(m + message::kFlags);
    if ((flags & message::kHalt) != 0) {
        wr32(m + kFaceTarget, 0);
        wr32(m + message::kFlags, flags & ~message::kHalt);
        vavodo_ret(4);
        return;
    }
    const uint32_t p = sender + game_object::kPosition, q = target + game_object::kPosition;
    const float dx = vavodo_f32(static_cast<double>(rdf(q)) - rdf(p)), dy = vavodo_f32(static_cast<double>(rdf(q + 4)) - rdf(p + 4)),
                dz = vavodo_f32(static_cast<double>(rdf(q + 8)) - rdf(p + 8));
    vavodo_call_cdecl(sub_000189F0, 0x000C1FD3, {vavodo_bits(dx), vavodo_bits(dy)});
    const float heading_goal = vavodo_f32(vavodo_fpop());
    const float level = vavodo_f32(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    vavodo_call_cdecl(sub_000189F0, 0x000C1FD4, {vavodo_bits(dz), vavodo_bits(level)});
    const float pitch_goal = vavodo_f32(vavodo_fpop());
    const double c0 = rdf(kZero), half = rdf(kHalfTurn);
    for (uint32_t axis = 0; axis < 2; axis++) {
        const uint32_t at = axis == 0 ? game_object::kHeading : game_object::kAngles;
        const double goal = axis == 0 ? heading_goal : pitch_goal, current = rdf(sender + at);
        double diff = goal - current;
        if (vavodo_fcom(diff, c0) == 0) break;
        if (vavodo_fcom(diff, half) == 1) {
            diff -= 2.0 * half;
        } else if (vavodo_fcom(diff, -half) == -1) {
            diff += 2.0 * half;
        }
        const uint32_t rate_at = m + kRates + 4 * axis;
        const double change = rdf(m + kRateChange) * t, limit = rdf(m + kRateLimit);
        if (vavodo_fcom(diff, c0) == 1) {
            float rate = vavodo_f32(rdf(rate_at) + change);
            if (vavodo_fcom(rate, limit) == 1) rate = static_cast<float>(limit);
            wrf(rate_at, rate);
        } else {
            float rate = vavodo_f32(rdf(rate_at) - change);
            if (vavodo_fcom(rate, -limit) == -1) rate = 0.0f;  // restarts from rest
            wrf(rate_at, rate);
        }
        const double step = rdf(rate_at) * t;
        const bool lands = vavodo_fcom(std::fabs(step), std::fabs(diff)) == 1;
        const float next = lands ? static_cast<float>(goal) : vavodo_f32(current + step);
        wrf(m + (axis == 0 ? kHeadingStep : kPitchStep), vavodo_f32(lands ? diff : step));
        wrf(m + kStepMark, 1.0f);
        const uint32_t r = sender + game_object::kAngles;
        g_ecx = sender;
        if (axis == 0)
            vavodo_vcall_args(sender, kSlotRotation, 0x000C1FD5, {rd32(r), rd32(r + 4), vavodo_bits(next)});
        else
            vavodo_vcall_args(sender, kSlotRotation, 0x000C1FD6,
                              {vavodo_bits(next), 0, rd32(sender + game_object::kHeading)});
    }
    vavodo_ret(4);
}
