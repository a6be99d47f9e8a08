// Globals of the game's sound interface and of the in-game film state kept
// beside it. The modifications read these addresses: keep them exact.
#pragma once

#include <cstdint>

namespace sound {

// Interface flags.
constexpr uint32_t kFading = 0x43BD21;     // u8: the effects volume is being faded out
constexpr uint32_t kFadedOut = 0x43BD22;   // u8
constexpr uint32_t kDucked = 0x43BD23;     // u8: the music is ducked
constexpr uint32_t kStoredByte = 0x43BD68; // u8
constexpr uint32_t kSoundLock = 0x43BD69;  // u8: no effect, loop or music start is made

// SoundEmitter records: 50 of 40 bytes, the used count beside them.
constexpr uint32_t kEmitters = 0x43BD80, kEmitterCount = 0x43BD1C, kEmitterRoom = 50, kEmitterBytes = 40;
namespace emitter {
constexpr uint32_t kPosition = 0x00, kId = 0x10, kHandle = 0x14, kEnabled = 0x18, kVolume = 0x1C, kRadius = 0x20,
                   kSuspended = 0x24;
}  // namespace emitter
constexpr uint32_t kListenerPoint = 0x1B13AC;  // the listener position of the last frame update

// The two stream banks the interface uses, 0 before its start-up.
constexpr uint32_t kMusicBank = 0x43BCF8, kSecondBank = 0x43BCFC, kStartedUp = 0x43BD00;
constexpr uint32_t kClearedByStops = 0x43BD5D;  // u8
constexpr uint32_t kSecondLock = 0x43BD5C;      // u8: the second stream may not start or change
constexpr uint32_t kMusicHoldFlag = 0x43BD7D;   // u8

// Script sound lists A and B: 30 words each and their counts.
constexpr uint32_t kListA = 0x43BC08, kListB = 0x43BC80, kListACount = 0x43BD34, kListBCount = 0x43BD38,
                   kListRoom = 30;

// Ambient loops A and B: handle, fading-out byte, volume.
constexpr uint32_t kLoopAHandle = 0x43BD44, kLoopAFading = 0x43BD48, kLoopAVolume = 0x43BD4C;
constexpr uint32_t kLoopBHandle = 0x43BD50, kLoopBFading = 0x43BD54, kLoopBVolume = 0x43BD58;
constexpr uint32_t kReferencePoint = 0x1B139C;  // the player's position, copied every frame

// Effects volume and the duck's saved level.
constexpr uint32_t kEffectsCurrent = 0x1B12F4, kEffectsSaved = 0x1B12F8, kEffectsTarget = 0x1B12FC;
constexpr uint32_t kDuckLevel = 0x1B1310, kDuckRate = 0x1B1314;

// Film state.
namespace film {
constexpr uint32_t kSelection = 0x6B2C9C;   // u32: -1 = free
constexpr uint32_t kLargeBlock = 0x6B2CB8;  // guest pointer, 3 MB
constexpr uint32_t kLargeBlockSize = 0x6B2CBC;
constexpr uint32_t kOpen = 0x6B2CC0;        // u8
constexpr uint32_t kPlaying = 0x6B2CC1;     // u8
constexpr uint32_t kSecondBlock = 0x6B2CC4; // guest pointer, 512 KB
constexpr uint32_t kDrawFactor = 0x1CB8E8;  // f32
constexpr uint32_t kLargeBytes = 0x300000, kSecondBytes = 0x80000, kBlockAlign = 128;
}  // namespace film

}  // namespace sound
