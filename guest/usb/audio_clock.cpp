/*
 * Counter reads go to the installed source while one is set, otherwise to the APU register.
 */
#include "guest/usb/audio_clock.h"

#include "audio/apu.h"

namespace usb {

namespace {
SampleCounterSource g_source = nullptr;
}

uint32_t audio_sample_counter() {
    if (g_source) [[unlikely]]
        return g_source();
    return xbox_apu_r32(kAudioSampleCounter);
}

SampleCounterSource sample_counter_for_tests(SampleCounterSource source) {
    // Saved before the overwrite, so the caller can reinstall it afterwards.
    SampleCounterSource before = g_source;
    g_source = source;
    return before;
}

}  // namespace usb
