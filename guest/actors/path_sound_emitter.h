// PathSoundEmitter: an Actor that holds a polyline of up to 32 points and
// plays a looping positional sound at the point nearest the player while
// the player is within range.
#pragma once
#include <cstdint>

namespace actors::path_sound {

constexpr uint32_t kVtable = 0x0017B3F0;
constexpr uint32_t kBytes = 912;
constexpr uint32_t kPoints = 0x170;  // 32 points of 16 bytes
constexpr uint32_t kMostPoints = 32;
constexpr uint32_t kCount = 0x370;      // i32
constexpr uint32_t kSoundId = 0x374;    // i32
constexpr uint32_t kParameter = 0x378;  // i32, handed on as a float
constexpr uint32_t kHandle = 0x37C;     // 0: silent
constexpr uint32_t kRange = 0x380;      // i32 world units
constexpr uint32_t kUnread = 0x384;     // i32
constexpr uint32_t kEnabled = 0x388;    // u8
constexpr uint32_t kDefaultRange = 200, kDefaultUnread = 20;
// Image floats added to the range.
constexpr uint32_t kStopMargin = 0x001712F8, kStartMargin = 0x00170448;

}  // namespace actors::path_sound
