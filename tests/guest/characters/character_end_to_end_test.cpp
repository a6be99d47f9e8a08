// A character through its life on the character bench: built by the real
// chain, named and filed in its database bucket, given a kind record, hit
// down through its health floor to death by the input-driven path, and its
// death effects run; every routine of the three areas real. And a
// character wearing flames and wounds from the real effect list, and one
// reset for play through slot 0, given a weapon and set on the floor.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "../weapons/effect_bench.h"
#include "character_builder.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace character;

class CharacterEndToEnd : public CharacterBench {};

TEST_F(CharacterEndToEnd, BuiltNamedGivenAKindAndKilled) {
    ImagePlanter().f32(entity::kHealthFloorFraction, 0.3125f);
    const uint32_t kind = tables().kind(40);
    wr32(kind + entity::kind_record::kHealth, 32);
    wr32(kind + entity::kind_record::kDeathEffect, 0xFFFFFFFF);
    wr32(kind + entity::kind_record::kDeathSound, 0xFFFFFFFF);
    wr32(kind + entity::kind_record::kDebrisKind, 0xFFFFFFFF);
    FakeFn max_health(0x00160000, 0), post(0x000C7030, 16), input(0x00053090, 4), mask(0x00055C70, 4);
    max_health.returns_eax(32);
    class_table().slot(slot::kMaxHealthQuery, max_health);

    const uint32_t hero = make_character(role::kThree);
    wr32(hero + game_object::kId, 0x602);
    const uint32_t name = heap(8);
    wr8(name, 'h');
    wr8(name + 1, 'i');
    GuestCall(0x00097A80).ecx(hero + game_object::kRegistry).args({name}).pops(4).result(Result::Eax).run();
    register_in(5, {hero});
    EXPECT_EQ(rd32(database() + 4 * 5), hero);
    EXPECT_EQ(rd32(hero), vtable::kCharacter);
    EXPECT_EQ(rd32(hero + game_object::kClassFlags) & 0x310, 0x310u);
    EXPECT_EQ(rd32(hero + kHealth), 1u);
    EXPECT_EQ(rd8(rd32(hero + game_object::kName)), 'h');

    GuestCall(0x0008C850).ecx(hero).args({40}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(hero + kHealth), 32u);
    EXPECT_EQ(rd32(hero + kMaxHealth), 32u);

    // The floor bit holds the health at 10 (0.3125 x 32); without it the
    // next hit kills through the input component and the brain's mask.
    const uint32_t brain = heap(0x40);
    wr32(hero + kBrain, brain);
    wr32(hero + game_object::kFlags, rd32(hero + game_object::kFlags) | 0x4 | 0x20);
    auto hit = [&](uint32_t damage) {
        return GuestCall(0x0008C6B0).ecx(hero).args({damage, 0}).pops(8).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(hit(30), 10u);
    wr32(hero + game_object::kFlags, rd32(hero + game_object::kFlags) & ~0x4u);
    EXPECT_EQ(hit(10), 0u);
    ASSERT_EQ(input.calls.size(), 1u);
    EXPECT_EQ(input.calls[0].ecx, hero + kInput);
    EXPECT_EQ(mask.calls.at(0).ecx, brain + 0x20);
    EXPECT_EQ(rd32(hero + game_object::kFlags) & 0x20, 0u);
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(post.calls[0].arg(0), 22u);
    EXPECT_EQ(post.calls[0].arg(1), hero);

    GuestCall(0x0008C5A0).ecx(hero).pops(0).result(Result::None).run();
    ASSERT_EQ(post.calls.size(), 2u);
    EXPECT_EQ(post.calls[1].arg(0), 2u);
    EXPECT_EQ(hit(5), 0u) << "no health, no change";
    EXPECT_EQ(post.calls.size(), 2u);
}

TEST_F(CharacterEndToEnd, FlamesAndWoundsFromTheEffectList) {
    // Odd on purpose: the wound count's A, B and D (C is the bench's bound).
    ImagePlanter().f32(0x0018AC38, 1.25f).f32(0x001706A4, 0.5f).f32(0x0018AC34, 0.75f);
    FakeFn health(0x00160100, 0), max_health(0x00160110, 0), input(0x00053090, 4), timer(0x000C66E0, 12),
        kind39(0x000B8960, 8), chunks(0x00025450, 8);
    health.returns_eax(50);
    max_health.returns_eax(100);
    class_table().slot(slot::kHealthQuery, health).slot(slot::kMaxHealthQuery, max_health);
    const uint32_t c = make_character(role::kTwo);
    wr32(c + game_object::kFlags, rd32(c + game_object::kFlags) | 0x5000);
    const uint32_t body = heap(0x180), model = heap(0x80);
    wr32(c + kBody, body);
    wr32(body + 4, model);
    wr32(model + 0x58, heap(0x40));
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> chunk;  // chunk -> (keys, count)
    for (uint32_t n : {7u, 11u}) {
        const uint32_t keys = heap(64);
        for (uint32_t i = 0; i < 16; i++) wr32(keys + 4 * i, 0x100 * n + i);
        chunk[n] = {keys, n == 7 ? 3u : 8u};
    }
    chunks.body([&](const FakeCall& call) {
        const auto it = chunk.find(call.arg(0));
        wr32(call.arg(1), it == chunk.end() ? 0 : it->second.second);
        g_eax = it == chunk.end() ? 0 : it->second.first;
    });

    // The effect list after the character: the bench fakes the base constructor.
    EffectBench effects([this](uint32_t n) { return heap(n); }, database());
    effects.set_up();
    effects.know(50);
    effects.know(262);
    effects.know(346);

    // Each object on the body under its key, each id the list's handle.
    auto expect_worn = [&](uint32_t count, uint32_t first_handle, uint32_t key_base) {
        ASSERT_EQ(rd32(body + 0x174), count);
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t id = rd32(c + kEffectIds + 4 * i);
            EXPECT_EQ(id, first_handle + i) << i;
            const uint32_t node = effects.find(id);
            ASSERT_NE(node, 0u) << i;
            const uint32_t object = rd32(node + effect_object::node::kObject);
            EXPECT_EQ(rd32(object), effect_object::kVtable);
            EXPECT_EQ(rd32(body + 0x74 + 8 * i), object) << i;
            EXPECT_EQ(rd32(body + 0x78 + 8 * i), key_base + i) << i;
        }
    };

    GuestCall(0x000840C0).ecx(c).args({EffectBench::bits(2.0f), 50}).pops(8).run();
    EXPECT_EQ(rd8(c + kBurning), 1u);
    EXPECT_EQ(timer.count(), 1u);
    expect_worn(3, 1, 0x700);
    GuestCall(0x00081790).ecx(c).pops(0).run();
    EXPECT_EQ(rd8(c + kBurning), 0u);
    EXPECT_EQ(rd32(body + 0x174), 0u);
    EXPECT_EQ(effects.fade().count(), 3u);
    EXPECT_EQ(rd32(effect_object::kRunning), 3u) << "fading until their emitters finish";

    GuestCall(0x00081E50).ecx(c).pops(0).result(Result::Al).run();
    GuestCall(0x00081EB0).ecx(c).pops(0).run();  // 0.75 x 8 x 1.25: seven wounds
    EXPECT_EQ(rd8(c + kWoundsShown), 7u);
    expect_worn(7, 4, 0xB00);
    GuestCall(0x00082180).ecx(c).pops(0).run();
    EXPECT_EQ(rd8(c + kWoundsActive), 0u);
    EXPECT_EQ(rd32(body + 0x174), 0u);
    EXPECT_EQ(effects.fade().count(), 10u);

    for (uint32_t i = 0; i < 64; i++) {
        const uint32_t o = EffectBench::object(i);
        if (o) {
            effects.finish(o);
        }
    }
    effects.step(0.25f);
    EXPECT_EQ(rd32(effect_object::kRunning), 0u);
    EXPECT_EQ(rd32(effect_object::kFree), 64u);
    EXPECT_EQ(rd32(effect_object::kLiveCount), 0u);
}

