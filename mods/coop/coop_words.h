// The game's words that the co-op code reads in many places: the class words
// that tell a hero character and a weapon object, the guest words that make
// a character "the player", and the hero records.
#pragma once
#include <cstdint>

namespace coop_words {

constexpr uint32_t kHeroClass = 0x001741C0;    // class word of the hero characters
constexpr uint32_t kWeaponClass = 0x00174980;  // class word of props and weapon objects
constexpr uint32_t kPlayer = 0x0043B15C;       // the player character
constexpr uint32_t kPlayerBody = 0x0043B160;   // the player's component (body)
constexpr uint32_t kCameraActor = 0x0043B164;  // the actor the camera follows
constexpr uint32_t kPrimaryPort = 0x001CB8B4;  // the primary controller port
constexpr uint32_t kHeroRecords = 0x004AB598;  // sixteen hero progress records
constexpr uint32_t kHeroRecordBytes = 840;

}  // namespace coop_words
