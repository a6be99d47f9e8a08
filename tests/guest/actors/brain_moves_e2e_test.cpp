// End to end on the bench's character: a brain ordered to a point starts a
// kind-8 record (and its path leg) through the real pool; the pool's frame
// pass runs the real leg and move updates, which raise the walk input on the
// character's controller through the real raise; once the test has moved
// the character near the point the move arrives, raises event 22 and its
// record returns to the pool; a facing order then replaces a second move and
// turns the look point toward the face point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/flag_mask.h"
#include "guest/actors/heading.h"
#include "guest/actors/input_bits.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/path_leg.h"
#include "support/message_kind_table.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

class BrainMovesEndToEnd : public ActorBodiesBench {};

TEST_F(BrainMovesEndToEnd, MoveArriveAndFace) {
    ImagePlanter().f32(0x001B12CC, 10.0f).f32(0x001712F8, 2.0f).f32(kHalfTurn, 3.25f).f32(0x001702FC, 0.0625f);
    const Character c = character();
    for (uint32_t at : {c.actor + 0x140u, c.actor + game_object::kPosition}) {
        for (uint32_t i = 0; i < 3; i++) wrf(at + 4 * i, 0.0f);
        wrf(at + 12, 1.0f);
    }
    // The handlers of kinds 7, 8 and 9 with their updates in the image's vtables.
    const uint32_t kinds[][2] = {{7, 0x000B5ED0}, {8, 0x000B5E40}, {9, 0x000B5EF0}};
    for (const auto& k : kinds) {
        wr32(pool::handler_entry(k[0]), kind_handler(k[1]));
        const MessageKindTable::Kind& table = MessageKindTable::kTable[k[0] - 1];
        wr32(table.vtable, table.update);
    }
    FakeFn zones(0x0005CC70, 4), a1(0x000860E0, 0), a2(0x00086100, 0), release(0x000BF8F0, 0), profile(0x000E5200, 0);
    profile.args(1);
    FakeFn heading(0x000189F0, 0);  // the heading of (a, b): (-sin h, cos h) along (-a, b)
    heading.args(2).body([](const FakeCall& call) {
        float a, b;
        const uint32_t wa = call.arg(0), wb = call.arg(1);
        memcpy(&a, &wa, 4);
        memcpy(&b, &wb, 4);
        vavodo_fpush(std::atan2(static_cast<double>(a), static_cast<double>(b)));
    });
    zones.returns_eax(0);  // no zone records: the leg heads straight for its end
    FakeFn by_point(0x0005CBD0, 4);
    by_point.returns_eax(0xFFFFFFFFu);
    a1.body([](const FakeCall&) { vavodo_fpush(1.0); });
    a2.body([](const FakeCall&) { vavodo_fpush(1.0); });
    const auto frame = [] {
        GuestCall(0x000C8010).ecx(kPool).args({vavodo_bits(0.25f)}).pops(4).result(Result::None).run();
    };

    GuestCall(0x00053CC0)
        .ecx(c.brain)
        .args({vavodo_bits(0.0f), vavodo_bits(50.0f), vavodo_bits(0.0f), vavodo_bits(1.0f), 0, 0x42, vavodo_bits(2.5f),
               1, 0})
        .pops(36)
        .result(Result::None)
        .run();
    const uint32_t move = rd32(c.brain + brain::kMoveMessage), leg_record = rd32(c.brain + brain::kLegMessage);
    ASSERT_NE(move, 0u);
    ASSERT_NE(leg_record, 0u);
    EXPECT_EQ(rd32(move + record::kFlags) & record::kKindMask, 8u);
    frame();
    EXPECT_TRUE(rd_bits(c.input + input::kRaised) & uint64_t{1} << 25);  // walking on
    EXPECT_EQ(rdf(c.brain + brain::kLookPoint + 4), 50.0f);
    wr_bits(c.input + input::kRaised, 0);
    wrf(c.actor + 0x140 + 4, 48.0f);  // the character has walked near the point
    frame();
    EXPECT_TRUE(rd_bits(c.flags + flag_mask::kEvents) & uint64_t{1} << 22);
    EXPECT_TRUE(rd32(move + record::kFlags) & record::kEnded);
    EXPECT_EQ(rd32(c.brain + brain::kMoveMessage), 0u);
    EXPECT_EQ(rd32(c.brain + brain::kLegMessage), 0u);
    frame();  // both records go back to the pool
    EXPECT_EQ(rd32(move + record::kFlags), 0u);
    EXPECT_EQ(rd32(leg_record + record::kFlags), 0u);
    EXPECT_EQ(rd16(rd32(pool::handler_entry(8)) + handler::kCount), 0u);

    // A second move, replaced by a facing order toward (-100, 0).
    GuestCall(0x00053CC0)
        .ecx(c.brain)
        .args({vavodo_bits(0.0f), vavodo_bits(90.0f), vavodo_bits(0.0f), vavodo_bits(1.0f), 0, 0, vavodo_bits(2.5f), 0,
               0})
        .pops(36)
        .result(Result::None)
        .run();
    const uint32_t second = rd32(c.brain + brain::kMoveMessage);
    wrf(c.brain + brain::kFacePoint, -100.0f);
    wrf(c.brain + brain::kFacePoint + 4, 0.0f);
    GuestCall(0x00053E60).ecx(c.brain).args({0}).pops(4).result(Result::None).run();
    const uint32_t facing = rd32(c.brain + brain::kMoveMessage);
    EXPECT_TRUE(rd32(second + record::kFlags) & record::kEnded);
    EXPECT_EQ(rd32(facing + record::kFlags) & record::kKindMask, 9u);
    // The heading from the position (0, 0) to (-100, 0) is a quarter turn: the look point
    // 100 units along it.
    EXPECT_NEAR(rdf(c.brain + brain::kLookPoint), -100.0, 1e-3);
    EXPECT_NEAR(rdf(c.brain + brain::kLookPoint + 4), 0.0, 1e-3);
    frame();
    EXPECT_EQ(rd32(second + record::kFlags), 0u);                  // returned
    EXPECT_FALSE(rd32(facing + record::kFlags) & record::kEnded);  // the owner has not turned yet
    wrf(c.actor + game_object::kHeading, rdf(facing + kind_message::kHeading));
    frame();
    EXPECT_TRUE(rd32(facing + record::kFlags) & record::kEnded);
}

}  // namespace
