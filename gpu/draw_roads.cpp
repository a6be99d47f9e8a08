#include "gpu/draw_roads.h"

#include <cstdio>

#include "gpu/gpu_states.h"
#include "gpu/hw_submit.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_state.h"
#include "gpu/raw_batch.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/shadow_repair.h"
#include "gpu/sw3d.h"
#include "runtime/env.h"

uint32_t g_hwvp_stat_cpu;

namespace {

int s_skip = -1;  // VAVODO_GPU_SKIP read: lo,hi batch numbers
uint32_t s_skip_lo, s_skip_hi;
int s_raw_blocked = -1;  // a switch that keeps draws off the raw road

bool skipped() {
    if (s_skip < 0) {
        s_skip = 0;
        if (const char* v = mk_getenv("VAVODO_GPU_SKIP")) {
            unsigned lo = 0, hi = 0;
            s_skip = sscanf(v, "%u,%u", &lo, &hi) == 2;
            s_skip_lo = lo;
            s_skip_hi = hi;
        }
    }
    return s_skip && s_3d.batch_number >= s_skip_lo && s_3d.batch_number <= s_skip_hi;
}

bool raw_blocked() {
    if (s_raw_blocked < 0)
        s_raw_blocked = mk_getenv("VAVODO_BATCH_SHAPES") || mk_getenv("VAVODO_BIGTRI") ||
                        mk_getenv("VAVODO_GPU_SPLIT_VI") || mk_getenv("VAVODO_GPU_NULL");
    return s_raw_blocked != 0;
}

}  // namespace

void gpu_draw_on_card() {
    if (skipped()) return;
    const int use_depth = s_3d.stencil_test || s_3d.depth_test;

    // A draw expected to join the open batch leaves the targets bound.
    bool left = false;
    if (g_mb.open && (s_last_chg == 0 || (s_last_chg == 1 && g_mb.ring)) && s_3d.exec_mode == 2) {
        g_mb_skip_targets = 1;
        left = true;
    } else {
        gpu_mb_flush();
        if (!gpu_bind_targets(use_depth) || !gpu_set_raster()) return;
    }
    gpu_slots_begin_draw();

    if (s_3d.exec_mode == 2 && gpu_raw_road_on() && !raw_blocked()) {
        if (hwvp_entry* e = hwvp_lookup()) {
            if (s_vpd_len > 3) g_frame_3d = 1;
            if (gpu_batch_raw(e)) return;
        }
    }
    if (left || g_mb.open) gpu_mb_flush();
    if (left && (!gpu_bind_targets(use_depth) || !gpu_set_raster())) return;

    uint32_t count = 0;
    prim_triangles(s_gpu.prim, s_gpu.index_count, true, [&](uint32_t a, uint32_t b, uint32_t c) {
        gpu_tri(s_gpu.index[a], s_gpu.index[b], s_gpu.index[c], &count);
    });
    if (!g_nidx) return;
    if (s_3d.exec_mode == 2 && s_vpd_len > 3) g_frame_3d = 1;

    if (hwvp_entry* e = hwvp_lookup()) {
        gpu_batch_hw(e, count);
        return;
    }
    if (s_3d.exec_mode == 2) {
        g_hwvp_stat_cpu++;
        g_nv2a_hw.vp_cpu_batches.fetch_add(1, std::memory_order_relaxed);
    }
    gpu_transform_all(count);
    gpu_drop_failed_triangles();
    if (!g_nidx) return;
    gpu_submit_transformed(count);
}

void gpu_draw_roads_reset_for_tests() {
    s_skip = -1;
    s_skip_lo = s_skip_hi = 0;
    s_raw_blocked = -1;
    g_hwvp_stat_cpu = 0;
    shadow_repair_reset_for_tests();
}
