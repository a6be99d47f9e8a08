// GameProgress, the game's one progress object at 0x4AB698, and the level
// globals and checkpoint record beside it. The screens, the saved games,
// the HUD and the co-op modifications read them at these addresses.
#pragma once
#include <cstdint>

namespace app {

struct GameProgress {
    static constexpr uint32_t kAddress = 0x4AB698;
    static constexpr uint32_t kBytes = 0x1450;
    static constexpr uint32_t kFlag = 0x4AB698;        // word; its low byte is read
    static constexpr uint32_t kDifficulty = 0x4AB69C;  // byte 0..2
    static constexpr uint32_t kHero = 0x4AB69D;        // byte 1..4
    static constexpr uint32_t kCompleted = 0x4AB69E;   // byte [h][j] at + 15 (h - 1) + j
    static constexpr uint32_t kRecords = 0x4AB6DC;     // {a, b} [h][j] at + 120 (h - 1) + 8 j
    static constexpr uint32_t kHeroWords = 0x4AB8BC;   // word per hero id
    static constexpr uint32_t kLevelFlags = 0x4AB8CC;  // 20 bytes
    static constexpr uint32_t kNameFlagsLow = 0x4ACAD8, kNameFlagsHigh = 0x4ACADC;
    static constexpr uint32_t kLevelStatus = 0x4ACAE0;
    static constexpr uint32_t kLevels = 15, kHeroes = 4;

    static constexpr uint32_t completed(uint32_t h, uint32_t j) { return kCompleted + 15 * (h - 1) + j; }
    static constexpr uint32_t record(uint32_t h, uint32_t j) { return kRecords + 120 * (h - 1) + 8 * j; }
    static constexpr uint32_t hero_progress(uint32_t h) { return 0x4AB598 + 840 * h; }
    static constexpr uint32_t hero_upgrades(uint32_t h) { return 0x4AC5B0 + 80 * h; }
    static constexpr uint32_t kSpareUpgrades = 0x4ACA88;
};

// The hero record fields the progress accessors read.
struct HeroProgress {
    static constexpr uint32_t kBankedPoints = 0x064, kSpentPoints = 0x068, kBankedLevel = 0x074, kLevel = 0x078;
    static constexpr uint32_t kExperience = 0x090;  // f32, this level's
    static constexpr uint32_t kCounterA = 0x094, kCounterB = 0x098, kHitQuality = 0x0A0;
};

// The upgrade shop, outside the block (a new game keeps it).
struct UpgradeShop {
    static constexpr uint32_t kOpen = 0x4AB678;       // byte
    static constexpr uint32_t kAvailable = 0x4AB67C;  // i32
    static constexpr uint32_t kSpent = 0x4AB270;      // i32
};

// The level being played or about to be.
struct LevelState {
    static constexpr uint32_t kNumber = 0x1BB2A4;      // i32
    static constexpr uint32_t kMode = 0x1BB2A8;        // byte
    static constexpr uint32_t kName = 0x1BB2AC;        // the level's name string
    static constexpr uint32_t kResultsWord = 0x1BB2B0, kSelectWord = 0x1BB2B4;
    static constexpr uint32_t kFactorA = 0x1BB2B8, kFactorB = 0x1BB2C4;  // f32 by difficulty 0..2
    static constexpr uint32_t kNames = 0x1BB2D0;       // 33 string addresses
    static constexpr uint32_t kNameCount = 33;
    static constexpr uint32_t kParameters = 0x17B820;  // 15 x {level, A, B}
    static constexpr uint32_t kParameterCount = 15;
    static constexpr uint32_t kSetupTable = 0x17B8DC;  // 12-byte entries
    static constexpr uint32_t kViewByte = 0x18D741;    // the mode's negation
};

struct CheckpointRecord {
    static constexpr uint32_t kAddress = 0x1BB354;
    static constexpr uint32_t kId = 0x00, kSecond = 0x04, kThird = 0x08, kPlayer = 0x0C, kLast = 0x2C;
    static constexpr uint32_t kPlayerBytes = 32, kBytes = 48;
};

// The hero id an image table of four words (word b-1 for hero byte b) gives
// the current hero byte: hero 1 for a byte outside 1 to 4, and for a word
// that is no hero id (logged once), since callers index the per-hero
// records with it unchecked.
uint32_t hero_id_by_table(uint32_t table);

}  // namespace app
