// What the wave-source users share: the wait for a source's loading, its
// kind and its entries.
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

// A source whose format block says it streams (one without a format block,
// whose header never came, does not).
inline bool source_streamed(uint32_t source) {
    const uint32_t format = rd32(source + wave_source::kFormat);
    return format != 0 && (rd32(format + format_block::kFlags) & wave_source::kStreamed) != 0;
}

// Entry i of the header's table; 0 past the entries the format block counts.
inline uint32_t entry_of(uint32_t source, uint32_t i) {
    const uint32_t format = rd32(source + wave_source::kFormat);
    const uint32_t count = format != 0 ? rd32(format + format_block::kEntryCount) : 0;
    if (i >= count) {
        VAVODO_LOG_ONCE("[AUDIO] wave source %08X: entry %u of %u\n", source, i, count);
        return 0;
    }
    return rd32(source + wave_source::kEntries) + rd32(format + format_block::kEntryStride) * i;
}

}  // namespace audio_runtime
