// The walk controller of a cutscene cast member: heading turns at a fixed
// rate, walking to a destination with the heading re-aimed every step,
// placing, and the animations started on the member's model node. The
// object's own update moves it; these routines only steer and face it.
#include <cmath>

#include "guest/objects/cutscene_layout.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

// Image constants and the start-up globals derived from them (f32 each).
const uint32_t kZero = 0x0018AC58;
const uint32_t kOne = 0x0018AC38;
const uint32_t kLow = 0x00170334;
const uint32_t kTurn = 0x001705C0;
const uint32_t kHalf = 0x00170570;
const uint32_t kFloor = 0x001705BC;
const uint32_t kTime = 0x001702F8;
const uint32_t kFacing0 = 0x001705B4;
const uint32_t kTwoPi = 0x001E5DCC;
const uint32_t kToHeading = 0x001E5DC4;
const uint32_t kToRadians = 0x001E5DD4;

// Object fields.
const uint32_t kModelNode = 0x3D0;
const uint32_t kSlotPlace = 0x28;
const uint32_t kSlotFacing = 0xD4;

// |x| as the guest forms it: negated when below the image's zero.
double magnitude(double x) {
    return x < rdf(kZero) ? -x : x;
}

// The object's facing from a heading: FACING0 + h * TO_RADIANS in double.
void hand_facing(uint32_t object, double heading, uint32_t ra) {
    const double product = heading * static_cast<double>(rdf(kToRadians));
    const float facing = vavodo_f32(static_cast<double>(rdf(kFacing0)) + product);
    const uint32_t after = g_esp;
    vavodo_push32(vavodo_bits(facing));
    vavodo_vcall(object, kSlotFacing, ra);
    g_esp = after;
}

// An animation on the object's model node (its routine pops 24 bytes).
void play(uint32_t wc, std::initializer_list<uint32_t> args, uint32_t ra) {
    g_ecx = rd32(rd32(wc + kWalkObject) + kModelNode);
    vavodo_call_args(sub_00027720, ra, args);
}

}  // namespace

// ecx controller; (h): heading set at once, no turn; pops 4.
void sub_0001C4B0() {
    const uint32_t wc = g_ecx, h = vavodo_arg(0);
    wr32(wc + kWalkTarget, h);
    wr32(wc + kWalkCurrent, h);
    wr8(wc + kWalkTurning, 0);
    hand_facing(rd32(wc + kWalkObject), vavodo_argf(0), 0x0001C4B1);
    vavodo_ret(4);
}

// ecx controller; (x, y, z, w): stops walking and places the object at x, y,
// z; pops 16.
void sub_0001C580() {
    const uint32_t wc = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1), z = vavodo_arg(2);
    wr8(wc + kWalkWalking, 0);
    const uint32_t after = g_esp;
    vavodo_push32(z);
    vavodo_push32(y);
    vavodo_push32(x);
    vavodo_vcall(rd32(wc + kWalkObject), kSlotPlace, 0x0001C581);
    g_esp = after;
    vavodo_ret(16);
}

// ecx controller; (x, y, z, w, run): walks to the destination with the walk
// (0) or run (2) animation; pops 20.
void sub_0001C5A0() {
    const uint32_t wc = g_ecx;
    wr8(wc + kWalkWalking, 1);
    for (uint32_t i = 0; i < 4; i++) wr32(wc + kWalkDestination + 4 * i, vavodo_arg(i));
    const uint32_t anim = vavodo_arg(4) != 0 ? 2 : 0;
    play(wc, {anim, 3, 300, 0, vavodo_bits(1.0f), 0}, 0x0001C5A1);
    vavodo_ret(20);
}

// ecx controller; (T): starts a turn towards heading T the shorter way,
// unless the target already aims at T up to whole turns; pops 4.
void sub_0001C600() {
    const uint32_t wc = g_ecx, t_bits = vavodo_arg(0);
    const double t = vavodo_argf(0);
    double b = rdf(wc + kWalkTarget);
    while (magnitude(b - t) >= rdf(kTurn)) b = b < t ? b + rdf(kTurn) : b - rdf(kTurn);
    if (b == t) {
        vavodo_ret(4);
        return;
    }
    wr8(wc + kWalkTurning, 1);
    double c = rdf(wc + kWalkCurrent);
    bool changed = false;
    if (c > rdf(kZero)) {
        while (c >= rdf(kTurn)) c -= rdf(kTurn), changed = true;
    } else {
        while (c <= rdf(kFloor)) c += rdf(kTurn), changed = true;
    }
    if (changed) wrf(wc + kWalkCurrent, vavodo_f32(c));
    wr32(wc + kWalkTarget, t_bits);
    if (magnitude(c - t) > rdf(kHalf)) {
        double q = t;
        do {
            q = q < c ? q + rdf(kTurn) : q - rdf(kTurn);
        } while (!(magnitude(c - q) <= rdf(kHalf)));
        wrf(wc + kWalkTarget, vavodo_f32(q));
    }
    vavodo_ret(4);
}

