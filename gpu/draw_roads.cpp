/*
 * Takes one prepared draw to the card by the first road that accepts it. The raw road comes first
 * and can add the draw to an open batch; otherwise that batch is flushed, the targets are bound
 * and the primitives become slotted vertices. Those go to the display-piece road, the hardware
 * vertex-program road or the processor transform road. The roads share global slot, vertex and
 * batch state, so flushing, binding and slotting must keep their order. Draw counters are also
 * added to the replay report.
 */
#include "gpu/draw_roads.h"

#include <cmath>
#include <cstdio>

#include "gpu/card_prims.h"
#include "gpu/d3d_device.h"
#include "gpu/draw_diag.h"
#include "gpu/draw_timing.h"
#include "gpu/gpu_stages.h"
#include "gpu/gpu_states.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hud_wide.h"
#include "gpu/hw_submit.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_diag.h"
#include "gpu/nv2a_state.h"
#include "gpu/present.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/raw_batch.h"
#include "gpu/raw_batch_buffers.h"
#include "gpu/replay.h"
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
        // Storing 0 first marks the switch as read even when it is unset or does not hold two
        // numbers. Both ends count: "100,120" skips 21 batches.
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

// A small screen-space 2D draw of a widescreen frame: a head-up display
// piece that may have to move towards the screen's edges.
bool hud_candidate() {
    return s_3d.exec_mode == 2 && g_wide_prev && s_vpd_len <= 3 && g_aspect > 1.34f &&
           !mk_getenv("VAVODO_HUD_STRETCH");
}

bool samples_render_target() {
    for (const sw_stage& st : s_stage) {
        int depth = 0;
        if (st.enabled && gpu_surface_for_texture(st.tex.address, st.tex.width, st.tex.height, &depth)) return true;
    }
    return false;
}

// Transforms the piece and moves its vertices; false when nothing is left to draw.
bool hud_road(uint32_t count) {
    {
        const pt_scope timed(PROF_FETCH);
        gpu_transform_all(count);
        gpu_drop_failed_primitives(card_prim_vertices(s_gpu.prim));
    }
    if (!g_nidx) return false;
    // The bounds start inside out, so the first usable vertex sets all four.
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (uint32_t i = 0; i < count; i++) {
        if (!g_vok[i]) continue;
        const float* v = g_verts + size_t{i} * 32;
        const float x = v[0] / v[3], y = v[1] / v[3];
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
    }
    if (samples_render_target()) return true;
    const float w = x1 - x0, h = y1 - y0;
    // Only small pieces move: 300x200 is 60000 and qualifies, 320x200 is 64000 and stays. Written
    // as a negation, the test also leaves a piece alone when its size is NaN.
    if (!(w < 400 && w * h < 61440) || !g_cur_rt || g_cur_rt->gw < 640) return true;
    s_hud_own = s_gpu.index_count ? hud_own_piece(vertex_color(s_gpu.index[0]), x0, x1, y0, y1) : 0;
    hud_note(x0, x1, y0, y1);
    // k is the aspect relative to 4:3, so a 16:9 frame gives about 1.333. All vertices of the
    // piece are moved with the same centre and k.
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, k = g_aspect / 1.3333334f;
    for (uint32_t i = 0; i < count; i++) {
        if (!g_vok[i]) continue;
        float* v = g_verts + size_t{i} * 32;
        // The position is stored before the division by v[3], so the moved x is multiplied by it
        // again.
        v[0] = v[3] * hud_wide_x(v[0] / v[3], cx, cy, k);
    }
    s_hud_own = 0;
    return true;
}

// What the replay reports of the draw roads: draws and where their vertex
// programs ran (after whatever an earlier hook fills in).
void (*s_prev_counters)(replay_counters*);
void road_counters(replay_counters* c) {
    if (s_prev_counters) s_prev_counters(c);
    c->batches = s_3d.batch_number;
    c->hwvp_gpu = g_hwvp_stat_hw;
    c->hwvp_cpu = g_hwvp_stat_cpu;
}
const bool s_counters_hooked = [] {
    // This runs during static initialisation and keeps the hook it replaces, which road_counters
    // calls first.
    s_prev_counters = g_replay_hooks.counters;
    g_replay_hooks.counters = road_counters;
    return true;
}();

}  // namespace

