// Layout of the AnimMachine (an Actor of 0x4490 bytes): its counts, the 64
// state record pointers, the 64 group masks, the two condition node lists
// with their shared cursor and the 64 x 64 table of transition cells; and
// of the state record and the cell.
#pragma once
#include <cstdint>

#include "guest/actors/machine_shared.h"

namespace actors {

namespace anim {
constexpr uint32_t kStates = 0x170;       // i32 n_s
constexpr uint32_t kGroups = 0x174;       // i32 n_g
constexpr uint32_t kEvents = 0x178;       // i32 n_e
constexpr uint32_t kStateRecords = 0x17C; // 64 pointers
constexpr uint32_t kGroupMasks = 0x280;   // 64 x (low, high)
constexpr uint32_t kListA = 0x480;        // state-change list
constexpr uint32_t kListB = 0x484;        // event list
constexpr uint32_t kCursor = 0x488;
constexpr uint32_t kCells = 0x48C;        // 64 x 64 pointers, row = state left
constexpr uint32_t kSlots = 64;           // states, groups, rows and columns
constexpr uint32_t kResetRows = 32;       // the reset clears rows and columns 0 .. 31
constexpr uint32_t cell_slot(uint32_t from, uint32_t to) { return kCells + 256 * from + 4 * to; }
// Tokens the building adds around a condition.
constexpr uint8_t kTimeInState = 33;
// The state-change message type.
constexpr uint32_t kStateMessage = 9;
enum Phase : uint32_t { kEntered = 0, kLeft = 1, kTick = 2 };
constexpr MachineShape kShape{kStates, kGroups, kGroupMasks, kCursor};
}  // namespace anim

// State record (20 bytes).
namespace state {
constexpr uint32_t kNumber = 0x0;
constexpr uint32_t kAnimation = 0x4;
constexpr uint32_t kLoop = 0x8;      // u8
constexpr uint32_t kRate = 0xC;      // f32
constexpr uint32_t kDuration = 0x10; // f32
constexpr uint32_t kBytes = 20;
}  // namespace state

// Transition cell (16 bytes).
namespace cell {
constexpr uint32_t kBlend = 0x0;
constexpr uint32_t kBlendFlag = 0x4;
constexpr uint32_t kUnused = 0x8;    // u8
constexpr uint32_t kSecond = 0xC;
constexpr uint32_t kBytes = 16;
constexpr uint32_t kMissingBlend = 250;
}  // namespace cell

// The owner character's random-rate floats.
namespace character {
constexpr uint32_t kRateBase = 0x30C;
constexpr uint32_t kRateSpread = 0x310;
}  // namespace character

}  // namespace actors

#include "runtime/vavodo.h"

namespace actors {

// A state, group or cell index of the machine's 64-entry tables, from level
// scripts: one outside 0 .. 63 is refused with a log line.
inline bool anim_index_ok(uint32_t index) {
    if (index < anim::kSlots) return true;
    VAVODO_LOG_ONCE("[ACTOR] machine index %d out of range\n", static_cast<int32_t>(index));
    return false;
}

}  // namespace actors
