// Linux has no sound output of its own here: the queue device is a null
// output consumed in real time, so the frame thread's pacing sees the same
// queue depths as with a sound card.
#include "platform/audio_out.h"
#include "platform/audio_sinks.h"

plat_audio_device* plat_audio_queue_device() {
    // Kept for the whole process: the frame thread may still use it at exit.
    static auto* device = new plat_rt_queue_device("rt-null");
    return device;
}

plat_wave_device* plat_audio_wave_device() {
    static auto* device = new plat_rt_wave_device();
    return device;
}

void plat_audio_thread_priority() {}
