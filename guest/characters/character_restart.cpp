// The restart operation of a character: a fresh model scale, its links,
// flags, brain and pending inputs reset, the action messages that restart
// its behaviour, the effects carried on its body stopped, and an enemy's
// restart counted for the current hero.
#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "runtime/vavodo.h"

using guest_words::f;

namespace {
constexpr uint32_t kScaleRange = 0x144;          // f32 of a type record
constexpr uint32_t kC1 = 0x0018AC34, kC2 = 0x0018AC38;
constexpr uint32_t kDropInputs = 0x0019C810;     // 64-bit mask
constexpr uint32_t kDropBrainBits = 0x0019CA10;  // 64-bit mask
constexpr uint32_t kSwitch = 0x001B0C58;         // u8
constexpr uint32_t kKind3 = 0x0049E884, kKind12 = 0x0049E8A8, kKind23 = 0x0049E8D4, kKind24 = 0x0049E8D8;

constexpr uint32_t kRange = 0x308;               // f32 of the Entity level
constexpr uint32_t kField3B0 = 0x3B0;
constexpr uint32_t kPending = character::kInput + 0x08;  // 64 bits
constexpr uint32_t kBrainMovePoint = 0x10, kBrainMask = 0x20, kBrainSetMask = 0x30;
constexpr uint32_t kBrainFC = 0xFC, kBrain100 = 0x100;
constexpr uint32_t kHeldBits = 0x7, kClearedFlags = 0x0007BCE0, kSetFlag = 0x8000;
constexpr uint32_t kRestarts = 0x9C;             // i32 of the hero's progress record
constexpr uint32_t kMinusOneBits = 0xBF800000, kOneBits = 0x3F800000;
constexpr uint32_t kSlotRestartValue = 0x14, kSlotStop = 0x94;
constexpr uint32_t kStopsOnRestart = 0x10, kOwnsEffectGroup = 0x08;

// Both parameters are guest addresses, the mask included. Bits set in the mask are cleared in the
// 64-bit field, one 32-bit half at a time: a low word 0x0F under mask 0x05 leaves 0x0A.
void drop_bits(uint32_t at, uint32_t mask) {
    wr32(at, rd32(at) & ~rd32(mask));
    wr32(at + 4, rd32(at + 4) & ~rd32(mask + 4));
}

// The switch removes one bit, 0x08 for role one and 0x02 for other roles. Role one also carries
// 0x81000000 on top.
uint32_t kind24_word(uint32_t role) {
    const bool on = rd8(kSwitch) != 0;
    if (role == character::role::kOne) return on ? 0x81800086 : 0x8180008E;
    return on ? 0x0080008C : 0x0080008E;
}
}  // namespace

