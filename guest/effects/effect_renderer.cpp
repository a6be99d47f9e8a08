// The effect renderer: the state block common to all effect drawing, the
// view's matrices in the shader constants, then six passes over the frame's
// draw queue, one draw kind each, and the statistics rolled over; and the
// reflected pass, the renderer through a mirrored copy of the effect view.
// The queue's count is read again at every test of every pass.
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kRa = 0x0003A171;  // placeholders of sub_0003A170
constexpr uint32_t kShaderStates = 53, kShaderSprites = 34, kShaderStrips = 40;
constexpr uint32_t kQuadStride = 20;
constexpr uint32_t kDepthRangeBits = 0x4B7FFFFF;  // 16777215.0

// The renderer's locals from S.
constexpr uint32_t kViewB = 0x10, kViewA = 0x50, kRotatedView = 0x90, kScratch = 0xD0;

uint32_t flags_of(uint32_t emitter) { return rd32(rd32(emitter + EffectEmitter::kParams) + EmitterParams::kFlags); }

// One pass: `draw(emitter, flags)` for each queued emitter, the count read
// again at every test.
template <typename Draw>
void each_queued(Draw draw) {
    for (uint32_t j = 0; j < rd32(g_fx_draw_count); j++) {
        const uint32_t e = rd32(g_fx_draw_list + 4 * j);
        draw(e, flags_of(e));
    }
}

void select_shader(uint32_t id, uint32_t ra) { vavodo_call_cdecl(sub_000E2000, ra, {id}); }

void bind_quad_stream(uint32_t ra) { vavodo_call_args(sub_00116C70, ra, {0, rd32(g_fx_quad_vb), kQuadStride}); }

void transpose_in_place(uint32_t m, uint32_t ra) { vavodo_call_args(sub_000FF344, ra, {m, m}); }

// The address of one of the effect view's matrices.
uint32_t view_matrix(vavodo_fn fn, uint32_t ra) {
    g_ecx = rd32(g_fx_view);
    vavodo_call(fn, ra);
    return g_eax;
}

// Sixteen words as the string move copies them (its direction the flag's).
void move_matrix(uint32_t to, uint32_t from) {
    g_esi = from;
    g_edi = to;
    g_ecx = 16;
    vavodo_rep_movs(4);
}

// Steps 2.1 to 2.5: the render states every effect pass starts from.
void common_states(uint32_t ra) {
    vavodo_call(sub_000E1DE0, ra);
    vavodo_call_args(sub_00114F20, ra + 1, {0});
    write_render_state(render::kMethodDepthWriteEnable, 0, kDepthWriteEnable, ra + 2);
    vavodo_call_args(sub_00115F60, ra + 3, {1});
    write_render_state(render::kMethodBlendEnable, 1, kBlendEnable, ra + 4);
    write_render_state(render::kMethodAlphaTestEnable, 1, kAlphaTestEnable, ra + 5);
    write_render_state(kMethodAlphaFunction, 0x206, kAlphaFunction, ra + 6);
    write_render_state(kMethodAlphaReference, 0, kAlphaReference, ra + 7);
}

// Step 2.6: stage 0 wraps and modulates the texture with the diffuse colour.
void stage0_modulate() {
    const uint32_t words[][2] = {{0, 1}, {1, 1}, {12, 4}, {14, 0}, {15, 2}, {16, 4}, {18, 2}, {19, 0}};
    for (const auto& w : words) wr32(stage0_word(w[0]), w[1]);
    wr32(kStageDirty, rd32(kStageDirty) | kStageDirtyBits);
}

// The view block: the view matrix and the projection times the view
// transposed at slots 96 and 100.
void view_block(uint32_t s, uint32_t ra) {
    move_matrix(s + kViewA, view_matrix(sub_0004EAF0, ra));
    move_matrix(s + kViewB, view_matrix(sub_0004EB00, ra + 1));
    vavodo_call_args(sub_000FF246, ra + 3, {s + kScratch, s + kViewB, view_matrix(sub_0004EB30, ra + 2)});
    guest_copy_words(s + kViewB, s + kScratch, 16);
    transpose_in_place(s + kViewA, ra + 4);
    transpose_in_place(s + kViewB, ra + 5);
    load_matrix(kSlotViewA, s + kViewA, ra + 6);
    load_matrix(kSlotViewB, s + kViewB, ra + 7);
}

