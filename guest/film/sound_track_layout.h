// FilmSoundTrack, the film's sound output track: one looping sound buffer
// of the game's sound library with its table of ten operations, and the
// sound device words all tracks share. Offsets are bytes into the record.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/vavodo.h"

namespace film {

namespace sound_track {
constexpr uint32_t kBytes = 376, kSlots = 10;
// The operation table's routines, slot k at +4 k.
constexpr uint32_t kReadyCheck = 0x00148630, kLockWrite = 0x001487C0, kCommit = 0x00148900,
                   kSetVolume = 0x00148990, kSetPan = 0x001489C0, kPause = 0x00148B70, kSwitch = 0x00148AD0,
                   kClose = 0x00148BE0, kSetMixBins = 0x001489F0, kSetMixBinVolumes = 0x00148A30;
constexpr uint32_t kDelivery = 84, kRefill = 92, kOn = 96, kRateCopy = 108, kBitsCopy = 112,
                   kChannelsCopy = 116, kBuffer = 120, kMemory = 124, kSize = 128, kChunk = 132, kRate = 136,
                   kBits = 140, kChannels = 144, kVolume = 148, kPan = 152, kPlaying = 156, kPaused = 160,
                   kWritePos = 164, kOffered = 168, kPrefill = 172, kWriteCursor = 176, kPlayCursor = 180,
                   kThreshold = 184, kCheckTime = 188, kGapLimit = 192, kFirstSize = 196, kFirstAddress = 200,
                   kSecondSize = 204, kSecondAddress = 208, kMixBinCount = 212, kMixVolumeCount = 216,
                   kMixBins = 220, kMixVolumeBins = 252, kMixVolumes = 284;
constexpr uint32_t kMixBinsMax = 8;
// The routines that take esi = track + 120 (the buffer word) see the fields
// at these offsets less 120.
constexpr uint32_t kFromBuffer = kBuffer;
}  // namespace sound_track

// The sound device the tracks share.
constexpr uint32_t kFilmSoundDevice = 0x008E4B24, kFilmOwnDevice = 0x008E4B28, kFilmDeviceFixed = 0x008E4B2C,
                   kFilmCreateDevice = 0x008E4B34, kFilmSoundTracksOpen = 0x008E4B44;
constexpr uint32_t kFilmLibraryCreateDevice = 0x0012B9DE, kFilmTrackOpen = 0x00148C70;

// Calls one of the track's internal routines, which take esi = track + 120
// (the caller pops the arguments); esi is kept.
inline void on_buffer(vavodo_fn f, uint32_t t, uint32_t ra, std::initializer_list<uint32_t> args) {
    const uint32_t saved = g_esi;
    g_esi = t + sound_track::kFromBuffer;
    vavodo_call_cdecl(f, ra, args);
    g_esi = saved;
}

}  // namespace film