void gpu_draw_on_card() {
    pt_once();
    if (skipped()) return;
    const pt_scope whole(PROF_DRAWS, false);
    g_pt_parts = 0;
    const uint64_t started = g_pt_on ? nv2a_prof_stamp() : 0;
    // The destructor books the rest on every return path: 100 ticks with 70 in measured phases
    // leave 30 as other. The comparison keeps the unsigned difference from wrapping.
    struct other_time {
        uint64_t started;
        ~other_time() {
            if (!g_pt_on) return;
            const uint64_t all = nv2a_prof_stamp() - started;
            if (all > g_pt_parts) g_nv2a_prof_ticks[PROF_OTHER].fetch_add(all - g_pt_parts, std::memory_order_relaxed);
        }
    } other{started};
    pt_count(s_last_chg == 0 ? PROF_NO_CHANGE : s_last_chg == 1 ? PROF_CONSTANTS_ONLY : PROF_MORE);
    const int use_depth = s_3d.stencil_test || s_3d.depth_test;

    // A draw expected to join the open batch leaves the targets bound.
    bool left = false;
    // This is only a guess that the draw will join. `left` records that binding was put off, so a
    // draw that misses the raw road can flush the batch and bind the targets afterwards.
    if (g_mb.open && (s_last_chg == 0 || (s_last_chg == 1 && g_mb.ring)) && s_3d.exec_mode == 2) {
        g_mb_skip_targets = 1;
        left = true;
    } else {
        gpu_mb_flush();
        const pt_scope timed(PROF_TARGETS);
        if (!gpu_bind_targets(use_depth) || !gpu_set_raster()) return;
    }
    gpu_slots_begin_draw();

    const bool hud = hud_candidate();
    if (s_3d.exec_mode == 2 && gpu_raw_road_on() && !raw_blocked() && !hud) {
        if (hwvp_entry* e = hwvp_lookup()) {
            if (s_vpd_len > 3) g_frame_3d = 1;
            if (gpu_batch_raw(e)) {
                pt_count(PROF_RAW_DRAWS);
                return;
            }
        }
    }
    // Draws already waiting in the batch must reach the card before this one, and before the
    // targets change.
    if (left || g_mb.open) gpu_mb_flush();
    if (left) {
        const pt_scope timed(PROF_TARGETS);
        if (!gpu_bind_targets(use_depth) || !gpu_set_raster()) return;
    }
    pt_count(PROF_OLD_DRAWS);

    // The list of points, line segments or triangles, as slots.
    uint32_t count = 0;
    const uint32_t per = card_prim_vertices(s_gpu.prim);
    {
        const pt_scope timed(PROF_INDICES);
        card_primitives(s_gpu.prim, s_gpu.index_count, [&](const uint32_t* at) {
            uint32_t guest[3];
            // `at` holds positions in the index list: with indices 7, 8, 9, position 2 gives guest
            // vertex 9. gpu_prim slots the vertices and advances count, which the later transforms
            // use as their range.
            for (uint32_t k = 0; k < per; k++) guest[k] = s_gpu.index[at[k]];
            gpu_prim(guest, per, &count);
        });
    }
    if (!g_nidx) return;
    if (s_3d.exec_mode == 2 && s_vpd_len > 3) g_frame_3d = 1;

    if (hud) {
        if (hud_road(count)) gpu_submit_transformed(count);
        return;
    }
    draw_shape_lines(count);
    if (hwvp_entry* e = hwvp_lookup()) {
        gpu_batch_hw(e, count);
        return;
    }
    if (s_3d.exec_mode == 2) {
        g_hwvp_stat_cpu++;
        g_nv2a_hw.vp_cpu_batches.fetch_add(1, std::memory_order_relaxed);
    }
    {
        const pt_scope timed(PROF_FETCH);
        gpu_transform_all(count);
        gpu_drop_failed_primitives(per);
    }
    // The checks need transformed vertices, and the transform may have dropped every primitive, so
    // the index count is tested again.
    if (draw_shape_checks(count) || !g_nidx) return;
    gpu_submit_transformed(count);
}

void gpu_draw_roads_reset_for_tests() {
    s_skip = -1;
    s_skip_lo = s_skip_hi = 0;
    s_raw_blocked = -1;
    g_hwvp_stat_cpu = 0;
    shadow_repair_reset_for_tests();
    pt_reset_for_tests();
    draw_diag_reset_for_tests();
}
