// Layout of the actor message pool (one instance at 0x46C870): 1280 lasting
// ActorMessage records of 160 bytes, the 40-entry table of kind handlers at
// 0x49E878 and the per-frame counters; and of the MessageKindHandler.
#pragma once
#include <cstdint>

namespace actors {

constexpr uint32_t kActorMessagePool = 0x0046C870;

namespace pool {
constexpr uint32_t kRecords = 0x0;
constexpr uint32_t kRecordBytes = 160;
constexpr int32_t kRecordCount = 1280;
constexpr uint32_t kHint = 0x32000;       // i32
constexpr uint32_t kTimeStep = 0x32004;   // f32: the frame's time step
constexpr uint32_t kHandlers = 0x32008;   // 40 handler pointers, entry 0 always 0
constexpr uint32_t kVisited = 0x320A8;    // i32 per-frame counters
constexpr uint32_t kUpdates = 0x320AC;
constexpr uint32_t kKind1Updates = 0x320B0;
constexpr uint32_t kKinds = 39;           // entries 1 .. 39
constexpr uint32_t kHandlerTable = kActorMessagePool + kHandlers;  // 0x49E878
constexpr uint32_t handler_entry(uint32_t k) { return kHandlerTable + 4 * k; }
// Set when the debug channel lines of the counters are still to be added.
constexpr uint32_t kRegisterCounters = 0x001B1508;
}  // namespace pool

// ActorMessage head; the kind's own data from +0x10 (cleared with the head).
namespace record {
constexpr uint32_t kFlags = 0x0;
constexpr uint32_t kNext = 0x4;
constexpr uint32_t kSender = 0x8;
constexpr uint32_t kTimer = 0xC;   // f32: remaining time of ending rule 1
constexpr uint32_t kNotify = 0x10;
constexpr uint32_t kHeadBytes = 0x14;
// Flags word.
constexpr uint32_t kKindMask = 0x3F;
constexpr uint32_t kEnded = 0x40;
constexpr uint32_t kLive = 0x80;
constexpr uint32_t kStopRequest = 0x100;
constexpr uint32_t kRuleMask = 0xE00;   // bits 9 .. 11: ending rule
constexpr uint32_t kRuleShift = 9;
constexpr uint32_t kPaused = 0x1000;
constexpr uint32_t kRuleTimed = 1u << kRuleShift;  // ending rule 1
constexpr uint32_t kOneShot = 3;                   // ending rule 3
// The sender's running test for rules 0 and 4 (kind bit 0x10 of the sender).
constexpr uint32_t kRunningSlot = 0xA0;
}  // namespace record

// MessageKindHandler (24 bytes; 28 for kind 7).
namespace handler {
constexpr uint32_t kVtable = 0x0;
constexpr uint32_t kHead = 0x4;
constexpr uint32_t kPool = 0x8;
constexpr uint32_t kCount = 0xC;    // u16
constexpr uint32_t kCursor = 0x10;
constexpr uint32_t kKindWord = 0x14;
constexpr uint32_t kBytes = 24;
constexpr uint32_t kBaseVtable = 0x0017B47C;
constexpr uint32_t kUpdateSlot = 0x0;  // (record), pops 4
}  // namespace handler

}  // namespace actors
