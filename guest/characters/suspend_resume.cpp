// Taking a character out of its own control and giving it back: the
// brain's held and suspended marks, the attachments hidden and shown, the
// input component's first state, and on resume the combat tracker's
// incoming kind-22 message turned to face away and stamped with the
// character's position.
#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kHalfTurn = 0x00174128;  // f32 K, the wrap bound
constexpr uint32_t kWrapStep = 0x00438300;  // f32 S, a game global
constexpr uint32_t kSuspended = 0x10000;    // brain flags
constexpr uint32_t kHeldBits = 0x7;         // charFlags bits that keep the held mark
constexpr uint32_t kIncoming = 0x164;       // the combat tracker's incoming message
constexpr uint32_t kKindMask = 0x3F;
constexpr uint32_t kKindLaunch = 22;
constexpr uint32_t kMessageAngle = 0x2C;    // f32
constexpr uint32_t kMessagePoint = 0x24;    // pointer to 4 f32
constexpr uint32_t kFaceAway = 0xD4;        // table slot, one f32
constexpr uint32_t kWrapLimit = 1u << 16;
constexpr uint32_t kOneBits = 0x3F800000;

void first_input_state(uint32_t c, uint32_t ra) {
    g_ecx = c + character::kInput;
    vavodo_call_args(sub_00053000, ra, {0});
}

// a wrapped into [-K, K] by steps of S; a step that changes nothing, or too
// many of them, ends the wrap (logged).
double wrapped(double a, double k, double s) {
    for (uint32_t n = 0; a < -k || a > k; n++) {
        const double next = a < -k ? a + s : a - s;
        if (next == a || n == kWrapLimit) {
            VAVODO_LOG_ONCE("[CHARACTER] heading %g does not wrap by %g\n", a, s);
            break;
        }
        a = next;
    }
    return a;
}
}  // namespace

// ecx character: the brain held and suspended, the attachments hidden and,
// but for the player, the input back in its first state; pops 0.
void sub_000813F0_gen() {
    const uint32_t c = g_ecx, brain = rd32(c + character::kBrain);
    if (brain != 0) {
        g_ecx = brain;
        vavodo_call(sub_00053C20, 0x000813F1);
        wr32(brain, rd32(brain) | kSuspended);
    }
    g_ecx = c;
    vavodo_call(sub_00086A30, 0x000813F2);
    if (brain != 0 && c != rd32(kPlayer)) first_input_state(c, 0x000813F3);
    vavodo_ret();
}

// ecx character: the suspended mark gone (the held one too unless charFlags
// keeps it), the attachments shown, the incoming kind-22 message dropped
// and, when linked, turned away and stamped; the player's input back in
// its first state; pops 0.
void sub_00081440_gen() {
    const uint32_t c = g_ecx, brain = rd32(c + character::kBrain);
    if (brain != 0) {
        wr32(brain, rd32(brain) & ~kSuspended);
        if ((rd32(c + character::kCharFlags) & kHeldBits) == 0) {
            g_ecx = brain;
            vavodo_call(sub_00053C40, 0x00081441);
        }
    }
    g_ecx = c;
    vavodo_call(sub_00086A90, 0x00081442);
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call(sub_000BF8F0, 0x00081443);
    const uint32_t m = rd32(c + kIncoming);
    if (m != 0 && (rd32(m) & kKindMask) == kKindLaunch) {
        const uint32_t body = rd32(c + character::kBody);
        const double k = rdf(kHalfTurn);
        const double a = wrapped(k + static_cast<double>(rdf(body + character::body::kHeading)), k, rdf(kWrapStep));
        wrf(m + kMessageAngle, vavodo_f32(a));
        vavodo_vcall_args(c, kFaceAway, 0x00081444, {vavodo_bits(vavodo_f32(a))});
        g_ecx = body;
        vavodo_call_args(sub_00025E50, 0x00081445, {vavodo_bits(vavodo_f32(k + a))});
        const uint32_t point = rd32(m + kMessagePoint), p = c + game_object::kPosition;
        wr32(point, rd32(p));
        wr32(point + 4, rd32(p + 4));
        wr32(point + 8, rd32(p + 8));
        wr32(point + 12, kOneBits);
    }
    if (c == rd32(kPlayer)) first_input_state(c, 0x00081446);
    vavodo_ret();
}

// One byte before sub_00081440: the resume itself.
void sub_0008143F() { vavodo_jump(sub_00081440); }
