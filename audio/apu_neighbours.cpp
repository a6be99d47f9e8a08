// What other subsystems read of the audio processor: the graphics report's
// audio figures and the input layer's mute while the game is in the background.
#include "audio/apu.h"
#include "gpu/nv2a_diag.h"
#include "input/input_host.h"

namespace {

uint32_t periods() {
    return g_apu_periods.load(std::memory_order_relaxed);
}

uint32_t voices_short() {
    return g_apu_short.load(std::memory_order_relaxed);
}

uint32_t frames_held() {
    return g_apu_feheld.load(std::memory_order_relaxed);
}

void voice_lists(int count[3], int active[3]) {
    for (int k = 0; k < 3; k++) {
        count[k] = static_cast<int>(g_apu_list_n[k].load(std::memory_order_relaxed));
        active[k] = static_cast<int>(g_apu_list_active[k].load(std::memory_order_relaxed));
    }
}

void set_muted(int muted) {
    g_audio_muted.store(muted ? 1 : 0);
}

}  // namespace

void apu_connect_neighbours() {
    g_nv2a_audio = {periods, voices_short, frames_held, voice_lists};
    g_input_host.set_audio_muted = set_muted;
}
