// Layout of the shape volume (a placed object with an explicit convex shape
// given by its corners) and the image words its routines read.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

namespace shape_volume {

constexpr uint32_t kBytes = 0x340;
constexpr uint32_t kVtable = 0x00174C58;

constexpr uint32_t kCorners = 0x2C0;  // P0..P7, three f32 each
constexpr uint32_t kCornerStride = 12;
constexpr uint32_t kKind = 0x320;
constexpr uint32_t kTriggerMask = 0x324;  // bit k: report objects of kind code k

constexpr uint32_t corner(uint32_t object, uint32_t i) { return object + kCorners + kCornerStride * i; }

// Values of the shape kind word.
namespace kind {
constexpr uint32_t kQuad = 0;     // four corners
constexpr uint32_t kBox = 1;      // eight corners
constexpr uint32_t kTwoQuad = 2;  // six corners, two quads sharing P0-P1
}  // namespace kind

// The face planes the box gives: six 16-byte normals and six 16-byte points.
constexpr uint32_t kFaces = 6;
constexpr uint32_t kPlaneArrayBytes = kFaces * 16;

// Image words.
constexpr uint32_t kCharacterLift = 0x0018AC50;     // f32 added to z of class-0x200 objects
constexpr uint32_t kPlaneThreshold = 0x0018AC58;    // f32: inside while every face's d reaches it

// Globals of the level.
constexpr uint32_t kPlayer = 0x0043B15C;         // the player character
constexpr uint32_t kTriggerSwitch = 0x0043B058;  // u8: 0 keeps the player out of trigger tests
constexpr uint32_t kObjectDatabase = 0x008D2484;

}  // namespace shape_volume
