// The flinch and look step of a character's motion record: a hit bends the
// body about the model's two named axes for a rise and a fall time, and a
// character that looks at its target turns its head about the third axis,
// within the look limits and no faster than the turning speed.
#include <cmath>

#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kTime = 0x00, kSide = 0x04, kForward = 0x08, kOwner = 0x0C, kRotation = 0x10;
constexpr uint32_t kRise = 0x00174134, kFall = 0x00174138;   // f32 T1, T2
constexpr uint32_t kLookLimit = 0x00438300;                  // f32 L
constexpr uint32_t kLookHigh = 0x001741B8, kLookLow = 0x001741BC;  // f32, of L
constexpr uint32_t kTurnSpeed = 0x001705A4;                  // f32 per second
constexpr uint32_t kFlinches = 0x8000;                       // actor flags
constexpr uint32_t kLooks = 0x20000;                         // character flags
constexpr uint32_t kBrainTarget = 0x98;
constexpr uint32_t kAxisCodes = 6;
constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000;

// The local axis a code names: +x, -x, +y, -y, +z, -z.
void put_axis(uint32_t at, uint32_t code) {
    uint32_t v[3] = {0, 0, 0};
    v[code / 2] = code % 2 ? kMinusOne : kOne;
    guest_words::put4(at, v[0], v[1], v[2], 0);
}

// The flinch weight at `time`; false when there is none.
bool flinch_weight(uint32_t owner, double time, double& w) {
    if (!(rd32(owner + game_object::kFlags) & kFlinches)) return false;
    const double t1 = f(kRise), t2 = f(kFall);
    if (time <= t1) {
        const double r = time / t1;
        w = r * r;
        return true;
    }
    if (time < t1 + t2) {
        const double r = (t1 + t2 - time) / t2;
        w = r * r;
        return true;
    }
    return false;
}
}  // namespace

// ecx motion record; (dt): pops 4.
void sub_00082790() {
    const uint32_t rec = g_ecx;
    const float dt = vavodo_argf(0);
    const uint32_t owner = rd32(rec + kOwner);
    const float time = vavodo_f32(f(rec + kTime) + dt);
    wrf(rec + kTime, time);
    double w = 0.0;
    if (!flinch_weight(owner, time, w) && rd32(owner + game_object::kHolder) == 0) {
        g_ecx = rec + kRotation;
        vavodo_call(sub_000F8380, 0x00082791);
        vavodo_ret(4);
        return;
    }
    const uint32_t body = rd32(owner + character::kBody);
    if (body == 0) {
        vavodo_ret(4);
        return;
    }
    g_ecx = body;
    vavodo_call(sub_00026640, 0x00082792);
    g_ecx = g_eax;
    vavodo_call(sub_000256B0, 0x00082793);
    const uint32_t chunk = g_eax;
    if (chunk == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t code_a = rd8(chunk), code_b = rd8(chunk + 1);
    if (code_a >= kAxisCodes || code_b >= kAxisCodes) {
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t a = vavodo_locals(7 * 16, 16), b = a + 16, c = b + 16;
    const uint32_t side = c + 16, forward = side + 16, before = forward + 16, look = before + 16;
    put_axis(a, code_a);
    put_axis(b, code_b);
    vavodo_call_cdecl(sub_0001FDA0, 0x00082794,
                      {c, rd32(a), rd32(a + 4), rd32(a + 8), rd32(b), rd32(b + 4), rd32(b + 8)});
    const uint32_t q = rec + kRotation;
    for (uint32_t k = 0; k < 16; k += 4) wr32(before + k, rd32(q + k));
    g_ecx = side;
    vavodo_call_args(sub_000F8340, 0x00082795, {guest_words::f32_bits(f(rec + kSide) * w), a});
    g_ecx = forward;
    vavodo_call_args(sub_000F8340, 0x00082796, {guest_words::f32_bits(f(rec + kForward) * w), b});
    vavodo_call_cdecl(sub_000F87B0, 0x00082797, {q, side, forward});

    const uint32_t brain = rd32(owner + character::kBrain);
    const uint32_t target = brain != 0 ? rd32(brain + kBrainTarget) : 0;
    if ((rd32(owner + character::kCharFlags) & kLooks) && target != 0) {
        const uint32_t e = owner + game_object::kPosition, t = target + game_object::kPosition;
        vavodo_call_cdecl(sub_000189F0, 0x00082798,
                          {guest_words::f32_bits(f(e) - f(t)), guest_words::f32_bits(f(t + 4) - f(e + 4))});
        double heading = vavodo_fpop();
        const double limit = f(kLookLimit);
        const double low = limit * f(kLookLow), high = limit * f(kLookHigh);
        if (heading < low) heading = low;
        if (heading > high) heading = high;
        g_ecx = look;
        vavodo_call_args(sub_000F8340, 0x00082799, {guest_words::f32_bits(heading), c});
        // The head turn on top of the flinch, against last step's rotation.
        g_ecx = look;
        vavodo_call_args(sub_000F8420, 0x0008279A, {q});
        double sum = 0.0;
        for (uint32_t k = 0; k < 16; k += 4) {
            const double d = f(look + k) - f(before + k);
            sum += d * d;
        }
        const double change = std::sqrt(sum) / dt;
        if (change > f(kTurnSpeed)) {
            vavodo_call_cdecl(sub_000F8680, 0x0008279B,
                              {before, look, guest_words::f32_bits(f(kTurnSpeed) / change), q});
        } else {
            for (uint32_t k = 0; k < 16; k += 4) wr32(q + k, rd32(look + k));
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
