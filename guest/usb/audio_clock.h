// The audio processor's global sample counter as the USB stack reads it, with
// a stand-in for tests (the emulation answers with host time).
#pragma once
#include <cstdint>

namespace usb {

inline constexpr uint32_t kAudioSampleCounter = 0xFE80200C;

uint32_t audio_sample_counter();

// Installs `source` in place of the audio processor (nullptr: back to it);
// returns the one before.
using SampleCounterSource = uint32_t (*)();
SampleCounterSource sample_counter_for_tests(SampleCounterSource source);

}  // namespace usb
