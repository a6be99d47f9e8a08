// The four water passes over the lists: into the reflection map, the first
// texture layer (with its scroll, light and fog), the second layer, and the
// reflection map blended over the surfaces through ripple map 2. Each draws
// a surface with the same core: colour, wave scale, wave row, stream 0, the
// strip. All cdecl, pops 0; vectors handed to the library lie in a 16-byte
// aligned block on the guest stack.
#include <cmath>

#include "guest/render/fog.h"
#include "guest/scene/water.h"
#include "guest/scene/water_draw.h"
#include "runtime/vavodo.h"

using namespace scene;
using namespace scene::water_draw;

namespace {

using C = WaterConstants;
using S = WaterSurface;

// Kept as bit patterns because upload takes raw register words; -1.0f is 0xBF800000.
constexpr uint32_t kMinusOneBits = 0xBF800000;
constexpr uint32_t kInverseWidthBits = 0x3ACCCCCD, kInverseHeightBits = 0x3B088889;  // 1/640, 1/480
constexpr uint32_t kFogDirtyBits = 0x2004;

// Scratch of a pass: a matrix, a register vector, a light and fog vector,
// a texture header with its description.
struct Scratch {
    uint32_t mark, matrix, vector, light, fog, header, description;
    Scratch() {
        // The mark is taken before the block is claimed, so release can put g_esp back exactly.
        // There is no destructor: a pass must call release itself before vavodo_ret.
        mark = g_esp;
        matrix = vavodo_locals(160, 16);
        vector = matrix + 64;
        light = matrix + 80;
        fog = matrix + 96;
        header = matrix + 112;       // 20 bytes
        description = matrix + 128;  // 32 bytes
    }
    void release() const { vavodo_locals_release(mark); }
};

uint32_t view() { return rd32(Water::kView); }
uint32_t kind(uint32_t s) { return rd32(s + S::kFlags) & S::kKindMask; }

// x - trunc(x) under a chop control word, where |p| is above the period.
double wrap_offset(double x, double p) {
    // Written as a negated "greater than", so a NaN period also returns x untouched.
    if (!(std::fabs(p) > rdf(C::kPeriod))) return x;
    const uint32_t control = g_fp_control_word;
    // Setting both rounding bits makes the conversion cut toward zero: -2.75 becomes -2 and leaves
    // -0.75, where rounding to nearest would give -3 and leave 0.25. The old word goes back at
    // once so that later arithmetic is unaffected.
    g_fp_control_word = control | 0x0C00;
    const double t = vavodo_fist32(x);
    g_fp_control_word = control;
    return x - t;
}

}  // namespace

// Into the reflection map: every node black, no texture.
void sub_00049640() {
    constexpr uint32_t s0 = 0x00049640;
    Scratch f;
    reset(s0 + 1);
    no_culling(s0 + 2);
    // Selects the map and resizes the view to it, so it has to come before world_to_screen builds
    // the matrix from that view.
    vavodo_call(sub_00049250, s0 + 3);
    world_to_screen(view(), f.matrix, s0 + 4);
    vertex_program(42, s0 + 7);
    stage_words(0, {12, 16}, kClamp);
    mark_dirty(0x800);
    depth_function(kDepthLess, s0 + 8);
    // No texture is bound, so the per-list callback is empty. There is no layer test either: nodes
    // of both layers are drawn.
    walk_lists([](uint32_t, uint32_t) {},
               [&](uint32_t node) {
                   const uint32_t s = rd32(node + WaterListNode::kSurface);
                   upload(100, f.vector, 0, 0, 0, 0, s0 + 9);
                   surface_registers(s, f.vector, s0 + 10);
                   draw_surface(s, s0 + 13);
               });
    screen_again(s0 + 14);
    f.release();
    vavodo_ret();
}

