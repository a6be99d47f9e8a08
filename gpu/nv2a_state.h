// The NV2A graphics state: the two records the method executor writes and
// every draw path reads, plus the separate executor variables. Only the
// thread that executes methods touches them (the render thread in ring mode).
#pragma once
#include <cstdint>

inline constexpr uint32_t NV2A_BUF_MAX = 0x40000;  // index, inline and immediate buffers
inline constexpr uint32_t NV2A_PROGRAM_SLOTS = 136;
inline constexpr uint32_t NV2A_CONSTANT_SLOTS = 192;

struct nv2a_attr {
    uint32_t offset;  // guest address (inline data: byte offset inside a vertex)
    uint32_t type;    // 0 D3D-order bytes, 2 float, 4 GL-order bytes
    uint32_t size;    // components; 0 = off
    uint32_t stride;
};

struct nv2a_gpu_state {
    nv2a_attr attr[16];
    uint32_t prim;
    uint32_t index[NV2A_BUF_MAX];
    uint32_t index_count;
    uint32_t inline_words[NV2A_BUF_MAX];
    uint32_t inline_count;
    uint32_t imm_vertex[5];
    float imm_texcoord[2];
    uint32_t imm_count;
    uint32_t inline_source;
    uint32_t draws, draw_indices, draws_with_position;
    float pos_min_x, pos_max_x, pos_min_y, pos_max_y;
    uint32_t color_offset;
    uint32_t clear_surface_addr;
    uint32_t color_pitch;
    uint32_t surface_format;
    uint32_t draw_surface_addr;
    uint64_t pixels_written;
    uint32_t brightest_pixel;
    uint32_t clip_x, clip_w;
    uint32_t clip_y, clip_h;
    uint32_t clear_color;
    uint32_t clears;
    uint32_t unhandled_total;
    uint32_t flip_read, flip_write, flip_modulo, flips;
    uint32_t triangles, triangles_off_surface;
    uint32_t batches_not_screen_space, batches_textured, batches_untextured, batches_no_stage;
    uint32_t blend_enable;
    uint32_t blend_src, blend_dst;
    uint32_t tex0_addr;
    uint32_t tex0_width, tex0_height;
    uint32_t tex0_pitch;
    uint32_t tex0_format;
    uint32_t tex0_wrap_u, tex0_wrap_v;
    uint32_t tex0_valid;
};

struct nv2a_3d_state {
    uint32_t program[NV2A_PROGRAM_SLOTS][4];
    uint32_t constants[NV2A_CONSTANT_SLOTS][4];
    uint32_t program_load, program_word;
    uint32_t program_start;
    uint32_t constant_load, constant_word;
    uint32_t exec_mode;
    float composite[16];
    uint32_t alpha_test, cull_enable, depth_test, depth_write;
    uint32_t alpha_func, alpha_ref, depth_func, cull_face, front_face;
    uint32_t color_mask, blend_eq, blend_color;
    uint32_t stencil_test, stencil_write_mask, stencil_func, stencil_ref, stencil_func_mask;
    uint32_t stencil_fail, stencil_zfail, stencil_zpass;
    uint32_t color_icw[8], color_ocw[8], alpha_icw[8], alpha_ocw[8];
    uint32_t factor0[8], factor1[8];
    uint32_t combiner_control;
    uint32_t final_cw0, final_cw1;
    uint32_t stage_program;
    uint32_t fog_color, fog_enable, fog_mode;
    float fog_params[3];
    uint32_t combiners_set;
    // Statistics of the draw paths (never reset).
    uint32_t batch_number, vertices_transformed, triangles_in, triangles_culled, triangles_clipped, triangles_out;
    uint64_t pixels_written;
};

extern nv2a_gpu_state s_gpu;
extern nv2a_3d_state s_3d;

// Bytes per pixel of the colour surface. The colour field of the surface
// format (bits 0 to 3) decides for the layouts the draw paths write: the
// 32-bit ones (4 to 8) and R5G6B5 (3), since a row may be padded well past
// the clip (a 64-pixel frame buffer at a 512-byte pitch). Any other field (0
// when no format was set), or a pitch too short for a row of the clip at that
// size, leaves the pitch over the clip width as a whole number, 0 without a
// clip width.
inline uint32_t color_bytes_per_pixel() {
    const uint32_t code = s_gpu.surface_format & 0xF;
    const uint32_t size = code >= 4 && code <= 8 ? 4 : code == 3 ? 2 : 0;
    if (size && uint64_t{s_gpu.clip_w} * size <= s_gpu.color_pitch) return size;
    return s_gpu.clip_w ? s_gpu.color_pitch / s_gpu.clip_w : 0;
}

extern uint32_t s_tex_reg[64];
extern uint8_t s_tex_set[64];
extern uint32_t s_zeta_offset, s_zeta_pitch;
extern uint32_t s_clip_max;
extern uint32_t s_dot_map, s_other_in;
extern uint32_t s_semaphore_dma, s_semaphore_offset;
extern uint32_t s_cb_scratch[2];
// 2D surface format, pitches, source offset, destination offset; blit source
// point, destination point.
extern uint32_t s_blit[6];
extern uint32_t s_mlast[2048];
extern uint32_t s_mseen[64];  // one bit per method / 4

// Change tracking consumed by the draw paths.
enum : uint32_t { CHG_CONSTANTS = 1, CHG_STATE = 2, CHG_COMMAND = 4 };
enum : uint32_t { GRP_TEXTURE = 1, GRP_COMBINER = 2, GRP_OTHER = 4 };
extern uint32_t s_chg, s_grp, s_grp_su, s_vpc_dirty;

// Tests only: every record and executor variable back to the start state.
void nv2a_state_reset_for_tests();
