// The per-draw path choice: change tracking, the decoded vertex program, the
// texture stages and combiner program of the pixel pipeline, the texture-use
// and interpolation needs, and the software road (surface, depth buffer,
// triangle jobs and their dispatch to the raster workers, lines and points).
#include <cstddef>
#include <cstring>

#include "gpu/draw_diag.h"
#include "gpu/draw_roads.h"
#include "gpu/draw_timing.h"
#include "gpu/frame_textures.h"
#include "gpu/pb_front.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/sw3d.h"
#include "gpu/texture_cache.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// One flag per texture stage, rebuilt by texture_use only when the stages are set up; a batch that
// skips that setup goes on with the kept flags.
uint8_t s_tex_used[4];
// Floats the rasteriser has to interpolate: 0 to 3 diffuse, 4 to 7 specular, 8 fog, then four
// coordinates for each texture stage from 9 on.
uint8_t s_attr_need[SW_PIX_FLOATS];
uint32_t s_vgen;
uint32_t s_surface_ok;
// s_chg_n counts batches by what changed since the one before: nothing, constants alone, or
// anything else.
uint32_t s_chg_n[3], s_last_chg;
uint32_t g_frame_3d;

namespace {
uint32_t s_seen_runs;

// Takes the register from the low four bits, so callers can pass a shifted word without masking
// it. Input byte 0xC9 gives register 9 and marks stage 1. Registers 12 and 14 count as a read of
// texture 0.
void mark_register(uint32_t input_byte) {
    const uint32_t reg = input_byte & 0xF;
    if (reg >= 8 && reg <= 11) s_tex_used[reg - 8] = 1;
    if (reg == 12 || reg == 14) s_tex_used[0] = 1;
}

void texture_use() {
    memset(s_tex_used, 0, sizeof s_tex_used);
    if (!s_3d.combiners_set) {
        s_tex_used[0] = 1;
        return;
    }
    // The input word arrays hold eight stages, so a larger count in the control word must not
    // index past them.
    uint32_t stages = s_3d.combiner_control & 0xFF;
    if (stages > 8) stages = 8;
    for (uint32_t i = 0; i < stages; i++)
        for (int sh = 0; sh < 32; sh += 8) {
            mark_register(s_3d.color_icw[i] >> sh);
            mark_register(s_3d.alpha_icw[i] >> sh);
        }
    for (uint32_t w : {s_3d.final_cw0, s_3d.final_cw1})
        for (int sh = 0; sh < 32; sh += 8) {
            const uint32_t reg = (w >> sh) & 0xF;
            if (reg == 12 || reg == 14) s_tex_used[0] = 1;
        }
}

// Whether the pixel colour reads the diffuse (register 4) and the specular
// (register 5) colour: without combiners only the diffuse one is read, the
// single-stage products only their four inputs' registers; any other
// program may read both.
void colours_read(bool* diffuse, bool* specular) {
    *diffuse = *specular = true;
    if (!s_3d.combiners_set) {
        *specular = false;
        return;
    }
    // s_cp must already hold this batch's program here, which is why combiner_setup comes before
    // sw3d_interpolation_needs in sw3d_batch.
    if (s_cp.fast != 1 && s_cp.fast != 2) return;
    *diffuse = *specular = false;
    for (const int k : {0, 1, 4, 5}) {
        const uint32_t reg = s_cp.st[0].in[k].reg & 15u;
        *diffuse |= reg == 4;
        *specular |= reg == 5;
    }
}

}  // namespace

// Turns s_tex_used, the decoded combiner program and the fog and stage settings into s_attr_need.
// It starts from zero, so a need of the last batch doesn't linger.
void sw3d_interpolation_needs() {
    memset(s_attr_need, 0, sizeof s_attr_need);
    bool diffuse, specular;
    colours_read(&diffuse, &specular);
    for (int i = 0; i < 4; i++) {
        s_attr_need[i] = diffuse;
        s_attr_need[4 + i] = specular;
    }
    if (s_3d.fog_enable) s_attr_need[8] = 1;
    for (int t = 0; t < 4; t++) {
        // Each stage has five bits of mode. A mode above 2 keeps the coordinates even when no
        // combiner reads the texture: stage_program 0x60 gives stage 1 mode 3, so floats 13 to 16
        // are needed whatever s_tex_used[1] says.
        const uint32_t mode = (s_3d.stage_program >> (5 * t)) & 0x1F;
        if (s_tex_used[t] || mode > 2)
            for (int k = 0; k < 4; k++) s_attr_need[9 + 4 * t + k] = 1;
    }
}