// The first texture layer, lit by the world's light, scrolled, fogged.
void sub_00049810() {
    constexpr uint32_t s0 = 0x00049810;
    Scratch f;
    reset(s0 + 1);
    blend_on(s0 + 2);
    no_culling(s0 + 3);
    world_to_screen(view(), f.matrix, s0 + 4);
    g_ecx = view();
    vavodo_call(sub_0004EB10, s0 + 7);
    // The result is taken out of g_eax straight away, since later calls may overwrite it.
    const uint32_t camera = g_eax;
    upload(135, f.vector, rd32(camera + 0x30), rd32(camera + 0x34), rd32(camera + 0x38), 0, s0 + 8);
    upload(136, f.vector, rd32(C::kWorldToRipple), rd32(C::kWorldToRipple), 0, 0, s0 + 9);
    const uint32_t world = rd32(Water::kWorld);
    // The library call gets the same address for both arguments and so works in place; the copy
    // keeps the world's own vector unchanged.
    for (uint32_t o = 0; o < 16; o += 4) wr32(f.light + o, rd32(world + 0xE0 + o));
    vavodo_call_args(sub_000FF0C2, s0 + 10, {f.light, f.light});
    upload_at(139, f.light, s0 + 11);
    upload(140, f.vector, 0, 0, 0, 0, s0 + 12);
    const double lr = rdf(world + 0xD0), lg = rdf(world + 0xD4), lb = rdf(world + 0xD8);
    stage_words(2, {3, 4, 5}, kLinear);
    stage_words(2, {0, 1}, kClamp);
    // The dirty bit is 1 shifted by the stage number: 4 for stage 2 here, 1 for stage 0 in the
    // later passes.
    mark_dirty(4);
    // The two programs move as a pair: 42 and 49 without fog, then 44 and 51 or 43 and 50,
    // depending on the answer of sub_000E1C10. They are settled before the walk because the list
    // callback chooses between them.
    uint32_t plain = 42, rippled = 49;
    if (rd8(render::FogState::kOn) != 0) {
        mark_dirty(kFogDirtyBits);
        wr32(render::FogState::kLibraryEnable, 1);
        vavodo_call_cdecl(sub_000E1C20, s0 + 13, {f.fog});
        upload_at(141, f.fog, s0 + 14);
        vavodo_call(sub_000E1C10, s0 + 15);
        if (g_eax != 0) {
            plain = 44;
            rippled = 51;
        } else {
            plain = 43;
            rippled = 50;
        }
    }
    walk_lists(
        [&](uint32_t key, uint32_t head) {
            // The first node's surface decides for the whole list, so ripple and plain surfaces
            // must not share a key. An empty list has head 0 and takes the plain branch without
            // reading a node.
            if (head != 0 && kind(rd32(head + WaterListNode::kSurface)) == S::kKindRipple) {
                texture(0, WaterMaps::ripple_texture(2), s0 + 16);
                // For ripple surfaces the key's texture moves to stage 2, because stage 0 holds
                // the ripple map.
                texture(2, key_texture(key), s0 + 17);
                vertex_program(rippled, s0 + 18);
                pixel_program(13, s0 + 19);
            } else {
                texture(0, key_texture(key), s0 + 20);
                vertex_program(plain, s0 + 21);
                pixel_program(1, s0 + 22);
            }
        },
        [&](uint32_t node) {
            const uint32_t s = rd32(node + WaterListNode::kSurface);
            // Done ahead of the early returns, so the flags outside the kind mask are cleared for
            // every node walked, even one that is not drawn.
            wr32(s + S::kFlags, rd32(s + S::kFlags) & S::kKindMask);
            if (rd8(node + WaterListNode::kLayer) != 0 || rd8(Water::kOn) == 0) return;
            const uint32_t k = kind(s);
            if (k == S::kKindRipple && rd8(Water::kSkyPass) != 0) return;
            const double scale = rdf(C::kColourScale);
            const uint32_t colour = rd32(s + S::kColour);
            // The low byte goes with lr, the next with lg, the third with lb: colour 0x00204080
            // gives 128, 64 and 32 before scaling. Alpha comes from its own byte and is not lit.
            upload_floats(100, f.vector, vavodo_f32(lr * scale * (colour & 0xFF)),
                          vavodo_f32(lg * scale * ((colour >> 8) & 0xFF)),
                          vavodo_f32(lb * scale * ((colour >> 16) & 0xFF)), vavodo_f32(scale * rd8(s + S::kAlpha1)),
                          s0 + 23);
            surface_registers(s, f.vector, s0 + 24);
            if (k != S::kKindRipple) {
                const float a =
                    vavodo_f32(rdf(C::kScrollAngle) * (static_cast<double>(rdf(s + S::kScroll)) * rdf(C::kScrollFactor)));
                const double c = rc_cos(a), sn = rc_sin(a);
                // One f32 per wave row, so row 3 reads kRowSpeed + 12.
                const double speed = rdf(C::kRowSpeed + 4 * rd32(s + S::kWaveRow));
                const double time = rdf(Water::kTime);
                const double px = time * (speed * sn), py = time * (speed * c);
                // The offsets run against the scroll direction. Dropping the whole part keeps them
                // small, so the f32 values stay precise as the time grows.
                const double x = wrap_offset(-px, px), y = wrap_offset(-py, py);
                upload(101, f.vector, vavodo_bits(vavodo_f32(x)), vavodo_bits(vavodo_f32(y)), vavodo_bits(a), 0,
                       s0 + 27);
            }
            draw_surface(s, s0 + 28);
        });
    f.release();
    vavodo_ret();
}

