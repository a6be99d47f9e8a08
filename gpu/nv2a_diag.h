// Diagnostics of the graphics front end, all written to the log: frame
// statistics on flips, method and change histograms, the pushbuffer
// inventory and the executor report. None of them changes the emulation.
#pragma once
#include <atomic>
#include <cstdint>

// --- counters the report reads that other parts of the renderer own --------
// Zero until their owners add to them (relaxed atomic adds); the frame report
// reads them and resets the per-frame ones.

// Per-frame Direct3D counters of the draw paths ([PERFD3D], reset by it).
// blend_depth_changes is the output-merger count: every blend or
// depth-stencil state binding.
struct nv2a_d3d_counters {
    std::atomic<uint32_t> vs_const_updates, ps_const_updates, tex_rebinds;
    std::atomic<uint32_t> ps_changes, vs_changes, layout_changes, blend_depth_changes;
    std::atomic<uint32_t> joined_draws;  // draws joined across a constant change
};
extern nv2a_d3d_counters g_nv2a_d3d;

// Vertex programs and specialised pixel shaders on the card ([HWVP], [HWPS];
// the batch counts are reset by the report). `on`: GPU vertex programs in use.
struct nv2a_hw_counters {
    std::atomic<int> on;
    std::atomic<uint32_t> vp_gpu_batches, vp_cpu_batches, vp_compiled, vp_failed;
    std::atomic<int> vp_known;
    std::atomic<uint32_t> ps_special_batches, ps_general_batches, ps_compiled, ps_failed;
    std::atomic<long> ps_known;
};
extern nv2a_hw_counters g_nv2a_hw;

// Triangles dropped for a non-finite vertex ([BADTRI], reset when reported).
extern std::atomic<uint32_t> g_nv2a_badtri;
// Performance-counter ticks spent presenting (the presenter adds them).
extern std::atomic<uint64_t> g_perf_present_ticks;

// Draw-path profile ([PERFRT], with VAVODO_PERFRT): time stamps from
// nv2a_prof_stamp() and counts, reset by the report.
enum nv2a_prof_time {
    PROF_DRAWS, PROF_SETUP, PROF_TARGETS, PROF_INDICES, PROF_FETCH, PROF_RAW, PROF_PROGRAM_CONSTANTS,
    PROF_COMBINERS, PROF_TEXTURES, PROF_D3D_CALLS, PROF_OTHER, PROF_GATHERED_SENT, PROF_OUTSIDE_CONSTANTS,
    PROF_OUTSIDE_INLINE, PROF_OUTSIDE_INDICES, PROF_TIMES
};
enum nv2a_prof_count {
    PROF_RAW_DRAWS, PROF_OLD_DRAWS, PROF_NO_CHANGE, PROF_CONSTANTS_ONLY, PROF_MORE, PROF_KEPT, PROF_BOUND,
    PROF_JOINED, PROF_D3D_DRAWS, PROF_COUNTS
};
extern std::atomic<uint64_t> g_nv2a_prof_ticks[PROF_TIMES];
extern std::atomic<uint32_t> g_nv2a_prof_counts[PROF_COUNTS];
// VAVODO_PERFRT set to a value that does not begin with the digit 0.
bool nv2a_perfrt_on();
// The profile's time stamp (calibrated against the performance counter once a second).
uint64_t nv2a_prof_stamp();

// Texture uses noted by the software rasteriser ([TEXUSE]): one record per
// (address, format), counted per batch; at most 64 records. Returns the
// number of the texture picture this use asks for, or -1: a new record asks
// for one numbered by the record; with VAVODO_TEX_DUMP_EVERY = N, every N-th
// repeated use asks for 1000 + n (n = 0 .. 39).
int nv2a_note_texture_use(uint32_t address, uint32_t width, uint32_t height, uint32_t format);

// What the frame report reads of the audio processor; its owner installs
// the members (a null member reads as 0).
struct nv2a_audio_source {
    uint32_t (*periods)();
    uint32_t (*voices_short)();  // voices short of data
    uint32_t (*frames_held)();
    // The 2D, 3D and MP voice lists: voices in each and how many are active.
    void (*voice_lists)(int count[3], int active[3]);
};
extern nv2a_audio_source g_nv2a_audio;

// Frame-time bucket: 0 up to 20 ms, 1 up to 37, 2 up to 54, 3 above.
int nv2a_fps_bucket(double ms);
// The game's code in a frame: what the frame's time leaves after the walk and
// the waits, never below 0 (each span is counted when it ends, so one that
// began in the second before, or a wait inside a walk, is counted whole).
double nv2a_game_code_ms(double all, double walk, double wait);
void nv2a_frame_stats_on_flip();
void nv2a_hist_method(uint32_t subchannel, uint32_t method);
void nv2a_hist_change(uint32_t method);
// Inline words dropped at the buffer cap (reported at most once a second).
void nv2a_inline_loss_note(uint32_t lost);

void nv2a_pb_exec_report();
void nv2a_pb_scan_report();
const char* nv2a_method_name(uint32_t method);

// Tests only.
void nv2a_diag_reset_for_tests();
