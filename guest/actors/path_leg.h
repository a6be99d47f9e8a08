// The level's zones as the path leg reads them (the zone table at 0x41F428:
// zone records, the 32 portals and the 32 x 32 next-hop lists) and the
// kind-7 record's fields.
#pragma once
#include <cstdint>

namespace actors {

namespace zones {
constexpr uint32_t kTable = 0x0041F428;
constexpr uint32_t kPortals = 0x0041F430;   // 32 portal pointers
constexpr uint32_t kNextHops = 0x0041F4B0;  // [from x 32 + to]: first candidate
constexpr uint32_t kSlots = 32;
// A candidate: its selector and the next candidate.
constexpr uint32_t kSelector = 0x00, kNextCandidate = 0x0C;
// A zone record.
constexpr uint32_t kFloor = 0x50;    // f32
constexpr uint32_t kPlanned = 0x78;  // u8, cleared after each plan
// A portal.
constexpr uint32_t kFirstEnd = 0x00, kSecondEnd = 0x10, kQuery = 0x38;
// Image data.
constexpr uint32_t kFloorLift = 0x0018AC50;    // f32 added to a floor height
constexpr uint32_t kPlannerMode = 0x001B0C58;  // u8: mode 2 for goal objects of type 1
}  // namespace zones

namespace leg {
constexpr uint32_t kStart = 0x14, kEnd = 0x24, kSteer = 0x34;  // 4 floats each
constexpr uint32_t kSuccess = 0x44;                            // u8
constexpr uint32_t kGoal = 0x48;
}  // namespace leg

// The actor's zone index (negative: not known).
constexpr uint32_t kActorZone = 0x2EC;

}  // namespace actors