// The second texture layer over the first.
void sub_00049D60() {
    constexpr uint32_t s0 = 0x00049D60;
    Scratch f;
    reset(s0 + 1);
    stage_words(0, {0, 1, 2}, kClamp);
    mark_dirty(1);
    blend_on(s0 + 2);
    no_culling(s0 + 3);
    world_to_screen(view(), f.matrix, s0 + 4);
    // Register 135 held words from the camera in the first pass; what a register means depends on
    // the vertex program, so each pass loads its own.
    upload(135, f.vector, 0, kOneBits, 0, 0, s0 + 7);
    vertex_program(52, s0 + 8);
    pixel_program(1, s0 + 9);
    walk_lists([&](uint32_t key, uint32_t) { texture(0, key_texture(key), s0 + 10); },
               [&](uint32_t node) {
                   if (rd8(node + WaterListNode::kLayer) != 1) return;
                   const uint32_t s = rd32(node + WaterListNode::kSurface);
                   const double scale = rdf(C::kColourScale);
                   const uint32_t colour = rd32(s + S::kColour);
                   // Unlike the first layer, the world's light is not multiplied in, and the alpha
                   // is the surface's second one.
                   upload_floats(100, f.vector, vavodo_f32(scale * (colour & 0xFF)),
                                 vavodo_f32(scale * ((colour >> 8) & 0xFF)),
                                 vavodo_f32(scale * ((colour >> 16) & 0xFF)),
                                 vavodo_f32(scale * rd8(s + S::kAlpha2)), s0 + 11);
                   upload(101, f.vector, kOneBits, kMinusOneBits, 0, kOneBits, s0 + 12);
                   surface_registers(s, f.vector, s0 + 13);
                   draw_surface(s, s0 + 16);
               });
    f.release();
    vavodo_ret();
}

// (alpha f32, fixed byte, unused): the reflection map over the surfaces,
// distorted by ripple map 2. Fixed: the caller's alpha for all, texels of
// alpha 0 rejected; else each surface's own.
void sub_00049FD0() {
    constexpr uint32_t s0 = 0x00049FD0;
    const bool fixed = (vavodo_arg(1) & 0xFF) != 0;
    // Worked out before Scratch moves g_esp: the return address is at g_esp and the first argument
    // 4 bytes above it.
    const uint32_t alpha = g_esp + 4;  // the first argument's slot, rewritten per surface
    Scratch f;
    reset(s0 + 1);
    vavodo_call_args(sub_00118A50, s0 + 2, {WaterMaps::kReflection, f.description});
    // Read into locals before the header is built, since the header's 20 bytes at matrix + 112 run
    // into the description's first word at matrix + 128.
    const uint32_t format = rd32(f.description), width = rd32(f.description + 0x14),
                   height = rd32(f.description + 0x18);
    vavodo_call_args(sub_00127CE2, s0 + 3, {format});
    // g_eax still holds the bytes per texel from the call above, so no call may come between. The
    // last argument is the row length: 256 texels of 4 bytes make 1024.
    vavodo_call_args(sub_00127827, s0 + 4,
                     {width, height, 1, 0, format, 0, f.header, rd32(WaterMaps::kReflectionData), width * g_eax});
    blend_on(s0 + 5);
    no_culling(s0 + 6);
    stage_words(2, {3, 4, 5}, kLinear);
    stage_words(2, {0, 1}, kClamp);
    mark_dirty(4);
    if (fixed) {
        render::write_render_state(render::kMethodAlphaTestEnable, 1, render::kAlphaTestEnable, s0 + 7);
        render::write_render_state(0x0004033C, 0x204, render::state_word(58), s0 + 8);
        render::write_render_state(0x00040340, 0, render::state_word(61), s0 + 9);
    }
    // Drops are wrapped into the ripple map's span when added, so the map has to repeat across the
    // world.
    stage_words(0, {0, 1, 2}, kWrap);
    mark_dirty(1);
    world_to_screen(view(), f.matrix, s0 + 10);
    texture(0, WaterMaps::ripple_texture(2), s0 + 13);
    texture(2, f.header, s0 + 14);
    vertex_program(45, s0 + 15);
    pixel_program(14, s0 + 16);
    upload(101, f.vector, rd32(C::kWorldToRipple), rd32(C::kWorldToRipple), 0, 0, s0 + 17);
    const uint32_t d = rd32(Water::kRippleScale);
    // Together with the next upload this is a 2 x 2 diagonal, scaling the two directions equally
    // and without mixing them.
    upload(135, f.vector, d, 0, 0, 0, s0 + 18);
    upload(136, f.vector, 0, d, 0, 0, s0 + 19);
    // Brings screen pixels to the range 0 to 1: 320 / 640 and 240 / 480 both give 0.5.
    upload(137, f.vector, kInverseWidthBits, kInverseHeightBits, 0, 0, s0 + 20);
    walk_lists([](uint32_t, uint32_t) {},
               [&](uint32_t node) {
                   const uint32_t s = rd32(node + WaterListNode::kSurface);
                   // In fixed mode the slot keeps the caller's alpha for the whole walk; otherwise
                   // it is overwritten before each upload, so it no longer holds the argument
                   // afterwards.
                   if (!fixed)
                       wrf(alpha, vavodo_f32(rdf(C::kReflectAlphaScale) * static_cast<double>(rd16(s + S::kReflectAlpha))));
                   upload(100, f.vector, kOneBits, kOneBits, kOneBits, rd32(alpha), s0 + 21);
                   surface_registers(s, f.vector, s0 + 22);
                   draw_surface(s, s0 + 25);
               });
    texture(0, 0, s0 + 26);
    // The header bound here lies in the scratch block, so it must be unbound before release gives
    // that stack space back.
    texture(2, 0, s0 + 27);
    f.release();
    vavodo_ret();
}
