// The actor script helpers: each finds one component inside an actor (its
// combat tracker, input, brain or flag mask), or one kind handler of the
// pool, and forwards its arguments there, posts a message or sets a flag.
#include "guest/actors/script_helpers.h"

#include "guest/actors/message_queue.h"

using namespace actors;
using namespace actors::script_helper;

namespace {

constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kCharacterFlags = 0x49C, kHelperFlag = 0x10, kObjectCollision = 0x20;
constexpr uint32_t kTurnScale = 0x0043C604, kLockScale = 0x001702F8;
constexpr uint32_t kOwnerRange = 0x344;
constexpr uint32_t kBrainWordF8 = 0xF8, kBrainWordFC = 0xFC, kBrainWord24 = 0x24;

uint32_t arg(uint32_t k) {
    return vavodo_arg(k);
}
uint32_t flag_mask_of(uint32_t a) {
    return brain_of(a) + brain::kFlagMask;
}
void set_bits(uint32_t at, uint32_t bits, bool on) {
    wr32(at, on ? rd32(at) | bits : rd32(at) & ~bits);
}

}  // namespace

void sub_000C5E40() {
    activate(0);
}

// (actor, vector A, vector B, p10, p11): eax and edx the two vectors'
// addresses in the argument area at the call.
void sub_000C5E60() {
    const uint32_t a = arg_address(1), b = arg_address(5);
    g_eax = a;
    g_edx = b;
    forward(sub_000C2760, tracker_of(arg(0)), 0x000C5E61, {a, b, arg(9), arg(10)}, 44);
}

void sub_000C5EC0() {
    forward(sub_000C2B10, tracker_of(arg(0)), 0x000C5EC1, {arg(1), arg(2), arg(3), arg(4), arg(5), arg(6)}, 28);
}

void sub_000C5EF0() {
    forward(sub_000C2B60, tracker_of(arg(0)), 0x000C5EF1, {arg_address(1), arg(5), arg(6), arg(7)}, 32);
}

void sub_000C5F40() {
    forward(sub_000C2C80, tracker_of(arg(0)), 0x000C5F41, {arg(1), arg(2), arg(3)}, 16);
}

void sub_000C5F70() {
    forward(sub_000C2BB0, tracker_of(arg(0)), 0x000C5F71, {arg(1), arg(2), arg(3)}, 16);
}

void sub_000C5FA0() {
    forward(sub_000C2C10, tracker_of(arg(0)), 0x000C5FA1, {arg(1), arg(2), arg(3), arg(4)}, 20);
}

// (recipient, sender): message type 50.
void sub_000C5FD0() {
    forward(sub_000C7030, kMessageQueue, 0x000C5FD1, {50, arg(0), arg(1), 0}, 8);
}

// (actor, target): a move order against the target; nothing for 0.
void sub_000C6010() {
    const uint32_t target = arg(1);
    if (!target) {
        g_eax = 0;
        return vavodo_ret(8);
    }
    forward(sub_00054410, brain_of(arg(0)), 0x000C6011, {target, vavodo_bits(100.0f), 3, vavodo_bits(10.0f)}, 8);
}

void sub_000C6040() {
    wr32(brain_of(arg(0)) + kBrainWordF8, arg(1));
    vavodo_ret(8);
}

void sub_000C6060() {
    forward(sub_00053E60, brain_of(arg(0)), 0x000C6061, {0}, 4);
}

void sub_000C6080() {
    wr32(brain_of(arg(0)) + kBrainWord24, arg(1));
    vavodo_ret(8);
}

void sub_000C60A0() {
    g_eax = rd32(brain_of(arg(0)) + kBrainWord24);
    vavodo_ret(4);
}

void sub_000C60B0() {
    wr32(brain_of(arg(0)) + kBrainWordFC, arg(1));
    vavodo_ret(8);
}

// (character): its routine; like every member it pops its argument.
void sub_000C60F0() {
    forward(sub_00080610, arg(0), 0x000C60F1, {}, 4);
}

void sub_000C6100() {
    forward(sub_00080620, arg(0), 0x000C6101, {}, 4);
}

