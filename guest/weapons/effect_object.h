// Layout of the effect object (a scene object carrying one effect group of
// the effect system), the node by which it sits in the running or the free
// list, and the globals of the effect list made at level start.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"
#include "runtime/guest_memory.h"

namespace effect_object {

constexpr uint32_t kVtable = 0x00174798;
constexpr uint32_t kBytes = 0x310;          // 784
constexpr uint32_t kKindCode = 9;           // its ObjectDatabase bucket

constexpr uint32_t kSweepRecord = 0x170;
constexpr uint32_t kBaseWord29C = 0x29C;
constexpr uint32_t kBaseWord2AC = 0x2AC;
constexpr uint32_t kOffsetMatrix = 0x2C0;   // 16 f32, placed before an owner's matrix
constexpr uint32_t kGroup = 0x300;          // EffectGroup, 0 when none was made
constexpr uint32_t kEffectId = 0x304;
constexpr uint32_t kState = 0x308;          // u8
constexpr uint8_t kStopping = 0x1;          // the group was told to fade out

constexpr uint32_t kGroupBytes = 192;

// A holder is told apart by its class flags: game_object::class_flag's
// kCharacterBase (a character) or kWeaponObject.
constexpr uint32_t kCharacterGone = 0x464;  // u8 of a character holder

// Fields of the effect group read here.
namespace group {
constexpr uint32_t kStepRecord = 0x64;      // pointer; its byte +0x20 asks for the step
constexpr uint32_t kStepRecordByte = 0x20;
constexpr uint32_t kStopping = 0x68;        // u8
constexpr uint32_t kLower = 0xA0;           // x, y, z of the bounding box
constexpr uint32_t kUpper = 0xB0;
}  // namespace group

// Virtual slots called on an effect object.
namespace slot {
constexpr uint32_t kAreaState = 0x38;       // one word; pops 4
constexpr uint32_t kPlaced = 0x6C;          // no arguments
}  // namespace slot

// A 28-byte list node.
namespace node {
constexpr uint32_t kBytes = 28;
constexpr uint32_t kNext = 4;
constexpr uint32_t kObject = 12;
constexpr uint32_t kStartTime = 16;         // f32, the effect clock at the start
constexpr uint32_t kDuration = 20;          // f32, below the no-limit bound: none
constexpr uint32_t kHandle = 24;
}  // namespace node

// Globals of the effect list.
constexpr uint32_t kLiveCount = 0x0043AC00;
constexpr uint32_t kObjects = 0x0043AC08;   // 64 words, 0 where an allocation failed
constexpr uint32_t kCap = 64;
constexpr uint32_t kClock = 0x0043AD08;     // f32
constexpr uint32_t kNextHandle = 0x0043AD0C;
constexpr uint32_t kRunning = 0x0043AD1C;   // CountedList: count, head, tail
constexpr uint32_t kFree = 0x0043AD2C;
constexpr uint32_t kListHead = 4;
constexpr uint32_t kDebugValue = 0x0043AD48;
constexpr uint32_t kPublishOnce = 0x001B0C20;  // u8

// Image words.
constexpr uint32_t kOldestStart = 0x001744C0;  // f32, the oldest search's first minimum
constexpr uint32_t kNoLimitBound = 0x0018AC58; // f32
constexpr uint32_t kNameFormat = 0x00174754;
constexpr uint32_t kDebugName = 0x00174774;

constexpr uint32_t kObjectDatabasePointer = 0x008D2484;
constexpr uint32_t kDatabaseBucketHead = 0x24;  // bucket 9's head
constexpr uint32_t kDatabaseCount = 0x80;       // u16

// Walks of the running list stop after this many nodes (a ring in corrupted
// memory would otherwise never end).
constexpr uint32_t kWalkLimit = 0x10000;

// The object's group, or 0 after logging once: an object whose group
// allocation failed at set-up calls no group routine.
uint32_t group_of(uint32_t object);

}  // namespace effect_object
