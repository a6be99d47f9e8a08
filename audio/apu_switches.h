// The audio diagnostic and tuning switches, read from the settings once and
// then kept: several are tested on every register access or frame.
#pragma once
#include <cstdint>

struct apu_switch_set {
    bool reg_trace;      // VAVODO_APU_RTRACE: tally of register reads
    bool no_pio_lock;    // VAVODO_APU_NOPIOLOCK
    bool trap_trace;     // VAVODO_APU_TRACE: trapped accesses and voice setups
    bool trap_sites;     // VAVODO_APU_SITES: which code touches the registers
    bool voice_trace;    // VAVODO_APU_VTRACE
    bool volume_log;     // VAVODO_APU_VOLLOG
    bool pitch_log;      // VAVODO_APU_PITCHLOG
    bool pio_stat;       // VAVODO_APU_PIOSTAT: method counts
    bool no_ramp;        // VAVODO_APU_NORAMP
    bool hold_skip;      // VAVODO_APU_HOLDSKIP
    bool mixdown_all;    // VAVODO_APU_MIXDOWN_ALL (on unless "0")
    float stream_factor; // VAVODO_APU_STREAMTEST (1 when unset)
    // VAVODO_APU_DSP_ACK: doorbell words cleared each frame.
    uint32_t dsp_ack[8];
    int dsp_ack_n;
};

const apu_switch_set& apu_switches();

// Tests only: the next use reads the settings again (after
// mk_env_reset_for_tests, so the cache holds their current values).
void apu_switches_reset_for_tests();