void sub_000C6110() {
    forward(sub_00080630, arg(0), 0x000C6111, {arg(1)}, 8);
}

void sub_000C6130() {
    forward(sub_00080660, arg(0), 0x000C6131, {arg(1)}, 8);
}

// (actor, bit): eax 1 when the bit was free and is now set.
void sub_000C6150_gen() {
    forward(sub_00055C70, flag_mask_of(arg(0)), 0x000C6151, {arg(1)}, 8);
}

void sub_000C6170() {
    forward(sub_00055CB0, flag_mask_of(arg(0)), 0x000C6171, {arg(1)}, 8);
}

// (actor): hold and release, nothing for an actor without a brain.
void sub_000C6190() {
    if (const uint32_t b = brain_of(arg(0))) {
        g_ecx = b;
        vavodo_call(sub_00053C20, 0x000C6191);
    }
    vavodo_ret(4);
}

void sub_000C61B0() {
    if (const uint32_t b = brain_of(arg(0))) {
        g_ecx = b;
        vavodo_call(sub_00053C40, 0x000C61B1);
    }
    vavodo_ret(4);
}

void sub_000C61D0() {
    forward(sub_00053C50, brain_of(arg(0)), 0x000C61D1, {arg(1), arg(2), arg(3), arg(4), arg(5), arg(6)}, 28);
}

// (character, value, p3): the value scaled by the game's turn scale.
void sub_000C6200() {
    const float v = vavodo_f32(static_cast<double>(vavodo_argf(1)) * rdf(kTurnScale));
    forward(sub_000802C0, arg(0), 0x000C6201, {vavodo_bits(v), arg(2)}, 12);
}

// (character, p2 .. p7): p5 and p7 as 0 or 1, a seventh word 0.
void sub_000C6220() {
    forward(sub_00086580, arg(0), 0x000C6221,
            {arg(1), arg(2), arg(3), arg(4) ? 1u : 0u, arg(5), arg(6) ? 1u : 0u, 0}, 28);
}

void sub_000C6260() {
    forward(sub_00053E00, brain_of(arg(0)), 0x000C6261, {arg(1)}, 8);
}

// (): the player's tracker routine.
void sub_000C6280() {
    g_ecx = tracker_of(rd32(kPlayer));
    vavodo_jump(sub_000C28E0);
}

void sub_000C62A0() {
    g_ecx = tracker_of(arg(0));
    vavodo_call(sub_000C2880, 0x000C62A1);
    vavodo_ret(4);
}

void sub_000C62C0() {
    g_ecx = tracker_of(arg(0));
    vavodo_call(sub_000BF8F0, 0x000C62C1);
    vavodo_ret(4);
}

// (sender): every message of the sender cancelled by the pool.
void sub_000C62E0() {
    g_ecx = kActorMessagePool;
    vavodo_jump(sub_000C8060);
}

void sub_000C63A0() {
    forward(sub_00053090, input_of(arg(0)), 0x000C63A1, {arg(1)}, 8);
}

// (actor, target, range): the brain's approach order with (target or the
// brain's new target, 0, range or the owner's range); it pops the three.
void sub_000C63C0() {
    const uint32_t b = brain_of(arg(0));
    if (vavodo_argf(2) == rdf(kZeroConstant)) wr32(arg_address(2), rd32(rd32(b + brain::kOwner) + kOwnerRange));
    const uint32_t target = arg(1);
    wr32(arg_address(1), 0);
    wr32(arg_address(0), target ? target : rd32(b + brain::kTarget));
    g_ecx = b;
    vavodo_jump(sub_00053D50);
}

void sub_000C6420() {
    forward(sub_000530D0, input_of(arg(0)), 0x000C6421, {arg(1)}, 8);
}

// (actor, vector, p6 .. p10): the vector copied by value; eax its copy's
// address at the call.
void sub_000C6440() {
    const uint32_t b = brain_of(arg(0));
    const uint32_t words[] = {arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7), arg(8), arg(9)};
    g_eax = g_esp - 4 * 9;
    forward(sub_00053CC0, b, 0x000C6441,
            {words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8]}, 40);
}

