// The player block's movement words: the brain, the stick values and the
// walk, momentum and heading history that the binding resets and the
// stick steps carry from frame to frame (each player's copy in co-op), and
// the camera view fields the stick steps drive.
#pragma once
#include <cstdint>

namespace player_controls {

constexpr uint32_t kBrain = 0x0043B160;
constexpr uint32_t kWalkTimer = 0x0043B0FC;      // f32
constexpr uint32_t kLatchedYaw = 0x0043B10C;     // f32, used while kYawLatched is set
constexpr uint32_t kYawLatched = 0x0043B110;     // u8
constexpr uint32_t kHistoryWeights = 0x0043B114; // 15 f32
constexpr uint32_t kHistoryLength = 15;
constexpr uint32_t kMomentum = 0x0043B150;       // f32
constexpr uint32_t kLastHeading = 0x0043B154;    // f32
constexpr uint32_t kStandStill = 0x0043B158;     // u8
constexpr uint32_t kSteered = 0x0043B159;        // u8
constexpr uint32_t kLeftX = 0x0043B170, kLeftY = 0x0043B174;    // f32
constexpr uint32_t kRightX = 0x0043B178, kRightY = 0x0043B17C;  // f32
constexpr uint32_t kDeflection = 0x0043B188;     // f32, abs(x) + abs(y)
constexpr uint32_t kStickAngle = 0x0043B18C;     // f32, 0 to one turn
constexpr uint32_t kLatchRelease = 0x0043B190;   // u8
constexpr uint32_t kActionQueue = 0x0043B198;    // 4 u32
constexpr uint32_t kDoubling = 0x0043B214, kFreeShots = 0x0043B215, kComboFlag = 0x0043B216;  // u8
constexpr uint32_t kFixedTarget = 0x0043B217;    // u8
constexpr uint32_t kFixedX = 0x0043B218, kFixedY = 0x0043B21C, kFixedZ = 0x001B1060;  // f32
constexpr uint32_t kTurn = 0x0043B288;           // f32, one full turn
constexpr uint32_t kHistory = 0x0043B298;        // 15 positions
constexpr uint32_t kLastPosition = 0x0043B3A4;   // 4 f32
constexpr uint32_t kBoundPosition = 0x001B1080;  // 4 f32
constexpr uint32_t kHurtClock = 0x001B0C40;      // f32
constexpr uint32_t kFeedbackRequest = 0x001B0C5C;  // i32, -1 none

// Camera view fields beyond the camera records' own names.
constexpr uint32_t kViewMoveClock = 0x2C;        // f32, cleared when the hero walks or runs
constexpr uint32_t kViewFreeLook = 0x8E;         // u8
constexpr uint32_t kCameraDistance = 0x10;       // f32 of the current Camera

// Brain words.
constexpr uint32_t kBrainFlags = 0x00;
constexpr uint32_t kBrainHeld = 0x8000;
constexpr uint32_t kBrainMoveTarget = 0x10;      // 4 f32
constexpr uint32_t kBrainTarget = 0x98;
constexpr uint32_t kBrainField114 = 0x114;

// Input ids the stick posts, view modes it sets.
constexpr uint32_t kInputStop = 9, kInputWalk = 31, kInputRun = 25, kInputTurn = 23;
constexpr uint32_t kModeTurning = 0, kModeStanding = 1, kModeMoving = 2, kModeHeld = 5, kModeOrbit = 7;

// The character's walk-on flag: the hero keeps walking along his heading.
constexpr uint32_t kWalkOn = 0x400;

}  // namespace player_controls
