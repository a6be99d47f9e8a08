// The library calls the water passes share: vertex-program registers from
// vectors on the guest stack, stage words, texture and program binds, the
// screen target. Each takes the return address its call pushes.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/water.h"
#include "runtime/vavodo.h"

namespace scene::water_draw {

constexpr uint32_t kStrip = 6;
constexpr uint32_t kDepthAlways = 0x207, kDepthLess = 0x201;
constexpr uint32_t kWrap = 1, kClamp = 3, kLinear = 2;
constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kScreenWidthBits = 0x44200000, kScreenHeightBits = 0x43F00000;  // 640.0, 480.0
constexpr uint32_t kReflectionSideBits = 0x43800000;                               // 256.0
constexpr uint32_t kDepthScaleBits = 0x4B7FFFFF;                                   // 16777215.0

// Four words on the guest stack (16-aligned) into one register.
inline void upload(uint32_t reg, uint32_t scratch, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3,
                   uint32_t ra) {
    wr32(scratch, w0);
    wr32(scratch + 4, w1);
    wr32(scratch + 8, w2);
    wr32(scratch + 12, w3);
    g_ecx = reg;
    g_edx = scratch;
    vavodo_call(sub_00116A40, ra);
}
inline void upload_floats(uint32_t reg, uint32_t scratch, float a, float b, float c, float d, uint32_t ra) {
    upload(reg, scratch, vavodo_bits(a), vavodo_bits(b), vavodo_bits(c), vavodo_bits(d), ra);
}
// A register straight from guest memory.
inline void upload_at(uint32_t reg, uint32_t address, uint32_t ra) {
    g_ecx = reg;
    g_edx = address;
    vavodo_call(sub_00116A40, ra);
}
// Four registers from a 4 x 4 in guest memory.
inline void upload_matrix(uint32_t first, uint32_t address, uint32_t ra) {
    g_ecx = first;
    g_edx = address;
    vavodo_call(sub_00116AA0, ra);
}

// Registers 96-99: the view's world-to-screen matrix transposed into the
// 64 bytes at `scratch`. Three calls from `ra`.
inline void world_to_screen(uint32_t view, uint32_t scratch, uint32_t ra) {
    g_ecx = view;
    vavodo_call(sub_0004EB20, ra);
    vavodo_call_args(sub_000FF344, ra + 1, {scratch, g_eax});
    upload_matrix(96, scratch, ra + 2);
}

inline void reset(uint32_t ra) { vavodo_call(sub_000E1DE0, ra); }
inline void no_culling(uint32_t ra) { vavodo_call_args(sub_00114F20, ra, {0}); }
inline void blend_on(uint32_t ra) {
    render::write_render_state(render::kMethodBlendEnable, 1, render::kBlendEnable, ra);
}
inline void depth_function(uint32_t f, uint32_t ra) {
    render::write_render_state(render::kMethodDepthFunction, f, render::kDepthFunction, ra);
}
inline void depth_writes_off(uint32_t ra) {
    render::write_render_state(render::kMethodDepthWriteEnable, 0, render::kDepthWriteEnable, ra);
}
inline void texture(uint32_t stage, uint32_t header, uint32_t ra) {
    vavodo_call_args(sub_00117AD0, ra, {stage, header});
}
inline void vertex_program(uint32_t id, uint32_t ra) { vavodo_call_cdecl(sub_000E2000, ra, {id}); }
inline void pixel_program(uint32_t id, uint32_t ra) { vavodo_call_cdecl(sub_000E1FC0, ra, {id}); }
inline void target(uint32_t colour, uint32_t depth, uint32_t ra) {
    vavodo_call_cdecl(sub_000E0490, ra, {colour, depth});
}
inline void stage_words(uint32_t stage, std::initializer_list<uint32_t> words, uint32_t value) {
    for (uint32_t w : words) wr32(render::stage_word(stage, w), value);
}
inline void mark_dirty(uint32_t bits) { wr32(d3d::kDirtyWord, rd32(d3d::kDirtyWord) | bits); }

// The view of the frame takes a target's size, then rebuilds its screen
// matrices. Two calls from `ra`.
inline void size_view(uint32_t width, uint32_t height, uint32_t ra) {
    const uint32_t view = rd32(Water::kView);
    wr32(view + RenderView::kWidth, width);
    wr32(view + RenderView::kHeight, height);
    wr32(view + RenderView::kDepthScale, kDepthScaleBits);
    g_ecx = view;
    vavodo_call(sub_0004EB40, ra);
}

// One clip rectangle from (0, 0), held on the guest stack for the call.
inline void clip_from_origin(uint32_t right, uint32_t bottom, uint32_t ra) {
    const uint32_t mark = g_esp, rect = vavodo_locals(16, 4);
    wr32(rect, 0);
    wr32(rect + 4, 0);
    wr32(rect + 8, right);
    wr32(rect + 12, bottom);
    vavodo_call_args(sub_00117F20, ra, {1, 0, rect});
    vavodo_locals_release(mark);
}

// The 640 x 480 screen: default target, full-screen clip, view sized. Four
// calls from `ra`.
inline void screen_again(uint32_t ra) {
    target(0, 0, ra);
    clip_from_origin(640, 480, ra + 1);
    size_view(kScreenWidthBits, kScreenHeightBits, ra + 2);
}

// Walks the lists as every pass does: the count re-read after each key.
template <class PerKey, class PerNode>
void walk_lists(PerKey per_key, PerNode per_node) {
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(rd32(Water::kListCount)); k++) {
        if (k >= Water::kKeyCapacity) break;
        const uint32_t key = rd32(Water::kListKeys + 4 * k);
        if (key >= Water::kKeyCapacity) continue;
        const uint32_t head = rd32(Water::kListHeads + 4 * key);
        per_key(key, head);
        for (uint32_t node = head; node != 0; node = rd32(node + WaterListNode::kNext)) per_node(node);
    }
}

// The library texture header of a key's texture record.
inline uint32_t key_texture(uint32_t key) {
    return rd32(Water::kTextureTable) + Water::kTextureRecordBytes * key + Water::kTextureInRecord;
}

// The core of every pass after register 100: register 102, the wave row,
// stream 0 (three calls from `ra`); then, after any register 101, the strip
// (`draw` with ra + 3).
inline void surface_registers(uint32_t surface, uint32_t scratch, uint32_t ra) {
    upload(102, scratch, 0, 0, rd32(surface + WaterSurface::kWaveScale), 0, ra);
    g_ecx = 103;
    g_edx = Water::kWaveTable + Water::kWaveRowBytes * rd32(surface + WaterSurface::kWaveRow);
    vavodo_call_args(sub_00116C30, ra + 1, {128});
    vavodo_call_args(sub_00116C70, ra + 2, {0, surface + WaterSurface::kVertexBuffer, WaterSurface::kStride});
}
inline void draw_surface(uint32_t surface, uint32_t ra) {
    vavodo_call_args(sub_00118440, ra, {kStrip, 0, rd32(surface + WaterSurface::kVertexCount)});
}

}  // namespace scene::water_draw
