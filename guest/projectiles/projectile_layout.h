// The projectile system's shared records and globals: the projectile object,
// its per-type record and list slot, the four per-type tables, the clock,
// the activation balance, the two slot lists and the segment-sweep record.
// Every offset and address is the game's.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

namespace projectile {

// Guest globals.
constexpr uint32_t kTableA = 0x004ACD78, kTableB = 0x004ACDE8, kTableC = 0x004ACE58, kTableD = 0x004ACEC8;
constexpr uint32_t kLastType = 26;  // the tables hold types 0..26
constexpr uint32_t kClock = 0x004ACDE4;
constexpr uint32_t kBalance = 0x004ACE54;
constexpr uint32_t kFreeList = 0x004ACF44, kActiveList = 0x004ACF58;
constexpr uint32_t kScriptFlag = 0x004ACD53, kScriptByte = 0x004ACD54;
constexpr uint32_t kMaxActive = 32;

// A CountedList: count, head, tail.
constexpr uint32_t kListCount = 0x00, kListHead = 0x04, kListTail = 0x08;

// Image data read where used: the eviction search's starting time and the
// name of the projectiles' world area.
constexpr uint32_t kEvictStart = 0x001744C0, kAreaName = 0x00171078;

// The object database and its projectile bucket.
constexpr uint32_t kDatabase = 0x008D2484;
constexpr uint32_t kBucket = 17, kDbBucketHeads = 0x00, kDbCount = 0x80, kObjLink = 0x10;
constexpr uint32_t kMessageQueue = 0x0043C628;

// ProjectileSlot (20 bytes).
namespace slot {
constexpr uint32_t kBytes = 20;
constexpr uint32_t kLinked = 0x00, kNext = 0x04, kPrev = 0x08, kObject = 0x0C, kTime = 0x10;
}  // namespace slot

// ProjectileTypeRecord (64 bytes of data table E).
namespace type_record {
constexpr uint32_t kBytes = 64;
constexpr uint32_t kId = 0x04, kGravity = 0x08, kLength = 0x0C, kRange = 0x10, kLifetime = 0x14;
constexpr uint32_t kRebound = 0x18, kCopy1C = 0x1C, kCopy20 = 0x20, kCopy24 = 0x24, kDamage = 0x28;
constexpr uint32_t kTrail = 0x2C, kNoise = 0x30, kImpactEffect = 0x34, kImpactSound = 0x38, kCritical = 0x3C;
}  // namespace type_record

// ProjectileSweep: the inputs the builders write and the sweep's results.
namespace sweep {
constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDelta = 0x20, kZero30 = 0x30, kZero34 = 0x34;
constexpr uint32_t kIgnore = 0x38, kTarget = 0x3C, kMask = 0x40, kWord44 = 0x44, kWord48 = 0x48;
constexpr uint32_t kNormal = 0x4C, kFraction = 0x5C, kSurface = 0x64, kObjectHit = 0x68, kHit = 0x6C;
constexpr uint32_t kSurfaceFlags = 0x4D;  // byte of the surface record; bit 0 holds projectiles
}  // namespace sweep

// Projectile (0x5D0 bytes, object kind 17).
constexpr uint32_t kBytes = 0x5D0, kKind = 17;
// Its fields past the game object's (guest/spawning/game_object.h).
constexpr uint32_t kType = 0x3D0, kState = 0x3D4, kCopy3D8 = 0x3D8, kRecord = 0x3DC, kAge = 0x3E0, kDead = 0x3E4;
constexpr uint32_t kStart = 0x3E8, kAim = 0x3F8, kCurrent = 0x408, kPrevious = 0x418;
constexpr uint32_t kDisplay = 0x428, kPrevDisplay = 0x438, kVelocity = 0x448, kVelocityCopy = 0x458;
constexpr uint32_t kHitNormal = 0x468, kIncoming = 0x478, kReflected = 0x488;
constexpr uint32_t kRange = 0x498, kLength = 0x49C, kGravity = 0x4A0, kRebound = 0x4A4, kCopy4A8 = 0x4A8, kCopy4AC = 0x4AC;
constexpr uint32_t kHorizontalSpeed = 0x4B4, kVerticalSpeed = 0x4B8, kFlightTime = 0x4C4, kLifetime = 0x4C8;
constexpr uint32_t kOpacity = 0x4CC, kPitch = 0x4D0, kRider = 0x4D4, kTarget = 0x4D8, kCatcher = 0x4DC;
constexpr uint32_t kFlightMatrix = 0x4E0, kTrail = 0x520, kCameraParams = 0x524, kCameraValid = 0x537;
constexpr uint32_t kSpent = 0x538, kHeavy = 0x539, kNotify = 0x53A, kBlock = 0x53C, kBlockWords = 6;
constexpr uint32_t kEntryA = 0x554, kEntryB = 0x558, kEntryC = 0x55C, kEntryD = 0x560;
constexpr uint32_t kScriptByte5B0 = 0x5B0, kSpinRate = 0x5B4, kLifeClock = 0x5B8, kStillTime = 0x5BC, kStillMark = 0x5C0;

// Hit message 3 of the message queue: what struck the recipient, how hard,
// where and from which direction.
namespace hit_message {
constexpr uint32_t kType = 3;
constexpr uint32_t kSender = 0x04, kRecipient = 0x08, kDamage = 0x14, kHitKind = 0x18, kSource = 0x1C;
constexpr uint32_t kPoint = 0x20, kShot = 0x30, kVolume = 0x40, kFromProjectile = 0x44;
}  // namespace hit_message

// Types with their own behaviour.
constexpr int32_t kTypeReturning = 10;

}  // namespace projectile
