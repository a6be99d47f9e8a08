// End to end on the bench: the player character walks into an enemy's
// notice radius; the real perception step raises event 57 and the real
// flag-mask step moves the enemy's brain machine into its chase state,
// whose entered message (handed by the real queue to a stand-in for the
// level script) orders a move through the real brain operation. The enemy
// is then shot at: the real queue hands the message to the brain message
// handler, whose planted tables select the struck case. Last, the enemy
// steps off a ledge: the real kind-24 update, run by the pool's frame pass,
// lets it fall one frame and lands it the next, and the landing message
// reaches it through the queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/flag_mask.h"
#include "guest/actors/input_bits.h"
#include "guest/actors/kind_messages.h"
#include "runtime/checked_calls.h"
#include "support/message_kind_table.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

constexpr uint32_t kChase = 1;
constexpr uint32_t kShot = 31, kStruckCase = 0x00055695;

class EnemyReactsEndToEnd : public ActorBodiesBench {
protected:
    static void place(uint32_t a, float x, float y, float z) {
        for (const uint32_t at : {a + game_object::kPosition, a + 0x140u}) {
            wrf(at, x);
            wrf(at + 4, y);
            wrf(at + 8, z);
            wrf(at + 12, 1.0f);
        }
    }
};

TEST_F(EnemyReactsEndToEnd, NoticedShotAndLanded) {
    plant_rule_tables();
    ImagePlanter().f32(0x00170590, 0.75f).f32(0x001702FC, 0.0625f);
    ImagePlanter().f32(0x001712FC, 0.5f).f32(0x00170334, -8.0f).f32(0x0017AFE8, -8.0f).f32(0x0017AFC8, 1.0f);
    const Character enemy = character(), player = character();
    wr32(kPlayerCharacter, player.actor);
    wrf(0x0043B1C4, 6.5f);
    wr32(enemy.actor + character::kControl, character::kDecideEveryFrame);
    place(enemy.actor, 0, 0, 10);
    place(player.actor, 100, 0, 10);
    FakeFn alive(0, 0), reset(0x000560B0, 0), attach_start(0x000259F0, 28);
    alive.returns_eax(1);
    attach_start.returns_eax(1);
    FakeVtable(kActorVtable).slot(0x98, alive);

    // The enemy's brain machine: idle, and chase on event 57.
    const uint32_t machine = brain_machine();
    add_brain_state(machine, 100.0f, 50.0f, 50.0f);
    add_brain_state(machine, 100.0f, 50.0f, 50.0f);
    ASSERT_EQ(add_brain_node(machine, 0, kChase, "FILLER_57,", 1.0f), 1u);
    GuestCall(0x00055F00).ecx(enemy.flags).args({machine, 0}).pops(8).result(Result::None).run();

    // The move order's kinds 7 and 8, the fall's kind 24, with the image's updates.
    const uint32_t kinds[][2] = {{7, 0x000B5ED0}, {8, 0x000B5E40}, {24, 0x000B8E20}};
    for (const auto& k : kinds) {
        wr32(pool::handler_entry(k[0]), kind_handler(k[1]));
        const MessageKindTable::Kind& table = MessageKindTable::kTable[k[0] - 1];
        wr32(table.vtable, table.update);
    }
    // The game's own fall step, in place of the fix that scales it by the frame time.
    vavodo_test_override_set(0x000B9530, sub_000B9530_gen);
    FakeFn zones(0x0005CC70, 4), by_point(0x0005CBD0, 4), profile(0x000E6080, 0);
    zones.returns_eax(0);  // no zone records: the leg heads straight for its end
    by_point.returns_eax(0xFFFFFFFFu);
    FakeFn rate_a(0x000860E0, 0), rate_b(0x00086100, 0);  // the character's move rates
    rate_a.body([](const FakeCall&) { vavodo_fpush(1.0); });
    rate_b.body([](const FakeCall&) { vavodo_fpush(1.0); });

    // The brain message handler's tables: type 31 to the struck case.
    const uint32_t cases[] = {0x0005531D, 0x00055340, 0x0005535F, 0x00055374, 0x00055389, 0x0005547D,
                              0x00055595, 0x00055695, 0x000556A9, 0x000556BD, 0x0005570D};
    for (uint32_t k = 0; k < 11; k++) wr32(0x00055718 + 4 * ((k + 5) % 11), cases[k]);
    for (uint32_t t = 26; t <= 45; t++) wr8(0x0005572A + t, static_cast<uint8_t>((10 + 5) % 11));
    wr8(0x0005572A + kShot, static_cast<uint8_t>((7 + 5) % 11));
    ASSERT_EQ(cases[7], kStruckCase);

    // The level script on the brain machine's messages, the character's own
    // handler on the game's messages.
    std::vector<uint32_t> enemy_types;
    handler_->body([&](const FakeCall& c) {
        const uint32_t type = c.arg(0), m = c.arg(1);
        if (c.ecx == machine && type == 10 && rd32(m + 0x18) == kChase && rd32(m + 0x1C) == 0) {
            g_ecx = enemy.brain;
            vavodo_call_args(
                sub_00053CC0, 0x00001001,
                {rd32(player.actor + game_object::kPosition), rd32(player.actor + game_object::kPosition + 4),
                 rd32(player.actor + game_object::kPosition + 8), vavodo_bits(1.0f), 0, 0, vavodo_bits(2.5f), 1, 0});
        }
        if (c.ecx == enemy.actor) {
            enemy_types.push_back(type);
            if (type >= 26 && type <= 45) {
                g_ecx = enemy.brain;
                vavodo_call_args(sub_000552D0, 0x00001002, {type, m});
            }
        }
        g_eax = 1;
    });
    const auto frame = [&](float dt) {
        GuestCall(0x00054450).ecx(enemy.brain).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
        GuestCall(0x000C8010).ecx(kPool).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
        deliver();
    };

    frame(0.25f);
    EXPECT_EQ(rd32(enemy.brain + brain::kMoveMessage), 0u) << "the player is far";
    place(player.actor, 6, 0, 10);
    frame(0.25f);
    EXPECT_EQ(rd32(enemy.flags + 0x38), kChase);
    const uint32_t move = rd32(enemy.brain + brain::kMoveMessage);
    ASSERT_NE(move, 0u) << "the chase state's entry ordered a move";
    EXPECT_EQ(rd32(move + record::kFlags) & record::kKindMask, 8u);
    EXPECT_EQ(rdf(move + move_to::kGoalPoint), 6.0f);

    // Shot at.
    wr_bits(enemy.flags + flag_mask::kEvents, 0);
    g_ecx = kQueue;
    GuestCall(0x000C7030).ecx(kQueue).args({kShot, enemy.actor, player.actor, 0}).pops(16).result(Result::Eax).run();
    deliver();
    EXPECT_EQ(enemy_types.back(), kShot);
    EXPECT_TRUE(rd_bits(enemy.flags + flag_mask::kEvents) & uint64_t{1} << 29) << "the struck event";

    // Off the ledge: one frame falling, the next landing.
    wr32(enemy.actor + game_object::kFlags, rd32(enemy.actor + game_object::kFlags) | 0x5600);
    wr32(enemy.actor + game_object::kKindCode, 0);
    GuestCall(0x000B8E40).ecx(rd32(pool::handler_entry(24))).args({enemy.actor, 0xFF, 0}).pops(12).result(Result::Regs).run();
    bool ground = false;
    FakeFn sweep(0x00069AA0, 0), probe(0x00044760, 0), set_position(0, 12), surface(0x00097920, 8);
    sweep.args(1);
    probe.args(1).body([&](const FakeCall& c) {
        wr32(c.arg(0) + 0x6C, ground ? 1 : 0);
        wrf(c.arg(0) + 0x5C, 0.5f);
        for (uint32_t i = 0; i < 16; i += 4) wr32(c.arg(0) + 0x4C + i, 0);
        wr32(c.arg(0) + 0x64, 0);
        wr32(c.arg(0) + 0x68, 0);
    });
    FakeVtable(kActorVtable).slot(0x28, set_position);
    enemy_types.clear();
    frame(0.25f);
    ASSERT_EQ(set_position.calls.size(), 1u) << "in the air it falls";
    EXPECT_LT(as_float(set_position.calls[0].arg(2)), 10.0f);
    ground = true;
    frame(0.25f);
    EXPECT_EQ(set_position.calls.size(), 1u);
    EXPECT_EQ(rdf(enemy.actor + 0x2B4), -0.1f);
    ASSERT_EQ(surface.calls.size(), 1u);
    ASSERT_FALSE(enemy_types.empty());
    EXPECT_EQ(enemy_types.back(), 43u) << "landed on the world";
}

}  // namespace
