// Layout of the transition rule (a condition compiled into a 32-byte code
// area, with its from-state mask and its list of weighted next states), the
// weighted choice node, and the image tables the rule code dispatches on.
#pragma once
#include <cstdint>

namespace actors {

// TransitionRule (56 bytes).
namespace rule {
constexpr uint32_t kMaskLow = 0x0, kMaskHigh = 0x4;
constexpr uint32_t kPosition = 0x8;   // i32: length while compiling, read position while evaluating
constexpr uint32_t kCode = 0xC;       // u8[32], ended by the first 0
constexpr uint32_t kCodeBytes = 32;
constexpr uint32_t kChoices = 0x2C;
constexpr uint32_t kNext = 0x30;
constexpr uint32_t kBytes = 56;
// Code bytes.
constexpr uint8_t kEnd = 0;
constexpr uint8_t kNever = 64;        // a name neither table holds: always false
constexpr uint8_t kOrOpen = 201, kOrClose = 202;
constexpr uint8_t kAndOpen = 203, kAndClose = 204;
constexpr uint8_t kNandOpen = 205, kNandClose = 206;
}  // namespace rule

// WeightedChoice (16 bytes).
namespace choice {
constexpr uint32_t kState = 0x0;       // i32; 101 .. 104 relative steps; -1 in an empty head
constexpr uint32_t kWeight = 0x4;      // f32
constexpr uint32_t kProbability = 0x8; // f32
constexpr uint32_t kNext = 0xC;
constexpr uint32_t kBytes = 16;
constexpr uint32_t kOne = 0x3F800000;  // the probability of a fresh node
constexpr int32_t kEmpty = -1;
constexpr int32_t kFirstRelative = 101, kLastRelative = 104;
}  // namespace choice

// Image tables read at run time.
namespace rule_tables {
constexpr uint32_t kCharClass = 0x000C8744;   // u8 per character 32 .. 93 (indexed by the character)
constexpr uint32_t kCharTargets = 0x000C8740; // u32 per class
constexpr uint32_t kAndTargets = 0x000C8328;  // 201 .. 205
constexpr uint32_t kOrTargets = 0x000C85A4;   // 201 .. 205
constexpr uint32_t kNandTargets = 0x000C868C; // 201 .. 206
constexpr uint32_t kStepTargets = 0x000C8888; // choices 101 .. 104
constexpr uint32_t kNames = 0x0019C6F8;       // 64 name pointers
constexpr uint32_t kSecondNames = 0x0019C900; // 64 name pointers
constexpr uint32_t kNameCount = 64;
}  // namespace rule_tables

}  // namespace actors

#include "runtime/vavodo.h"

namespace actors {

// Appends one code byte at the rule's position unless the code area (with
// its terminating 0) is full; answers whether it was written.
inline bool rule_append(uint32_t r, uint8_t byte) {
    const uint32_t position = rd32(r + rule::kPosition);
    if (position >= rule::kCodeBytes - 1) return false;
    wr8(r + rule::kCode + position, byte);
    wr32(r + rule::kPosition, position + 1);
    return true;
}

}  // namespace actors
