// A player's blow on an enemy end to end on the character bench: the hit
// message delivered through the real queue to the real message handler
// and hit handler, the damage operation scaling the kept damage by the real
// difficulty factor, the die operation at 0 health with the entity's death
// step, and the kill notice crediting the kill once through the real kill
// award into the hero's kill record. Only the services of other areas are
// faked.
#include <gtest/gtest.h>

#include <cstdint>

#include "character_builder.h"
#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kRecord = 0x004AB598 + 840;  // hero 1's progress record
constexpr uint32_t kHitType = 3, kKillType = 14;

class HitToKillEndToEnd : public CharacterBench {};

TEST_F(HitToKillEndToEnd, AHitThroughTheQueueKillsAndIsCreditedOnce) {
    ImagePlanter()
        .f32(0x001BB2C4, 1.5f)  // difficulty factor B at difficulty 0
        .f32(0x0017413C, 0.5f).f32(0x0017412C, 3.0f).f32(0x0018AC34, 0.25f)
        .f32(0x00175324, 60.0f).f32(0x00175320, 40.0f).f32(0x00171084, 20.0f).f32(0x001702FC, 0.5f)
        .f64(0x0018AC48, 1.0)
        .u32(0x001752AC, 0x40000000)
        .f32(0x001705F8, 100.0f).f32(0x001752A8, 100.0f).f32(0x00170590, 1.0f)
        .words(0x0009DA34, {0x0009DA10, 0x0009DA19, 0x0009DA22, 0x0009DA2B, 0x0009DA2B});
    // The zero constant at its image value: a fresh character's kill credit
    // word (0) is compared with it.
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);
    for (uint32_t k = 0; k < 10; k++) wr32(0x001B10B4 + 12 * k, 100000 * (k + 1));
    for (uint32_t i = 0; i < 15; i++) wrf(0x001B1128 + 4 * i, 1.0f);
    wr8(0x0043B410, 1);
    // The handler's case tables: type 3 the hit, type 14 the kill notice.
    for (uint32_t t = 0; t < 55; t++) wr8(0x00085E10 + t, t == kHitType ? 1 : t == kKillType ? 2 : 0);
    wr32(0x00085DD4, 0x00085DA8);
    wr32(0x00085DD4 + 4, 0x000855EA);
    wr32(0x00085DD4 + 8, 0x000856B5);
    // The character table's message, damage and die operations are the real ones.
    wr32(character::vtable::kCharacter + character::slot::kMessage, 0x00085340);
    wr32(character::vtable::kCharacter + character::slot::kDamage, 0x00084220);
    wr32(character::vtable::kCharacter + character::slot::kDie, 0x000838E0);

    FakeFn brain_handler(0x000552D0, 8), event_filter(0x000922A0, 8), input(0x00053090, 4), machine(0x00053170, 4),
        model(0x00029BE0, 0), angle(0x000189F0, 0), mask(0x00055C70, 4), post(0x000C7030, 16), cancel(0x000C8060, 4),
        order(0x00054410, 16), links(0x000C2700, 0), clear_bit(0x00055CB0, 4), keys(0x00025450, 8),
        hero(0x000D2310, 0), progress(0x000D26F0, 0), word(0x000CB9D0, 0), debug(0x000E3AF0, 0), level(0x000D1BF0, 0),
        state(0x000D27E0, 0), popup(0x000CCB30, 0), table_f(0x0006D910, 0), level_up(0x000988D0, 0);
    popup.args(1);
    table_f.args(1).returns_eax(0);
    model.returns_eax(0);
    angle.args(2).body([](const FakeCall&) { vavodo_fpush(2.0); });
    keys.returns_eax(0);
    hero.returns_eax(1);
    progress.args(1).body([](const FakeCall& c) { g_eax = 0x004AB598 + 840 * c.arg(0); });
    word.args(2);
    debug.returns_eax(0);
    level.returns_eax(0);
    state.returns_eax(0);

    const uint32_t player = make_character(character::role::kOne);
    wr32(0x0043B15C, player);
    const uint32_t enemy = make_character(character::role::kThree);
    wr32(enemy + character::kTypeId, 40);
    const uint32_t kind = tables().kind(40);
    wr32(kind + 0xA4, 100);
    wr32(kind + entity::kind_record::kDeathEffect, 0xFFFFFFFF);
    wr32(kind + entity::kind_record::kDeathSound, 0xFFFFFFFF);
    wr32(kind + entity::kind_record::kDebrisKind, 0xFFFFFFFF);
    wr32(enemy + character::kHealth, 5);
    const uint32_t body = heap(0x180), model_record = heap(0x60);
    wr32(model_record + 0x58, heap(0x40));
    wr32(body + character::body::kModel, model_record);
    wr32(enemy + character::kBody, body);
    wr32(player + character::kBody, heap(0x180));
    wr32(enemy + character::kBrain, heap(0x200));

    // The blow: a type-3 message from the player delivered at once.
    const uint32_t m = 0x0043C628 + 8;  // the queue's first slot
    wr8(m, static_cast<uint8_t>(kHitType));
    wr32(m + 0x08, enemy);
    wr32(m + 0x14, 4);
    wr32(m + 0x18, 2);
    wr32(m + 0x1C, player);
    GuestCall(0x000C6FD0).ecx(0x0043C628).args({m}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(enemy + character::kLinkedCharacter), player) << "the hit was accepted";
    EXPECT_EQ(rdf(enemy + character::kHitDamage), 4.0f);
    EXPECT_EQ(rd32(enemy + character::kHitKind), 2u);
    EXPECT_EQ(rd8(m), 0u) << "the queue freed the record";
    ASSERT_GE(input.count(), 1u);
    EXPECT_EQ(input.calls.back().arg(0), 2u);
    EXPECT_EQ(brain_handler.count(), 1u);

    // The reaction applies the kept damage through the damage slot: 4 x 1.5.
    const uint32_t damage = rd32(character::vtable::kCharacter + character::slot::kDamage);
    const uint32_t kept = static_cast<uint32_t>(rdf(enemy + character::kHitDamage));
    EXPECT_EQ(GuestCall(damage).ecx(enemy).args({kept, 0}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(enemy + character::kHealth), 0u);
    EXPECT_EQ(rd8(enemy + character::kKilledByPlayer), 1u);

    // The die operation: messages cancelled, the death message posted.
    const uint32_t die = rd32(character::vtable::kCharacter + character::slot::kDie);
    GuestCall(die).ecx(enemy).pops(0).run();
    ASSERT_GE(cancel.count(), 1u);
    EXPECT_EQ(cancel.calls[0].arg(0), enemy);
    EXPECT_EQ(post.calls.back().arg(0), 2u);

    // The kill notice credits the kill once.
    for (int round = 0; round < 2; round++) {
        wr8(m, static_cast<uint8_t>(kKillType));
        wr32(m + 0x08, enemy);
        GuestCall(0x000C6FD0).ecx(0x0043C628).args({m}).pops(4).result(Result::Eax).run();
    }
    EXPECT_EQ(rdf(enemy + character::kKillCredited), 1.0f);
    EXPECT_EQ(rd32(kRecord + 0x98), 1u) << "one kill in the hero's record";
    EXPECT_EQ(rd16(kRecord + 0x128 + 80), 1u) << "one kill of type 40";
    EXPECT_EQ(rd32(kRecord + 0x94), 100u) << "the kill's points";
}

}  // namespace
