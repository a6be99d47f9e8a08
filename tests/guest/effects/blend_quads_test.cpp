// The blend-mode quads on a library-made device: markers only without
// particles, the blend table with and without the reflection flag, the
// per-quad constants, the cross-fade's two quads, the texture switches and
// the local-space position.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw_fixture.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

// Drives the guest routine that draws an emitter's particles as quads, checking what it sends to
// the push buffer. Each test builds particles in guest memory, runs the routine through draw(),
// and reads the decoded commands back as constant loads: slot 104 position, 105 size, 106 colour,
// 107 mirror. Texture choices show up in the recorded bind calls instead, and the quad counter in
// guest memory adds up across draws within a test.
constexpr uint32_t kQuads = 0x00037F10;
constexpr float kFadeStep = 1.0f / 256.0f, kReflection = 0.75f;

class BlendQuads : public EffectDrawTest {
protected:
    void SetUp() override {
        EffectDrawTest::SetUp();
        ImagePlanter().f32(0x00170A60, kFadeStep).f32(0x001709C0, kReflection);
        // Bits from 4 up of the params flags hold the blend mode, so this starts every test in
        // mode 1.
        make_emitter(1 << 4);
    }
    // Each value differs from its neighbours, so a swapped component shows. New particles go to
    // the head of the list, so the last one made is drawn first.
    uint32_t particle(uint8_t frame = 1) {
        const uint32_t p = add_particle();
        wrf(p + EffectParticle::kSize, 2.5f);
        for (uint32_t i = 0; i < 4; i++) wrf(p + EffectParticle::kPosition + 4 * i, 10.0f + i);
        for (uint32_t i = 0; i < 4; i++) wrf(p + EffectParticle::kColour + 4 * i, 0.125f * (i + 1));
        wr8(p + EffectParticle::kFrameTexture, frame);
        wr8(p + EffectParticle::kMirrorX, 1);
        wr8(p + EffectParticle::kMirrorY, 1);
        return p;
    }
    std::vector<PbCommand> draw(uint32_t flag = 0) {
        const uint32_t from = put();
        // The flag's upper bits are filled with junk: a flag of 0 arrives as 0xABCDEF00 and must
        // still count as no reflection.
        GuestCall(kQuads).args({emitter, 0xBAD0BAD0, 0xBAD1BAD1, flag | 0xABCDEF00u}).pops(0).result(Result::None).run();
        return decode_pushbuffer(from, put());
    }
};

TEST_F(BlendQuads, AnEmitterWithoutParticlesOnlyMakesTheMarkerCalls) {
    particle();
    // The particle stays linked while the count says none, so the count alone has to stop the
    // drawing.
    wr16(emitter + EffectEmitter::kParticleCount, 0);
    plant_blend_copies();
    expect_markers_only(draw());
}

TEST_F(BlendQuads, BlendModesByTheTableTheReflectionForcesModeZeroAndScalesAlpha) {
    particle();
    for (const BlendCase& c : kBlendCases) {
        SCOPED_TRACE(testing::Message() << c.mode << " flag " << c.flag);
        wr32(params + EmitterParams::kFlags, c.mode << 4);
        // Planted again for each case, since a written case overwrites the copies and modes 3 and
        // 15 without the flag expect them untouched.
        plant_blend_copies();
        const std::vector<PbCommand> sent = draw(c.flag);
        expect_blend_case(c, sent);
        EXPECT_EQ(loads_of(sent, 106)[0], words({0.125f, 0.25f, 0.375f, c.flag ? 0.5f * kReflection : 0.5f}));
        EXPECT_EQ(quads(sent), 1u);
    }
}

TEST_F(BlendQuads, TheConstantsOfAQuad) {
    const uint32_t p = particle();
    wr8(p + EffectParticle::kMirrorX, 0);
    const std::vector<PbCommand> sent = draw();
    EXPECT_EQ(loads_of(sent, 104), (std::vector<std::vector<uint32_t>>{words({10, 11, 12, 13})}));
    EXPECT_EQ(loads_of(sent, 105), (std::vector<std::vector<uint32_t>>{words({2.5f, 2.5f, 0, 0})}));
    EXPECT_EQ(loads_of(sent, 107)[0], words({-1.0f, 0, 1.0f, 0})) << "mirror byte 0 gives -1.0";
    std::vector<uint32_t> order;
    for (const ConstantLoad& l : constant_loads(sent)) order.push_back(l.slot);
    EXPECT_EQ(order, (std::vector<uint32_t>{104, 105, 106, 107}));
    wr8(p + EffectParticle::kMirrorX, 1);
    wr8(p + EffectParticle::kMirrorY, 0);
    EXPECT_EQ(loads_of(draw(), 107)[0], words({1.0f, 0, -1.0f, 0}));
    EXPECT_EQ(rd32(g_fx_stat_quads), 2u);
}

TEST_F(BlendQuads, LocalSpaceTransformsThePositionWithWOne) {
    particle();
    local_space(100, 200, 300);
    // World (10, 11, 12) plus the emitter's (100, 200, 300); the particle's own fourth word, 13,
    // gives way to 1.0.
    EXPECT_EQ(loads_of(draw(), 104)[0], words({110, 211, 312, 1.0f}));
}

TEST_F(BlendQuads, ACrossFadeDrawsTwoQuadsWhoseAlphasSumToAlphaTimesTheConstant) {
    const uint32_t p = particle(2);
    for (const std::vector<PbCommand>& sent : expect_cross_fade(p, kReflection, [this](uint32_t flag) { return draw(flag); })) {
        // The second quad loads position, size and mirror again.
        EXPECT_EQ(loads_of(sent, 104).size(), 2u);
        EXPECT_EQ(loads_of(sent, 105).size(), 2u);
        EXPECT_EQ(loads_of(sent, 107).size(), 2u);
    }
}

TEST_F(BlendQuads, TheTextureSwitches) {
    textures(10);
    // Read these from the bottom up: the indices drawn are 10, 9, 9, 10, 4, giving bindings 0, 9,
    // 4.
    particle(4);   // drawn last: a valid different index switches
    particle(10);  // at the count: nothing, 9 stays current
    particle(9);   // the same as current: nothing
    particle(9);   // switches from 0
    particle(10);  // the first, at the count: entry 0
    draw();
    EXPECT_EQ(bound(), (std::vector<uint32_t>{0, 9, 4}));
    EXPECT_EQ(rd32(g_fx_stat_quads), 5u);
}

}  // namespace
