// The character class's two constructors: the character base over the
// entity (input component, model resources, stance, the one-time debug
// publication) and the character itself (motion record, hit, effect and
// link fields). Each opens the constructor's exception record around its
// base's constructor.
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

using namespace character;

namespace {
const uint32_t kOneBits = 0x3F800000;         // 1.0f
const uint32_t kOneAndHalfBits = 0x3FC00000;  // 1.5f
const uint32_t kMinusOneBits = 0xBF800000;    // -1.0f
const uint32_t kHundredBits = 0x42C80000;     // 100.0f
const uint32_t kFltMaxBits = 0x7F7FFFFF;
const uint32_t kStateOutside = 0xFFFFFFFF;

void close_record(uint32_t record) {
    vavodo_seh_unlink(record);
    g_esp = record + 12;
}
}  // namespace

// ecx this: the character base; eax this; pops 0.
void sub_00085EC0() {
    const uint32_t c = g_ecx;
    const uint32_t record = vavodo_seh_link(kBaseCtorHandler, kStateOutside);
    g_ecx = c;
    vavodo_call(sub_0008CF70, 0x00085EC1);
    wr32(c + game_object::kVtable, vtable::kCharacterBase);
    g_ecx = c + kInput;
    vavodo_call(sub_00052FB0, 0x00085EC2);
    vavodo_seh_state(record, 0);
    wr32(c + game_object::kClassFlags, rd32(c + game_object::kClassFlags) | game_object::class_flag::kCharacterBase);
    wr32(c + kBody, 0);
    for (uint32_t i = 0; i < kResourceCount; i++) wr32(c + kResources + 4 * i, 0);
    wr32(c + kStance, 6);
    wr32(c + kMotionScale, kOneBits);
    wr32(c + kField440, 0xFFFFFFFF);
    wr32(c + kSelf, c);
    wr32(c + kModelExtent, kOneAndHalfBits);
    wr8(c + kLockFlags, 0);
    wr8(c + kStateLock, 0);
    wr8(c + kField466, 0);
    if (rd8(kPublishOnce) != 0) {
        wr8(kPublishOnce, 0);
        vavodo_call_cdecl(sub_000E4E00, 0x00085EC3, {rd32(kDebugName), kPublishedValue});
    }
    close_record(record);
    g_eax = c;
    vavodo_ret();
}

// ecx this (0x540 bytes of pool memory): the character; eax this; pops 0.
void sub_00082C10() {
    const uint32_t c = g_ecx;
    const uint32_t record = vavodo_seh_link(kCtorHandler, kStateOutside);
    g_ecx = c;
    vavodo_call(sub_00085EC0, 0x00082C11);
    wr32(c + game_object::kVtable, vtable::kCharacter);
    vavodo_seh_state(record, 0);
    wr32(c + kMotionRecordSide, 0);
    wr32(c + kMotionRecordForward, 0);
    wr32(c + kMotionRecordTime, 0);
    g_ecx = c + kMotionRecordRotation;
    vavodo_call(sub_000F8380, 0x00082C12);
    wr32(c + kMotionRecordOwner, c);
    wr32(c + game_object::kClassFlags, rd32(c + game_object::kClassFlags) | game_object::class_flag::kCharacter);
    wr32(c + kTypeEffectTimer, 0);
    wr8(c + kField525, 0);
    for (uint32_t at : {kBrain, kField498, kCharFlags, kKind23Message, kStandingOn, kField4AC, kHitKind}) wr32(c + at, 0);
    wr8(c + kField4EF, 0);
    for (uint32_t at : {kField4B4, kGrabPartner, kLinkedCharacter, kHitSource}) wr32(c + at, 0);
    wr8(c + kKilledByPlayer, 0);
    wr32(c + kKillCredited, 0);
    wr8(c + kBurning, 0);
    wr8(c + kStatusActive, 0);
    for (uint32_t i = 0; i < 7; i++) wr32(c + kEffectIds + 4 * i, 0);
    wr32(c + kStatusEffectId, 0);
    wr8(c + kBlastHandled, 0);
    wr32(c + kWaterLevel, kFltMaxBits);
    wr32(c + kField2C8, 0);
    g_ecx = c;
    vavodo_call_args(sub_000DD4F0, 0x00082C13, {1});
    wr32(c + kWindowOpenTimer, kMinusOneBits);
    wr32(c + kWindowCloseTimer, kMinusOneBits);
    wr8(c + kWoundsActive, 0);
    wr8(c + kWoundsShown, 0);
    wr8(c + kWoundKeyCount, 0);
    wr8(c + kNearDeathShown, 0);
    wr32(c + kWoundKeys, 0);
    wr32(c + kTuning, kHundredBits);
    close_record(record);
    g_eax = c;
    vavodo_ret();
}
