// The sound engine object, its channel pool and the engine's globals: guest
// records at fixed addresses that the translated code, the modifications and
// the tests read at these offsets.
#pragma once

#include <cstdint>

namespace sound {

// SoundEngine: the one engine object.
constexpr uint32_t kEngine = 0x6B4550, kEngineBytes = 0x3524;
namespace engine {
constexpr uint32_t kVtableWord = 0x0000, kVerbose = 0x0008, kDirectSound = 0x000C, kStreamContext = 0x0020,
                   kWorkBlock = 0x0024, kWaveHeader = 0x0028, kSoundCount = 0x0034, kSoundTable = 0x0078,
                   kIdListBlock = 0x2878, kIdListCount = 0x287C, kIdListFirst = 0x2880, kWaveBank = 0x2884,
                   kSoundBankBlock = 0x2888, kSoundBank = 0x288C, kStreaming = 0x2890, kPool = 0x28A0,
                   kSixWords = 0x2C6C, kSampleSetName = 0x2C84, kWaveBankPath = 0x2D84, kVolumes = 0x2E84,
                   kMusicHold = 0x2E98, kHeldMusic = 0x2E9C, kHeldMusicB = 0x2EA0, kMusicQueue = 0x2EA4,
                   kMusicQueueCount = 0x32E4, kDirect = 0x32E8, kRampQueue = 0x32EC, kRampQueueCount = 0x34EC,
                   kEnvironment = 0x34F0, kReverbLevel = 0x34F4, kFrequency = 0x34F8, kLastCounter = 0x3500,
                   kCounter = 0x3508, kPaused = 0x3510, kSeconds = 0x3514, kScaledSeconds = 0x3518,
                   kWholeSeconds = 0x351C, kWholeScaled = 0x3520;
constexpr uint32_t kVolumeCount = 5, kMusicRecordBytes = 272, kMusicQueueRoom = 4, kRampRecordBytes = 16,
                   kRampQueueRoom = 32;
}  // namespace engine

// SoundChannelPool at engine +0x28A0 and its 16-byte SoundChannel records.
constexpr uint32_t kPool = kEngine + engine::kPool;
namespace pool {
constexpr uint32_t kVtableWord = 0x000, kChannels = 0x004, kStack = 0x304, kTaken = 0x3C4, kCapacity = 0x3C8;
constexpr uint32_t kChannelCount = 48;
}  // namespace pool
namespace channel {
constexpr uint32_t kBuffer = 0x0, kId = 0x4, kSound = 0x8, kPosition = 0xC, kBytes = 16;
}  // namespace channel

// Guest address of channel record n and of channel-stack entry n.
constexpr uint32_t channel_record(uint32_t n) { return kPool + pool::kChannels + channel::kBytes * n; }
constexpr uint32_t stack_entry(uint32_t n) { return kPool + pool::kStack + 4 * n; }

// The ChannelSound table: one 76-byte record per channel number.
constexpr uint32_t kChannelSounds = 0x6B3708, kChannelSoundBytes = 76;
namespace channel_sound {
constexpr uint32_t kHandle = 0x10, kBaseVolume = 0x28, kPositional = 0x2C, kByte2D = 0x2D, kPosition = 0x30,
                   kWord40 = 0x40, kWord44 = 0x44, kByte49 = 0x49;
}  // namespace channel_sound

// Virtual tables (guest data).
constexpr uint32_t kEngineVtable = 0x17D064, kPoolVtable = 0x17CF68;

// Engine globals.
constexpr uint32_t kDecibelScale = 0x6B2D14;   // float: S of the decibel conversion
constexpr uint32_t kLevelOffset = 0x6B2D24;
constexpr uint32_t kSoundPaused = 0x6B2D30;    // byte: the game-level paused flag
constexpr uint32_t kReverbSend = 0x6B2D34;     // float: send factor of the environment
constexpr uint32_t kHandleSerial = 0x6B2D4C;
constexpr uint32_t kEffectsMaster = 0x1D7E48;  // float
constexpr uint32_t kStreamVolume = 0x1D7E4C;   // float

// Image constants.
constexpr uint32_t kTimeScale = 0x172554;      // float: seconds to the scaled time
constexpr uint32_t kDecibelFloor = 0x17AFE4;   // float: a factor not above it is -6400
constexpr uint32_t kDefaultReverb = 0x133370;  // the library's default reverb block (passed only)

// Levels handed to the library: hundredths of a decibel in [-10000, 0].
constexpr int32_t kSilent = -10000, kBelowFloor = -6400;

}  // namespace sound

namespace sound {

// The settings globals of the engine.
constexpr uint32_t kStreamGroup0Factor = 0x1D7E3C;  // float: the extra factor of stream group 0
constexpr uint32_t kMasterLevel = 0x1D7E5C, kMasterTarget = 0x1D7E60, kMasterRate = 0x1D7E64;
constexpr uint32_t kSpeakerMode = 0x1D7E70;
constexpr uint32_t kListenerPosition = 0x1D7EAC, kListenerFacing = 0x1D7EBC, kListenerReference = 0x1D7ECC;
constexpr uint32_t kPresetByEnvironment = 0x1D7DA8, kPresetTableEnd = 0x1D7DD0;  // words: preset numbers
constexpr uint32_t kReverbBlocks = 0x1D7DD0;  // words: reverb parameter blocks by preset
constexpr uint32_t kGroupOffset = 0x6B2D20;   // signed: every group volume gets 140 minus it
constexpr uint32_t kBankCount = 0x6B2D44;
constexpr uint32_t kDefaultRadius = 0x6B2D50;
constexpr uint32_t kBanks = 0x6B2D60, kBankBytes = 1236, kBankRoom = 2;

// Image constants of the settings.
constexpr uint32_t kUpperBound = 0x18AC38, kLowerBound = 0x18AC58;  // floats of the 0..1 clamps
constexpr uint32_t kReverbMasterFloor = 0x17BD84;  // float: the effects factor that still sends reverb
constexpr uint32_t kThirdBankText = 0x17D020;

}  // namespace sound

namespace sound {

// Globals and constants of the conversions.
constexpr uint32_t kNoFrontBack = 0x1D7E40;    // u8: no front/back split
constexpr uint32_t kBehindFactor = 0x1D7E44;   // float
constexpr uint32_t kClassZeroVolume = 0x1D7E50, kSecondVolume = 0x1D7E54, kSecondVolumeB = 0x1D7E58;
constexpr uint32_t kSerialRestart = 0x1D7E78;  // u32
constexpr uint32_t kHalfPower = 0x18AC34;      // float H of the pan law
constexpr uint32_t kDistanceBase = 0x174680;   // double B
constexpr uint32_t kCentreRadius = 0x17CF14;   // float C

}  // namespace sound
