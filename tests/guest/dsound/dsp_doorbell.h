// The audio frame pass reads its list of DSP doorbells with the other audio
// switches, again after their reset: naming and forgetting the doorbell
// resets them.
#pragma once
#include <cstdint>
#include <cstdio>

#include "audio/apu_switches.h"
#include "runtime/env.h"

namespace vavodo_test {

// The effects program's mailbox word (block 12 of its tests at 0x01800000).
inline constexpr uint32_t kDspDoorbell = 0x01800810;

inline void name_dsp_doorbell() {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08X", kDspDoorbell);
    mk_setenv("VAVODO_APU_DSP_ACK", word);
    mk_env_reset_for_tests();
    apu_switches_reset_for_tests();
}

inline void forget_dsp_doorbell() {
    mk_setenv("VAVODO_APU_DSP_ACK", nullptr);
    mk_env_reset_for_tests();
    apu_switches_reset_for_tests();
}

}  // namespace vavodo_test
