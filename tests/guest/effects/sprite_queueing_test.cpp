// The sprite queueing routine: the record of a particle, local space, the
// queue's last places with and without a cross-fade, the cross-fade's two
// alphas, the depth key (truncated, above the threshold, negative, NaN),
// the mirror factors and an empty list. The view transform is faked to
// answer the depths each case plants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using S = fx::EffectSprite;

namespace VAVODO_TEST_FILE {
using namespace fx;

// Runs the guest routine at kQueue on an emitter laid out in guest memory, then reads back the
// sprite records and their count. The fixture plants the constants the routine reads and links the
// particles. The two view calls are faked: the depth behind a key comes from depths, filled before
// queue(), and the positions handed over collect in inputs. The count and the emitter's list carry
// over between runs, so a case that runs several sets what it needs again.
constexpr uint32_t kQueue = 0x00039DD0;
// kMirrorOn is also what the fade weight is subtracted from in a cross-fade's first alpha: a blend
// byte of 64 gives 0.5 x (1.25 - 64/256) = 0.5.
constexpr float kMirrorOn = 1.25f, kMirrorOff = -0.75f, kDepthScale = 3.0f, kThreshold = 6000.5f,
                kFadeStep = 1.0f / 256.0f;

struct QueueingFakes {
    FakeFn view_matrix{0x0004EAF0, 0}, to_view{0x000FF13D, 12};
};

class SpriteQueueing : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Built after the base SetUp and dropped before the base TearDown, so the fakes live only
        // while the guest fixture is up.
        f.emplace();
        ImagePlanter()
            .f32(0x0018AC38, kMirrorOn)
            .f32(0x00170334, kMirrorOff)
            .f32(0x00170A68, kDepthScale)
            .f32(0x00170A64, kThreshold)
            .f32(0x00170A60, kFadeStep);
        view = heap(0x700);
        // Answers with an address inside the object passed in ecx. The other fake expects that
        // address as its third argument, which ties both calls to the view given to queue().
        f->view_matrix.body([](const FakeCall& c) { g_eax = c.ecx + 0x670; });
        f->to_view.body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(2), view + 0x670);
            inputs.push_back({rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8)});
            // With nothing planted the depth is 1.0, which gives the key 1.0 x 3.0 = 3.
            const float z = depths.empty() ? 1.0f : depths.front();
            if (!depths.empty()) depths.pop_front();
            wrf(c.arg(0), 0.0f);
            wrf(c.arg(0) + 4, 0.0f);
            wrf(c.arg(0) + 8, z);
        });
        emitter = heap(EffectEmitter::kBytes);
        params = heap(0x40);
        wr32(emitter + EffectEmitter::kParams, params);
    }
    void TearDown() override {
        f.reset();
        GuestCodeTest::TearDown();
    }
    uint32_t particle(float size = 2.0f) {
        const uint32_t p = heap(EffectParticle::kBytes);
        // Links in at the head, so the particle made last is met first. kParticleCount is not set
        // here: the cases rely on the links alone.
        wr32(p + EffectParticle::kLink, rd32(emitter + EffectEmitter::kFirstParticle));
        wr32(emitter + EffectEmitter::kFirstParticle, p);
        wrf(p + EffectParticle::kSize, size);
        for (uint32_t i = 0; i < 4; i++) wrf(p + EffectParticle::kPosition + 4 * i, 10.0f + i);
        for (uint32_t i = 0; i < 4; i++) wrf(p + EffectParticle::kColour + 4 * i, 0.125f * (i + 1));
        wr8(p + EffectParticle::kFrameTexture, 4);
        wr8(p + EffectParticle::kNextFrameTexture, 5);
        return p;
    }
    void queue() {
        GuestCall(kQueue).ecx(view).args({emitter}).pops(0).result(Result::None).run();
    }
    uint16_t key(uint32_t i) const { return rd16(sprite(g_fx_sprites, i) + S::kKey); }

    std::optional<QueueingFakes> f;
    uint32_t view = 0, emitter = 0, params = 0;
    std::deque<float> depths;
    std::vector<std::array<float, 3>> inputs;
};

