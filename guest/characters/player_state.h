// The player control globals that the hero code, the spawning code and the
// script commands share (each player's copy in co-op): the player
// character, its camera view, the weapon effect slots and the gate word.
#pragma once
#include <cstdint>

namespace player_state {

constexpr uint32_t kPlayer = 0x0043B15C;        // Character
constexpr uint32_t kCameraView = 0x0043B164;
constexpr uint32_t kEffectSlots = 7;
constexpr uint32_t kEffectIds = 0x0043B22C;     // 7 ids, 0 = none
constexpr uint32_t kEffectObjects = 0x0043B248; // 7 effect objects, 0 = none
constexpr uint32_t kGate = 0x0043B1A8;
constexpr uint32_t kGateClock = 0x001B0C44;     // f32

}  // namespace player_state

// The per-hero progress record (840 bytes) kept in the game progress block:
// experience, levels, points, stance and the rating meter's tuning. Hero n's
// record is at kBase + kBytes * n.
namespace hero_progress {

constexpr uint32_t kBytes = 840;
constexpr uint32_t kBase = 0x004AB598;
constexpr uint32_t kTuningLoaded = 0x00;  // u8
constexpr uint32_t kMeter = 0x04;         // f32
constexpr uint32_t kDecayRate = 0x08;     // f32 per second
constexpr uint32_t kDecayFactors = 0x34;  // 4 f32 by band
constexpr uint32_t kPenaltyFactors = 0x48;  // 4 f32 by band
constexpr uint32_t kPerfectTimer = 0x5C;  // f32
constexpr uint32_t kPerfectLength = 0x60; // f32
constexpr uint32_t kPoints = 0x64;        // i32
constexpr uint32_t kBankDeduction = 0x68; // i32
constexpr uint32_t kBanked = 0x6C;        // i32 experience of finished levels
constexpr uint32_t kResetMark = 0x70;     // i32
constexpr uint32_t kStartLevel = 0x74;    // i32 0..9
constexpr uint32_t kLevel = 0x78;         // i32 0..9
constexpr uint32_t kLevelUpSeen = 0x7C;   // u8
constexpr uint32_t kStance = 0x80;        // i32 0..2
constexpr uint32_t kStanceFactors = 0x84; // 3 f32
constexpr uint32_t kExperience = 0x90;    // f32 not yet banked
constexpr uint32_t kMaxExperience = 0x94; // i32
constexpr uint32_t kCounters = 0x98;      // 7 dwords cleared at level start
constexpr uint32_t kCounterCount = 7;

// The shared level table: ten 12-byte entries (threshold, second value),
// then the fifteen f32 level multipliers.
constexpr uint32_t kLevelTable = 0x001B10B4;
constexpr uint32_t kLevelEntryBytes = 12;
constexpr uint32_t kLevels = 10;
constexpr uint32_t kMultipliers = 0x001B1128;
constexpr uint32_t kMultiplierCount = 15;
constexpr uint32_t kTableLoaded = 0x0043B410;  // u8

}  // namespace hero_progress
