// Time stamps around the phases of a draw on the card roads (VAVODO_PERFRT),
// summed into the draw-path profile of the frame report. Render thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "gpu/nv2a_diag.h"

// Render timing on: VAVODO_PERFRT set and not beginning with "0".
extern bool g_pt_on;
// Reads the switch.
void pt_on_init();
// Reads it once (the first card draw does).
inline void pt_once() {
    extern bool g_pt_read;
    if (!g_pt_read) pt_on_init();
}

// Ticks of the measured phases in the current draw (the rest counts as other).
extern uint64_t g_pt_parts;

// Adds the time from its making to its end to one profile field.
class pt_scope {
public:
    explicit pt_scope(nv2a_prof_time field, bool part = true)
        : field_(field), part_(part), t0_(g_pt_on ? nv2a_prof_stamp() : 0) {}
    ~pt_scope() {
        if (!g_pt_on) return;
        const uint64_t d = nv2a_prof_stamp() - t0_;
        g_nv2a_prof_ticks[field_].fetch_add(d, std::memory_order_relaxed);
        if (part_) g_pt_parts += d;
    }
    pt_scope(const pt_scope&) = delete;
    pt_scope& operator=(const pt_scope&) = delete;

private:
    nv2a_prof_time field_;
    bool part_;
    uint64_t t0_;
};

inline void pt_count(nv2a_prof_count c, uint32_t n = 1) {
    if (g_pt_on) g_nv2a_prof_counts[c].fetch_add(n, std::memory_order_relaxed);
}

// Tests: the switch not read yet.
void pt_reset_for_tests();
