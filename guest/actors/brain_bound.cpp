// The brain-bound kinds' small updates: a turn toward the brain's target
// with the turn inputs, a watch that raises event 63 once the target is no
// longer valid, a hold that releases the owner's combat state when it ends,
// and a message that repeats one input every frame.
#include <cmath>

#include "guest/actors/actor_input.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/heading.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_queue.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

constexpr uint32_t kRepeatedInput = 0x1C;            // the repeated input's id
constexpr uint32_t kTurnDistance = 0x0018AC68;       // f32
constexpr uint32_t kFullTurn = 0x0043BA5C;           // f32, a data word
constexpr uint32_t kTurnLeft = 21, kTurnRight = 22;  // inputs
constexpr uint32_t kTargetInvalid = 63;              // event
constexpr uint32_t kValiditySlot = 0xA0;

// The owner's incoming kind-22 combat message and what the hold clears.
constexpr uint32_t kIncomingCombat = 0x164;
constexpr uint32_t kCombatKind = 22, kKindMask = 0x3F;
constexpr uint32_t kCombatByteA = 0x28, kCombatByteB = 0x3C, kCombatPlayerFloat = 0x40, kCombatFloat = 0x44;
constexpr uint32_t kCharacterBit = game_object::class_flag::kCharacter;
constexpr uint32_t kBrainReleased = 0x10000;

// The opening and the pause bit: whether the update goes on.
bool running(uint32_t h, uint32_t m, uint32_t return_address) {
    return !update_opening(h, m, return_address) && !(rd32(m + record::kFlags) & record::kPaused);
}

bool is_character(uint32_t a) { return (rd32(a + game_object::kClassFlags) & kCharacterBit) != 0; }

}  // namespace

// Turn toward the brain's target: input 21 for a positive heading gap, 22
// for a negative one, none for 0 or NaN, none while the target is closer
// than the threshold.
void sub_000B6F00() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    if (running(h, m, 0x000B6F01)) {
        const uint32_t b = rd32(m + kind_message::kBrain), x = rd32(b + brain::kTarget);
        const uint32_t a = rd32(m + record::kSender);
        if (x && a && is_character(a)) {
            const uint32_t mark = g_esp, d = vavodo_locals(16, 16);
            g_ecx = x + game_object::kPosition;
            vavodo_call_args(sub_0001BC10, 0x000B6F02, {d, a + game_object::kPosition});
            const double dx = rdf(d), dy = rdf(d + 4);
            const double r = std::sqrt(dx * dx + dy * dy);
            if (!(r < rdf(kTurnDistance))) {
                vavodo_call_cdecl(sub_000189F0, 0x000B6F03,
                                  {vavodo_bits(vavodo_f32(-dx)), vavodo_bits(vavodo_f32(dy))});
                double t = vavodo_fpop();
                const double half = rdf(kHalfTurn);
                if (t < -half) {
                    t += rdf(kFullTurn);
                } else if (t > half) {
                    t -= rdf(kFullTurn);
                }
                t -= rdf(a + game_object::kHeading);
                for (int i = 0; i < 2 && t > half; i++) t -= half + half;
                for (int i = 0; i < 2 && t < -half; i++) t += half + half;
                if (t > 0.0) {
                    post_input(a, kTurnLeft, 0x000B6F04);
                } else if (t < 0.0) {
                    post_input(a, kTurnRight, 0x000B6F05);
                }
            }
            vavodo_locals_release(mark);
        }
    }
    vavodo_ret(4);
}

// Watch the brain's target: event 63 on the subject's brain once the
// target's validity test (slot +0xA0) fails.
void sub_000B7090() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    if (running(h, m, 0x000B7091)) {
        const uint32_t x = rd32(rd32(m + kind_message::kBrain) + brain::kTarget);
        const uint32_t a = rd32(m + record::kSender);
        if (x && a && is_character(a) && is_character(x)) {
            g_ecx = x;
            vavodo_vcall(x, kValiditySlot, 0x000B7092);
            if (!(g_eax & 0xFF)) {
                if (const uint32_t ab = rd32(a + brain::kInActor)) {
                    g_ecx = ab + brain::kFlagMask;
                    vavodo_call_args(sub_00055C70, 0x000B7093, {kTargetInvalid});
                }
            }
        }
    }
    vavodo_ret(4);
}

// Hold: on its end the brain stops (input 9), the owner's incoming combat
// message is released, bit 0x10000 of the brain is cleared and the notify
// value posted; a stop request ends it.
void sub_000B6E40() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    if (update_opening(h, m, 0x000B6E41)) {
        const uint32_t b = rd32(m + kind_message::kBrain);
        g_ecx = b;
        vavodo_call(sub_00053BC0, 0x000B6E42);
        const uint32_t owner = rd32(b + brain::kOwner);
        const uint32_t c = rd32(owner + kIncomingCombat);
        if (c && (rd32(c + record::kFlags) & kKindMask) == kCombatKind) {
            wr8(c + kCombatByteA, 0);
            wr8(c + kCombatByteB, 0);
            wrf(c + kCombatFloat, 0.0f);
            if (rd32(c + record::kSender) == rd32(kPlayerCharacter)) wrf(c + kCombatPlayerFloat, 0.0f);
        }
        wr32(b + brain::kFlags, rd32(b + brain::kFlags) & ~kBrainReleased);
        if (const uint32_t notify = rd32(m + record::kNotify)) {
            g_ecx = kMessageQueue;
            vavodo_call_args(sub_000C7100, 0x000B6E43, {owner, notify});
        }
    } else {
        const uint32_t flags = rd32(m + record::kFlags);
        if (flags & record::kStopRequest)
            wr32(m + record::kFlags, (flags & ~(record::kStopRequest | record::kEnded)) | record::kEnded);
    }
    vavodo_ret(4);
}

// Repeated input: the id at +0x1C posted every frame, the last one in the
// frame the message ends.
void sub_000B6EC0() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    if (update_opening(h, m, 0x000B6EC1)) wr32(m + record::kFlags, rd32(m + record::kFlags) | record::kEnded);
    const uint32_t owner = rd32(rd32(m + kind_message::kBrain) + brain::kOwner);
    post_input(owner, rd32(m + kRepeatedInput), 0x000B6EC2);
    vavodo_ret(4);
}
