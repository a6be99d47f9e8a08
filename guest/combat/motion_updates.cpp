// The kind-2 update: the sender carried along a path while it tumbles, its
// position and body angles integrated each frame and the angles from the
// post handed back when the message ends.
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
constexpr uint32_t kMatrix = 0x00, kPoint = 0x40, kQ = 0x50, kLocals = 0x60;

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
