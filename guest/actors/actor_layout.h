// Layout of the Actor record (a GameObject that takes part in messages) and
// of the two state machines' Actor part: the embedded combat tracker, the
// script handle and the vtables the constructors store. The flag word and
// the class flags are the game object's (guest/spawning/game_object.h).
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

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
constexpr uint32_t kCombatTracker = 0x130; // 0x3C bytes
constexpr uint32_t kScriptHandle = 0x16C;
}  // namespace actor

// The combat tracker's message links, from the tracker.
namespace tracker {
constexpr uint32_t kOutgoing = 0x30;
constexpr uint32_t kIncoming = 0x34;
}  // namespace tracker

// The static colour record and its guard byte (bit 0: initialised).
constexpr uint32_t kColourRecord = 0x004105A8;
constexpr uint32_t kColourGuard = 0x004105B8;

}  // namespace actors
