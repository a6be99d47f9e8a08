// Layout of ActorInput, the move controller every character carries at
// +0x3D8: its 64-bit input words (bit n = input id n), timers, the driven
// animation machine and state; the game-wide input masks and the image
// data its step reads.
#pragma once
#include <cstdint>

namespace actors {

namespace input {
constexpr uint32_t kInActor = 0x3D8;
constexpr uint32_t kThreshold = 0x00;             // f32: time in state after which input 33 is raised
constexpr uint32_t kRaised = 0x08;                // u64
constexpr uint32_t kPrevious = 0x10;              // u64: at the end of the previous step
constexpr uint32_t kPassA = 0x18, kPassB = 0x1C;  // copied into the state messages
constexpr uint32_t kMachine = 0x20;
constexpr uint32_t kLastPick = 0x28;  // the id 1003 picked, reused by 1004
constexpr uint32_t kFrozen = 0x2C;    // u8
constexpr uint32_t kOldState = 0x30;
constexpr uint32_t kAtChange = 0x38;     // u64: the inputs at the last change
constexpr uint32_t kAnimation = 0x40;    // the animation object
constexpr uint32_t kState = 0x44;        // i32, -1 none
constexpr uint32_t kTimeInState = 0x48;  // f32
constexpr uint32_t kBlockTimer = 0x4C;   // f32
constexpr uint32_t kBlocked = 0x50;      // u64
constexpr uint32_t kHeld = 0x58;         // u64
constexpr uint32_t kOwner = 0x60;
constexpr uint32_t kDefaultPick = 152;
// Input ids the controller itself uses.
constexpr uint32_t kUnfreeze = 11, kDurationPassed = 30, kThresholdPassed = 33;
// Arguments of the animation starts.
constexpr uint32_t kStartMode = 3, kStartBlend = 250;
}  // namespace input

// Game-wide masks, low word then high word.
constexpr uint32_t kOneShotInputs = 0x0019C800;
constexpr uint32_t kEdgeInputs = 0x0019C808;
constexpr uint32_t kKeptInputs = 0x0019C810;
constexpr uint32_t kInputWord = 0x0019C818;

// What the step reads of the owner and the game.
constexpr uint32_t kPlayerCharacter = 0x0043B15C;
namespace character {
constexpr uint32_t kPlayerPaused = 0x464;  // u8, of the player character
constexpr uint32_t kControl = 0x49C;       // bit 0x100: decide every frame
constexpr uint32_t kDecideEveryFrame = 0x100;
}  // namespace character
namespace step_data {
constexpr uint32_t kTickFactor = 0x001702F8;  // f32: blend count to seconds
constexpr uint32_t kRateLow = 0x0018AC68, kRateHigh = 0x001705A4;
constexpr uint32_t kPickRange = 0x0017191C;  // f32
constexpr uint32_t kPickTable = 0x00171908;  // five animation ids
constexpr uint32_t kPickIndex = 0x00410A08;  // its rotating index
constexpr int32_t kPickEntries = 5;
}  // namespace step_data
// Special animation ids of a state record.
namespace special {
constexpr uint32_t kStartPlain = 1001, kStartSpecial = 1002, kRandom = 1003, kLastRandom = 1004, kNone = 1005;
}

}  // namespace actors
