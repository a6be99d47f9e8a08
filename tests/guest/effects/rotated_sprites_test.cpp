// The rotated sprites on a library-made device: nothing for an emitter
// without particles, the size threshold, the blend-mode table with and
// without the reflection flag, the constants of a quad, the cross-fade's two
// quads, the rotation, the mirror signs and the texture choice.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "draw_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

constexpr uint32_t kRotated = 0x00037860;
constexpr float kFadeStep = 1.0f / 256.0f, kReflection = 0.75f, kAngleScale = 0.5f;

class RotatedSprites : public EffectDrawTest {
protected:
    void SetUp() override {
        EffectDrawTest::SetUp();
        ImagePlanter().f32(0x00170A60, kFadeStep).f32(0x001709C0, kReflection).f32(g_fx_angle_scale, kAngleScale);
        emitter = heap(EffectEmitter::kBytes);
        params = heap(0x40);
        spawn = heap(0x80);
        wr32(emitter + EffectEmitter::kParams, params);
        wr32(emitter + EffectEmitter::kSpawnRecord, spawn);
        wrf(spawn + 0x68, 2.0f);
        wrf(spawn + 0x6C, 3.0f);
        wrf(spawn + 0x70, 0.5f);
        wrf(spawn + 0x74, -0.25f);
    }
    // A particle at the head of the list.
    uint32_t particle(float size, uint8_t frame = 1) {
        const uint32_t p = heap(EffectParticle::kBytes);
        wr32(p + EffectParticle::kLink, rd32(emitter + EffectEmitter::kFirstParticle));
        wr32(emitter + EffectEmitter::kFirstParticle, p);
        wr16(emitter + EffectEmitter::kParticleCount, static_cast<uint16_t>(rd16(emitter + EffectEmitter::kParticleCount) + 1));
        wrf(p + EffectParticle::kSize, size);
        for (uint32_t i = 0; i < 4; i++) wrf(p + EffectParticle::kPosition + 4 * i, 10.0f + i);
        for (uint32_t i = 0; i < 4; i++) wrf(p + EffectParticle::kColour + 4 * i, 0.125f * (i + 1));
        wr8(p + EffectParticle::kFrameTexture, frame);
        return p;
    }
    std::vector<PbCommand> draw(uint32_t flag = 0) {
        const uint32_t from = put();
        GuestCall(kRotated).args({emitter, 0xBAD0BAD0, flag}).pops(0).result(Result::None).run();
        return decode_pushbuffer(from, put());
    }
    uint32_t spawn = 0;
};

TEST_F(RotatedSprites, AnEmitterWithoutParticlesOnlyMakesTheMarkerCalls) {
    particle(1.0f);
    wr16(emitter + EffectEmitter::kParticleCount, 0);
    plant_blend_copies();
    expect_markers_only(draw());
}

TEST_F(RotatedSprites, ASizeAtTheThresholdIsSkippedJustAboveIsDrawn) {
    particle(0.125f);                          // the planted threshold
    particle(std::nextafter(0.125f, 1.0f));   // drawn
    const std::vector<PbCommand> sent = draw();
    EXPECT_EQ(quads(sent), 1u);
    EXPECT_EQ(loads_of(sent, 104).size(), 1u);
    EXPECT_EQ(rd32(g_fx_stat_quads), 1u);
}

TEST_F(RotatedSprites, BlendModesByTheTableTheReflectionUsesModeZero) {
    particle(1.0f);
    for (const BlendCase& c : kBlendCases) {
        SCOPED_TRACE(testing::Message() << c.mode << " flag " << c.flag);
        wr32(params + EmitterParams::kFlags, 4 | c.mode << 4);
        plant_blend_copies();
        expect_blend_case(c, draw(c.flag));
    }
}

TEST_F(RotatedSprites, TheConstantsOfAQuad) {
    const uint32_t p = particle(2.0f);
    wr8(p + EffectParticle::kMirrorX, 0);
    wr8(p + EffectParticle::kMirrorY, 5);
    const std::vector<PbCommand> sent = draw();
    EXPECT_EQ(loads_of(sent, 96), (std::vector<std::vector<uint32_t>>{words({1, 0, 0, -0.5f, 0, 1, 0, 0.25f, 0, 0, 1, 0, 0, 0, 0, 1})}))
        << "the pivot, negated";
    EXPECT_EQ(loads_of(sent, 100), (std::vector<std::vector<uint32_t>>{words({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})}));
    EXPECT_EQ(loads_of(sent, 104)[0], words({10, 11, 12, 13}));
    // K 0.625 x size 2 x the first axis 3, then x the second axis 2.
    EXPECT_EQ(loads_of(sent, 105)[0], words({3.75f, 2.5f, 0, 0}));
    EXPECT_EQ(loads_of(sent, 106)[0], words({0.125f, 0.25f, 0.375f, 0.5f}));
    EXPECT_EQ(loads_of(sent, 107)[0], words({-1.0f, 0, 1.0f, 0})) << "mirror byte 0 gives -1.0";
    // Angles 0: the identity (its -sin B is a negative zero).
    EXPECT_EQ(loads_of(sent, 108)[0], words({1, 0, 0, 0, 0, 1, 0, 0, -0.0f, 0, 1, 0, 0, 0, 0, 1}));
    // The other mirror byte alone.
    wr8(p + EffectParticle::kMirrorX, 1);
    wr8(p + EffectParticle::kMirrorY, 0);
    EXPECT_EQ(loads_of(draw(), 107)[0], words({1.0f, 0, -1.0f, 0}));
}

// Local space: the emitter's matrix at its position, transposed.
TEST_F(RotatedSprites, LocalSpaceLoadsTheTransposedEmitterMatrix) {
    particle(1.0f);
    wr32(params + EmitterParams::kFlags, 4 | EmitterParams::kLocalSpace);
    for (uint32_t i = 0; i < 16; i++) wrf(emitter + EffectEmitter::kMatrix + 4 * i, static_cast<float>(i + 1));
    for (uint32_t i = 0; i < 3; i++) wrf(emitter + EffectEmitter::kPosition + 4 * i, 100.0f + i);
    EXPECT_EQ(loads_of(draw(), 100)[0], words({1, 5, 9, 100, 2, 6, 10, 101, 3, 7, 11, 102, 4, 8, 12, 1.0f}));
}

// A rotation about the third angle alone: (cos, -sin), (sin, cos) in the first two rows.
TEST_F(RotatedSprites, TheThirdAngleAloneTurnsTheFirstTwoRows) {
    const uint32_t p = particle(1.0f);
    wrf(p + 0x58, 1.0f);  // C = 1.0 x the planted scale 0.5
    const float c = static_cast<float>(std::cos(0.5)), s = static_cast<float>(std::sin(0.5));
    EXPECT_EQ(loads_of(draw(), 108)[0], words({c, -s, 0, 0, s, c, 0, 0, -0.0f, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(RotatedSprites, ACrossFadeDrawsTwoQuadsWhoseAlphasSumToAlphaTimesTheConstant) {
    const uint32_t p = particle(1.0f, 2);
    expect_cross_fade(p, kReflection, [this](uint32_t flag) { return draw(flag); });
}

TEST_F(RotatedSprites, TheTextureChoice) {
    // A first index at the texture count binds entry 0; per particle an index
    // not below the count changes nothing; the last valid one switches.
    textures(10);
    particle(1.0f, 10);  // drawn last
    particle(1.0f, 9);
    particle(1.0f, 9);
    particle(1.0f, 10);  // the first
    draw();
    EXPECT_EQ(bound(), (std::vector<uint32_t>{0, 9}));
}

}  // namespace
