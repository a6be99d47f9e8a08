// The scorers' shared helpers: does an aimer's brain accept a candidate,
// does an actor face a point, the weight from the aimer's ranges, the aim
// word and the height difference, and the bias towards the current target.
#include "guest/targeting/scorer_form.h"

using namespace targeting;

namespace {

constexpr uint32_t kAimNear = 0x0018AC50, kAimMiddle = 0x0018AC9C;
constexpr uint32_t kHeightLimit = 0x00172328;  // double
constexpr uint32_t kTwo = 0x00172208;
constexpr uint32_t kAimFocus = 0x0019CA2C;  // set by the aim-list build
// Weights.
constexpr uint32_t kAccepted = 0x0017221C, kMiddleFar = 0x00172220, kWideFar = 0x00172224, kMiddleNear = 0x00172228,
                   kWideNear = 0x0017222C, kInRange = 0x00172230, kNotFaced = 0x00172234, kClose = 0x00172248,
                   kFarSwitch = 0x00172258;
// Brain and owner fields.
constexpr uint32_t kSecondTarget = 0x0A0, kRecordHasSlots = 0x70;
constexpr uint32_t kOwnerFar = 0x328, kOwnerNear = 0x330, kOwnerClose = 0x344;

}  // namespace

// Accept test: ecx A's brain; (B); pops 4; eax 1 when the brain takes B.
void sub_00057820() {
    const uint32_t brain = g_ecx, b = vavodo_arg(0);
    uint32_t accept = 0;
    if (b == rd32(brain + kSecondTarget) || b == rd32(brain + BrainField::kCurrentTarget)) {
        accept = 1;
    } else {
        const uint32_t record = current_record(brain);
        if (rd8(record + kRecordHasSlots) != 0) {
            g_ecx = record;
            vavodo_call_args(sub_000536A0, 0x00057821, {b});
            accept = (g_eax & 0xFF) != 0;
        }
        if (!accept && rd8(kAcceptAnySwitch) != 0) accept = rd32(brain + BrainField::kCurrentTarget) == 0;
    }
    g_eax = accept;
    vavodo_ret(4);
}

// Facing test: eax the facing actor's position, ecx the other's; (heading,
// half-angle); pops 0; eax 1 when the other lies within the half-angle.
void sub_00057880() {
    const uint32_t facing = g_eax, other = g_ecx;
    const double heading = vavodo_argf(0), half = vavodo_argf(1);
    const float dx = vavodo_f32(static_cast<double>(rdf(facing)) - rdf(other));
    const float dy = vavodo_f32(static_cast<double>(rdf(other + 4)) - rdf(facing + 4));
    vavodo_call_cdecl(sub_000189F0, 0x00057881, {vavodo_bits(dx), vavodo_bits(dy)});
    double a = vavodo_fpop() - heading;
    const double pi = rdf(kPi);
    if (a > pi) a -= pi + pi;
    if (a < -pi) a += pi + pi;
    a = absolute(a);
    g_eax = a < half ? 1 : 0;
    vavodo_ret();
}

// Range and aim-word weight: (A, B, distance, aim word as a float, flag);
// pops 20; the weight on the x87 stack.
void sub_00057C90() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), flag = vavodo_arg(4) & 0xFF;
    const double dist = vavodo_argf(2), aim = vavodo_argf(3);
    const uint32_t brain = rd32(a + ActorField::kBrain);
    const bool free = brain != 0 && rd8(brain + BrainField::kFree) != 0;
    double w = 1.0;
    if (!free) {
        const uint32_t own = rd32(brain + BrainField::kOwner);
        bool accepted = aim == rdf(kAimNear) || flag != 0;
        if (!accepted) {
            g_ecx = brain;
            vavodo_call_args(sub_00057820, 0x00057C91, {b});
            accepted = g_eax == 1;
        }
        if (accepted) {
            w = rdf(kAccepted);
        } else if (aim == rdf(kAimMiddle)) {
            if (dist < rdf(own + kOwnerNear) || (dist < rdf(own + kOwnerFar) && b == rd32(kPlayer)))
                w = rdf(kMiddleNear);
            else
                w = rdf(kMiddleFar);
        } else if (aim == rdf(kOne)) {
            w = dist < rdf(own + kOwnerNear) ? rdf(kWideNear) : rdf(kWideFar);
        }
    }
    if (dist < rdf(a + ActorField::kAimingRange)) {
        if (aim == rdf(kAimNear)) {
            w = w * rdf(kInRange);
            const float half = vavodo_f32(static_cast<double>(rdf(kPi)) * rdf(kHalf));
            g_eax = b + game_object::kPosition;
            g_ecx = a + game_object::kPosition;
            vavodo_call_cdecl(sub_00057880, 0x00057C92, {rd32(b + game_object::kHeading), vavodo_bits(half)});
            if (g_eax == 0) w = w * rdf(kNotFaced);
        }
        if (dist < rdf(rd32(brain + BrainField::kOwner) + kOwnerClose)) w = w * rdf(kClose);
        w = w * rdf(kInRange);
    }
    vavodo_vcall(b, ActorField::kAimPointSlot, 0x00057C93);
    const double h = absolute(static_cast<double>(rdf(a + game_object::kPosition + 8)) - rdf(g_eax + 8));
    const double r = h / dist;
    if (r > rdd(kHeightLimit)) w = w * (rdf(kTwo) - r);
    vavodo_fpush(w);
    vavodo_ret(20);
}

// Current-target bias: (A, B, distance, score); pops 16; the biased score on
// the x87 stack; ecx A's current target, edx B.
void sub_00057E90() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    const double dist = vavodo_argf(2), s = vavodo_argf(3);
    const uint32_t brain = rd32(a + ActorField::kBrain);
    const uint32_t target = rd32(brain + BrainField::kCurrentTarget);
    double result = s;
    if (b == target) {
        result = rdf(brain + BrainField::kTargetBias) * (s + (static_cast<double>(rdf(kAimFocus)) - rdf(kTwo)));
    } else if (dist > rdf(rd32(brain + BrainField::kOwner) + kOwnerFar) && target != 0 && b != rd32(kPlayer)) {
        result = s * rdf(kFarSwitch);
    }
    g_ecx = target;
    g_edx = b;
    vavodo_fpush(result);
    vavodo_ret(16);
}
