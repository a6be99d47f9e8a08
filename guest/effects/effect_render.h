// What the effect draw routines share: the vertex-shader constant slots, the
// graphics library's cached state words they store after each write, the
// opening and closing markers with the routine's exception record, and the
// depth-sorted sprite record.
#pragma once
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/render/render_state.h"
#include "runtime/vavodo.h"

namespace fx {

// Vertex-shader constant slots.
constexpr uint32_t kSlotViewA = 96;        // 96..99: a view matrix (or the rotated sprites' pivot)
constexpr uint32_t kSlotViewB = 100;       // 100..103
constexpr uint32_t kSlotPosition = 104;    // per quad: position
constexpr uint32_t kSlotSize = 105;        // per quad: (size, size, 0, 0)
constexpr uint32_t kSlotColour = 106;      // per quad: colour
constexpr uint32_t kSlotMirror = 107;      // per quad: mirror factors
constexpr uint32_t kSlotRotation = 108;    // 108..111: a rotation
constexpr uint32_t kSlotRotatedView = 112; // 112..115: the rotated sprites' transposed view

// The library's cached copies of the render states the effect code writes.
using render::kBlendDestination;  // 0x12448C
using render::kBlendEnable;       // 0x12447C
using render::kBlendEquation;     // 0x1244B8
using render::kBlendSource;       // 0x124488
using render::kAlphaTestEnable;   // 0x124480
using render::kDepthFunction;     // 0x124474
using render::kDepthWriteEnable;  // 0x124490
constexpr uint32_t kAlphaFunction = render::state_word(58);   // 0x124478
constexpr uint32_t kAlphaReference = render::state_word(61);  // 0x124484
constexpr uint32_t kMethodAlphaFunction = 0x0004033C;
constexpr uint32_t kMethodAlphaReference = 0x00040340;
// Texture stage 0's cached words and the dirty word.
constexpr uint32_t stage0_word(uint32_t w) { return render::stage_word(0, w); }  // 0x124190 + 4w
constexpr uint32_t kStageDirty = 0x0012418C;
constexpr uint32_t kStageDirtyBits = 0x801;

// A state write through the library's one-method writer, then its copy.
using render::write_render_state;

// The blend-mode table of the quad and strip routines: mode 0 (and every
// mode in the reflected pass) blends over, 1 adds, 2 subtracts from the
// screen; modes 3 to 15 leave both states as they are.
inline void blend_mode_states(uint32_t mode, uint32_t ra) {
    uint32_t destination = 0, equation = 0;
    switch (mode) {
    case 0: destination = 0x303, equation = 0x8006; break;
    case 1: destination = 1, equation = 0x8006; break;
    case 2: destination = 0x303, equation = 0x800B; break;
    default: return;
    }
    write_render_state(render::kMethodBlendDestination, destination, kBlendDestination, ra);
    write_render_state(render::kMethodBlendEquation, equation, kBlendEquation, ra + 1);
}

// One constant slot of four words, and four slots of sixteen.
inline void load_constant(uint32_t slot, uint32_t words, uint32_t ra) {
    g_ecx = slot;
    g_edx = words;
    vavodo_call(sub_00116A40, ra);
}
inline void load_matrix(uint32_t slot, uint32_t words, uint32_t ra) {
    g_ecx = slot;
    g_edx = words;
    vavodo_call(sub_00116AA0, ra);
}

// Exception handlers of the routines' records.
constexpr uint32_t kFrameSetupHandler = 0x00107F38;
constexpr uint32_t kRotatedSpritesHandler = 0x00107F5B;
constexpr uint32_t kSpriteDrawHandler = 0x00107F98;
constexpr uint32_t kRendererHandler = 0x00107FFB;
constexpr uint32_t kGroupHandler = 0x00108018;
constexpr uint32_t kBlendQuadsHandler = 0x00107F78;
constexpr uint32_t kChainStripsHandler = 0x00107FBB;
constexpr uint32_t kTrailStripsHandler = 0x00107FDB;

// Section numbers the markers take.
constexpr uint32_t kMarkerDraw = 7, kMarkerGroupStep = 11;

// The opening bracket: the exception record (state -1) linked, the two
// opening markers called through the dispatch, state 0. Returns the record.
inline uint32_t markers_open(uint32_t handler, uint32_t section, uint32_t ra) {
    const uint32_t record = vavodo_seh_link(handler, 0xFFFFFFFFu);
    vavodo_icall(0x000E6080, ra);
    vavodo_push32(section);
    vavodo_icall(0x000E60B0, ra + 1);
    g_esp += 4;
    vavodo_seh_state(record, 0);
    return record;
}

// The closing bracket: state -1, the closing marker, the record unlinked and
// dropped from the stack.
inline void markers_close(uint32_t record, uint32_t ra) {
    vavodo_seh_state(record, 0xFFFFFFFFu);
    vavodo_icall(0x000E6AC0, ra);
    vavodo_seh_unlink(record);
    g_esp = record + 12;
}

// The frame of the per-kind draw routines: the frame pointer pushed, the
// stack aligned to 16 (F), the exception record at F-12 with the opening
// markers, and S = F - `below` the base of the locals.
struct DrawFrame {
    uint32_t frame, record, s;
};
inline DrawFrame open_draw_frame(uint32_t handler, uint32_t below, uint32_t ra) {
    vavodo_push32(g_ebp);
    const uint32_t frame = g_esp;
    g_ebp = g_seh_ebp = frame;
    g_esp &= ~15u;
    const uint32_t record = markers_open(handler, kMarkerDraw, ra);
    g_esp = record + 12 - below;
    return {frame, record, g_esp};
}
// The closing marker and the return.
inline void close_draw_frame(const DrawFrame& d, uint32_t ra) {
    markers_close(d.record, ra);
    g_esp = d.frame;
    g_ebp = g_seh_ebp = vavodo_pop32();
    vavodo_ret();
}

// The draw matrix: the identity, or in local space the emitter's matrix at
// its position (row 3), untransposed.
inline void draw_matrix(uint32_t m, uint32_t emitter, uint32_t flags) {
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, i % 5 == 0 ? kOneBits : 0);
    if (!(flags & EmitterParams::kLocalSpace)) return;
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, rd32(emitter + EffectEmitter::kMatrix + 4 * i));
    for (uint32_t i = 0; i < 3; i++) wr32(m + 48 + 4 * i, rd32(emitter + EffectEmitter::kPosition + 4 * i));
    wr32(m + 60, kOneBits);
}

