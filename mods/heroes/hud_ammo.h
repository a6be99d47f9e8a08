// The HUD ammo counter of an extra hero: his own 64 x 128 picture from
// hudammo/ beside the program merged with the ring of the game's counter,
// or Ithvane's counter for the skins that shoot as he does. Game thread.
#pragma once
#include <cstddef>
#include <cstdint>

// The counter textures: type 350 under keys 6 and 13, a 128-byte header
// (width +4, height +8) and 64 x 128 swizzled 0xAARRGGBB pixels.
constexpr uint32_t kCounterType = 350;
constexpr uint32_t kCounterKeys[2] = {6, 13};
constexpr uint32_t kCounterWidth = 64, kCounterHeight = 128;
constexpr uint32_t kCounterHeader = 128;
constexpr uint32_t kCounterPixelBytes = kCounterWidth * kCounterHeight * 4;
constexpr uint32_t kCounterBytes = kCounterHeader + kCounterPixelBytes;

// Redraws both counters of skin `skin` (0 to 15) in `new_pack`, which holds
// the game pack's bytes at the same offsets up to its table; `game_pack` of
// `length` bytes is read, `host_path` is the game file's own host path.
// Missing or unusable inputs leave the counters as they were.
void hud_ammo_patch(uint8_t* new_pack, const uint8_t* game_pack, uint64_t length, int skin, const char* host_path);

// The skin's picture "<program>/hudammo/<key>.bmp" (the two trolls share
// one) into `buffer` of kHudAmmoPathChars; its length (0 and the empty text
// for a skin without a key).
constexpr size_t kHudAmmoPathChars = 700;
int hudammo_path(int skin, char* buffer);
