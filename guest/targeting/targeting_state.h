// TargetingState: the targeting code's per-level globals from g:0x410EB8 up
// to the aim table. The arrays lie back to back, so each capacity is a hard
// limit; only the counts are cleared at level start.
#pragma once
#include "runtime/vavodo.h"

namespace targeting {

// The recent-target table: {actor, clock value of the last sighting}.
constexpr uint32_t kRecentTargets = 0x00410EB8, kRecentTargetBytes = 8, kRecentTargetCapacity = 64;
constexpr uint32_t kRecentTargetCount = 0x00411504;
constexpr uint32_t kLevelWord = 0x004110B8;  // 1 at level start, read by nobody here

// The four engagement lists and their counts (list 0 .. 3).
constexpr uint32_t kEngagementLists[4] = {0x004110C0, 0x00411250, 0x00411140, 0x00411398};
constexpr uint32_t kEngagementCounts[4] = {0x00411394, 0x004114A4, 0x004114AC, 0x004110BC};

// The actors that hold an attack slot on the player, and the frame's slots.
constexpr uint32_t kAttackSlotList = 0x00411350, kAttackSlotCount = 0x00411240, kAttackSlotCapacity = 16;
constexpr uint32_t kAttackSlotsThisFrame = 0x004114A8;
constexpr uint32_t kClearedWord = 0x00411244;  // cleared at level start, read by nobody here

// The player's aim list.
constexpr uint32_t kAimList = 0x004114C0, kAimListCount = 0x00411498, kAimListCapacity = 16;

// Switches and settings of the script commands and the aim-list build.
constexpr uint32_t kAimScorerSwitch = 0x00411248;  // byte
constexpr uint32_t kSlotSetting = 0x0041134C;
constexpr uint32_t kMaskWord = 0x00411390;
constexpr uint32_t kAcceptAnySwitch = 0x004114A0;  // byte
constexpr uint32_t kMaskBits = 0x004114B0;
constexpr uint32_t kClearedByte = 0x004114BC;      // byte
constexpr uint32_t kBuildAlternation = 0x004114BD;  // byte
constexpr uint32_t kAngle = 0x0041149C, kFullTurn = 0x004114B8;  // f32

// Image constants and clocks this code reads.
constexpr uint32_t kPi = 0x00172204, kHalf = 0x0018AC34, kOne = 0x0018AC38;
constexpr uint32_t kSightingLife = 0x00172210;
constexpr uint32_t kGameClock = 0x004B8B9C;

constexpr uint32_t kPlayer = 0x0043B15C;  // the player character

// Scans list[0 .. count-1] for the actor (a count of 0 or less reads nothing).
inline bool listed(uint32_t list, int32_t count, uint32_t actor) {
    for (int32_t i = 0; i < count; i++)
        if (rd32(list + 4 * static_cast<uint32_t>(i)) == actor) return true;
    return false;
}

}  // namespace targeting
