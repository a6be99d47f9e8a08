// Layout of the Entity record: the class of world objects with hit points,
// a kind and a weapon record from the data tables, death effects and drops.
// Characters, weapon objects, pickups, spawners, camera objects and placed
// emitters derive from it; their own fields start at +0x3D0.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

namespace entity {

constexpr uint32_t kVtable = 0x00172378;
constexpr uint32_t kSceneObjectVtable = 0x0017BDF0;  // the base of sub_000DE660
constexpr uint32_t kEnd = 0x3C4;                     // Entity fields end at +0x3C3
constexpr uint32_t kDerivedStart = 0x3D0;

constexpr uint32_t kSceneTuning = 0x2A8;      // f32, kind +0x160
constexpr uint32_t kSceneExtent = 0x2AC;      // kind +0x9C
constexpr uint32_t kFarLimit = 0x2C0;         // f32, FLT_MAX
constexpr uint32_t kCleared2C4 = 0x2C4;
constexpr uint32_t kCleared2C8 = 0x2C8;
constexpr uint32_t kBoundsMin = 0x2CC;        // 4 f32
constexpr uint32_t kBoundsMax = 0x2DC;        // 4 f32
constexpr uint32_t kZoneIndex = 0x2EC;        // i32, -1 none
constexpr uint32_t kTypeId = 0x2F0;           // kind id, data table B key
constexpr uint32_t kWeaponId = 0x2F4;         // data table G key
constexpr uint32_t kDropKind = 0x2F8;         // 9 = no drop
constexpr uint32_t kHealth = 0x2FC;
constexpr uint32_t kMaxHealth = 0x300;
constexpr uint32_t kAmmo = 0x304;             // i16
constexpr uint32_t kMaxAmmo = 0x306;          // i16
constexpr uint32_t kKindB8 = 0x308;           // f32, 80.0
constexpr uint32_t kKindBC = 0x30C;           // f32, 1.0
constexpr uint32_t kKindC0 = 0x310;
constexpr uint32_t kKindC4 = 0x314;
constexpr uint32_t kKindWords = 0x318;        // 15 words from kind +0xC8
constexpr uint32_t kKindBytes = 0x354;        // 2 bytes from kind +0x104
constexpr uint32_t kAngleA = 0x358;
constexpr uint32_t kAngleB = 0x35C;
constexpr uint32_t kCosAngleB = 0x360;
constexpr uint32_t kCosAngleA = 0x364;
constexpr uint32_t kKind110 = 0x368;
constexpr uint32_t kKind114 = 0x36C;
constexpr uint32_t kKind134 = 0x370;
constexpr uint32_t kWeapon24 = 0x374;         // 1
constexpr uint32_t kWord378 = 0x378;          // 1
constexpr uint32_t kWeaponWords = 0x37C;      // 6 words from weapon +0x2C
constexpr uint32_t kCleared394 = 0x394;
constexpr uint32_t kFactor398 = 0x398;        // f32, 1.0
constexpr uint32_t kCleared39C = 0x39C;
constexpr uint32_t kFactor3A0 = 0x3A0;        // f32, 1.0
constexpr uint32_t kHitFlags = 0x3A4;
constexpr uint32_t kKind158 = 0x3A8;
constexpr uint32_t kKind15C = 0x3AC;
constexpr uint32_t kCleared3B0 = 0x3B0;
constexpr uint32_t kRunningAction = 0x3B4;
constexpr uint32_t kReadyForRespawn = 0x3B8;  // u8
constexpr uint32_t kNoBlastProbe = 0x3B9;     // u8
constexpr uint32_t kCleared3BC = 0x3BC;
constexpr uint32_t kDeathProxy = 0x3C0;

// Fields of derived input-driven objects (characters) the damage path uses.
constexpr uint32_t kInput = 0x3D8;
constexpr uint32_t kBrain = 0x494;
constexpr uint32_t kCharFlags = 0x49C;

// Bits of the hit flags +0x3A4.
namespace hit_flag {
constexpr uint32_t kB1 = 0x800000;
constexpr uint32_t kB2 = 0x8;
constexpr uint32_t kB3 = 0x4;
constexpr uint32_t kB5 = 0x2;
}  // namespace hit_flag

constexpr int32_t kNoId = -1;
constexpr int32_t kNoDrop = 9;

// Data table records (found by the id in their word +0x20).
namespace kind_record {        // data table B, 376 bytes
constexpr uint32_t kBytes = 376;
constexpr uint32_t kId = 0x20;
constexpr uint32_t kHealth = 0x24;
constexpr uint32_t kAmmo = 0x2C;
constexpr uint32_t kFlagsByte = 0x11E;
constexpr uint32_t kDebrisKind = 0x120;
constexpr uint32_t kDeathEffect = 0x124;
constexpr uint32_t kDeathSound = 0x130;
constexpr uint32_t kHitFlagBytes = 0x150;  // five bytes
}  // namespace kind_record
namespace weapon_record {      // data table G, 176 bytes
constexpr uint32_t kBytes = 176;
constexpr uint32_t kId = 0x20;
constexpr uint32_t kWord24 = 0x24;
constexpr uint32_t kHealth = 0x28;
constexpr uint32_t kWords = 0x2C;          // six words
}  // namespace weapon_record

// Globals and image words.
constexpr uint32_t kZoneTable = 0x0041F428;
constexpr uint32_t kHealthFloorFraction = 0x0018AC68;  // f32
constexpr uint32_t kDropsEnabled = 0x001B0BFD;         // byte
constexpr uint32_t kKind29Handler = 0x0049E8EC;
constexpr uint32_t kMessageQueue = 0x0043C628;

}  // namespace entity