namespace {

// The combiner program and the combiner constants are worked out from the
// combiner words alone: a batch whose words are those of the last decode
// takes that decode's results instead of decoding again.
struct combiner_words {
    uint32_t control, final0, final1, fog_color;
    // The order must match the arrays in s_3d, because combiner_words_known compares all six as
    // one block of 192 bytes.
    uint32_t color_icw[8], color_ocw[8], alpha_icw[8], alpha_ocw[8], factor0[8], factor1[8];
};
// What a decode leaves in the globals. A further output that depends on the combiner words needs a
// field here and a copy in both branches of combiner_setup, or a hit would leave it stale.
struct combiner_results {
    sw_cprog program;
    float cf0[8][4], cf1[8][4], ff0[4], ff1[4], fogc[4];
};
combiner_words s_comb_words;
combiner_results s_comb_results;
// False until the first decode, so that zeroed words in s_3d don't match the zeroed copy and bring
// back empty results.
bool s_comb_known;

// Whether the combiner words are those of the last decode, read where they
// stand (a copy made to compare would be read back before its stores land).
bool combiner_words_known() {
    // The memcmp below runs across all six arrays, so a field put between them in either struct
    // has to stop the build here.
    static_assert(offsetof(nv2a_3d_state, factor1) - offsetof(nv2a_3d_state, color_icw) == 5 * sizeof s_3d.color_icw,
                  "the six word arrays lie one after another");
    static_assert(offsetof(combiner_words, factor1) - offsetof(combiner_words, color_icw) == 5 * sizeof s_3d.color_icw,
                  "and so in the copy");
    const combiner_words& w = s_comb_words;
    const uint8_t* const live = reinterpret_cast<const uint8_t*>(&s_3d) + offsetof(nv2a_3d_state, color_icw);
    const uint8_t* const kept = reinterpret_cast<const uint8_t*>(&w) + offsetof(combiner_words, color_icw);
    return s_comb_known && w.control == s_3d.combiner_control && w.final0 == s_3d.final_cw0 &&
           w.final1 == s_3d.final_cw1 && w.fog_color == s_3d.fog_color &&
           memcmp(kept, live, 6 * sizeof s_3d.color_icw) == 0;
}

// On a hit the globals are written again from the kept results, so they need not have stayed
// untouched since the last decode. On a miss the words are copied, decoded and kept together with
// what came out.
void combiner_setup() {
    combiner_results& r = s_comb_results;
    if (combiner_words_known()) {
        s_cp = r.program;
        memcpy(s_cf0, r.cf0, sizeof r.cf0);
        memcpy(s_cf1, r.cf1, sizeof r.cf1);
        memcpy(s_ff0, r.ff0, sizeof r.ff0);
        memcpy(s_ff1, r.ff1, sizeof r.ff1);
        memcpy(s_fogc, r.fogc, sizeof r.fogc);
        return;
    }
    combiner_words w;
    w.control = s_3d.combiner_control;
    w.final0 = s_3d.final_cw0;
    w.final1 = s_3d.final_cw1;
    w.fog_color = s_3d.fog_color;
    memcpy(w.color_icw, s_3d.color_icw, sizeof w.color_icw);
    memcpy(w.color_ocw, s_3d.color_ocw, sizeof w.color_ocw);
    memcpy(w.alpha_icw, s_3d.alpha_icw, sizeof w.alpha_icw);
    memcpy(w.alpha_ocw, s_3d.alpha_ocw, sizeof w.alpha_ocw);
    memcpy(w.factor0, s_3d.factor0, sizeof w.factor0);
    memcpy(w.factor1, s_3d.factor1, sizeof w.factor1);
    // Both calls leave their results in globals, and these are copied out below for later hits.
    sw3d_setup_constants();
    combiner_decode(&s_cp);
    s_comb_words = w;
    r.program = s_cp;
    memcpy(r.cf0, s_cf0, sizeof r.cf0);
    memcpy(r.cf1, s_cf1, sizeof r.cf1);
    memcpy(r.ff0, s_ff0, sizeof r.ff0);
    memcpy(r.ff1, s_ff1, sizeof r.ff1);
    memcpy(r.fogc, s_fogc, sizeof r.fogc);
    s_comb_known = true;
}

}  // namespace