void sub_000C6490() {
    set_bits(arg(0) + kCharacterFlags, kHelperFlag, true);
    vavodo_ret(4);
}

void sub_000C64A0() {
    set_bits(arg(0) + kCharacterFlags, kHelperFlag, false);
    vavodo_ret(4);
}

namespace {
// (p1, p2, p3): the kind-1 poster with (p1, p3, p2, last).
void kind1_post(uint32_t last, uint32_t return_address) {
    const uint32_t h = handler_of_kind(1);
    if (!h) {
        g_eax = 0;
        return vavodo_ret(12);
    }
    forward(sub_000C2DE0, h, return_address, {arg(0), arg(2), arg(1), last}, 12);
}
}  // namespace

void sub_000C66E0() {
    kind1_post(1, 0x000C66E1);
}

void sub_000C6700() {
    kind1_post(0, 0x000C6701);
}

// (actor, time): attacks locked out for the scaled time.
void sub_000C6720() {
    const float t = vavodo_f32(static_cast<double>(vavodo_argf(1)) * rdf(kLockScale));
    forward(sub_00053600, input_of(arg(0)), 0x000C6721, {vavodo_bits(t), 4096, 0}, 8);
}

// (p1 .. p8): the attack-box start with words 5 and 6 swapped, a ninth 0.
void sub_000C6750() {
    const uint32_t h = handler_of_kind(25);
    if (!h) {
        g_eax = 0;
        return vavodo_ret(32);
    }
    forward(sub_000BA020, h, 0x000C6751, {arg(0), arg(1), arg(2), arg(3), arg(5), arg(4), arg(6), arg(7), 0}, 32);
}

// (sender): the sender's attack boxes cancelled, but those of sub-kind 0x200.
void sub_000C6790() {
    const uint32_t sender = arg(0);
    if (const uint32_t h = handler_of_kind(25)) {
        for (uint32_t m = rd32(h + handler::kHead); m; m = rd32(m + record::kNext)) {
            const uint32_t flags = rd32(m + record::kFlags);
            if (rd32(m + record::kSender) != sender || (flags & record::kRuleMask) == record::kRuleTimed) continue;
            wr32(m + record::kFlags, flags | record::kEnded);
            wr16(h + handler::kCount, static_cast<uint16_t>(rd16(h + handler::kCount) - 1));
        }
    }
    vavodo_ret(4);
}

void sub_000C67A0() {
    set_bits(arg(0) + game_object::kFlags, kObjectCollision, true);
    vavodo_ret(4);
}

void sub_000C67B0() {
    set_bits(arg(0) + game_object::kFlags, kObjectCollision, false);
    vavodo_ret(4);
}

void sub_000C67C0() {
    pass_to_handler(28, sub_000BEF90, 20);
}

void sub_000C67D0() {
    pass_to_handler(31, sub_000BF000, 24);
}

// (p1, p2, vector, p7, p8): handler 33's start with the vector by value.
void sub_000C6830() {
    const uint32_t h = handler_of_kind(33);
    if (!h) {
        g_eax = 0;
        return vavodo_ret(32);
    }
    forward(sub_000BF650, h, 0x000C6831, {arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7)}, 32);
}

void sub_000C6880() {
    pass_to_handler(36, sub_000B8DB0, 24);
}

void sub_000C6890() {
    pass_to_handler(36, sub_000B8AA0, 8);
}

void sub_000C68A0() {
    pass_to_handler(37, sub_000C2D30, 16);
}

void sub_000C68B0() {
    pass_to_handler(37, sub_000C2D80, 4);
}

void sub_000C68C0() {
    pass_to_handler(37, sub_000C2DB0, 4);
}

void sub_000C68D0() {
    pass_to_handler(38, sub_000B8BB0, 28);
}

void sub_000C68E0() {
    pass_to_handler(38, sub_000B88E0, 4);
}

void sub_000C68F0() {
    pass_to_handler(38, sub_000B8910, 4);
}
