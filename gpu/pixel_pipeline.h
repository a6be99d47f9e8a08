// The software pixel pipeline: the four texture stage records, the decoded
// register-combiner program and the constants it reads. The render thread
// fills them once per batch (sw3d_batch); raster workers only read them while
// a batch is rasterised.
#pragma once
#include <atomic>
#include <cstdint>

#include "gpu/sw3d.h"

// --- texture stages (stages.cpp) -------------------------------------------------------
struct sw_stage {
    tex_record tex;  // first, so the stage itself can be the current texture record
    uint32_t enabled;
    uint32_t normalised;  // swizzled or compressed: coordinates 0..1, scaled by the size
    uint32_t bilinear;
    uint32_t mipmapped;
    uint32_t mode;  // texture-shader mode
    const uint32_t* texture;  // decoded 0xAARRGGBB texels, row-major; null when none
};
extern sw_stage s_stage[4];

// Fills the four stage records from the texture registers and stage_program
// (textures are left for the caller); returns stage_program.
uint32_t sw3d_setup_stages();

// --- combiner program (combiner_decode.cpp) ----------------------------------------------
// One combiner input: register (0..15), alpha select, input mapping (0..7).
struct sw_cin {
    uint8_t reg, alpha, map;
};
// A general combiner stage: colour inputs A, B, C, D then alpha inputs A, B,
// C, D, the output controls and the destinations.
struct sw_cstage {
    sw_cin in[8];
    uint8_t ab_dot, cd_dot, c_mux, c_op, a_mux, a_op;
    uint8_t c_ab_dst, c_cd_dst, c_sum_dst, a_ab_dst, a_cd_dst, a_sum_dst;
    uint8_t c_ab_blue, c_cd_blue;  // blue to alpha
};
static_assert(sizeof(sw_cstage) == 38, "a general stage decodes to 38 one-byte fields");

struct sw_cprog {
    uint32_t stages;  // at most 8
    uint32_t mux_msb;
    sw_cstage st[8];
    uint32_t final_on;
    sw_cin fin[7];  // A, B, C, D, E, F, G
    uint32_t clamp_sum;
    uint32_t reads_ef;  // A, B, C, D or G reads register 15
    uint32_t fast;      // 0 general; 1 two-input product; 2 product blended with fog
};
extern sw_cprog s_cp;
extern float s_cf0[8][4], s_cf1[8][4];
extern float s_ff0[4], s_ff1[4], s_fogc[4];

// A 0xAARRGGBB word as (R, G, B, A) / 255.
void argb_to_float(uint32_t argb, float out[4]);
// The constants from the combiner factors and the fog colour.
void sw3d_setup_constants();
// Decodes the combiner words of s_3d into `out`, fast-path class included.
void combiner_decode(sw_cprog* out);
// The fast-path class of a decoded program (0 when the general evaluation is needed).
uint32_t combiner_fast_class(const sw_cprog& p);

// --- evaluation (draw_combine.cpp) --------------------------------------------------------
// Combiner register file during the evaluation of one pixel.
struct sw_regs {
    float r[16][4];
};
float map_input(float x, uint32_t mapping);
float output_op(float x, uint32_t op);
void cin_rgb(const sw_cin& in, const sw_regs& regs, float out[3]);
float cin_alpha(const sw_cin& in, const sw_regs& regs);
// The fog factor of a fog coordinate under the current fog state (1 when fog is off).
float fog_factor(float c);
// Pixel dumps still wanted; set by the diagnostics, each dumped pixel takes one.
extern std::atomic<int> s_diag_px;
// sw3d_combine with the program evaluated under `cls` instead of its own
// fast-path class (tests compare the classes with the general evaluation).
void sw3d_combine_as(const float in[SW_PIX_FLOATS], float out[4], uint32_t cls);

// --- sampling (texture_sampling.cpp) ------------------------------------------------------
void sw3d_sample(int stage, const float coord[4], float out[4]);
// Whether sw3d_sample's colour for `stage` depends on the coordinates it is
// given (false: the stage reads no texel, or the one texel of a decoded
// 1 x 1 texture, which every address mode and both filters return whole).
bool sw3d_sample_reads_coord(int stage);
// One texel at (x, y) as 0xAARRGGBB after the stage's address modes; 0 when unreadable.
uint32_t tex_fetch(const sw_stage& stage, int32_t x, int32_t y);
// Tests only: the once-per-format log lines may be written again.
void texture_sampling_reset_for_tests();

// Tests only: stages, program and constants back to zero.
void pixel_pipeline_reset_for_tests();