// ecx controller; (dt, an integer): moves the current heading towards the
// target by TIME * dt * rate, snapping onto it at the end; pops 4.
void sub_0001C770() {
    const uint32_t wc = g_ecx;
    const int32_t dt = static_cast<int32_t>(vavodo_arg(0));
    if (rd8(wc + kWalkTurning) == 0) {
        vavodo_ret(4);
        return;
    }
    const double step = (static_cast<double>(rdf(kTime)) * static_cast<double>(dt)) * static_cast<double>(rdf(wc + kWalkRate));
    const double current = rdf(wc + kWalkCurrent);
    const double diff = static_cast<double>(rdf(wc + kWalkTarget)) - current;
    if (step > magnitude(diff)) {
        wr32(wc + kWalkCurrent, rd32(wc + kWalkTarget));
        wr8(wc + kWalkTurning, 0);
    } else {
        wrf(wc + kWalkCurrent, vavodo_f32(diff < rdf(kZero) ? current - step : current + step));
    }
    vavodo_ret(4);
}

// ecx controller; (a1, a2, a3, a4): stops walking and plays an event's
// animation; pops 16.
void sub_0001C7E0() {
    const uint32_t wc = g_ecx;
    const uint32_t a1 = vavodo_arg(0), a2 = vavodo_arg(1), a3 = vavodo_arg(2), a4 = vavodo_arg(3);
    wr8(wc + kWalkWalking, 0);
    play(wc, {a1, 3, a4, 0, a2, a3}, 0x0001C7E1);
    vavodo_ret(16);
}

// ecx controller; (a1): the second animation form; walking untouched; pops 4.
void sub_0001C810() {
    const uint32_t wc = g_ecx;
    g_ecx = rd32(rd32(wc + kWalkObject) + kModelNode);
    vavodo_call_args(sub_00025A50, 0x0001C811, {vavodo_arg(0), 250, vavodo_bits(1.0f), 0});
    vavodo_ret(4);
}

// ecx controller; (dt, an integer): while walking, stops on arrival or aims
// the heading at the destination; runs the turn step; always hands the
// object its facing; pops 4.
void sub_0001C840() {
    const uint32_t wc = g_ecx, dt = vavodo_arg(0);
    const uint32_t object = rd32(wc + kWalkObject);
    if (rd8(wc + kWalkWalking)) {
        float vx = rdf(wc + kWalkDestination) - rdf(object + game_object::kPosition);
        float vy = rdf(wc + kWalkDestination + 4) - rdf(object + game_object::kPosition + 4);
        const float sum = vx * vx + vy * vy;
        const float d = std::sqrt(sum);
        if (d < rdf(kOne)) {
            wr8(wc + kWalkWalking, 0);
            play(wc, {33, 3, 300, 0, vavodo_bits(1.0f), 0}, 0x0001C841);
        } else {
            const double k = static_cast<double>(rdf(kOne)) / static_cast<double>(d);
            vx = vavodo_f32(vx * k);
            vy = vavodo_f32(vy * k);
            // Against the reference direction (0, 1.0, 0, 1.0).
            const float cosine = 0.0f * vx + 1.0f * vy;
            const double m = cosine < rdf(kLow) ? -1.0 : cosine > rdf(kOne) ? static_cast<double>(rdf(kOne)) : cosine;
            vavodo_fpush(m);
            vavodo_call(sub_000FF834, 0x0001C842);
            double a = vavodo_fpop();
            if (vx > rdf(kZero)) a = static_cast<double>(rdf(kTwoPi)) - a;
            const float t = vavodo_f32(static_cast<double>(rdf(kToHeading)) * a);
            g_ecx = wc;
            vavodo_call_args(sub_0001C600, 0x0001C843, {vavodo_bits(t)});
        }
    }
    if (rd8(wc + kWalkTurning)) {
        g_ecx = wc;
        vavodo_call_args(sub_0001C770, 0x0001C844, {dt});
    }
    hand_facing(object, rdf(wc + kWalkCurrent), 0x0001C845);
    vavodo_ret(4);
}
