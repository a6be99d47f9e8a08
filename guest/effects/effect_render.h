// What the effect draw routines share: the vertex-shader constant slots, the
// graphics library's cached state words they store after each write, the
// opening and closing markers with the routine's exception record, and the
// depth-sorted sprite record.
#pragma once
#include <cstdint>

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

// A texture of the loaded bank by index: the object the binding takes.
constexpr uint32_t kTextureObject = 0x3C;
constexpr uint32_t texture_object(uint32_t block, uint32_t i) { return block + kTextureObject + 128 * i; }

}  // namespace fx
