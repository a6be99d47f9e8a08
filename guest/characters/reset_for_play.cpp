// Making a constructed character ready for play: the body member built
// from the character's resources and placed at it, the input linked to
// the body, the character snapped to the floor, the combat tracker
// restarted, a world record and the per-life fields cleared; and carrying
// an object in a body slot.
#include "guest/actors/actor_layout.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kNodeBytes = 0x1B0;
constexpr uint32_t kHeadingTurn = 0x001742BC;  // f32 added to the heading
constexpr uint32_t kActorBit200 = 0x200;
constexpr uint32_t kBrainWordFC = 0xFC;
constexpr uint32_t kTrackerLastA = 0x160, kTrackerLastB = 0x164;
constexpr uint32_t kMinusOneBits = 0xBF800000;
constexpr uint32_t kOneBits = 0x3F800000;

uint32_t payload(uint32_t resource) { return resource != 0 ? resource + 4 : 0; }
}  // namespace

// ecx character: the entity's reset, then a body member of the character's
// five resources at its place and heading, linked to the input; eax the
// link's answer. A pool without room leaves body 0 (logged) and eax 0;
// pops 0.
void sub_000863A0() {
    const uint32_t c = g_ecx;
    vavodo_call(sub_0008C470, 0x000863A1);
    wr32(c + character::kMotionTime, 0);
    vavodo_call_cdecl(sub_000E6B50, 0x000863A2, {kNodeBytes});
    uint32_t body = 0;
    if (g_eax != 0) {
        g_ecx = g_eax;
        vavodo_call(sub_00026A30, 0x000863A3);
        body = g_eax;
    }
    wr32(c + character::kBody, body);
    if (body == 0) {
        VAVODO_LOG_ONCE("[CHAR] no body for character %08X\n", c);
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t r = c + character::kResources;
    g_ecx = body;
    vavodo_call_args(sub_00025980, 0x000863A4,
                     {rd32(r), rd32(r + 4), payload(rd32(r + 8)), payload(rd32(r + 12)), payload(rd32(r + 16))});
    wr32(body, c);
    const uint32_t p = c + game_object::kPosition;
    g_ecx = body;
    vavodo_call_args(sub_00025DC0, 0x000863A5, {rd32(p), rd32(p + 4), rd32(p + 8)});
    const float heading =
        vavodo_f32(static_cast<double>(rdf(c + game_object::kHeading)) + static_cast<double>(rdf(kHeadingTurn)));
    g_ecx = body;
    vavodo_call_args(sub_00025E50, 0x000863A6, {vavodo_bits(heading)});
    g_ecx = c + character::kInput;
    vavodo_call_args(sub_00053550, 0x000863A7, {body});
    wr8(c + character::kLockFlags, 0);
    vavodo_ret();
}

// ecx character: slot 0, ready for play (see above); stops after the body
// set-up when no body could be made; pops 0.
void sub_00082D70_gen() {
    const uint32_t c = g_ecx;
    vavodo_call(sub_000863A0, 0x00082D71);
    if (rd32(c + character::kBody) == 0) {
        vavodo_ret();
        return;
    }
    wr32(c + game_object::kFlags, rd32(c + game_object::kFlags) | kActorBit200);
    g_ecx = c;
    vavodo_call(sub_000819D0, 0x00082D72);
    g_ecx = rd32(c + character::kBody);
    vavodo_call(sub_000263F0, 0x00082D73);
    wrf(c + character::kModelExtent, vavodo_f32(vavodo_fpop()));
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call(sub_000C2700, 0x00082D74);
    wr32(c + kTrackerLastA, 0);
    wr32(c + kTrackerLastB, 0);
    g_ecx = c + actors::actor::kCombatTracker;
    vavodo_call(sub_000C2640, 0x00082D75);
    for (uint32_t field : {character::kField498, character::kStandingOn, character::kLinkedCharacter,
                           character::kHitSource, character::kKillCredited})
        wr32(c + field, 0);
    wr8(c + character::kKilledByPlayer, 0);
    wr32(c + character::kField4AC, 0xFFFFFFFF);
    vavodo_call_cdecl(sub_00042ED0, 0x00082D76, {c});
    wr32(c + game_object::kWorldRecord, g_eax);
    wr32(c + character::kWindowOpenTimer, kMinusOneBits);
    wr32(c + character::kWindowCloseTimer, kMinusOneBits);
    wr32(c + character::kGrabPartner, 0);
    wr8(c + character::kBurning, 0);
    wr8(c + character::kStatusActive, 0);
    wr32(c + character::kTypeEffectTimer, 0);
    wr32(c + character::kBurnTickTime, 0);
    wr32(c + character::kRenderRecordIndex, 0xFFFFFFFF);
    wr8(c + character::kField500, 0);
    wr32(c + character::kTimeSinceHit, 0);
    wr32(c + character::kCharFlags, (rd32(c + character::kCharFlags) & ~0x78000u) | 0x8000u);
    for (uint32_t q : {character::kRotationA, character::kRotationB}) {
        wr32(c + q, 0);
        wr32(c + q + 4, 0);
        wr32(c + q + 8, 0);
        wr32(c + q + 12, kOneBits);
    }
    const uint32_t brain = rd32(c + character::kBrain);
    if (brain != 0) wr32(brain + kBrainWordFC, 0);
    vavodo_ret();
}

// ecx character; (object, key): a carried character gives back its world
// record first; then the object goes into the body slot; pops 8.
void sub_000826A0_gen() {
    const uint32_t c = g_ecx, object = vavodo_arg(0), key = vavodo_arg(1);
    if (rd32(object + game_object::kClassFlags) & game_object::class_flag::kCharacter)
        vavodo_call_cdecl(sub_000430A0, 0x000826A1, {object});
    g_ecx = c;
    vavodo_call_args(sub_00085FB0, 0x000826A2, {object, key});
    vavodo_ret(8);
}
