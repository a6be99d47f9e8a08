// One effect from its bank to its end: loaded by the real loader (the
// factory, texture and mesh helpers faked), started by id on a group made by
// the real reset and allocation, placed, and stepped frame by frame through
// the emitter step with a spawn handler that takes particles through the real
// spawn take and a particle handler that expires them by their lifespan; the
// pool's counters and the emitters' lists agree, and the released group gives
// every particle back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "effects_fixture.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using G = fx::EffectGroup;
using E = fx::EffectEmitter;
using P = fx::EffectParticle;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

constexpr uint16_t kSpawner = 2001, kExpiry = 3000;

class EffectsEndToEnd : public EffectsTest {};

TEST_F(EffectsEndToEnd, AnEffectPlaysAndGivesEveryParticleBack) {
    ImagePlanter().roles().f32(0x170A60, 0.5f).f32(0x170458, 200.0f).f32(0x170580, 2.5f);
    ImagePlanter().f32(0x184BAC, 1.0f / 2147483648.0f).u32(0x1D80A0, 0x2468ACE0);
    wr8(g_fx_first_load, 1);

    BankDescription d;
    Emitter a;
    a.slot = 0;
    a.spawn.type_id = kSpawner;
    a.particle.type_id = kExpiry;
    a.params.life_min = 0.3f;
    a.params.life_max = 0.9f;
    a.params.frame_flags = 0x404;  // four frames, random start
    a.params.frames = {0x71, 0x72, 0x73, 0x74};
    a.params.period = 0.5f;
    a.params.flags = 0x10000;  // mirrored at random
    Emitter b = a;
    b.slot = 5;
    b.params.frame_flags = 1;
    b.params.frames = {0x72};
    b.params.flags = 0x1;  // chains: given back with their members
    d.effects = {{31, {a, b}}};
    d.textures = {{0x71}, {0x72}, {0x73}, {0x74}};
    d.meshes = {{0x600, 0x10, 0x20, 0x30}};
    const BuiltBank bank = load_bank(d);
    EXPECT_EQ(rd8(g_fx_enabled), 1);

    // The spawner takes two particles a frame while spawning; the expiry
    // test removes a particle older than its lifespan.
    FakeFactory::HandlerFake& spawner = factory->handler(kSpawner);
    spawner.answer = [](const FakeFactory::HandlerCall& c) {
        if (rd8(c.emitter + E::kSpawningOff) == 0)
            for (int i = 0; i < 2; i++) {
                g_ecx = c.emitter;
                vavodo_call_args(sub_0003B330, 0x00030001, {vavodo_bits(0.0f)});
            }
        return 0u;
    };
    factory->handler(kExpiry).answer = [](const FakeFactory::HandlerCall& c) {
        return rdf(c.third + P::kAge) > rdf(c.third + P::kLifespan) ? 1u : 0u;
    };

    FakeGamePool pool([this](uint32_t n) { return heap(n); });
    const uint32_t group = heap(G::kBytes);
    ASSERT_EQ(make_group(group), 1);
    ASSERT_EQ(GuestCall(0x00036C50).args({group, 31}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    const uint32_t matrix = heap(64);
    for (uint32_t i = 0; i < 16; i++) wr32(matrix + 4 * i, i % 5 == 0 ? 0x3F800000 : 0);
    GuestCall(0x0003B820)
        .ecx(group)
        .args({vavodo_bits(1.0f), vavodo_bits(2.0f), vavodo_bits(3.0f), vavodo_bits(1.0f), matrix})
        .pops(20)
        .run();
    const uint32_t emitters[2] = {rd32(G::slot(group, 0)), rd32(G::slot(group, 5))};
    for (uint32_t e : emitters) {
        EXPECT_EQ(rdf(e + E::kPosition + 8), 3.0f);
        GuestCall(0x0003AB20).ecx(e).pops(0).result(Result::Eax).run();  // the start condition met
    }

    auto check_books = [&] {
        uint32_t held = 0;
        for (uint32_t e : emitters) {
            const std::vector<uint32_t> list = emitter_list(e);
            EXPECT_EQ(list.size(), rd16(e + E::kParticleCount));
            held += static_cast<uint32_t>(list.size());
        }
        EXPECT_EQ(rd32(stat_word(stats::kInUse)), held);
        EXPECT_EQ(free_list().size(), kParticleCount - held);
    };

    uint32_t most = 0;
    for (int frame = 0; frame < 16; frame++) {
        SCOPED_TRACE(frame);
        if (frame == 8)  // the group stops: no more spawning, the rest expire
            GuestCall(0x0003B510).ecx(group).pops(0).run();
        for (uint32_t e : emitters) GuestCall(0x0003ACD0).ecx(e).args({vavodo_bits(0.125f)}).pops(4).run();
        check_books();
        most = std::max(most, rd32(stat_word(stats::kInUse)));
        for (uint32_t q : emitter_list(emitters[0])) {
            const uint8_t t = rd8(q + P::kFrameTexture);
            EXPECT_TRUE(t <= 3) << int(t);  // frame keys became texture indices
        }
    }
    EXPECT_GT(most, 4u);
    EXPECT_EQ(rd32(stat_word(stats::kTaken)), 2u * 2u * 8u);
    // Lifespans of at most 0.9 s: eight frames after the stop every particle expired.
    for (uint32_t e : emitters) EXPECT_EQ(rd8(e + E::kState), 3);
    EXPECT_EQ(GuestCall(0x0003BBA0).ecx(group).pops(0).result(Result::Regs).run().eax & 0xFF, 1u);

    // A second play, released while particles are held: all come back.
    GuestCall(0x0003B910).ecx(group).pops(0).run();
    for (uint32_t e : emitters) GuestCall(0x0003AB20).ecx(e).pops(0).result(Result::Eax).run();
    for (uint32_t e : emitters) GuestCall(0x0003ACD0).ecx(e).args({vavodo_bits(0.125f)}).pops(4).run();
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), 4u);
    GuestCall(0x0003B580).ecx(group).pops(0).run();
    EXPECT_EQ(free_list().size(), kParticleCount);
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), 0u);
    EXPECT_EQ(rd32(bank.at(bank.emitters[0][0].spawn) + EffectHandlerRecord::kRoutine), spawner.code);
}

}  // namespace
