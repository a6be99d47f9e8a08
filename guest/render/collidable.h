// Records the collision code shares with every object that can be hit: the
// collidable fields of an object, its collision volume (whose first bytes
// are a six-plane box), the caller's query record and the tumble body that
// makes a released weapon fall. The layouts are the game image's; combat,
// projectile, camera and character code read the same offsets. Offsets from
// each record's start, not host pointers.
#pragma once
#include <cstdint>

#include "guest/actors/actor_layout.h"
#include "guest/spawning/game_object.h"

namespace render::collidable {

// --- the object ------------------------------------------------------------------

// Past the game object's fields and flags (guest/spawning/game_object.h).
constexpr uint32_t kCleared16C = 0x16C;      // u32, 0 after construction
constexpr uint32_t kSweepRecord = 0x170;     // record
constexpr uint32_t kCategory = 0x2A0;        // i32: selects the collision shape
constexpr uint32_t kGroupMask = 0x2A4;       // u32 tested by the world's object passes
constexpr uint32_t kMass = 0x2A8;            // f32
constexpr uint32_t kRadius = 0x2AC;          // f32
constexpr uint32_t kCleared2B0 = 0x2B0;      // u32, 0 after construction
constexpr uint32_t kWord2B4 = 0x2B4;         // u32, 0xC0000000 (-2.0f) after construction

// Vtables stored by the constructor: the base's during construction, then
// this class's.
constexpr uint32_t kCollidableVtable = 0x0017BDF0;

// Virtual slots the collision code calls (byte offsets into the vtable).
constexpr uint32_t kSlotMoved = 0x6C;   // no arguments; after a position change
constexpr uint32_t kSlotVolume = 0x84;  // no arguments; eax = the collision volume

// Bits of the flag word +0x110 only the collision code uses; the
// constructor sets kConstructorFlagsSet (with the game object's kActivePass).
constexpr uint32_t kFlagGroup1 = 0x40;        // goes with group-mask bit 0 (1)
constexpr uint32_t kFlagGroup4 = 0x80;        // goes with group-mask bit 2 (4)
constexpr uint32_t kFlagGroup2 = 0x100;       // goes with group-mask bit 1 (2)
constexpr uint32_t kFlag400 = 0x400;
constexpr uint32_t kFlag800 = 0x800;
constexpr uint32_t kConstructorFlagsSet = 0xD60;  // 0x20 | 0x40 | 0x100 | 0x400 | 0x800

constexpr uint32_t kInitialGroupMask = 7;
constexpr uint32_t kInitialWord2B4 = 0xC0000000u;

// Categories (+0x2A0) as the game assigns them; the shape each one gets is
// chosen per query method.
constexpr int32_t kCategoryDefault = 0;  // after construction
constexpr int32_t kCategoryActor = 1;    // characters, pickups, weapon objects
constexpr int32_t kCategoryRecord = 2;   // render-record objects
constexpr int32_t kCategoryFixed = 3;    // spawners, script-marked objects

// --- the collision volume (a sweep record) ----------------------------------------

// The first 0x128 bytes are a six-plane box: normal i at +0x10 i (x, y, z
// used, all four copied out), distance i at +0x110 + 4 i. Combat and
// projectiles build bare boxes of this layout on their own stacks.
constexpr uint32_t kBoxPlanes = 6;
constexpr uint32_t kBoxNormals = 0x000;   // vec4 each, 16 bytes apart
constexpr uint32_t kBoxNormalStride = 0x10;
constexpr uint32_t kBoxDistances = 0x110; // f32 each
constexpr uint32_t kBoxDistanceStride = 4;
constexpr uint32_t box_normal(uint32_t i) { return kBoxNormals + kBoxNormalStride * i; }
constexpr uint32_t box_distance(uint32_t i) { return kBoxDistances + kBoxDistanceStride * i; }

constexpr uint32_t kVolumeCentre = 0x0E0;  // vec4
constexpr uint32_t kVolumeMin = 0x0F0;     // vec4; its z (+0xF8) is the bottom height
constexpr uint32_t kVolumeMax = 0x100;     // vec4; its z (+0x108) is the top height
constexpr uint32_t kVolumeBottom = 0x0F8;
constexpr uint32_t kVolumeTop = 0x108;

// --- the query record ---------------------------------------------------------------

namespace query {
constexpr uint32_t kStart = 0x00;       // vec4: path start
constexpr uint32_t kPosition = 0x10;    // vec4: tested by the overlap method
constexpr uint32_t kMotion = 0x20;      // vec4: the whole displacement
constexpr uint32_t kRadius = 0x30;      // f32 (the ray method uses 0)
constexpr uint32_t kSkip0 = 0x38;       // guest pointer the world passes skip
constexpr uint32_t kSkip1 = 0x3C;       // guest pointer the world passes skip
constexpr uint32_t kTypeMask = 0x40;    // u32 against the object's +0x114
constexpr uint32_t kGroupMask = 0x48;   // u32 against the object's +0x2A4
constexpr uint32_t kNormal = 0x4C;      // vec4 (written)
constexpr uint32_t kFraction = 0x5C;    // f32: best contact so far
constexpr uint32_t kContactByte = 0x60; // u32: the object's +0x11A, zero-extended
constexpr uint32_t kObject = 0x68;      // guest pointer: the contact object
constexpr uint32_t kFlags = 0x6C;       // u32: bit 0 = a contact was recorded
constexpr uint32_t kContactCount = 0x70;// i32, at most kMaxContacts
constexpr uint32_t kContacts = 0x74;    // guest pointers, 4 bytes apart
constexpr uint32_t kMaxContacts = 8;
constexpr uint32_t kBytes = 0x94;       // through the last contact slot
constexpr uint32_t kFlagHit = 0x1;
constexpr uint32_t contact(uint32_t k) { return kContacts + 4 * k; }
}  // namespace query

// --- the tumble body ----------------------------------------------------------------

namespace tumble {
constexpr uint32_t kPoints = 4;
constexpr uint32_t kEdges = 6;
constexpr uint32_t kEdgeTable = 0x00;     // 6 x (i32 i, i32 j)
constexpr uint32_t kPositions = 0x30;     // 4 x vec4
constexpr uint32_t kPrevious = 0x70;      // 4 x vec4: positions at the end of the last step
constexpr uint32_t kVelocities = 0xB0;    // 4 x vec4 (w starts at 1.0)
constexpr uint32_t kCentre = 0xF0;        // vec4: the mean of the points
constexpr uint32_t kPlacement = 0x100;    // vec4: written at placement only
constexpr uint32_t kActive = 0x110;       // u8: stepped only while nonzero
constexpr uint32_t kExpired = 0x111;      // u8: set when the age passes the life
constexpr uint32_t kLife = 0x114;         // f32 seconds
constexpr uint32_t kAge = 0x118;          // f32: sum of the step times
constexpr uint32_t kSteps = 0x11C;        // i32
constexpr uint32_t kCarried = 0x120;      // guest pointer to the carried weapon object; 0 = none
constexpr uint32_t kMatrixIndex = 0x124;  // i32: the carried object's matrix the body drives
constexpr uint32_t kBytes = 0x128;
constexpr uint32_t kVecBytes = 16;
constexpr uint32_t position(uint32_t k) { return kPositions + kVecBytes * k; }
constexpr uint32_t previous(uint32_t k) { return kPrevious + kVecBytes * k; }
constexpr uint32_t velocity(uint32_t k) { return kVelocities + kVecBytes * k; }

// The carried weapon object's life for its body (f32 seconds).
constexpr uint32_t kCarriedLife = 0x5E8;
}  // namespace tumble

}  // namespace render::collidable