// Counts the changes, refreshes the decoded state that needs it, then either hands the draw to the
// graphics device or rasterises it through the worker jobs. The stage setup, texture use and
// combiner program come before the interpolation needs, which read all of them.
void sw3d_batch() {
    const uint32_t runs = g_pb_runs.load(std::memory_order_relaxed);
    // A new value of the run counter marks the state as changed, even if no register write did so.
    if (runs != s_seen_runs) {
        s_seen_runs = runs;
        s_grp |= 8;
        s_chg |= CHG_STATE;
    }
    // Constants together with any other change count in the last slot. The count has to come
    // before s_chg is cleared for the next batch.
    s_chg_n[s_chg == 0 ? 0 : s_chg == CHG_CONSTANTS ? 1 : 2]++;
    s_last_chg = s_chg;
    s_chg = 0;
    sw3d_blend_stats();
    sw3d_diag();
    s_3d.batch_number++;
    // Zero is skipped on wrap-around, so no batch ever runs with generation 0.
    if (++s_vgen == 0) s_vgen = 1;
    if (s_3d.exec_mode == 2 && !vavodo_cgetenv("VAVODO_VP_SLOW")) vpd_refresh();
    const int device = gpu_on();
    if (device) pt_once();
    // With a device the setup is repeated only when s_grp_su is set or the environment variable
    // asks for it; the software road repeats it for every batch.
    if (!device || vavodo_cgetenv("VAVODO_STAGES_ALWAYS") || s_grp_su) {
        const pt_scope timed(PROF_SETUP, false);
        s_grp_su = 0;
        sw3d_setup_stages();
        texture_use();
        if (!device)
            for (int i = 0; i < 4; i++) {
                // Needs the flags from texture_use above: an enabled stage whose texture isn't
                // read gets null, which spares the cache lookup.
                s_stage[i].texture = s_stage[i].enabled && s_tex_used[i] ? texc_get(s_stage[i].tex) : nullptr;
                // The frame's texture list, as the device's binds note it.
                if (s_stage[i].texture) fhash_note(s_texc_last_hash);
            }
        combiner_setup();
    }
    // Stands outside the block above, so it runs for each batch and works from the kept flags and
    // program when the setup was skipped.
    sw3d_interpolation_needs();
    if (s_stage[0].enabled) note_texture_use();
    if (device) {
        gpu_draw_on_card();
        return;
    }

    s_surface_ok = static_cast<uint32_t>(surface_begin_batch(g_xbox_mem_offset));
    if (!s_surface_ok) return;
    if (s_3d.depth_test || s_3d.stencil_test) {
        // The depth buffer must reach the far corner of the clip rectangle: clip_x 320 with clip_w
        // 320 needs a width of 640, so a buffer 512 wide goes to sw3d_zbuf_clear.
        if (!s_zbuf || s_zbuf_w < s_gpu.clip_x + s_gpu.clip_w || s_zbuf_h < s_gpu.clip_y + s_gpu.clip_h)
            sw3d_zbuf_clear();
        // Links the depth buffer only for a batch that can write to it. Depth writes count only
        // with the depth test on, stencil writes only with a mask that isn't zero.
        if ((s_3d.depth_test && s_3d.depth_write) || (s_3d.stencil_test && s_3d.stencil_write_mask)) sw3d_zbuf_link();
    }
    sw3d_rt_start();
    sw3d_jobs_begin();
    const bool triangles = s_gpu.prim >= 5 && s_gpu.prim <= 10;
    if (triangles || prim_is_points_or_lines(s_gpu.prim)) {
        // Static, so the plan's storage is reused from draw to draw; sw3d_batch must therefore not
        // be entered twice at once.
        static fetch_plan plan;
        fetch_plan_build(&plan, s_gpu.index, s_gpu.index_count);
        // The plan has to be set before the vertices are transformed and the primitives emitted,
        // and it is withdrawn once both are done.
        sw3d_vertex_plan(&plan);
        sw3d_vertex_pretransform(s_gpu.index, s_gpu.index_count);
        if (triangles)
            sw3d_emit_draw(s_gpu.prim, s_gpu.index, s_gpu.index_count);
        else
            sw3d_emit_points_lines(s_gpu.prim, s_gpu.index, s_gpu.index_count);
        sw3d_vertex_plan(nullptr);
    }
    // Outside the condition, so every sw3d_jobs_begin gets its dispatch, even for a primitive type
    // that emitted nothing.
    sw3d_jobs_dispatch();
    sw3d_batch_line();
    if (s_3d.batch_number % 2000 == 0)
        mk_dbg("  [GPU3D] %u batches, %u verts, tris in %u out %u culled %u clipped %u, %llu px\n", s_3d.batch_number,
               s_3d.vertices_transformed, s_3d.triangles_in, s_3d.triangles_out, s_3d.triangles_culled,
               s_3d.triangles_clipped, static_cast<unsigned long long>(s_3d.pixels_written));
}

void raster_tri_reset_for_tests();

void sw3d_reset_for_tests() {
    memset(s_tex_used, 0, sizeof s_tex_used);
    memset(s_attr_need, 0, sizeof s_attr_need);
    memset(s_chg_n, 0, sizeof s_chg_n);
    s_last_chg = 0;
    s_surface_ok = 0;
    g_frame_3d = 0;
    s_vpd_len = s_vpd_start = s_vpd_cwrite = 0;
    // Clearing the flag is enough to drop the kept decode; the stored words and results are not
    // looked at without it.
    s_comb_known = false;
    raster_tri_reset_for_tests();
    draw_diag_reset_for_tests();
    surface_reset_for_tests();
    surface_clears_reset_for_tests();
    vp_settings_reset_for_tests();
    s_cur_tex = nullptr;
    g_draw_entry_probe = nullptr;
    pixel_pipeline_reset_for_tests();
}
