// SoundBank: one of the engine's two streamed banks (0x6B2D60 and
// 0x6B3234, 1236 bytes each), with a playing track A and a cross-fading
// track B. The two tracks' fields are one table of offsets, so that a
// routine and its track-B twin read from the same code.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/guest_memory.h"

namespace sound {

constexpr uint32_t kSoundBankBytes = 0x4D4;

struct TrackFields {
    uint32_t name, kind, first, second, positional, name_index, suffix_index, main_sound, second_sound,
        main_stopped, second_stopped, fading, duration, volume, target, rate, pending, position, remaining, loop,
        mark, description, area, switch_queued, main_instance, second_instance, serial, track_name;
};

constexpr TrackFields kTrackA = {0x004, 0x048, 0x064, 0x065, 0x066, 0x0FC, 0x100, 0x104, 0x108, 0x10C,
                                 0x10D, 0x10E, 0x114, 0x11C, 0x124, 0x12C, 0x190, 0x194, 0x19C, 0x1A4,
                                 0x1AC, 0x1B4, 0x1BC, 0x3DC, 0x3E0, 0x3E4, 0x3F0, 0x3F8};
constexpr TrackFields kTrackB = {0x146, 0x18C, 0x187, 0x188, 0x186, 0x134, 0x138, 0x13C, 0x140, 0x144,
                                 0x145, 0x10F, 0x118, 0x120, 0x128, 0x130, 0x191, 0x198, 0x1A0, 0x1A8,
                                 0x1B0, 0x1B8, 0x2CC, 0x3DD, 0x3E8, 0x3EC, 0x3F4, 0x438};
constexpr uint32_t kNameBytes = 64, kScheduleAreaWords = 68;

// A track's schedule forgotten: no description, the area cleared, the
// entry pending again at position 0, no switch queued, no instances.
inline void clear_schedule(uint32_t self, const TrackFields& t) {
    for (uint32_t at : {t.description, t.loop, t.mark, t.remaining}) wr32(self + at, 0);
    for (uint32_t k = 0; k < kScheduleAreaWords; k++) wr32(self + t.area + 4 * k, 0);
    wr8(self + t.pending, 1);
    wr32(self + t.position, 0);
    wr8(self + t.switch_queued, 0);
    wr32(self + t.main_instance, 0);
    wr32(self + t.second_instance, 0);
}

namespace bank {
constexpr uint32_t kState = 0x07C, kStream = 0x0F8, kGroupFactors = 0x478, kPendingRequest = 0x488,
                   kPendingName = 0x489, kPendingFirst = 0x4C9, kPendingSecond = 0x4CA, kPendingKind = 0x4CC,
                   kPendingDuration = 0x4D0;
}  // namespace bank

// Track descriptions: 61 guest pointers to records {+0 base, +4 name,
// +8 loop length, +0xC mark count, +0x10 marks, +0x14 fade durations}.
constexpr uint32_t kTrackDescriptions = 0x1D7C80, kTrackDescriptionCount = 61;
namespace description {
constexpr uint32_t kName = 0x04, kLoop = 0x08, kMarkCount = 0x0C, kMarks = 0x10, kFades = 0x14;
}  // namespace description

// The engine-wide stream mix ramps A and B: current, target, rate.
constexpr uint32_t kRampCurrent = 0x1D7E7C, kRampTarget = 0x1D7E84, kRampRate = 0x1D7E8C;  // + 4 for B

// Image constants of the banks.
constexpr uint32_t kFrameTime = 0x4B8BA0;      // float
constexpr uint32_t kRampThreshold = 0x17CF18;  // float

}  // namespace sound
