// The paired moves' records: the PairedMoveRecord of data table C, the
// game object and node fields the alignment, the start and the
// reachability test read, and the query record they fill on the stack for
// the world's segment query and sweep (its shared fields are the collision
// code's query record).
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

#include "guest/render/collidable.h"

namespace anim {

// PairedMoveRecord: 108 bytes.
namespace paired_move {
constexpr uint32_t kBytes = 108;
constexpr uint32_t kKeys = 0x00;         // four i32 keys
constexpr uint32_t kMoveWord = 0x10;
constexpr uint32_t kSeparation = 0x14;   // f32
constexpr uint32_t kShareNear = 0x18;    // f32, t = 0
constexpr uint32_t kShareFar = 0x1C;     // f32, t = 1
constexpr uint32_t kFacing = 0x20;       // f32, times the angle scale
constexpr uint32_t kWindowLow = 0x24, kWindowHigh = 0x28;
constexpr uint32_t kBlendTicks = 0x2C;   // u32
constexpr uint32_t kRate = 0x30;         // f32
constexpr uint32_t kStartMode = 0x34;    // u32; 3 in the partner's record: synchronised start
constexpr uint32_t kAnimations = 0x38;   // i32[8], -1 any
constexpr uint32_t kAnimationSlots = 8;
constexpr uint32_t kAnimationCount = 0x58;  // i32
constexpr uint32_t kEarliest = 0x5C;     // f32, inclusive
constexpr uint32_t kLatest = 0x60;       // f32, exclusive; the open-end marker means none
constexpr uint32_t kStartSource = 0x64;  // u8: 0 the owner's position, else the placement target
constexpr uint32_t kHeightLimit = 0x68;  // f32
constexpr uint32_t kSynchronised = 3;
constexpr uint32_t kAnyAnimation = 0xFFFFFFFF;
}  // namespace paired_move

// Fields of the paired objects the pairing reads past the game object's.
namespace pair_object {
constexpr uint32_t kRadius = 0x2AC;     // f32
constexpr uint32_t kTargetIndex = 0x2EC;  // i32, negative: none
constexpr uint32_t kType = 0x2F0;       // i32
constexpr uint32_t kPartner = 0x4B8;    // the partner character, 0 none
constexpr uint32_t kPartnerNode = 0x418;  // ModelNode
}  // namespace pair_object

// CollisionQuery as the pairing fills it (the collision code's
// query record, plus the fields only the sweep and the ground probe take).
namespace collision_query {
namespace q = render::collidable::query;
constexpr uint32_t kStart = q::kStart, kEnd = 0x10, kDelta = q::kMotion;
constexpr uint32_t kRadius = q::kRadius, kRadiusSquared = 0x34;
constexpr uint32_t kMover = q::kSkip0, kPartner = q::kSkip1, kWord = q::kTypeMask;
constexpr uint32_t kMask = 0x44, kGroup = q::kGroupMask;
constexpr uint32_t kFraction = q::kFraction, kFlags = q::kFlags, kHit = q::kFlagHit;
constexpr uint32_t kBytes = 0x70;
}  // namespace collision_query

// The target record table and the fields of a record the test reads.
namespace target_records {
constexpr uint32_t kTable = 0x41F428;
}  // namespace target_records

}  // namespace anim
