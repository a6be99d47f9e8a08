// SaveSlot, the 808-byte record a saved game is on the drive, the table of
// ten in guest memory and the save list's globals. Per-hero arrays are
// indexed by hero id 1 to 4.
#pragma once
#include <cstdint>

namespace app {

struct SaveSlot {
    static constexpr uint32_t kBytes = 0x328;
    static constexpr uint32_t kNameFlags = 0x000;       // low word, high word
    static constexpr uint32_t kBankedExperience = 0x008; // word per hero
    static constexpr uint32_t kBankedPoints = 0x018;
    static constexpr uint32_t kBankedLevel = 0x028;
    static constexpr uint32_t kHeroWord = 0x038;
    static constexpr uint32_t kKeptWord = 0x048;
    static constexpr uint32_t kCompleted = 0x058;        // byte [h][j] at + 15 (h - 1) + j
    static constexpr uint32_t kRecords = 0x094;          // {a, b} [h][j] at + 120 (h - 1) + 8 j
    static constexpr uint32_t kUpgrades = 0x274;         // byte [h][u] at + 40 (h - 1) + u
    static constexpr uint32_t kValid = 0x314;
    static constexpr uint32_t kSaveTime = 0x315;         // two words, unaligned
    static constexpr uint32_t kFirstSound = 0x320, kSecondSound = 0x321, kThirdSound = 0x322, kOption = 0x323,
                              kFeedback = 0x324, kProgressFlag = 0x325, kDifficulty = 0x326, kZero = 0x327;
    static constexpr uint32_t kLevels = 15, kUpgradeCount = 40, kHeroes = 4;

    static constexpr uint32_t completed(uint32_t h, uint32_t j) { return kCompleted + 15 * (h - 1) + j; }
    static constexpr uint32_t record(uint32_t h, uint32_t j) { return kRecords + 120 * (h - 1) + 8 * j; }
    static constexpr uint32_t upgrade(uint32_t h, uint32_t u) { return kUpgrades + 40 * (h - 1) + u; }
    static constexpr uint32_t hero_word(uint32_t field, uint32_t h) { return field + 4 * (h - 1); }
};

struct SaveTable {
    static constexpr uint32_t kSlots = 0x4A9170;  // ten SaveSlot records
    static constexpr uint32_t kCount = 10;
    static constexpr uint32_t kMarker = 0x4AB100;  // 0 until a read or a save names the table
    static constexpr uint32_t kListWord = 0x4AB104;
    static constexpr uint32_t kRead = 0x4AB108;    // byte: the drive's saved games are in the table
    static constexpr uint32_t slot(uint32_t s) { return kSlots + SaveSlot::kBytes * s; }
};

}  // namespace app
