// Layout of the Actor record (a GameObject that takes part in messages) and
// of the two state machines' Actor part: the flag word, the kind bits, the
// embedded combat tracker and the vtables the constructors store.
#pragma once
#include <cstdint>

namespace actors {

// Image constants the actor code reads where it uses them.
constexpr uint32_t kZeroConstant = 0x0018AC58;  // f32 "0.0"
constexpr uint32_t kOneConstant = 0x0018AC38;   // f32 "1.0"

// Vtables.
constexpr uint32_t kActorVtable = 0x00174830;
constexpr uint32_t kAnimMachineVtable = 0x00171500;
constexpr uint32_t kBrainMachineVtable = 0x00171948;

// Record sizes the object factory allocates.
constexpr uint32_t kActorBytes = 0x170;
constexpr uint32_t kAnimMachineBytes = 0x4490;
constexpr uint32_t kBrainMachineBytes = 0x480;

namespace actor {
constexpr uint32_t kVtable = 0x000;
constexpr uint32_t kPosition = 0x0F0;      // x, y, z, w floats
constexpr uint32_t kFlags = 0x110;         // draw and state flag word
constexpr uint32_t kKindCode = 0x114;      // role word; 6 takes type 11/43 messages at once
constexpr uint32_t kKind = 0x124;          // kind bits, only ever ORed in
constexpr uint32_t kCombatTracker = 0x130; // 0x3C bytes
constexpr uint32_t kScriptHandle = 0x16C;
}  // namespace actor

// The combat tracker's message links, from the tracker.
namespace tracker {
constexpr uint32_t kOutgoing = 0x30;
constexpr uint32_t kIncoming = 0x34;
}  // namespace tracker

// Bits of the flag word +0x110.
namespace flag {
constexpr uint32_t kStateA = 0x1000;
constexpr uint32_t kStateB = 0x2000;
constexpr uint32_t kStateC = 0x4000;
constexpr uint32_t kUpdated = kStateA | kStateB | kStateC;  // its actor messages are updated
constexpr uint32_t kRenderable = 0x20000;
constexpr uint32_t kActorCleared = 0x80000;  // cleared by every Actor constructor
}  // namespace flag

// Kind bits of +0x124.
namespace kind {
constexpr uint32_t kObject = 0x1;
constexpr uint32_t kActor = 0x2;
constexpr uint32_t kEntity = 0x10;
constexpr uint32_t kCharacterBase = 0x100;
constexpr uint32_t kCharacter = 0x200;
constexpr uint32_t kAnimMachine = 0x800000;
constexpr uint32_t kBrainMachine = 0x1000000;
}  // namespace kind

// The static colour record and its guard byte (bit 0: initialised).
constexpr uint32_t kColourRecord = 0x004105A8;
constexpr uint32_t kColourGuard = 0x004105B8;

}  // namespace actors
