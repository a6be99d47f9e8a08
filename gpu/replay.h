// The replay tool: executes a capture file (capture.h) through the method
// executor on the calling thread, reports statistics and dumps the result.
#pragma once
#include <cstdint>
#include <vector>

#include "gpu/capture.h"

// 0 after a replay, 1 when the file cannot be used.
int nv2a_replay(const char* path);
// The same on an open stream (the fuzz target feeds memory).
int nv2a_replay_stream(cap_stream* s);

// The loading half: checks the magic, loads the state, reads the regions
// into guest memory and collects the method records. 0 when the file can be
// replayed, 1 when not (reported as the replay reports it).
struct replay_record {
    uint32_t subchannel, method, parameter;
};
int nv2a_replay_load(cap_stream* s, std::vector<replay_record>* out);

// Counters of other parts of the renderer that the replay reports; each
// member may be null (reported as 0).
struct replay_counters {
    uint32_t batches, dispatched, tris;
    double own_ms, wait_ms;
    uint64_t bbox, inside, shaded;
    uint32_t hwvp_gpu, hwvp_cpu, hwvp_compiled, hwvp_failed;
    uint32_t hwps_specialised, hwps_general, hwps_compiled, hwps_failed;
};
struct replay_hooks {
    // Render statistics and shader counters since the process started (the
    // span counts and triangles come from the rasteriser itself).
    void (*counters)(replay_counters* out);
};
extern replay_hooks g_replay_hooks;
