// End to end on the actor bench: an animation machine built by its
// routines changes state on a raised input and the real queue hands its
// handler the left and entered messages; a level start makes the pool's
// handlers, and the pool's frame steps end a timed record by its rule and
// return it to the pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game_bodies.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

class ActorMachineEndToEnd : public ActorBodiesBench {};

TEST_F(ActorMachineEndToEnd, RaisedInputChangesTheStateAndTheQueueAnnouncesIt) {
    plant_rule_tables();
    const uint32_t machine = anim_machine(), owner = actor();
    EXPECT_EQ(add_state(machine, 1001), 0u);
    EXPECT_EQ(add_state(machine, 1002), 1u);
    EXPECT_EQ(add_cell(machine, 0, 1, 120, 1, 4), 1u);
    EXPECT_EQ(add_list_a(machine, 0, 1, "(FALL,)", 1.0f, 1), 1u);  // FALL is event flag 12
    const uint32_t state = heap(4);
    const auto walk = [&](uint64_t input) {
        return GuestCall(0x000528A0)
                   .ecx(machine)
                   .args({state, static_cast<uint32_t>(input), static_cast<uint32_t>(input >> 32), owner, 0x66, 0x77})
                   .pops(24)
                   .result(Result::Al)
                   .run()
                   .eax &
               0xFF;
    };
    EXPECT_EQ(walk(uint64_t{1} << 11), 1u);  // another input: no change
    EXPECT_EQ(rd32(state), 0u);
    EXPECT_EQ(walk(uint64_t{1} << 12), 2u);
    EXPECT_EQ(rd32(state), 1u);
    EXPECT_EQ(GuestCall(0x00052E00).ecx(machine).args({0, 1}).pops(8).result(Result::Eax).run().eax, 120u);
    EXPECT_TRUE(handed_.empty());
    deliver();
    ASSERT_EQ(handed_.size(), 2u);
    const struct {
        uint32_t state, phase, other;
    } expected[] = {{0, 1, 1}, {1, 0, 0}};
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(handed_[i].type, 9u);
        EXPECT_EQ(handed_[i].recipient, machine);
        EXPECT_EQ(handed_[i].word(0x4), owner);
        EXPECT_EQ(handed_[i].word(0x18), expected[i].state);
        EXPECT_EQ(handed_[i].word(0x1C), expected[i].phase);
        EXPECT_EQ(handed_[i].word(0x20), expected[i].other);
        EXPECT_EQ(handed_[i].word(0x28), 1u << 12);
        EXPECT_EQ(handed_[i].word(0x24), 0x66u);
    }
    EXPECT_EQ(busy_slots(), 0);
}

TEST_F(ActorMachineEndToEnd, LevelStartMakesTheHandlersAndTheStepEndsATimedRecord) {
    // The level start's other callees; of the handler constructors only
    // kind 3's is faked (the others are stubs answering 0: their entries stay 0).
    const struct {
        uint32_t address, pops;
    } others[] = {
        {0x000F20A0, 4}, {0x0001FD10, 0}, {0x0009E4D0, 0}, {0x00055B70, 0}, {0x0005CC20, 0}, {0x00089C60, 0},
        {0x00024020, 0}, {0x00036510, 0}, {0x00096250, 0}, {0x000575F0, 0}, {0x00097B10, 0}, {0x00089210, 0},
        {0x000D4100, 0}, {0x0008F050, 0}, {0x000186B0, 0}, {0x0008E270, 0}, {0x000232C0, 0}, {0x000C9D80, 0},
        {0x00088320, 0}, {0x00087E70, 0}, {0x000522C0, 0}, {0x00089BF0, 0}, {0x0008D800, 0}, {0x000E5200, 0},
        {0x0008D5D0, 0}, {0x000DBAF0, 0}, {0x0003ED30, 0}, {0x000D2520, 0}, {0x0004F110, 4}, {0x0004E890, 16},
        {0x000E3AF0, 0}, {0x000D1BF0, 0}, {0x000D2760, 0},
    };
    std::vector<std::unique_ptr<FakeFn>> fakes;
    for (const auto& o : others) fakes.push_back(std::make_unique<FakeFn>(o.address, o.pops));
    const uint32_t vtable = heap(0x40);
    FakeFn update(0, 4), kind3(0x000B5FA0, 0);
    kind3.body([&](const FakeCall& c) {
        wr32(c.ecx, vtable);
        wr32(c.ecx + handler::kHead, 0);
        wr16(c.ecx + handler::kCount, 0);
        wr32(c.ecx + handler::kKindWord, 3);
        g_eax = c.ecx;
    });
    FakeVtable(vtable).slot(handler::kUpdateSlot, update);
    update.body([](const FakeCall& c) {  // the kind's update tests its record with the pool's step
        const uint32_t step = rd32(kPool + pool::kTimeStep);
        mk_gcall_at(0x000C78B0, 0x0017B601, c.arg(0), 1, &step);
    });

    // The camera's field of view and the render interface the level start reads.
    const uint32_t camera = heap(16), render = heap(16), render_vtable = heap(0x40);
    wrf(camera, 0.75f);
    wr32(0x0043B164, camera);
    wr32(render, render_vtable);
    wr32(0x004B8328, render);
    FakeFn render_slot(0, 0);
    FakeVtable(render_vtable).slot(12, render_slot);

    const uint32_t record = heap(0x10000);
    GuestCall(0x000F2C50).ecx(record).args({0x00300000}).pops(4).result(Result::None).run();
    const uint32_t h = rd32(pool::handler_entry(3));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(rd32(h + handler::kPool), kPool);
    const uint32_t h4 = rd32(pool::handler_entry(4));  // made by its real constructor
    ASSERT_NE(h4, 0u);
    EXPECT_EQ(rd32(h4 + handler::kVtable), 0x0017AF88u);
    EXPECT_EQ(rd32(h4 + handler::kKindWord), 4u);
    EXPECT_EQ(rd32(h4 + handler::kPool), kPool);

    const uint32_t sender = actor();
    const uint32_t m = GuestCall(0x000C7950).ecx(h).pops(0).result(Result::Eax).run().eax;
    wr32(m + record::kFlags, record::kLive | 3 | record::kRuleTimed);
    wr32(m + record::kSender, sender);
    wrf(m + record::kTimer, 0.5f);
    const auto frame = [](float step) {
        GuestCall(0x000C8010).ecx(kPool).args({vavodo_bits(step)}).pops(4).result(Result::None).run();
    };
    frame(0.25f);  // 0.25 left: above the planted zero 0.125
    EXPECT_EQ(rd32(m) & record::kEnded, 0u);
    frame(0.25f);  // 0.0 left: ended by its rule
    EXPECT_EQ(rd32(m) & record::kEnded, record::kEnded);
    EXPECT_EQ(update.count(), 2u);
    frame(0.25f);  // the next pass returns it
    EXPECT_EQ(rd32(h + handler::kHead), 0u);
    EXPECT_EQ(rd16(h + handler::kCount), 0u);
    EXPECT_EQ(rd32(m + record::kFlags), 0u);
    EXPECT_EQ(update.count(), 2u);
    EXPECT_EQ(GuestCall(0x000C7950).ecx(h).pops(0).result(Result::Eax).run().eax, m + pool::kRecordBytes);
}

}  // namespace
