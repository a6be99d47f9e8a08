// The rotated sprites: each particle one quad of the shared unit quad,
// placed by the shader from per-particle constants (position, size, colour,
// mirror signs and a rotation from three stored angles) under a pivot from
// the spawn record and, in local space, the emitter's matrix. Cross-fading
// emitters draw each particle twice, the current and the next frame's
// texture with complementary alpha.
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kRa = 0x00037861;  // placeholders of sub_00037860
constexpr uint32_t kSizeThreshold = 0x0018AC58, kSizeScale = 0x0018AC34, kOne = 0x0018AC38;
constexpr uint32_t kFadeStep = 0x00170A60, kReflectionAlpha = 0x001709C0;
// Spawn record parameters of the quad.
constexpr uint32_t kSecondAxis = 0x68, kFirstAxis = 0x6C, kPivotX = 0x70, kPivotY = 0x74;
// Particle fields of this kind.
constexpr uint32_t kAngleA = 0x50, kAngleB = 0x54, kAngleC = 0x58;
// Locals from S.
constexpr uint32_t kColour = 0x38, kMirror = 0x48, kSize = 0x58, kEmitterMatrix = 0x70, kFadeColour = 0xB0,
                   kPivot = 0xC0, kRotation = 0x100;

// R from the particle's three angles (rows of four).
void rotation(uint32_t r, uint32_t particle) {
    // One shared factor scales all three angles before sine and cosine. With every angle 0 the
    // rows are the identity; with A and B 0 and C a quarter turn (cc = 0, sc = 1) they become 0 -1
    // 0, 1 0 0 and 0 0 1, up to rounding.
    const float k = rdf(g_fx_angle_scale);
    const float a = rdf(particle + kAngleA) * k, b = rdf(particle + kAngleB) * k, c = rdf(particle + kAngleC) * k;
    const float sa = vavodo_f32(rc_sin(a)), ca = vavodo_f32(rc_cos(a));
    const float sb = vavodo_f32(rc_sin(b)), cb = vavodo_f32(rc_cos(b));
    const float sc = vavodo_f32(rc_sin(c)), cc = vavodo_f32(rc_cos(c));
    const double sb_cc = static_cast<double>(sb) * cc, sb_sc = static_cast<double>(sb) * sc;
    // The product is used at two precisions: m[5] takes the unrounded double sb_sc, m[6] this
    // single-precision copy. Using one for both could change the last bits of the matrix.
    const float s = vavodo_f32(sb_sc);
    const float m[16] = {
        cc * cb, vavodo_f32(sa * sb_cc - static_cast<double>(ca) * sc), vavodo_f32(ca * sb_cc + static_cast<double>(sa) * sc), 0,
        sc * cb, vavodo_f32(sa * sb_sc + static_cast<double>(ca) * cc), vavodo_f32(static_cast<double>(ca) * s - static_cast<double>(sa) * cc), 0,
        -sb, cb * sa, cb * ca, 0,
        0, 0, 0, 1.0f,
    };
    for (uint32_t i = 0; i < 16; i++) wrf(r + 4 * i, m[i]);
}

