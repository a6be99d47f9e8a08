// Layout of the flocks: ten particle systems in fixed memory draw on one
// pool of 40 particles, each particle carrying one level character that
// follows it. A system is named by its handle, index + 1 (0 none).
#pragma once
#include <cstdint>

namespace particle_system {

constexpr uint32_t kSystems = 0x00439A30;  // 10 records of 64 bytes
constexpr uint32_t kSystemCount = 10;
constexpr uint32_t kSystemBytes = 64;
constexpr uint32_t kBoxMin = 0x00;         // 4 f32
constexpr uint32_t kBoxMax = 0x10;         // 4 f32
constexpr uint32_t kUnused20 = 0x20;       // handed to the per-particle pre-pass
constexpr uint32_t kKind = 0x30;           // u8: 0 free, 1 or 2
constexpr uint32_t kCleared32 = 0x32;      // i16
constexpr uint32_t kList = 0x34;           // counted list: count, head +4, tail +8

constexpr uint32_t kPool = 0x004390A8;     // 40 particles of 60 bytes
constexpr uint32_t kPoolCount = 40;
constexpr uint32_t kFreeList = 0x00439A1C; // counted list of free particles
constexpr uint32_t kFullTurn = 0x00439A28; // f32

// Counted lists: count +0, head +4, tail +8; a node's next link +4.
constexpr uint32_t kListHead = 4;
constexpr uint32_t kNext = 4;

inline uint32_t system_at(uint32_t k) { return kSystems + kSystemBytes * k; }
inline uint32_t particle_at(uint32_t k) { return kPool + 60 * k; }

namespace particle {
constexpr uint32_t kPosition = 0x0C;       // 4 f32
constexpr uint32_t kVelocity = 0x1C;       // 4 f32, w 1.0 at creation
constexpr uint32_t kHeading = 0x2C;        // f32 radians
constexpr uint32_t kTimer = 0x30;          // i16 animation timer
constexpr uint32_t kCountdown = 0x32;      // i16: > 0 resting
constexpr uint32_t kMode = 0x34;           // animation mode 0, 1 or 2
constexpr uint32_t kCharacter = 0x38;
}  // namespace particle

// Virtual slots of the carried character.
namespace slot {
constexpr uint32_t kSetPosition = 0x28;    // x, y, z; pops 12
constexpr uint32_t kSetRotation = 0x2C;    // three angles; pops 12
constexpr uint32_t kTrackVector = 0x64;    // the character's own +0xF0; pops 4
constexpr uint32_t kHeading = 0xD4;        // one word; pops 4
}  // namespace slot

// Image constants.
constexpr uint32_t kRestChanceKind1 = 0x001702FC;
constexpr uint32_t kRestChanceKind2 = 0x001707E0;
constexpr uint32_t kTimerScale = 0x00172554;
constexpr uint32_t kOne = 0x0018AC38;
constexpr uint32_t kSpeedBase = 0x001706A8;
constexpr uint32_t kSpeedSpan = 0x001706C4;
constexpr uint32_t kSteeringLimit = 0x001712F8;
constexpr uint32_t kSpeedExponent = 0x00174680;  // f64

// A walk never visits more nodes than the pool holds.
constexpr uint32_t kWalkLimit = kPoolCount;

}  // namespace particle_system