TEST_F(CharacterEndToEnd, ResetForPlayArmedAndSetDown) {
    FakeFn model(0x00025980, 20), extent(0x000263F0, 0), links(0x000C2700, 0), restart(0x000C2640, 0),
        world(0x00042ED0, 0), long_probe(0x00044760, 0), colour(0x00043F90, 0), to_position(0x00160100, 4),
        to_orientation(0x00160110, 12), bind(0x000277A0, 8), short_probe(0x000699C0, 0), marker(0x000E6080, 0),
        place(0x00160120, 12);
    extent.body([](const FakeCall&) { vavodo_fpush(1.75); });
    world.args(1).returns_eax(0x00040009);
    long_probe.args(1);
    colour.args(1);
    class_table().slot(0x44, to_position).slot(0x48, to_orientation).slot(slot::kSetPosition, place);
    wr32(vtable::kCharacter + slot::kReset, 0x00082D70);  // slot 0: reset for play

    const uint32_t c = make_character(role::kThree);
    wr32(c + kResources, 0x7001);
    wrf(c + game_object::kPosition + 8, 12.0f);
    GuestCall(rd32(rd32(c) + slot::kReset)).ecx(c).pops(0).run();
    const uint32_t body = rd32(c + kBody);
    ASSERT_NE(body, 0u);
    EXPECT_EQ(rd32(body), c);
    EXPECT_EQ(model.calls.at(0).arg(0), 0x7001u);
    EXPECT_EQ(rd32(c + game_object::kWorldRecord), 0x00040009u);
    EXPECT_EQ(rdf(c + kModelExtent), 1.75f);

    // The weapon into the hand slot: the model binds it into the body's table.
    bind.returns_eax(1).body([&](const FakeCall& call) {
        wr32(body + 0x74, call.arg(0));
        wr32(body + 0x78, call.arg(1));
        wr32(body + 0x174, 1);
    });
    const uint32_t weapon = heap(0x600), wvt = heap(0x100);
    FakeFn owner(0x00160130, 4), weapon_place(0x00160140, 12);
    FakeVtable(wvt).slot(0x40, owner).slot(0x28, weapon_place);
    wr32(weapon, wvt);
    wr32(weapon + game_object::kClassFlags, 0x20);
    GuestCall(0x000826A0).ecx(c).args({weapon, 5}).pops(8).run();
    EXPECT_EQ(rd32(body + 0x74), weapon);
    EXPECT_EQ(owner.calls.at(0).arg(0), c);

    // The ground step over a faked sweep: the floor 1.0 below the probe's start.
    ImagePlanter().f32(0x0018AC9C, 0.5f).f32(0x00170444, 6.0f);
    wr32(c + kVerticalSpeed, vavodo_bits(-7.0f));
    short_probe.args(1).body([](const FakeCall& call) {
        wr32(call.arg(0) + 0x6C, 1);
        wrf(call.arg(0) + 0x5C, 0.25f);
        wr32(call.arg(0) + 0x60, 3);
    });
    const uint32_t out = heap(64);
    GuestCall(0x000821F0).ecx(c).args({out, out + 16, out + 32, out + 48}).pops(16).run();
    EXPECT_EQ(place.calls.back().arg(2), vavodo_bits(11.5f));
    EXPECT_EQ(rdf(c + kVerticalSpeed), -0.1f);
    EXPECT_EQ(rd16(c + 0x11A), 3u);
}

}  // namespace