// The particle list must not be empty, because the first particle's texture is read before the
// loop tests for 0; the caller checks the particle count first. A non-zero flag forces blend mode
// 0 and scales each quad's alpha.
void draw_particles(uint32_t emitter, uint32_t flag, uint32_t s) {
    const uint32_t params = rd32(emitter + EffectEmitter::kParams);
    const uint32_t flags = rd32(params + EmitterParams::kFlags);
    blend_mode_states(flag != 0 ? 0 : EmitterParams::blend_mode(flags), kRa + 2);

    const uint32_t h = rd32(emitter + EffectEmitter::kSpawnRecord);
    for (uint32_t i = 0; i < 16; i++) wr32(s + kPivot + 4 * i, i % 5 == 0 ? kOneBits : 0);
    // Words 3 and 7 are the fourth column of the first two rows, so the pivot enters as a
    // translation. Flipping the sign bit negates the raw float without arithmetic: 0.5
    // (0x3F000000) becomes -0.5 (0xBF000000).
    wr32(s + kPivot + 12, rd32(h + kPivotX) ^ 0x80000000u);
    wr32(s + kPivot + 28, rd32(h + kPivotY) ^ 0x80000000u);
    load_matrix(kSlotViewA, s + kPivot, kRa + 4);

    const bool cross_fade = (rd32(params + EmitterParams::kFrameFlags) & EmitterParams::kCrossFade) != 0;
    const uint32_t m = s + kEmitterMatrix;
    draw_matrix(m, emitter, flags);
    if (flags & EmitterParams::kLocalSpace) vavodo_call_args(sub_000FF344, kRa + 5, {m, m});
    load_matrix(kSlotViewB, m, kRa + 6);

    const uint32_t block = texture_block();
    const uint32_t first = rd32(emitter + EffectEmitter::kFirstParticle);
    uint32_t current = rd8(first + EffectParticle::kFrameTexture);
    if (!has_texture(block, current)) current = 0;
    bind_texture(block, current, kRa + 7);

    for (uint32_t p = first; p != 0; p = rd32(p + EffectParticle::kLink)) {
        const float size = rdf(p + EffectParticle::kSize);
        // A particle at or below the threshold loads no constants, draws nothing and is not
        // counted; the loop still follows its link.
        if (size <= rdf(kSizeThreshold)) continue;
        load_constant(kSlotPosition, p + EffectParticle::kPosition, kRa + 8);

        const double scaled = static_cast<double>(rdf(kSizeScale)) * size;
        // The first size component takes the axis at 0x6C and the second the one at 0x68, the
        // reverse of their order in the record.
        wrf(s + kSize, vavodo_f32(scaled * rdf(h + kFirstAxis)));
        wrf(s + kSize + 4, vavodo_f32(scaled * rdf(h + kSecondAxis)));
        wr32(s + kSize + 8, 0);
        wr32(s + kSize + 12, 0);
        load_constant(kSlotSize, s + kSize, kRa + 9);

        for (uint32_t i = 0; i < 16; i += 4) wr32(s + kColour + i, rd32(p + EffectParticle::kColour + i));
        const double d = rd8(p + EffectParticle::kFrameBlend);
        const float alpha = rdf(p + EffectParticle::kAlpha);
        // The next frame's quad gets the weight kFadeStep x d, so the two weights add up to kOne.
        // At d = 0 this quad has the full weight and the second has alpha 0, yet is still drawn.
        if (cross_fade) wrf(s + kColour + 12, vavodo_f32(alpha * (rdf(kOne) - rdf(kFadeStep) * d)));
        // The fourth colour word is read back from the locals, so the reflection factor applies on
        // top of any cross-fade; this step must stay after the one above.
        if (flag != 0)
            wrf(s + kColour + 12, vavodo_f32(static_cast<double>(rdf(s + kColour + 12)) * rdf(kReflectionAlpha)));
        load_constant(kSlotColour, s + kColour, kRa + 10);

        mirror_factors(s + kMirror, p);
        load_constant(kSlotMirror, s + kMirror, kRa + 11);

        rotation(s + kRotation, p);
        load_matrix(kSlotRotation, s + kRotation, kRa + 12);

        switch_texture(block, rd8(p + EffectParticle::kFrameTexture), current, kRa + 13);
        draw_unit_quad(kRa + 14);
        if (cross_fade) {
            for (uint32_t i = 0; i < 12; i += 4) wr32(s + kFadeColour + i, rd32(p + EffectParticle::kColour + i));
            double second = rdf(kFadeStep) * d * alpha;
            if (flag != 0) second *= rdf(kReflectionAlpha);
            wrf(s + kFadeColour + 12, vavodo_f32(second));
            load_constant(kSlotColour, s + kFadeColour, kRa + 15);
            switch_texture(block, rd8(p + EffectParticle::kNextFrameTexture), current, kRa + 16);
            draw_unit_quad(kRa + 17);
            count_quad();
        }
        count_quad();
    }
}

}  // namespace

// (emitter, view (not read), reflection flag): the caller pops 12.
void sub_00037860() {
    const uint32_t emitter = vavodo_arg(0), flag = vavodo_arg(2) & 0xFF;
    // The locals must fit the 0x150 passed here: the rotation matrix, the highest block, starts at
    // 0x100 and ends at 0x140.
    const DrawFrame d = open_draw_frame(kRotatedSpritesHandler, 0x150, kRa);
    if (rd16(emitter + EffectEmitter::kParticleCount) != 0) draw_particles(emitter, flag, d.s);
    close_draw_frame(d, kRa + 18);
}
