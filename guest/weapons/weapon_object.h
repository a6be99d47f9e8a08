// Layout of the WeaponObject record: weapons that characters carry, props and
// breakable objects of a level, gates and the like. Drawn from static mesh
// sets or an animated model, it can be hit, damaged and shattered. The class
// derives from Entity (guest/weapons/entity.h); its own fields start at
// +0x410 and the last one in use is +0x5F2.
#pragma once
#include <cstdint>

#include "guest/weapons/entity.h"

namespace weapon_object {

constexpr uint32_t kVtable = 0x00174980;
constexpr uint32_t kBytes = 0x600;              // 1536, from the game pool

// Inherited fields the class uses beyond the game object's (game_object.h)
// and the entity's (entity.h).
constexpr uint32_t kSweepKind = 0x2A0;          // 1 at construction, 3 = two shapes
constexpr uint32_t kSceneTuning = 0x2A8;        // f32, -1.0 at construction
constexpr uint32_t kSceneExtent = 0x2AC;        // the sweep's result word
constexpr uint32_t kBoundsMin = 0x2CC;          // 4 f32
constexpr uint32_t kBoundsMax = 0x2DC;          // 4 f32
constexpr uint32_t kZoneIndex = 0x2EC;
constexpr uint32_t kPropType = 0x2F0;           // data table B id, -1 none
constexpr uint32_t kHealth = 0x2FC;

// The class's own fields.
constexpr uint32_t kColour = 0x410;             // r, g, b, a
constexpr uint32_t kEventOwner = 0x420;
constexpr uint32_t kEventKey = 0x424;           // two words
constexpr uint32_t kEventFlag = 0x42C;          // u8
constexpr uint32_t kHome = 0x430;               // x, y, z, w
constexpr uint32_t kSweep = 0x440;              // embedded SweepRecord
constexpr uint32_t kFade = 0x570;               // f32, 1.0 opaque
constexpr uint32_t kRoleMask = 0x574;           // bit r: attackers of role r hurt it
constexpr uint32_t kModelNode = 0x578;
constexpr uint32_t kModelResourceA = 0x57C;
constexpr uint32_t kModelResourceB = 0x580;
constexpr uint32_t kMeshResource = 0x584;
constexpr uint32_t kDamagedResources = 0x588;   // three words
constexpr uint32_t kAttachResource = 0x594;
constexpr uint32_t kResource598 = 0x598;        // passed as its address + 4
constexpr uint32_t kResource59C = 0x59C;        // passed as its address + 4
constexpr uint32_t kSecondDrawResource = 0x5A0;
constexpr uint32_t kPartWordsA = 0x5A4;         // four words
constexpr uint32_t kPartWordsB = 0x5B4;         // four words
constexpr uint32_t kMeshSet = 0x5C4;
constexpr uint32_t kDamagedSets = 0x5C8;        // three words
constexpr uint32_t kAttachSet = 0x5D4;
constexpr uint32_t kAttachEffect = 0x5D8;       // i32, -1 none (and no object array)
constexpr uint32_t kPointMatrices = 0x5DC;      // count x 64 bytes
constexpr uint32_t kPointObjects = 0x5E0;       // count x 4 bytes
constexpr uint32_t kExpiryClock = 0x5E4;        // f32
constexpr uint32_t kLifetime = 0x5E8;           // f32
constexpr uint32_t kFlags = 0x5EC;
constexpr uint32_t kMeshState = 0x5F0;          // i8, 0..2
constexpr uint32_t kPartState = 0x5F1;          // i8, 0..3
constexpr uint32_t kBreakEffect = 0x5F2;        // i8, 1..4

constexpr uint32_t kDamagedSetCount = 3;
constexpr uint32_t kPartWordCount = 4;
constexpr uint32_t kPointMatrixBytes = 64;
constexpr uint32_t kModelNodeBytes = 0x1B0;
constexpr uint32_t kResourceSetWord = 0x0C;     // a resource's set word
constexpr uint32_t kSetCountWord = 0x0C;        // a set's entry count
constexpr int32_t kNoAttachEffect = -1;
constexpr uint32_t kRoleWithoutWorldRecord = 22;
constexpr uint32_t kRoleWithZone = 7;
constexpr uint32_t kInitialRoleMask = 0x0080000E;

// Bits of the weapon flags +0x5EC.
namespace flag {
constexpr uint32_t kDamageable = 0x1;
constexpr uint32_t kRelit = 0x2;
constexpr uint32_t kDamagedMesh = 0x4;
constexpr uint32_t kScript = 0x8;
constexpr uint32_t kExpiring = 0x10;
constexpr uint32_t kFactory = 0x20;
constexpr uint32_t kCleared40 = 0x40;
constexpr uint32_t kSampleMoves = 0x80;
constexpr uint32_t kHitAtHome = 0x100;
constexpr uint32_t kDrawMode = 0x600;           // bits 9-10
constexpr uint32_t kDrawModeShift = 9;
}  // namespace flag

// Draw modes (flag bits 9-10).
namespace draw_mode {
constexpr uint32_t kMeshes = 0;
constexpr uint32_t kModel = 1;                  // or the shattered pieces
constexpr uint32_t kHidden2 = 2;
constexpr uint32_t kHidden3 = 3;
}  // namespace draw_mode

// Bits of the attacker-role mask with script setters.
namespace role_bit {
constexpr uint32_t kRole1 = 0x2;
constexpr uint32_t kRole2 = 0x4;
constexpr uint32_t kRole3 = 0x8;
constexpr uint32_t kRole23 = 0x800000;
}  // namespace role_bit

// Virtual slots the class's routines call on a weapon object.
namespace slot {
constexpr uint32_t kSetPosition = 0x28;
constexpr uint32_t kActivate = 0x30;
constexpr uint32_t kVisibility = 0x34;
constexpr uint32_t kAttach = 0x40;
constexpr uint32_t kApplyColour = 0x44;
constexpr uint32_t kApplySample = 0x48;
constexpr uint32_t kLastPosition = 0x58;
constexpr uint32_t kEndStepA = 0x6C;
constexpr uint32_t kDie = 0x90;
constexpr uint32_t kHealth = 0x98;
constexpr uint32_t kEndStepB = 0xB4;
constexpr uint32_t kDamage = 0xA8;
constexpr uint32_t kGroundSample = 0xC0;
}  // namespace slot

// Globals and image words.
constexpr uint32_t kExistFlag = 0x001B0C21;     // byte: drawing is off while 0
constexpr uint32_t kModelHeadingOffset = 0x00174978;  // f32
constexpr uint32_t kZoneTable = 0x0041F428;
constexpr uint32_t kAnimTicksPerSecond = 0x00172554;  // f32
constexpr uint32_t kExpiryFadeStart = 0x0018AC34;     // f32, fraction of the lifetime
constexpr uint32_t kFadeStart = 0x0018AC38;           // f32
constexpr uint32_t kHazardThreshold = 0x0018AC58;     // f32
constexpr uint32_t kProbeLength = 0x00174118;         // f32
constexpr uint32_t kProbeHitScaleZ = 0x00174114;      // f32

inline uint32_t draw_mode_of(uint32_t flags) {
    return (flags & flag::kDrawMode) >> flag::kDrawModeShift;
}

}  // namespace weapon_object
