// Switch-driven diagnostics of the voice processor frame: gain and rate
// statistics, voice lifetimes, stream voice snapshots and the idle-voice
// count of the method statistics. All lines go to standard error.
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/apu.h"

enum : int {
    APU_DIAG_GSTAT = 1,      // VAVODO_APU_GSTAT
    APU_DIAG_LIFELOG = 2,    // VAVODO_APU_LIFELOG
    APU_DIAG_STREAMLOG = 4,  // VAVODO_APU_STREAMLOG
    APU_DIAG_PIOSTAT = 8,    // VAVODO_APU_PIOSTAT
};

// The switches as APU_DIAG_* bits: -1 until first read, 0 when all are off.
// The frame tests this once before calling any hook, so the diagnostics cost
// nothing else while off.
extern std::atomic<int> g_apu_vp_diag;
inline bool apu_vp_diag_wanted() {
    return g_apu_vp_diag.load(std::memory_order_relaxed) != 0;
}

// What one voice put into the mix this frame.
struct apu_vp_diag_mix {
    uint32_t voice;
    uint32_t format;      // descriptor word 0x04
    float env;            // amplitude envelope, 0..1
    double step;          // source frames per output frame
    const float* volume;  // volume factor of slots 0..7 (before headroom and gain)
    const float* gain;    // final gain of slots 0..7
    const uint8_t* bin;   // bin of slots 0..7
};

// Hooks of the voice processor frame (frame thread, state lock held).
void apu_vp_diag_mixed(MCPXAPUState* state, const apu_vp_diag_mix& mix);
void apu_vp_diag_idle(MCPXAPUState* state, uint32_t voice);
void apu_vp_diag_frame_end(MCPXAPUState* state);

// Counts one method in the method statistics (lives with the front-end
// methods; does nothing unless VAVODO_APU_PIOSTAT is set).
void apu_piostat_count(uint32_t method);

// Tests only: re-reads the switches on next use and forgets every count,
// lifetime and spacing (the method statistics keep theirs).
void apu_vp_diag_reset_for_tests();
