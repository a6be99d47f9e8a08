// An effect from its bank to the screen: a bank with one effect of a sprite
// emitter and a rotated-sprite emitter, loaded by the real loader, started by
// id on a group, stepped by the group's per-frame step for a few frames (the
// spawn handler places particles at known places), then the frame set-up,
// the group update and the renderer on a library-made device. The push
// buffer holds the rotated quads first, then the sorted sprites back to
// front, one draw per particle, and the tuning copy counts them.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "draw_fixture.h"
#include "effect_builder.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using G = fx::EffectGroup;
using E = fx::EffectEmitter;
using P = fx::EffectParticle;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

constexpr uint16_t kSpawner = 2001, kKeep = 3000;
constexpr int32_t kEffect = 77;

struct EndToEndFakes {
    explicit EndToEndFakes(uint32_t scratch, uint32_t quad_header, uint32_t quad_data)
        : factory(scratch), loader(quad_header, quad_data) {}
    FakeFactory factory;
    LoaderFakes loader;
    RendererNeighbourFakes renderer;
};

class EffectRenderEndToEnd : public EffectDrawTest {
protected:
    void SetUp() override {
        EffectDrawTest::SetUp();
        more.emplace(heap(16), heap(32), heap(128));
    }
    void TearDown() override {
        more.reset();
        EffectDrawTest::TearDown();
    }
    std::optional<EndToEndFakes> more;
};

TEST_F(EffectRenderEndToEnd, SpawnedParticlesReachThePushBufferInPassOrder) {
    ImagePlanter()
        .f32(0x170A60, 1.0f / 256.0f)
        .f32(0x1709C0, 0.75f)
        .f32(0x170334, -0.75f)
        .f32(0x170A68, 10.0f)
        .f32(0x170A64, 60000.5f)
        .f32(0x170768, 12345.5f)
        .f32(0x184BAC, 1.0f / 2147483648.0f)
        .u32(0x1D80A0, 0x2468ACE0)
        .f32(g_fx_angle_scale, 0.5f);
    // The start table's first block starts an emitter at once.
    ImagePlanter().u32(0x3C35C, 0x3BD14);
    wr8(g_fx_first_load, 1);

    BankDescription d;
    Emitter sprites;
    sprites.slot = 0;
    sprites.spawn.type_id = kSpawner;
    sprites.particle.type_id = kKeep;
    sprites.params.flags = 0x100;  // start mode 1; flags byte 0: queued sprites
    sprites.params.frame_flags = 1;
    sprites.params.frames = {0x71};
    Emitter rotated = sprites;
    rotated.slot = 3;
    rotated.params.flags = 0x104;  // start mode 1; draw kind 4
    d.effects = {{kEffect, {sprites, rotated}}};
    d.textures = {{0x70}, {0x71}};
    const EffectBankBuilder builder(d);
    const BuiltBank bank = builder.build(heap(builder.bytes()));
    ASSERT_EQ(GuestCall(0x00036740).args({bank.base}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    wr32(g_fx_quad_vb, vertex_buffer(80));

    // The spawner places its particles once: the sprites at x = 200.. with
    // depths 3, 1, 2; the rotated ones at x = 100, 101.
    FakeFactory::HandlerFake& spawner = more->factory.handler(kSpawner);
    spawner.answer = [](const FakeFactory::HandlerCall& c) {
        if (rd16(c.emitter + E::kParticleCount) != 0) return 0u;
        const bool is_rotated = (rd32(rd32(c.emitter + E::kParams) + EmitterParams::kFlags) & 0xF) == 4;
        const float depths[3] = {3.0f, 1.0f, 2.0f};
        for (uint32_t k = 0; k < (is_rotated ? 2u : 3u); k++) {
            g_ecx = c.emitter;
            vavodo_call_args(sub_0003B330, 0x00030001, {vavodo_bits(0.0f)});
            const uint32_t q = g_eax;
            wrf(q + P::kPosition, (is_rotated ? 100.0f : 200.0f) + k);
            wrf(q + P::kPosition + 4, 0.0f);
            wrf(q + P::kPosition + 8, is_rotated ? 5.0f : depths[k]);
            wrf(q + P::kPosition + 12, 1.0f);
        }
        return 0u;
    };
    more->factory.handler(kKeep).answer = [](const FakeFactory::HandlerCall&) { return 0u; };

    FakeGamePool pool([this](uint32_t n) { return heap(n); });
    const uint32_t group = heap(G::kBytes);
    ASSERT_EQ(make_group(group), 1);
    ASSERT_EQ(GuestCall(0x00036C50).args({group, static_cast<uint32_t>(kEffect)}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    for (int frame = 0; frame < 3; frame++)
        GuestCall(0x0003BBE0).ecx(group).args({vavodo_bits(1.0f / 32.0f)}).pops(4).result(Result::None).run();
    const uint32_t sprite_emitter = rd32(G::slot(group, 0)), rotated_emitter = rd32(G::slot(group, 3));
    ASSERT_EQ(rd16(sprite_emitter + E::kParticleCount), 3u);
    ASSERT_EQ(rd16(rotated_emitter + E::kParticleCount), 2u);

    const uint32_t view = heap(0x700);
    for (uint32_t m : {0x530u, 0x570u, 0x5B0u, 0x670u})
        for (uint32_t i = 0; i < 16; i++) wr32(view + m + 4 * i, i % 5 == 0 ? kOneBits : 0);
    wr8(g_fx_draw_switch, 1);
    GuestCall(0x00036D60).args({view}).pops(0).result(Result::None).run();
    GuestCall(0x0003B790).ecx(group).args({0}).pops(4).result(Result::None).run();
    ASSERT_EQ(rd32(g_fx_draw_count), 2u);
    const uint32_t from = put();
    GuestCall(0x0003A170).args({0}).pops(0).result(Result::None).run();
    const std::vector<PbCommand> sent = decode_pushbuffer(from, put());

    // One draw per particle; the positions of slot 104 in draw order.
    EXPECT_EQ(quads(sent), 5u);
    std::vector<float> xs;
    for (const auto& w : loads_of(sent, 104)) xs.push_back(std::bit_cast<float>(w[0]));
    // The rotated ones in list order (newest first), then the sprites by
    // depth key descending: 30 (x 200), 20 (x 202), 10 (x 201).
    EXPECT_EQ(xs, (std::vector<float>{101, 100, 200, 202, 201}));
    EXPECT_EQ(rd32(g_fx_tune + 4 * stats::kQuads), 5u);
    EXPECT_EQ(rd32(g_fx_stat_quads), 0u) << "rolled over";
    EXPECT_EQ(rd32(g_fx_sprite_count), 3u);
}

}  // namespace