// A texture of the loaded bank by index: the object the binding takes.
constexpr uint32_t kTextureObject = 0x3C;
constexpr uint32_t texture_object(uint32_t block, uint32_t i) { return block + kTextureObject + 128 * i; }

// The loaded bank's texture block.
inline uint32_t texture_block() { return rd32(rd32(g_fx_bank) + EffectBank::kTextureBlock); }
inline bool has_texture(uint32_t block, uint32_t index) {
    return static_cast<int32_t>(rd32(block + TextureBlock::kCount)) > static_cast<int32_t>(index);
}
inline void bind_texture(uint32_t block, uint32_t index, uint32_t ra) {
    vavodo_call_args(sub_00117AD0, ra, {0, texture_object(block, index)});
}
// The texture of a quad: bound when it differs from the current one and the
// bank has it; otherwise the binding stays.
inline void switch_texture(uint32_t block, uint32_t index, uint32_t& current, uint32_t ra) {
    if (index != current && has_texture(block, index)) {
        bind_texture(block, index, ra);
        current = index;
    }
}
// One quad of the shared unit quad.
inline void draw_unit_quad(uint32_t ra) { vavodo_call_args(sub_00118440, ra, {8, 0, 4}); }
inline void count_quad() { wr32(g_fx_stat_quads, rd32(g_fx_stat_quads) + 1); }

// Slot 107: the mirror bytes as +1.0 or -1.0 (x, 0, y, 0).
inline void mirror_factors(uint32_t at, uint32_t particle) {
    constexpr uint32_t kMinusOneBits = 0xBF800000u;
    wr32(at, rd8(particle + EffectParticle::kMirrorX) ? kOneBits : kMinusOneBits);
    wr32(at + 4, 0);
    wr32(at + 8, rd8(particle + EffectParticle::kMirrorY) ? kOneBits : kMinusOneBits);
    wr32(at + 12, 0);
}

// EffectSprite: 60 bytes of the depth-sorted queue.
struct EffectSprite {
    static constexpr uint32_t kColour = 0x00;    // 4 x f32
    static constexpr uint32_t kAlpha = 0x0C;
    static constexpr uint32_t kPosition = 0x10;  // 4 x f32
    static constexpr uint32_t kSize = 0x20;      // f32
    static constexpr uint32_t kTexture = 0x24;   // u32
    static constexpr uint32_t kMirror = 0x28;    // (x, 0, y, 0): slot 107 as it stands
    static constexpr uint32_t kMirrorX = 0x28, kMirrorY = 0x30;
    static constexpr uint32_t kKey = 0x38;       // u16: larger keys drawn first
    static constexpr uint32_t kWords = 14;       // +0x00..+0x34, copied with the key
    static constexpr uint32_t kBytes = 60;
};
constexpr uint32_t sprite(uint32_t array, uint32_t i) { return array + EffectSprite::kBytes * i; }

}  // namespace fx