// The effect view's size and depth range, and its matrices made again.
void view_size(float width, float height, uint32_t ra) {
    const uint32_t view = rd32(g_fx_view);
    wrf(view + 0x0C, width);
    wrf(view + 0x10, height);
    wr32(view + 0x14, kDepthRangeBits);
    g_ecx = view;
    vavodo_call(sub_0004EB40, ra);
}

// Pass 3 through the low-resolution buffer: the sorted sprites drawn twice
// into the 256 x 256 buffer (alpha alone, then colour alone), the buffer
// laid over the screen, and the common states again.
void lowres_sprites(uint32_t flag, uint32_t s) {
    uint32_t ra = kRa + 41;
    vavodo_call(sub_000365B0, ra++);
    select_shader(kShaderSprites, ra++);
    vavodo_call_cdecl(sub_000E0490, ra++, {g_fx_target_surface, g_fx_depth_surface});
    view_size(256.0f, 256.0f, ra++);
    common_states(ra);
    ra += 8;
    view_block(s, ra);
    ra += 8;
    write_render_state(render::kMethodBlendEquation, 0x8006, kBlendEquation, ra++);
    write_render_state(render::kMethodBlendDestination, 0x303, kBlendDestination, ra++);
    write_render_state(render::kMethodBlendSource, 0, kBlendSource, ra++);
    write_render_state(render::kMethodColourWriteMask, 0x01000000, render::kColourWriteMask, ra++);
    vavodo_call_cdecl(sub_00038400, ra++, {flag});
    write_render_state(render::kMethodBlendDestination, 0x303, kBlendDestination, ra++);
    write_render_state(render::kMethodBlendSource, 0x302, kBlendSource, ra++);
    write_render_state(render::kMethodColourWriteMask, 0x00010101, render::kColourWriteMask, ra++);
    vavodo_call_cdecl(sub_00038400, ra++, {flag});
    vavodo_call_cdecl(sub_000E0490, ra++, {0, 0});
    view_size(640.0f, 480.0f, ra++);
    g_eax = g_fx_target_surface;
    vavodo_call(sub_000362B0, ra++);
    view_block(s, ra);
    common_states(ra + 8);
}

