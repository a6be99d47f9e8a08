// The game's front-end application, its post-level screens and the progress
// block they show, at their guest addresses: what the screen tick and the
// co-op post-level screens read and rewrite.
#pragma once
#include <cstdint>

namespace fixes {

// GameApp: +0 the current screen id, +4 the current screen object.
constexpr uint32_t kGameApp = 0x004AD050;
constexpr uint32_t kScreenObject = kGameApp + 4;
// The member screens the application's switch maps its switch-table targets
// to, by the table at 0x000D19D8 (word n - 1 for screen id n).
constexpr uint32_t kScreenSwitchTable = 0x000D19D8;
// The application's eleven member screens, as offsets in it.
constexpr uint32_t kScreenMembers[11] = {8, 1036, 13416, 14436, 14968, 15488, 16016, 35968, 36984, 38004, 39544};

// Screen ids.
enum : uint32_t { kScreenFrontEnd = 1, kScreenMenu = 4, kScreenPlay = 6, kScreenStats = 9, kScreenShop = 10 };

// The level stats screen (id 9) and its next-screen word.
constexpr uint32_t kStatsScreen = 0x004B64C4;
constexpr uint32_t kStatsNext = kStatsScreen + 4;
// The upgrade shop (id 10): next-screen word, state word, word +0x57C, float +0x580.
constexpr uint32_t kShop = 0x004B6AC8;
constexpr uint32_t kShopNext = kShop + 4;
constexpr uint32_t kShopState = kShop + 0x3A0;
constexpr uint32_t kShopStep = kShop + 0x57C;
constexpr uint32_t kShopScale = kShop + 0x580;

// Hero records n = 1 to 4 (840 bytes) and their fields; HeroUpgrades records (80 bytes).
constexpr uint32_t kHeroRecordBytes = 840;
constexpr uint32_t hero_record(uint32_t n) { return 0x004AB598 + kHeroRecordBytes * n; }
constexpr uint32_t hero_upgrades(uint32_t n) { return 0x004AC5B0 + 80 * n; }
enum : uint32_t { kRecPoints = 0x64, kRecExperience = 0x6C, kRecLevel = 0x78, kRecLevelValue = 0x90 };

// The upgrade globals: points to come, the upgrades-allowed byte, the spent word.
constexpr uint32_t kUpgradePoints = 0x004AB67C;
constexpr uint32_t kUpgradeAllowed = 0x004AB678;
constexpr uint32_t kUpgradeSpent = 0x004AB270;

constexpr uint32_t kDifficulty = 0x004AB69C;  // byte
constexpr uint32_t kLevelNumber = 0x001BB2A4;  // i32
constexpr uint32_t kHudFlag = 0x004A8C74;      // byte: the HUD is drawn while set
constexpr uint32_t kFadeFlag = 0x0043BD21;     // byte: the audio fade flag
constexpr uint32_t kMuteFlag = 0x0043BD69;     // byte: the sound-mute flag

// Controller ports: the primary port word (4 or more: none) and each port's active word.
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
// 1 once the primary pad's left stick has reached all four ends; the game
// drops a primary port whose range is not complete.
constexpr uint32_t kStickRangeComplete = 0x006B2C99;
constexpr uint32_t port_active(uint32_t port) { return 0x006B289C + 332 * port; }

// The host's calls into guest code push this return address; the end of the
// application frame calls the lock routine from there too.
constexpr uint32_t kHostCallSite = 0x000D19A2;

}  // namespace fixes
