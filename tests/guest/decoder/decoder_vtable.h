// The decoder's virtual table at its image address with the slots the
// callers use (the tests', the fuzz target's and the benchmark's).
#pragma once

#include <cstdint>

#include "guest/decoder/decoder_layout.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

inline void plant_decoder_vtable() {
    const uint32_t t = decoder::kDecoderVtable;
    wr32(t + decoder::slot::kRelease, 0x0014FEE1);
    wr32(t + decoder::slot::kStatus, 0x0014FC17);
    wr32(t + decoder::slot::kDecodeRequest, 0x0014FE35);
    wr32(t + decoder::slot::kRestart, 0x0014FDF1);
    wr32(t + decoder::slot::kPosition, 0x0014FC96);
    wr32(t + decoder::slot::kLength, 0x0014FCAC);
    wr32(t + decoder::slot::kPump, 0x0014FB72);
}

}  // namespace vavodo_test
