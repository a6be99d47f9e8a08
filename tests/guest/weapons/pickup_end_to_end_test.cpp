// From a spawner to a collected health pickup, on the real code: a spawner
// made by its constructor sends out an enemy at a script's request; the
// enemy's drop chooses a health pickup by the drop rule; the real pool
// drops it at the enemy's place; the player's touch posts the collect
// message, whose delivery heals the player up to the maximum once.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "pickup_bench.h"
#include "guest/spawning/spawner.h"
#include "guest/weapons/entity.h"
#include "guest/weapons/pickup.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kPlayer = 0x0043B15C;
const uint32_t kPlayerVtable = 0x00161900;

class PickupEndToEnd : public GuestCodeTest {};

TEST_F(PickupEndToEnd, ASpawnedEnemysDropHealsThePlayerToTheMaximum) {
    PickupBench bench([this](uint32_t n) { return heap(n); });
    bench.reset();
    const uint32_t a = heap(16);
    bench.table(0, a, 0, 0, 0, PickupBench::kGlow);
    const std::vector<uint32_t> pooled = bench.pool(2);
    bench.set_position().body([](const FakeCall& c) {
        game_object::store_point(c.ecx + game_object::kPosition, c.arg(0), c.arg(1), c.arg(2));
    });

    // The world's other sides: messages, zones, the draw, the hero's record.
    FakeFn post(0x000C7030, 16), zone(0x0005CBD0, 4), draw(0x000F8980, 0), hero(0x00098EE0, 0);
    FakeFn sound(0x000C3640, 0), entity_handler(0x0008C4A0, 8);
    sound.args(6);
    draw.body([](const FakeCall&) { vavodo_fpush(0.125); });
    hero.returns_eax(heap(840));
    // The enemy's table: the slots the spawner calls.
    FakeFn wake(0x00161A00, 4), place(0x00161A10, 12), turn(0x00161A20, 12), activate(0x00161A30, 4),
        place_at(0x00161A40, 4);
    place.body([](const FakeCall& c) {
        game_object::store_point(c.ecx + game_object::kPosition, c.arg(0), c.arg(1), c.arg(2));
    });
    FakeVtable(entity::kVtable).slot(0x04, wake).slot(0x28, place).slot(0x2C, turn).slot(0x30, activate).slot(0x64, place_at);

    // The drop rule: kind 12 is rule A; a draw below its chance and low
    // health give a health pickup (kind 0).
    wr32(0x0009D63C + 8, 0x0009D554);
    ImagePlanter().f32(0x001752B0, 0.375f).f32(0x00172484, 0.3125f).f32(0x001706A8, 0.5625f);
    // The pickup rule: kind 0 wants health not full; its gain is the full heal.
    const uint32_t rule_cases[] = {0x0008FB75, 0x0008FB90, 0x0008FBA8, 0x0008FBC4, 0x0008FBE0, 0x0008FC10, 0x0008FC20};
    for (uint32_t i = 0; i < 7; i++) wr32(0x0008FC30 + 4 * i, rule_cases[(i + 3) % 7]);
    wr8(0x0008FC4C, 4);  // table entry 4 holds the first case
    wr32(0x0008FB3C, 0x0008F9CE);

    // The player: health +0x2FC behind slots +0x98, +0x9C and +0xA4.
    const uint32_t player = heap(0x400);
    wr32(player, kPlayerVtable);
    wr32(kPlayer, player);
    wr32(player + entity::kHealth, 20);
    FakeFn health(0x00161B00, 0), set_health(0x00161B10, 4), max_health(0x00161B20, 0);
    health.body([player](const FakeCall&) { g_eax = rd32(player + entity::kHealth); });
    set_health.body([player](const FakeCall& c) { wr32(player + entity::kHealth, c.arg(0)); });
    max_health.returns_eax(100);
    FakeVtable(kPlayerVtable).slot(0x98, health).slot(0x9C, set_health).slot(0xA4, max_health);

    // A spawner at (40, 50, 0) holding the enemy, asked to send it out.
    const uint32_t s = heap(spawner::kBytes);
    GuestCall(0x00092EE0).ecx(s).pops(0).result(Result::Eax).run();
    GuestCall(0x00093390).ecx(s).pops(0).run();
    game_object::store_point(s + game_object::kPosition, vavodo_bits(40.0f), vavodo_bits(50.0f), 0);
    const uint32_t enemy = heap(0x400);
    GuestCall(0x0008CF70).ecx(enemy).pops(0).result(Result::Eax).run();
    ASSERT_EQ(GuestCall(0x00093250).ecx(s).args({enemy}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
    GuestCall(0x00092A40).ecx(s).pops(0).run();
    ASSERT_EQ(rd32(s + spawner::kSentOut), enemy);
    EXPECT_EQ(rdf(enemy + game_object::kPosition), 40.0f);

    // It dies and drops.
    wr8(entity::kDropsEnabled, 1);
    wr32(enemy + entity::kDropKind, 12);
    GuestCall(0x0008CAD0).ecx(enemy).pops(0).run();
    const std::vector<uint32_t> live = PickupBench::pickups(pickup::kLive);
    ASSERT_EQ(live.size(), 1u);
    const uint32_t p = live[0];
    EXPECT_EQ(p, pooled[0]);
    EXPECT_EQ(rd32(p + pickup::kKind), 0u);
    EXPECT_EQ(rdf(p + game_object::kPosition + 4), 50.0f);
    EXPECT_EQ(rd32(p + pickup::kFlags) & 7, pickup::flag::kShown);

    // The player walks into it: the bucket and the live pool each post.
    const uint32_t point = heap(16);
    game_object::store_point(point, vavodo_bits(41.0f), vavodo_bits(51.0f), vavodo_bits(1.0f));
    const size_t posts = post.count();
    ASSERT_EQ(GuestCall(0x0008F0A0).args({player, point}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    ASSERT_EQ(post.count(), posts + 2);
    for (size_t i = posts; i < post.count(); i++) {
        EXPECT_EQ(post.calls[i].args, (std::vector<uint32_t>{13, p, player, 0}));
    }
    // Delivery: the first collects, the second finds it no longer shown.
    for (int i = 0; i < 2; i++) GuestCall(0x0008FC60).ecx(p).args({13, 0}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(rd32(player + entity::kHealth), 100u);
    EXPECT_EQ(set_health.count(), 1u);
    ASSERT_EQ(sound.count(), 1u);
    EXPECT_EQ(sound.calls[0].arg(0), 2502u);
    EXPECT_EQ(entity_handler.count(), 2u);
    EXPECT_EQ(rd32(p + pickup::kFlags) & 7, pickup::flag::kTaken | pickup::flag::kFinished);

    // The next pool step puts it back.
    bench.step();
    EXPECT_TRUE(PickupBench::pickups(pickup::kLive).empty());
    EXPECT_EQ(PickupBench::pickups(pickup::kFree).size(), 2u);
    EXPECT_TRUE(bench.bucket().empty());
}

}  // namespace