void renderer_body(uint32_t flag, uint32_t s) {
    common_states(kRa + 3);
    stage0_modulate();
    select_shader(kShaderStates, kRa + 11);
    bind_quad_stream(kRa + 12);

    // Pass 1: rotated sprites, under the transposed view matrix.
    move_matrix(s + kRotatedView, view_matrix(sub_0004EB20, kRa + 13));
    transpose_in_place(s + kRotatedView, kRa + 14);
    load_matrix(kSlotRotatedView, s + kRotatedView, kRa + 15);
    each_queued([flag](uint32_t e, uint32_t f) {
        if (EmitterParams::draw_kind(f) == 4) vavodo_call_cdecl(sub_00037860, kRa + 16, {e, rd32(g_fx_view), flag});
    });

    bind_quad_stream(kRa + 17);
    view_block(s, kRa + 18);

    // Pass 2: the plain sprites queued for sorting, then sorted.
    each_queued([](uint32_t e, uint32_t f) {
        if ((f & 0xFF) != 0) return;
        g_ecx = rd32(g_fx_view);
        vavodo_call_cdecl(sub_00039DD0, kRa + 26, {e});
    });
    vavodo_call(sub_00037180, kRa + 27);

    // Pass 3: the sorted sprites.
    if (rd8(g_fx_lowres_switch) != 0 && static_cast<int32_t>(rd32(g_fx_sprite_count)) > 0) {
        lowres_sprites(flag, s);
    } else {
        select_shader(kShaderSprites, kRa + 28);
        write_render_state(render::kMethodBlendDestination, 0x303, kBlendDestination, kRa + 29);
        write_render_state(render::kMethodBlendEquation, 0x8006, kBlendEquation, kRa + 30);
        vavodo_call_cdecl(sub_00038400, kRa + 31, {flag});
    }

    // Pass 4: the blend-mode sprites.
    select_shader(kShaderSprites, kRa + 32);
    each_queued([flag](uint32_t e, uint32_t f) {
        const uint32_t mode = EmitterParams::blend_mode(f);
        if (EmitterParams::draw_kind(f) == 0 && mode != 0)
            vavodo_call_cdecl(sub_00037F10, kRa + 33, {e, rd32(g_fx_view), mode, flag});
    });

    // Passes 5 and 6: trails and chains, under the transposed view matrix.
    select_shader(kShaderStrips, kRa + 34);
    load_matrix(kSlotViewA, s + kRotatedView, kRa + 35);
    each_queued([flag](uint32_t e, uint32_t f) {
        if (EmitterParams::draw_kind(f) == kDrawKindTrail)
            vavodo_call_cdecl(sub_00038D00, kRa + 36, {e, rd32(g_fx_view), flag});
    });
    select_shader(kShaderStrips, kRa + 37);
    load_matrix(kSlotViewA, s + kRotatedView, kRa + 38);
    each_queued([flag](uint32_t e, uint32_t f) {
        if (EmitterParams::draw_kind(f) == kDrawKindChain)
            vavodo_call_cdecl(sub_00038590, kRa + 39, {e, rd32(g_fx_view), flag});
    });

    // The frame's statistics become the tuning copy; three run on.
    for (uint32_t w = 0; w < kStatWords; w++) wr32(g_fx_tune + 4 * w, rd32(stat_word(w)));
    for (uint32_t w = 0; w < kStatWords; w++) wr32(stat_word(w), 0);
    for (uint32_t w : {1u, 4u, 7u}) wr32(stat_word(w), rd32(g_fx_tune + 4 * w));
}

}  // namespace

// (reflection flag, a byte): the frame's effects; the caller pops 4.
void sub_0003A170() {
    const uint32_t flag = vavodo_arg(0) & 0xFF;
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    vavodo_push32(g_ebp);
    const uint32_t frame = g_esp;
    g_ebp = g_seh_ebp = frame;
    g_esp &= ~15u;
    const uint32_t record = markers_open(kRendererHandler, kMarkerDraw, kRa);
    g_esp -= 0x108;
    vavodo_push32(ebx);
    vavodo_push32(esi);
    vavodo_push32(edi);
    if (rd8(g_fx_enabled) != 0 && rd8(g_fx_draw_switch) != 0) renderer_body(flag, g_esp);
    markers_close(record, kRa + 40);
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    g_esp = frame;
    g_ebp = g_seh_ebp = vavodo_pop32();
    vavodo_ret();
}

// (h as f32): the renderer mirrored in the plane z = h; the caller pops 4.
void sub_0003A940() {
    const float h = vavodo_argf(0);
    vavodo_push32(g_ebp);
    const uint32_t frame = g_esp;
    g_ebp = g_seh_ebp = frame;
    g_esp = (g_esp & ~15u) - 0x73C;
    vavodo_push32(g_esi);
    const uint32_t s = g_esp;
    const uint32_t mirror = s + 0x10, view = s + 0x50;
    g_esi = rd32(g_fx_view);
    g_ecx = view;
    vavodo_call_args(sub_00025180, 0x0003A941, {g_esi});
    for (uint32_t i = 0; i < 16; i++) wr32(mirror + 4 * i, i % 5 == 0 ? kOneBits : 0);
    wr32(mirror + 40, 0xBF800000u);  // -1.0
    wrf(mirror + 56, vavodo_f32(h + h));
    g_ecx = view;
    vavodo_call_args(sub_0004EFA0, 0x0003A942, {mirror});
    wr32(g_fx_view, view);
    g_ecx = view;
    vavodo_call_cdecl(sub_0003A170, 0x0003A943, {1});
    wr32(g_fx_view, g_esi);
    g_esi = rd32(s);
    g_esp = frame;
    g_ebp = g_seh_ebp = vavodo_pop32();
    vavodo_ret();
}
