// Layout of the Character record (0x540 bytes; the three-segment subclass
// 0x560): the class chain's tables of operations, the fields the character
// code uses beyond the game object's (guest/spawning/game_object.h, with the
// class-flag bit of each level) and the table slots it calls.
#pragma once
#include <cstdint>

#include "guest/actors/actor_layout.h"
#include "guest/spawning/game_object.h"
#include "guest/weapons/entity.h"

namespace character {

constexpr uint32_t kBytes = 0x540;
constexpr uint32_t kSubclassBytes = 0x560;

// Tables of operations stamped by each constructor of the chain, base first.
namespace vtable {
constexpr uint32_t kGameObject = game_object::kBaseVtable;  // 0x174CF0
constexpr uint32_t kActor = actors::kActorVtable;
constexpr uint32_t kSceneObject = 0x0017BDF0;
constexpr uint32_t kEntity = entity::kVtable;               // 0x172378
constexpr uint32_t kCharacterBase = 0x001742D8;
constexpr uint32_t kCharacter = 0x001741C0;  // how other code recognises a character
constexpr uint32_t kSubclass = 0x001743C8;
}  // namespace vtable

// Fields (byte offsets from the record's start) past the game object's.
constexpr uint32_t kSweep = 0x170;             // 304-byte sweep record
constexpr uint32_t kSceneField2A0 = 0x2A0;
constexpr uint32_t kTuning = 0x2A8;            // f32, 100.0
constexpr uint32_t kModelExtent = 0x2AC;       // f32, 1.5
constexpr uint32_t kField2B0 = 0x2B0;
constexpr uint32_t kVerticalSpeed = 0x2B4;     // f32, -2.0
constexpr uint32_t kField2C8 = 0x2C8;
constexpr uint32_t kRotationA = 0x2CC;         // 4 f32
constexpr uint32_t kRotationB = 0x2DC;         // 4 f32
constexpr uint32_t kTargetRecordIndex = 0x2EC; // i32, -1 none
constexpr uint32_t kTypeId = entity::kTypeId;
constexpr uint32_t kHealth = entity::kHealth;
constexpr uint32_t kMaxHealth = entity::kMaxHealth;
constexpr uint32_t kAmmo = 0x304;              // i16
constexpr uint32_t kPushStrength = 0x314;
constexpr uint32_t kScriptPoint = 0x394;
constexpr uint32_t kDeathProxy = entity::kDeathProxy;
constexpr uint32_t kWaterHeight = 0x2C0;       // f32 of the Entity level, FLT_MAX when none
constexpr uint32_t kBody = 0x3D0;
constexpr uint32_t kInput = 0x3D8;             // 96-byte input component
constexpr uint32_t kHitDamage = 0x3F0;
constexpr uint32_t kHitAttacker = 0x3F4;
constexpr uint32_t kSelf = 0x438;
constexpr uint32_t kField440 = 0x440;          // i32, -1
constexpr uint32_t kMotionScale = 0x444;       // f32, 1.0
constexpr uint32_t kMotionTime = 0x448;
constexpr uint32_t kResources = 0x44C;         // 5 u32
constexpr uint32_t kResourceCount = 5;
constexpr uint32_t kStance = 0x460;            // 6 or 2
constexpr uint32_t kLockFlags = 0x464;         // u8 +0x464, u8 +0x465
constexpr uint32_t kStateLock = 0x465;
constexpr uint32_t kField466 = 0x466;
constexpr uint32_t kHitVector = 0x470;
constexpr uint32_t kHitOrigin = 0x480;
constexpr uint32_t kTypeEffectTimer = 0x490;
constexpr uint32_t kBrain = 0x494;
constexpr uint32_t kField498 = 0x498;
constexpr uint32_t kCharFlags = 0x49C;
constexpr uint32_t kKind23Message = 0x4A0;
constexpr uint32_t kKind4Message = 0x4A4;
constexpr uint32_t kKind5Message = 0x4A8;
constexpr uint32_t kField4AC = 0x4AC;
constexpr uint32_t kHitKind = 0x4B0;
constexpr uint32_t kField4B4 = 0x4B4;
constexpr uint32_t kGrabPartner = 0x4B8;
constexpr uint32_t kLinkedCharacter = 0x4BC;
constexpr uint32_t kHitSource = 0x4C0;
constexpr uint32_t kEffectIds = 0x4C4;         // 8 u32, the first 7 cleared
constexpr uint32_t kStatusEffectId = 0x4E4;
constexpr uint32_t kBurnTickTime = 0x4E8;
constexpr uint32_t kBurning = 0x4EC;
constexpr uint32_t kStatusActive = 0x4ED;
constexpr uint32_t kBlastHandled = 0x4EE;
constexpr uint32_t kField4EF = 0x4EF;
constexpr uint32_t kWoundsActive = 0x4F0;
constexpr uint32_t kWoundKeys = 0x4F4;
constexpr uint32_t kWoundsShown = 0x4F8;
constexpr uint32_t kWoundKeyCount = 0x4F9;
constexpr uint32_t kNearDeathShown = 0x4FA;
constexpr uint32_t kRenderRecordIndex = 0x4FC;
constexpr uint32_t kField500 = 0x500;
constexpr uint32_t kMotionRecord = 0x504;      // 32 bytes
constexpr uint32_t kMotionRecordTime = 0x504;
constexpr uint32_t kMotionRecordSide = 0x508;
constexpr uint32_t kMotionRecordForward = 0x50C;
constexpr uint32_t kMotionRecordOwner = 0x510;
constexpr uint32_t kMotionRecordRotation = 0x514;
constexpr uint32_t kField525 = 0x525;
constexpr uint32_t kKilledByPlayer = 0x526;
constexpr uint32_t kWindowOpenTimer = 0x528;   // f32, -1.0
constexpr uint32_t kWindowCloseTimer = 0x52C;  // f32, -1.0
constexpr uint32_t kWaterLevel = 0x530;        // f32, FLT_MAX when none
constexpr uint32_t kTimeSinceHit = 0x534;
constexpr uint32_t kKillCredited = 0x538;
constexpr uint32_t kStandingOn = 0x53C;

// Bits of charFlags +0x49C.
namespace char_flag {
constexpr uint32_t kHitReactions = 0x40;
constexpr uint32_t kNoRouteDistance = 0x200;
constexpr uint32_t kDeepWater = 0x800;
constexpr uint32_t kTypeEffect = 0x8000;
constexpr uint32_t kHeadTurn = 0x20000;
}  // namespace char_flag

// Roles +0x114 the character code tests.
namespace role {
constexpr uint32_t kOne = 1;
constexpr uint32_t kTwo = 2;
constexpr uint32_t kThree = 3;
constexpr uint32_t kTwentyThree = 23;
}  // namespace role

// Slots of the table of operations (byte offsets).
namespace slot {
constexpr uint32_t kReset = 0x00;
constexpr uint32_t kUpdate = 0x04;          // f32 dt; pops 4
constexpr uint32_t kPoint24 = 0x24;         // the point other characters measure to
constexpr uint32_t kSetPosition = 0x28;     // 3 f32
constexpr uint32_t kSetOrientation = 0x2C;  // 3 dwords
constexpr uint32_t kShow = 0x30;            // one flag
constexpr uint32_t kPlacementNotice = 0x34;
constexpr uint32_t kTakeOwner = 0x40;
constexpr uint32_t kSetPositionVector = 0x44;
constexpr uint32_t kSetOrientationFull = 0x48;
constexpr uint32_t kMessage = 0x54;         // type, message
constexpr uint32_t kRefresh = 0x58;
constexpr uint32_t kShowPosition = 0x64;
constexpr uint32_t kShowOrientation = 0x68;
constexpr uint32_t kRefreshA = 0x6C;
constexpr uint32_t kReportPoint = 0x84;
constexpr uint32_t kDie = 0x90;
constexpr uint32_t kHealthQuery = 0x98;
constexpr uint32_t kTypeEffectAllowed = 0xA0;
constexpr uint32_t kMaxHealthQuery = 0xA4;
constexpr uint32_t kDamage = 0xA8;          // amount, kind; pops 8
constexpr uint32_t kSlotAC = 0xAC;
constexpr uint32_t kRefreshB = 0xB4;
constexpr uint32_t kHeldMotion = 0xC0;      // four output pointers
constexpr uint32_t kAttachAtKey = 0xC4;     // object, key
}  // namespace slot

// Image words and globals the constructors read.
constexpr uint32_t kBaseCtorHandler = 0x0010837E;
constexpr uint32_t kCtorHandler = 0x00108358;
constexpr uint32_t kDebugName = 0x001742C0;   // the name word passed to the debug tree
constexpr uint32_t kPublishOnce = 0x001B0BFC; // byte, cleared at the first character
constexpr uint32_t kPublishedValue = 0x00438324;

// The body (ModelNode at +0x3D0) and its attachment table: 32 entries of
// 8 bytes, the attached object at +0, a key whose upper half (+6) is 0 for
// an ordinary attachment.
namespace body {
constexpr uint32_t kModel = 0x04;
constexpr uint32_t kHeading = 0x50;
constexpr uint32_t kVector = 0x54;          // 4 x f32
constexpr uint32_t kNodePosition = 0x64;    // x, y, z, 1.0
constexpr uint32_t kAttachments = 0x74;
constexpr uint32_t kAttachmentBytes = 8;
constexpr uint32_t kAttachmentKeyHigh = 6;  // u16
constexpr uint32_t kAttachmentSlots = 32;
constexpr uint32_t kLiveAttachments = 0x174;  // i32
constexpr uint32_t kAttachmentKey = 4;        // u16 compared by the keyed walks
}  // namespace body

// The body's live attachment count bounded by the table: a larger count is
// refused (logged once) and only the table's entries are walked.
uint32_t live_attachments(uint32_t body);

inline uint32_t attachment_entry(uint32_t body, uint32_t i) {
    return body + body::kAttachments + i * body::kAttachmentBytes;
}

}  // namespace character
