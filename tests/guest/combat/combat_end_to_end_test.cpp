// End to end: a scripted attack's box posted through the attack-box poster
// and the pool's real allocation, then a tracker posting a kind-16 move and
// a kind-22 turn, with the handler lists and links as the pool step would
// find them.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;
using namespace combat;

namespace {

class CombatEndToEnd : public combat_test::CombatBench {};

TEST_F(CombatEndToEnd, BoxAndMovePostedIntoThePool) {
    const uint32_t hero = sender(), enemy = sender();
    wr32(hero + object::kKindCode, 1);
    const uint32_t vtable = heap(0x40);
    wr32(hero + object::kVtable, vtable);
    FakeFn same_side(0, 0);
    same_side.returns_eax(0);
    FakeVtable(vtable).slot(0x20, same_side);
    wr32(enemy + object::kKindCode, 3);

    // Two posts of the box and one move take the pool's first free records in turn.
    wr32(record(0) + message::kFlags, message::kLive);
    const uint32_t box = GuestCall(0x000BA020)
                             .ecx(handler(25))
                             .args({hero, 0x7000, 0xA1, 0xB2, vavodo_bits(0.5f), 2, 0x3A, 0x4B, 0})
                             .pops(36)
                             .result(Result::Eax)
                             .run()
                             .eax;
    ASSERT_EQ(box, record(1));
    EXPECT_EQ(same_side.count(), 1u);
    EXPECT_EQ(rd32(box + attack_box::kTargetMask), 0x01000088u) << "kinds 3, 7 and 24";
    EXPECT_EQ(rd32(box + message::kFlags), 0x99u);

    // The tracker's move towards the enemy, then its turn, both through the real posters.
    const uint32_t move = GuestCall(0x000C2AC0)
                              .ecx(tracker_of(hero))
                              .args({enemy, vavodo_bits(0.75f), 1, 11})
                              .pops(16)
                              .result(Result::Eax)
                              .run()
                              .eax;
    ASSERT_EQ(move, record(2));
    EXPECT_EQ(rd32(move + message::kFlags), 0x80u | 4u << 9 | 16u);
    EXPECT_EQ(rd32(move + kind16::kTarget), enemy);
    EXPECT_EQ(rd32(move + message::kSender), hero);
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(rd32(move + kind16::kStart + 4 * k), rd32(hero + object::kPosition + 4 * k));
    const uint32_t turn = GuestCall(0x000C27D0)
                              .ecx(tracker_of(hero))
                              .args({enemy, vavodo_bits(4.0f), vavodo_bits(8.0f), 12})
                              .pops(16)
                              .result(Result::Eax)
                              .run()
                              .eax;
    ASSERT_EQ(turn, record(3));
    EXPECT_EQ(rd32(turn + message::kFlags), 0x80u | 22u);
    EXPECT_EQ(rd32(turn + message::kSender), hero);
    EXPECT_EQ(rd32(turn + turn::kTarget), enemy);
    EXPECT_EQ(rdf(turn + turn::kAcceleration), 8.0f) << "the tracker's third word";
    EXPECT_EQ(rdf(turn + turn::kMaximum), 4.0f);
    EXPECT_EQ(rd32(turn + message::kNotify), 12u);
    EXPECT_EQ(rd32(turn + turn::kHeading), rd32(hero + object::kHeading));
    EXPECT_EQ(rd32(tracker_of(hero) + tracker::kActionLink), move);
    EXPECT_EQ(rd32(tracker_of(hero) + tracker::kTurnLink), turn);

    // A second turn request reuses the linked message.
    EXPECT_EQ(GuestCall(0x000C27D0).ecx(tracker_of(hero)).args({hero, 2, 3, 13}).pops(16).result(Result::Eax).run().eax,
              turn);
    EXPECT_EQ(rd32(turn + turn::kTarget), hero);
    EXPECT_EQ(rd32(turn + message::kNotify), 13u);

    // Each handler lists its one record; the pool's hint past the last taken.
    for (const auto& [kind, r] : {std::pair<uint32_t, uint32_t>{25, box}, {16, move}, {22, turn}}) {
        EXPECT_EQ(rd32(handler(kind) + actors::handler::kHead), r);
        EXPECT_EQ(rd16(handler(kind) + actors::handler::kCount), 1u);
        EXPECT_EQ(rd32(r + message::kNext), 0u);
    }
    EXPECT_EQ(rd32(kPool + actors::pool::kHint), 4u);
}

}  // namespace