TEST_F(SpriteQueueing, AParticleBecomesOneRecord) {
    const uint32_t p = particle(2.5f);
    wr8(p + EffectParticle::kMirrorX, 0);
    wr8(p + EffectParticle::kMirrorY, 9);
    wr32(g_fx_sprite_count, 7);
    depths = {100.0f};
    queue();
    EXPECT_EQ(rd32(g_fx_sprite_count), 8u);
    const uint32_t r = sprite(g_fx_sprites, 7);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(r + S::kColour + 4 * i), 0.125f * (i + 1));
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(r + S::kPosition + 4 * i), 10.0f + i);
    EXPECT_EQ(rdf(r + S::kSize), 2.5f);
    EXPECT_EQ(rd32(r + S::kTexture), 4u);
    EXPECT_EQ(rdf(r + S::kMirrorX), kMirrorOff);
    EXPECT_EQ(rd32(r + 0x2C), 0u);
    EXPECT_EQ(rdf(r + S::kMirrorY), kMirrorOn);
    EXPECT_EQ(rd32(r + 0x34), 0u);
    EXPECT_EQ(key(7), 300u);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0], (std::array<float, 3>{10, 11, 12}));
}

// The key is depth x 3.0 chopped to an integer, of which the low 16 bits are stored; a product
// above the threshold stores 65535 instead. So -1.0 gives -3, stored as 0xFFFD. NaN does not
// compare as above, and its conversion yields 0x80000000, whose low half is 0.
TEST_F(SpriteQueueing, TheDepthKey) {
    struct Case {
        const char* name;
        float z;
        uint16_t key;
    } cases[] = {
        {"truncated, not rounded", 0.9375f, 2},           // 2.8125
        {"at the threshold", kThreshold / kDepthScale, 6000},
        {"just above it: 65535", 2000.25f, 65535},  // 6000.75
        {"negative: the low bits", -1.0f, 0xFFFD},         // -3
        {"negative, truncated toward zero", -0.5f, 0xFFFF},  // -1.5 -> -1
        {"NaN: the integer indefinite's low bits", NAN, 0},
    };
    g_fp_control_word = 0x027F;  // round to nearest: the routine chops for its conversion only
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(g_fx_sprite_count, 0);
        // Without this the earlier particles would stay linked behind the new one and be queued
        // too.
        wr32(emitter + EffectEmitter::kFirstParticle, 0);
        particle();
        depths = {c.z};
        queue();
        EXPECT_EQ(key(0), c.key);
        EXPECT_EQ(g_fp_control_word, 0x027Fu);
    }
}

TEST_F(SpriteQueueing, TheMirrorBytesEachAlone) {
    const uint32_t p = particle();
    for (uint8_t x : {0, 1}) {
        // 0x80 is nonzero with bit 0 clear, so a test of that bit alone would pick the wrong
        // factor.
        for (uint8_t y : {0, 0x80}) {
            wr32(g_fx_sprite_count, 0);
            wr8(p + EffectParticle::kMirrorX, x);
            wr8(p + EffectParticle::kMirrorY, y);
            queue();
            EXPECT_EQ(rdf(sprite(g_fx_sprites, 0) + S::kMirrorX), x ? kMirrorOn : kMirrorOff);
            EXPECT_EQ(rdf(sprite(g_fx_sprites, 0) + S::kMirrorY), y ? kMirrorOn : kMirrorOff);
        }
    }
}

TEST_F(SpriteQueueing, LocalSpaceTurnsThePositionByTheEmitterMatrix) {
    particle();
    wr32(params + EmitterParams::kFlags, EmitterParams::kLocalSpace);
    // Row vector times matrix: x = 10 x 0 + 11 x -1 + 12 x 0 + 100 = 89. The nines of the fourth
    // column show in w; the 99s must not show, since the emitter's position and 1 replace the last
    // row.
    const float m[16] = {0, 1, 0, 9, -1, 0, 0, 9, 0, 0, 2, 9, 99, 99, 99, 99};
    for (uint32_t i = 0; i < 16; i++) wrf(emitter + EffectEmitter::kMatrix + 4 * i, m[i]);
    for (uint32_t i = 0; i < 4; i++) wrf(emitter + EffectEmitter::kPosition + 4 * i, 100.0f * (i + 1));
    queue();
    // (10, 11, 12, 1) x the matrix whose last row is (100, 200, 300, 1).
    const uint32_t r = sprite(g_fx_sprites, 0);
    EXPECT_EQ(rdf(r + S::kPosition), 100.0f - 11.0f);
    EXPECT_EQ(rdf(r + S::kPosition + 4), 200.0f + 10.0f);
    EXPECT_EQ(rdf(r + S::kPosition + 8), 300.0f + 24.0f);
    EXPECT_EQ(rdf(r + S::kPosition + 12), 90.0f + 99.0f + 108.0f + 1.0f);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0], (std::array<float, 3>{89, 210, 324}));
}