// ecx character: pops 0.
void sub_00080E50_gen() {
    const uint32_t c = g_ecx;
    const int32_t type = static_cast<int32_t>(rd32(c + character::kTypeId));
    // Type -1 has no record to look up, so the scale stays as it is; a failed lookup is logged
    // once and the restart carries on.
    if (type != -1) {
        vavodo_call_cdecl(sub_0006CAB0, 0x00080E51, {static_cast<uint32_t>(type)});
        const uint32_t record = g_eax;
        if (record == 0) {
            VAVODO_LOG_ONCE("[CHARACTER] no record for type %d\n", type);
        } else {
            const double r = guest_words::random_fraction(0x00080E52);
            const double s = f(record + kScaleRange);
            g_ecx = rd32(c + character::kBody);
            // The scale is C2 plus s * (r - C1), a new random offset at each restart. With s 0.2
            // it runs from C2 - 0.2 * C1 at r 0 towards C2 + 0.2 * (1 - C1) as r nears 1; a range
            // of 0 gives exactly C2.
            vavodo_call_args(sub_00026690, 0x00080E53, {guest_words::f32_bits(f(kC2) + (s * r - f(kC1) * s))});
        }
    }
    wr32(c + character::kLinkedCharacter, 0);
    wr32(c + character::kHitSource, 0);
    wr8(c + character::kKilledByPlayer, 0);
    wr32(c + character::kKillCredited, 0);
    const uint32_t brain = rd32(c + character::kBrain);
    g_ecx = brain;
    // The held bits only choose between the two brain calls; the clearing mask below does not
    // contain them, so they outlive the restart.
    vavodo_call((rd32(c + character::kCharFlags) & kHeldBits) != 0 ? sub_00053C20 : sub_00053C40, 0x00080E54);
    // The mask covers 0x40, the window bit, and 0x800, which makes the update post input 58. It
    // also covers 0x8000, which is set again at once: 0x843 becomes 0x8003.
    wr32(c + character::kCharFlags, (rd32(c + character::kCharFlags) & ~kClearedFlags) | kSetFlag);
    wr32(brain + kBrain100, kMinusOneBits);
    // The old inputs go before input 28 is posted below; in the reverse order the mask could take
    // the new one out as well.
    drop_bits(c + kPending, kDropInputs);
    drop_bits(brain + kBrainSetMask, kDropBrainBits);
    g_ecx = c + character::kInput;
    vavodo_call_args(sub_00053090, 0x00080E55, {28});
    g_ecx = brain + kBrainMask;
    vavodo_call_args(sub_00055C70, 0x00080E56, {11});
    // This 0x8000 belongs to the object's flag word, not to the character flags, where the same
    // value was just set.
    wr32(c + game_object::kFlags, rd32(c + game_object::kFlags) & ~0x8000u);
    vavodo_vcall_args(c, kSlotRestartValue, 0x00080E57, {kOneBits});
    g_ecx = rd32(kKind23);
    vavodo_call_args(sub_000B8F50, 0x00080E58, {c, 0});
    // The kind 23 result is kept in the character, in a field the constructor starts at 0; the
    // kind 24 result is not stored.
    wr32(c + character::kKind23Message, g_eax);
    g_ecx = rd32(kKind24);
    vavodo_call_args(sub_000B8E40, 0x00080E59, {c, kind24_word(rd32(c + game_object::kKindCode)), 0});
    g_ecx = brain;
    vavodo_call_args(sub_00053AE0, 0x00080E5A, {0});
    const double range = f(c + kRange);
    g_ecx = c + actors::actor::kCombatTracker;
    // The tracker gets the address of the brain's move point, not a copy, then the range and its
    // double: 10 gives 10 and 20.
    vavodo_call_args(sub_000C27D0, 0x00080E5B,
                     {brain + kBrainMovePoint, rd32(c + kRange), guest_words::f32_bits(2.0 * range), 0});
    g_ecx = rd32(kKind12);
    vavodo_call_args(sub_000B5F70, 0x00080E5C, {brain});
    g_ecx = rd32(kKind3);
    vavodo_call_args(sub_000B5FC0, 0x00080E5D, {brain});
    g_ecx = c;
    vavodo_call(sub_0008C690, 0x00080E5E);
    const uint32_t body = rd32(c + character::kBody);
    // The count is read again on each pass, as stopping an object may change the list.
    for (uint32_t i = 0; i < character::live_attachments(body); ++i) {
        g_ecx = body;
        vavodo_call_args(sub_000261B0, 0x00080E5F, {i});
        const uint32_t o = rd32(g_eax);
        if ((rd32(o + game_object::kClassFlags) & kStopsOnRestart) != 0) vavodo_vcall(o, kSlotStop, 0x00080E60);
        // A separate test, not an alternative: an object with both class bits is stopped first and
        // then has its effect call made.
        if ((rd32(o + game_object::kClassFlags) & kOwnsEffectGroup) != 0) {
            g_ecx = o;
            vavodo_call(sub_0008E700, 0x00080E61);
        }
    }
    wr8(c + character::kBlastHandled, 0);
    wr32(c + kField3B0, 0);
    // Only role three is counted, once per call, so restarting the same character twice adds two.
    if (rd32(c + game_object::kKindCode) == character::role::kThree) {
        vavodo_call(sub_00098EE0, 0x00080E62);
        wr32(g_eax + kRestarts, rd32(g_eax + kRestarts) + 1);
    }
    if (brain != 0) wr32(brain + kBrainFC, 0);
    vavodo_ret();
}
