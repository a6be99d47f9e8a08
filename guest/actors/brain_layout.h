// Layout of ActorBrain, the 576-byte record of a computer-controlled
// character at actor +0x494: its flag word, owner, look point, event
// record, nearest-four table, targets, timers and two factor lists.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

#include "guest/actors/factor_list.h"

namespace actors {

namespace brain {
constexpr uint32_t kInActor = 0x494;
constexpr uint32_t kBytes = 0x240;
constexpr uint32_t kFlags = 0x000;
constexpr uint32_t kSuspended = 0x8000;
constexpr uint32_t kNoApproach = 0x60000;
constexpr uint32_t kSkipFrame = 0x80000;
constexpr uint32_t kOwner = 0x004;
constexpr uint32_t kMoveMessage = 0x008;
constexpr uint32_t kLegMessage = 0x00C;
constexpr uint32_t kLookPoint = 0x010;  // 4 floats
constexpr uint32_t kFlagMask = 0x020;
constexpr uint32_t kNearestIds = 0x068;        // 4 words
constexpr uint32_t kNearestDistances = 0x078;  // 4 floats
constexpr uint32_t kNearestValues = 0x088;     // 4 words
constexpr uint32_t kTarget = 0x098, kAckTarget = 0x09C, kApproach = 0x0A0;
constexpr uint32_t kOrderRange = 0x0A4;           // f32
constexpr uint32_t kOrderParameter = 0x0AC;       // i32
constexpr uint32_t kOrderParameterFloat = 0x0B0;  // f32
constexpr uint32_t kOrderTarget = 0x0B4;
constexpr uint32_t kReferenceCopy = 0x0D8;  // 4 floats
constexpr uint32_t kOrderSlot = 0x110;
constexpr uint32_t kFacePoint = 0x0B8;  // 4 floats
constexpr uint32_t kScheduledEvent = 0x108, kEventParameter = 0x10C;
constexpr uint32_t kPreferenceOnMatch = 0x140, kPreferenceOtherwise = 0x144;
constexpr uint32_t kReference = 0x0C8;  // 4 floats
constexpr uint32_t kAlertTimer = 0x0FC, kEventTimer = 0x100, kPreferenceTimer = 0x104;
constexpr uint32_t kUnread = 0x114;      // f32 15.0
constexpr uint32_t kFirstKind = 0x118;   // u8
constexpr uint32_t kEngagement = 0x11C;  // f32
constexpr uint32_t kChecks = 0x120;
constexpr uint32_t kDelay = 0x128, kDelayWeight = 0x12C;  // f32
constexpr uint32_t kPreference = 0x130;                   // one factor entry
constexpr uint32_t kLists = 0x148;                        // two factor lists
constexpr uint32_t kActiveList = 0x238;                   // u8: 0 or 1
constexpr uint32_t kOutOfReach = 0x239, kUnused = 0x23A, kDelayA = 0x23B, kDelayB = 0x23C;
constexpr uint32_t kEventRequested = 0x23D, kEventFired = 0x23E, kMessageCount = 0x23F;
// Events raised by the target operations.
constexpr uint32_t kTargetChanged = 58, kTargetLost = 21, kHeroEventA = 61, kHeroEventB = 62;
// Owner fields.
constexpr uint32_t kOwnerLimit = 0x370;  // i32: the engagement limit
constexpr uint32_t kOwnerReach = 0x3AC;  // f32
constexpr uint32_t kOwnerOrderWord = 0x498;
constexpr uint32_t kOwnerApproachRadius = 0x328;  // f32
constexpr uint32_t kOwnerReactionDelay = 0x368;   // f32
// Events the schedulers raise later.
constexpr uint32_t kEventSeen = 9, kEventApproach = 10, kEventNoticed = 20;
// Image floats of the approach preference.
constexpr uint32_t kPreferenceHold = 0x0017192C, kOtherCandidates = 0x00171928;
constexpr uint32_t kSharedType = 23;  // an owner of this type counts two attackers
// Handler table words of the kinds the brain starts.
constexpr uint32_t kKind6Handler = 0x0049E890, kKind8Handler = 0x0049E898, kKind9Handler = 0x0049E89C;
constexpr uint32_t kKind26Handler = 0x0049E8E0, kKind27Handler = 0x0049E8E4;
// Image data.
constexpr uint32_t kDefaultDelayWeight = 0x0019C81C;  // f32
}  // namespace brain

// The active factor list: list 0 or 1 by the byte +0x238.
inline uint32_t active_factor_list(uint32_t b, uint8_t selector) {
    return b + brain::kLists + factor_list::kBytes * selector;
}

}  // namespace actors