TEST_F(SpriteQueueing, TheQueuesLastPlaces) {
    // The first word after the last record; it must keep its value through all three runs.
    const uint32_t past = g_fx_sprites + S::kBytes * kSpriteCount;
    wr32(past, 0x5EED5EED);
    // 4095 queued: one more record, the rest of the particles dropped.
    particle();
    particle();
    particle();
    wr32(g_fx_sprite_count, 4095);
    queue();
    EXPECT_EQ(rd32(g_fx_sprite_count), 4096u);
    // One transform call for three particles: the walk stops once the queue is full.
    EXPECT_EQ(inputs.size(), 1u);
    EXPECT_EQ(rd32(past), 0x5EED5EEDu);
    // 4094 and a cross-fading particle: both its records.
    wr32(emitter + EffectEmitter::kFirstParticle, 0);
    const uint32_t p = particle();
    wr8(p + EffectParticle::kFrameBlend, 64);
    wr32(params + EmitterParams::kFrameFlags, EmitterParams::kCrossFade);
    wr32(g_fx_sprite_count, 4094);
    queue();
    EXPECT_EQ(rd32(g_fx_sprite_count), 4096u);
    EXPECT_EQ(rd32(sprite(g_fx_sprites, 4095) + S::kTexture), 5u);
    // 4095 and a cross-fading particle: the first keeps its reduced alpha.
    wr32(g_fx_sprite_count, 4095);
    queue();
    EXPECT_EQ(rd32(g_fx_sprite_count), 4096u);
    EXPECT_EQ(rdf(sprite(g_fx_sprites, 4095) + S::kAlpha), 0.5f * (kMirrorOn - 0.25f));
    EXPECT_EQ(rd32(sprite(g_fx_sprites, 4095) + S::kTexture), 4u);
    EXPECT_EQ(rd32(past), 0x5EED5EEDu);
}

TEST_F(SpriteQueueing, ACrossFadeQueuesTwoRecords) {
    wr32(params + EmitterParams::kFrameFlags, EmitterParams::kCrossFade);
    const uint32_t p = particle();
    // The alphas 0.5 x (1.25 - k) and 0.5 x k sum to 0.625 for either weight. A weight of 0 still
    // queues the second record, with alpha 0.
    for (uint8_t d : {64, 0}) {
        SCOPED_TRACE(static_cast<int>(d));
        wr32(g_fx_sprite_count, 0);
        wr8(p + EffectParticle::kFrameBlend, d);
        // Only one depth is planted: a second transform would answer 1.0 and give key 3, not the
        // 30 expected in both records.
        depths = {10.0f};
        queue();
        ASSERT_EQ(rd32(g_fx_sprite_count), 2u);
        const uint32_t a = sprite(g_fx_sprites, 0), b = sprite(g_fx_sprites, 1);
        const float k = d / 256.0f;
        EXPECT_EQ(rdf(a + S::kAlpha), 0.5f * (kMirrorOn - k));
        EXPECT_EQ(rdf(b + S::kAlpha), 0.5f * k);
        EXPECT_EQ(rd32(b + S::kTexture), 5u);
        EXPECT_EQ(key(1), key(0));
        EXPECT_EQ(key(1), 30u);
        for (uint32_t off = 0; off < 0x0C; off += 4) EXPECT_EQ(rd32(b + off), rd32(a + off));
        // Skips the alpha at 0x0C and stops before the key, which is compared above.
        for (uint32_t off = 0x10; off < 0x38; off += 4)
            if (off != S::kTexture) {
                EXPECT_EQ(rd32(b + off), rd32(a + off)) << off;
            }
    }
}

TEST_F(SpriteQueueing, AnEmptyListQueuesNothing) {
    // Starting from 3 shows that an empty list leaves the queue as it was, not reset.
    wr32(g_fx_sprite_count, 3);
    queue();
    EXPECT_EQ(rd32(g_fx_sprite_count), 3u);
    EXPECT_EQ(f->to_view.calls.size(), 0u);
}

}  // namespace
