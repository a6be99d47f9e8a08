// A character through its life on the character bench: built by the real
// chain, named and filed in its database bucket, given a kind record, hit
// down through its health floor to death by the input-driven path, and its
// death effects run; every routine of the three areas real.
#include <gtest/gtest.h>

#include <cstdint>

#include "character_builder.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using namespace character;

namespace {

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
    EXPECT_EQ(rd32(hero + kClassFlags) & 0x310, 0x310u);
    EXPECT_EQ(rd32(hero + kHealth), 1u);
    EXPECT_EQ(rd8(rd32(hero + game_object::kName)), 'h');

    GuestCall(0x0008C850).ecx(hero).args({40}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(hero + kHealth), 32u);
    EXPECT_EQ(rd32(hero + kMaxHealth), 32u);

    // The floor bit holds the health at 10 (0.3125 x 32); without it the
    // next hit kills through the input component and the brain's mask.
    const uint32_t brain = heap(0x40);
    wr32(hero + kBrain, brain);
    wr32(hero + kActorFlags, rd32(hero + kActorFlags) | 0x4 | 0x20);
    auto hit = [&](uint32_t damage) {
        return GuestCall(0x0008C6B0).ecx(hero).args({damage, 0}).pops(8).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(hit(30), 10u);
    wr32(hero + kActorFlags, rd32(hero + kActorFlags) & ~0x4u);
    EXPECT_EQ(hit(10), 0u);
    ASSERT_EQ(input.calls.size(), 1u);
    EXPECT_EQ(input.calls[0].ecx, hero + kInput);
    EXPECT_EQ(mask.calls.at(0).ecx, brain + 0x20);
    EXPECT_EQ(rd32(hero + kActorFlags) & 0x20, 0u);
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(post.calls[0].arg(0), 22u);
    EXPECT_EQ(post.calls[0].arg(1), hero);

    GuestCall(0x0008C5A0).ecx(hero).pops(0).result(Result::None).run();
    ASSERT_EQ(post.calls.size(), 2u);
    EXPECT_EQ(post.calls[1].arg(0), 2u);
    EXPECT_EQ(hit(5), 0u) << "no health, no change";
    EXPECT_EQ(post.calls.size(), 2u);
}

}  // namespace
