// The blend-mode quads: each particle one quad of the shared unit quad with
// its blend mode's states, placed by per-quad constants; the position goes
// through the draw matrix here when the emitter is in local space. A
// cross-fading emitter draws each particle twice, the current and the next
// frame's texture with complementary alpha.
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kRa = 0x00037F11;  // placeholders of sub_00037F10
constexpr uint32_t kOne = 0x0018AC38, kFadeStep = 0x00170A60, kReflectionAlpha = 0x001709C0;
// Locals from S.
constexpr uint32_t kCrossFadeFlag = 0x16, kLocalFlag = 0x17, kFadeAmount = 0x18, kBlock = 0x1C, kPosition = 0x20,
                   kColour = 0x30, kMirror = 0x40, kFadeColour = 0x50, kSize = 0x60, kMatrix = 0x70, kInput = 0xB0,
                   kOutput = 0xC0;
constexpr uint32_t kBelowF = 12 + 216 + 12;

// Slot 104: the position as stored, or (x, y, z, 1.0) through the draw matrix.
void position(uint32_t s, uint32_t p, bool local) {
    if (!local) {
        for (uint32_t i = 0; i < 16; i += 4) wr32(s + kPosition + i, rd32(p + EffectParticle::kPosition + i));
        return;
    }
    for (uint32_t i = 0; i < 12; i += 4) wr32(s + kInput + i, rd32(p + EffectParticle::kPosition + i));
    wr32(s + kInput + 12, kOneBits);
    vavodo_call_args(sub_000FF200, kRa + 3, {s + kOutput, s + kInput, s + kMatrix});
    for (uint32_t i = 0; i < 16; i += 4) wr32(s + kPosition + i, rd32(s + kOutput + i));
}

void draw_quads(uint32_t emitter, uint32_t flag, uint32_t s) {
    const uint32_t params = rd32(emitter + EffectEmitter::kParams);
    const uint32_t flags = rd32(params + EmitterParams::kFlags);
    blend_mode_states(flag != 0 ? 0 : EmitterParams::blend_mode(flags), kRa + 1);

    const uint32_t first = rd32(emitter + EffectEmitter::kFirstParticle);
    const bool cross_fade = (rd32(params + EmitterParams::kFrameFlags) & EmitterParams::kCrossFade) != 0;
    wr8(s + kCrossFadeFlag, cross_fade);
    draw_matrix(s + kMatrix, emitter, flags);

    const uint32_t block = texture_block();
    wr32(s + kBlock, block);
    uint32_t current = rd8(first + EffectParticle::kFrameTexture);
    if (!has_texture(block, current)) current = 0;
    bind_texture(block, current, kRa + 2);
    const bool local = (flags & EmitterParams::kLocalSpace) != 0;
    wr8(s + kLocalFlag, local);

    for (uint32_t p = first; p != 0; p = rd32(p + EffectParticle::kLink)) {
        position(s, p, local);
        const uint32_t size = rd32(p + EffectParticle::kSize);
        wr32(s + kSize, size);
        wr32(s + kSize + 4, size);
        wr32(s + kSize + 8, 0);
        wr32(s + kSize + 12, 0);

        for (uint32_t i = 0; i < 16; i += 4) wr32(s + kColour + i, rd32(p + EffectParticle::kColour + i));
        const uint32_t d = rd8(p + EffectParticle::kFrameBlend);
        const float alpha = rdf(p + EffectParticle::kAlpha);
        if (cross_fade) {
            wr32(s + kFadeAmount, d);
            wrf(s + kColour + 12, vavodo_f32(alpha * (rdf(kOne) - rdf(kFadeStep) * static_cast<double>(d))));
        }
        if (flag != 0) wrf(s + kColour + 12, vavodo_f32(static_cast<double>(rdf(s + kColour + 12)) * rdf(kReflectionAlpha)));
        mirror_factors(s + kMirror, p);
        load_constant(kSlotPosition, s + kPosition, kRa + 4);
        load_constant(kSlotSize, s + kSize, kRa + 5);
        load_constant(kSlotColour, s + kColour, kRa + 6);
        load_constant(kSlotMirror, s + kMirror, kRa + 7);

        switch_texture(block, rd8(p + EffectParticle::kFrameTexture), current, kRa + 8);
        draw_unit_quad(kRa + 9);
        if (cross_fade) {
            load_constant(kSlotPosition, s + kPosition, kRa + 10);
            load_constant(kSlotSize, s + kSize, kRa + 11);
            for (uint32_t i = 0; i < 12; i += 4) wr32(s + kFadeColour + i, rd32(p + EffectParticle::kColour + i));
            double second = rdf(kFadeStep) * static_cast<double>(d) * alpha;
            if (flag != 0) second *= rdf(kReflectionAlpha);
            wrf(s + kFadeColour + 12, vavodo_f32(second));
            load_constant(kSlotColour, s + kFadeColour, kRa + 12);
            load_constant(kSlotMirror, s + kMirror, kRa + 13);
            switch_texture(block, rd8(p + EffectParticle::kNextFrameTexture), current, kRa + 14);
            draw_unit_quad(kRa + 15);
            count_quad();
        }
        count_quad();
    }
}

}  // namespace

// (emitter, view (not read), blend mode (not read: the params' again),
// reflection flag): the caller pops 16.
void sub_00037F10() {
    const uint32_t emitter = vavodo_arg(0), flag = vavodo_arg(3) & 0xFF;
    const DrawFrame d = open_draw_frame(kBlendQuadsHandler, kBelowF, kRa);
    if (rd16(emitter + EffectEmitter::kParticleCount) != 0) draw_quads(emitter, flag, d.s);
    close_draw_frame(d, kRa + 16);
}
