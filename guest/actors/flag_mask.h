// Layout of ActorFlagMask, the event record at +0x20 of every ActorBrain:
// its 64 event bits (bit n = event n), the blocked events, the driven brain
// machine with its state and timers; the game-wide event masks.
#pragma once
#include <cstdint>

namespace actors {

namespace flag_mask {
constexpr uint32_t kTimer = 0x00;  // f32: event 4 after this time in state
constexpr uint32_t kCleared = 0x04;
constexpr uint32_t kOwner = 0x08;
constexpr uint32_t kEvents = 0x10;    // u64
constexpr uint32_t kPrevious = 0x18;  // u64
constexpr uint32_t kAtChange = 0x20;  // u64
constexpr uint32_t kBlocked = 0x28;   // u64
constexpr uint32_t kMachine = 0x30;
constexpr uint32_t kBrain = 0x34;
constexpr uint32_t kState = 0x38;  // i32, -1 none
constexpr uint32_t kOldState = 0x3C;
constexpr uint32_t kTimeInState = 0x40;  // f32
// Events the step raises and lowers itself (as bits of the low word).
constexpr uint32_t kAliveEvent = 0x4;       // event 2: lowered while slot +0x98 answers <= 0
constexpr uint32_t kEventTimePassed = 0x8;  // event 3
constexpr uint32_t kTimerPassed = 0x10;     // event 4
// The owner's slot read for its sign.
constexpr uint32_t kAliveSlot = 0x98;
}  // namespace flag_mask

// Game-wide masks, low word then high word.
constexpr uint32_t kOneShotEvents = 0x0019CA08;
constexpr uint32_t kKeptEvents = 0x0019CA10;
constexpr uint32_t kEdgeEvents = 0x0019CA18;
constexpr uint32_t kEventWord = 0x0019CA20;

}  // namespace actors
