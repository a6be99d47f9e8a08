// Layout of the BrainMachine (an Actor of 0x480 bytes): its counts, 64 timed
// state records, 64 group masks and one condition node list with its cursor;
// and of its 16-byte state record.
#pragma once
#include <cstdint>

#include "guest/actors/machine_shared.h"

namespace actors {

namespace brain_machine {
constexpr uint32_t kStates = 0x170, kGroups = 0x174;
constexpr uint32_t kStatePointers = 0x178;                // 64 words
constexpr uint32_t kGroupMasks = 0x278;                   // 64 x (low, high)
constexpr uint32_t kListHead = 0x478, kListTail = 0x47C;  // the tail is the cursor
constexpr uint32_t kResetStates = 32;                     // the reset clears the first 32 pointers
constexpr uint32_t kStateMessage = 10;
constexpr MachineShape kShape{kStates, kGroups, kGroupMasks, kListTail};
}  // namespace brain_machine

namespace brain_state {
constexpr uint32_t kNumber = 0x0;
constexpr uint32_t kEventTime = 0x4;    // f32: event 3 after this time in state
constexpr uint32_t kTimerUpper = 0x8;   // f32
constexpr uint32_t kTimerSpread = 0xC;  // f32: upper - lower
constexpr uint32_t kBytes = 16;
}  // namespace brain_state

}  // namespace actors
