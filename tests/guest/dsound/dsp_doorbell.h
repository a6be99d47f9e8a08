// The audio frame pass reads its list of DSP doorbells once per process, at
// the first frame. Every test of this program that runs frames names the
// same doorbell word before its first one, so their order does not matter.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/env.h"

namespace vavodo_test {

// The effects program's mailbox word (block 12 of its tests at 0x01800000).
inline constexpr uint32_t kDspDoorbell = 0x01800810;

inline void name_dsp_doorbell() {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08X", kDspDoorbell);
    mk_setenv("VAVODO_APU_DSP_ACK", word);
    mk_env_reset_for_tests();
}

inline void forget_dsp_doorbell() {
    mk_setenv("VAVODO_APU_DSP_ACK", nullptr);
    mk_env_reset_for_tests();
}

}  // namespace vavodo_test
