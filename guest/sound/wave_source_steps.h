// What the wave-source users share: the wait for a source's loading.
#pragma once
#include <cstdint>

#include "guest/sound/runtime_layout.h"
#include "runtime/vavodo.h"

namespace audio_runtime {

// A source whose header read never completes would hold the lock for ever:
// after this many steps it is taken as finished.
const uint32_t kMaxLoadingSteps = 10000;

// Steps the source (ecx) until its state says the loading is finished.
inline void step_until_loaded(uint32_t source, uint32_t return_address) {
    for (uint32_t n = 0; (rd8(source + wave_source::kState) & wave_source::kLoaded) == 0; n++) {
        if (n == kMaxLoadingSteps) {
            VAVODO_LOG_ONCE("[AUDIO] wave source %08X: loading not finished after %u steps, taken as finished\n",
                            source, kMaxLoadingSteps);
            return;
        }
        g_ecx = source;
        vavodo_call(sub_00137813, return_address);
    }
}

}  // namespace audio_runtime
