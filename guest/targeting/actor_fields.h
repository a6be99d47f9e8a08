// The fields of actors and their brains that the targeting code reads; the
// game object's own are in guest/spawning/game_object.h.
#pragma once
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace targeting {

// Actor, past the game object's fields.
struct ActorField {
    static constexpr uint32_t kMapIndex = 0x2EC;  // path map the actor stands in
    static constexpr uint32_t kType = 0x2F0;      // actor type id (table B)
    static constexpr uint32_t kRange = 0x31C, kCloseRange = 0x328, kAimingRange = 0x330, kCapacityWord = 0x370;
    static constexpr uint32_t kNarrowCone = 0x360, kWideCone = 0x364;  // cosines
    static constexpr uint32_t kRoleMask = 0x3A4;  // bit r: aimers of role r may target this actor
    static constexpr uint32_t kScoreFactor = 0x3A8;
    static constexpr uint32_t kBrain = 0x494, kFlags49C = 0x49C;
    // Virtual slots.
    static constexpr uint32_t kAimPointSlot = 0x24, kRunningTestSlot = 0xA0;
};

// ActorBrain.
struct BrainField {
    static constexpr uint32_t kFlags = 0x000, kOwner = 0x004;
    static constexpr uint32_t kNewTarget = 0x098, kCurrentTarget = 0x09C;
    static constexpr uint32_t kDistanceKey = 0x0A8;  // f32
    static constexpr uint32_t kOrderTarget = 0x0B4;
    static constexpr uint32_t kAttackerSum = 0x11C, kReachSum = 0x124;  // f32
    static constexpr uint32_t kSteeringSum = 0x0C8, kSteering = 0x0D8;  // 4 floats each
    static constexpr uint32_t kTargetBias = 0x12C;                       // f32
    // Focus: mode 1 one actor, mode 2 a role mask; factors when B is (or is
    // not) in focus.
    static constexpr uint32_t kFocusMode = 0x130, kFocusActor = 0x134, kFocusRoles = 0x138;
    static constexpr uint32_t kFocusFactor = 0x140, kOtherFactor = 0x144;  // f32
    // 120-byte target records; the signed byte +0x238 selects the current one.
    static constexpr uint32_t kRecords = 0x148, kRecordBytes = 120, kRecordIndex = 0x238;
    // In a record: its mode flags and word (copied to the aim table), its flag byte.
    static constexpr uint32_t kRecordModeFlags = 0x08, kRecordModeWord = 0x0C, kRecordFlag = 0x70;
    static constexpr uint32_t kAlwaysAims = 0x239;                       // byte: aim word 1 at any range
    static constexpr uint32_t kTargetsPlayer = 0x23A, kFree = 0x23B;     // bytes
};

inline uint32_t current_record(uint32_t brain) {
    const int32_t index = static_cast<int8_t>(rd8(brain + BrainField::kRecordIndex));
    return brain + BrainField::kRecords + BrainField::kRecordBytes * static_cast<uint32_t>(index);
}

}  // namespace targeting
