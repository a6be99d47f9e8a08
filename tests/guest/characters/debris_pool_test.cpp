// The debris piece pool: the level start with refused pieces and nodes,
// taking up to the 128th and recycling the oldest young piece on the 129th
// (or nothing), release of listed nodes only, the spawn, the world pass
// that hands finished pieces back, the separation of close pairs (bounded
// push, both orders) and the view pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../weapons/counted_list_fakes.h"
#include "guest/characters/debris_pool.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace debris_pool;

// Exercises a fixed pool of 128 debris entries, each a list node that points to a piece, moving
// between a free and an active list in guest memory. Building fills the free list, taking moves a
// node to the active list, and releasing or recycling moves it back; a taken counter is kept in
// step. The world, separation and view passes walk the active list and advance a shared clock,
// which also stamps new pieces. The list and allocation callees are faked, so a pool must be built
// before anything can be taken.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The tests share the lists, the counters and the clock in guest memory, so each one builds its
// own pool. The planted constants are exact binary fractions, which lets results be compared for
// equality.
class DebrisPool : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        lists_ = std::make_unique<CountedListFakes>();
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        // The call being answered is already counted when the body runs, hence numbering from 1.
        // An accepted call returns a block of the requested size.
        pool_->args(1).body([this](const FakeCall& c) {
            const size_t n = pool_->count();
            g_eax = (refuse_.count(n) != 0) ? 0 : heap(c.arg(0));
        });
        node_init_ = std::make_unique<FakeFn>(0x000EB600, 0);
        node_init_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 20; i += 4) wr32(c.ecx + i, 0);
            g_eax = c.ecx;
        });
        ImagePlanter()
            .f32(kSeparation, 2.5f)
            .f32(kRecycleAge, 50.0f)
            .f32(kShare, 0.25f)
            .f32(kOverlapFloor, 0.125f);
    }
    // The fakes are removed before the base teardown, while the guest memory they hook is still
    // set up.
    void TearDown() override {
        pool_.reset();
        node_init_.reset();
        lists_.reset();
        GuestCodeTest::TearDown();
    }
    void build() { GuestCall(0x00088320).pops(0).result(Result::None).run(); }
    uint32_t take() { return GuestCall(0x00088150).pops(0).result(Result::Eax).run().eax; }
    void give_back(uint32_t node) { GuestCall(0x00088110).args({node}).pops(0).result(Result::None).run(); }
    std::unique_ptr<CountedListFakes> lists_;
    std::unique_ptr<FakeFn> pool_, node_init_;
    std::set<size_t> refuse_;  // pool calls (counted from 1) that answer 0
};

TEST_F(DebrisPool, LevelStartBuildsTheFreeList) {
    // Filling the cells with 0x99 first means the zeros and the 128 checked below must have been
    // written by the build.
    for (uint32_t a : {kClock, kTaken, kActive, kFree}) wr32(a, 0x99);
    build();
    EXPECT_EQ(rd32(kFree), 128u);
    EXPECT_EQ(rd32(kActive), 0u);
    EXPECT_EQ(rd32(kClock), 0u);
    EXPECT_EQ(rd32(kTaken), 0u);
    // An entry takes two allocations, the piece (0x128 bytes) and then its node (20 bytes): 128 x
    // 2 = 256 calls.
    ASSERT_EQ(pool_->calls.size(), 256u);
    EXPECT_EQ(pool_->calls[0].arg(0), 0x128u);
    EXPECT_EQ(pool_->calls[1].arg(0), 20u);
    const auto nodes = CountedListFakes::nodes(kFree);
    ASSERT_EQ(nodes.size(), 128u);
    std::set<uint32_t> pieces;
    for (uint32_t n : nodes) pieces.insert(rd32(n + kNodePiece));
    // A set of 128 different addresses shows that no two nodes share a piece.
    EXPECT_EQ(pieces.size(), 128u);
    EXPECT_EQ(pieces.count(0), 0u);
}

TEST_F(DebrisPool, RefusedPieceOrNodeLeavesTheEntryOut) {
    // Call 1 refuses the first piece, and no node is asked for after that. Calls 2 and 3 serve the
    // second entry, call 4 the third piece and call 5 its node, so two entries are lost and 126
    // remain.
    refuse_ = {1, 5};  // the first piece, the third entry's node
    testing::internal::CaptureStderr();
    GuestCall(0x00088290).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(kFree), 126u);
    EXPECT_NE(log.find("[DEBRIS] no pool node for debris piece"), std::string::npos) << log;
    for (uint32_t n : CountedListFakes::nodes(kFree)) EXPECT_NE(rd32(n + kNodePiece), 0u);
    // A short pool runs dry before 128: the spawn then takes nothing.
    for (int i = 0; i < 126; i++) EXPECT_NE(take(), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(take(), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[DEBRIS] no free debris entry"), std::string::npos);
    // The failed take must not raise the counter, or it would no longer match the active list.
    EXPECT_EQ(rd32(kTaken), 126u);
}

TEST_F(DebrisPool, TakeAndRecycleTheOldestYoungPiece) {
    build();
    std::vector<uint32_t> taken;
    for (int i = 0; i < 127; i++) taken.push_back(take());
    EXPECT_EQ(rd32(kActive), 127u);
    taken.push_back(take());  // the 128th still takes a free entry
    EXPECT_EQ(rd32(kFree), 0u);
    EXPECT_EQ(rd32(kTaken), 128u);
    // Births of 60 and up put all pieces outside the bound of 50, so only the four changed below
    // can be recycled.
    for (uint32_t i = 0; i < 128; i++) wrf(taken[i] + kNodeBirth, 60.0f + i);  // all too old
    wrf(taken[40] + kNodeBirth, 7.0f);
    wrf(taken[90] + kNodeBirth, 7.0f);   // equal: the earlier node wins
    wrf(taken[100] + kNodeBirth, 9.0f);
    // The largest float below 50 still qualifies but loses to 7.0, although this node is met
    // first. Of the two nodes at 7.0, number 40 wins because it comes before number 90.
    wrf(taken[3] + kNodeBirth, std::nextafter(50.0f, 0.0f));
    const uint32_t again = take();
    EXPECT_EQ(again, taken[40]) << "recycled and taken again";
    EXPECT_EQ(rd32(kActive), 128u);
    EXPECT_EQ(rd32(kTaken), 128u);
    // The recycled node goes to the end of the active list, while the active and taken counts stay
    // at 128.
    EXPECT_EQ(CountedListFakes::nodes(kActive).back(), taken[40]);
    // None young enough: nothing.
    for (uint32_t n : CountedListFakes::nodes(kActive)) wrf(n + kNodeBirth, 50.0f);
    GuestSnapshot before;
    EXPECT_EQ(take(), 0u);
    EXPECT_EQ(rd32(kActive), 128u);
}

TEST_F(DebrisPool, ReleaseOnlyOfActiveNodes) {
    build();
    const uint32_t a = take(), stranger = heap(20);
    give_back(stranger);
    give_back(0);
    EXPECT_EQ(rd32(kTaken), 1u);
    give_back(a);
    EXPECT_EQ(rd32(kTaken), 0u);
    EXPECT_EQ(rd32(kActive), 0u);
    EXPECT_EQ(rd32(kFree), 128u);
    // A second release of the same node finds the active list empty. Without that check the
    // counter would drop below 0.
    give_back(a);
    EXPECT_EQ(rd32(kTaken), 0u) << "an empty active list: nothing";
}

TEST_F(DebrisPool, SpawnStampsAndSetsUpThePiece) {
    FakeFn set_up(0x000DBC80, 0), place(0x000DBE40, 4);
    build();
    wrf(kClock, 3.5f);
    GuestCall(0x00088250).args({0x0ABC0}).pops(0).result(Result::None).run();
    const uint32_t node = CountedListFakes::nodes(kActive)[0];
    EXPECT_EQ(rdf(node + kNodeBirth), 3.5f);
    ASSERT_EQ(set_up.calls.size(), 1u);
    EXPECT_EQ(set_up.calls[0].ecx, rd32(node + kNodePiece));
    ASSERT_EQ(place.calls.size(), 1u);
    EXPECT_EQ(place.calls[0].arg(0), 0x0ABC0u);
    // The piece is set up before it is placed.
    EXPECT_LT(set_up.calls[0].seq, place.calls[0].seq);
    // All 128 active and none young enough: the spawn does nothing.
    for (int i = 0; i < 127; i++) take();
    for (uint32_t n : CountedListFakes::nodes(kActive)) wrf(n + kNodeBirth, 60.0f);
    GuestCall(0x00088250).args({0x0ABC0}).pops(0).result(Result::None).run();
    EXPECT_EQ(place.calls.size(), 1u);
}

TEST_F(DebrisPool, WorldPassHandsBackFinishedPieces) {
    // With the separation faked, the clock's move from 1.0 to 1.25 is the world pass's own work.
    FakeFn separation(0x00087E80, 0), step(0x000DD1C0, 4);
    separation.args(1);
    build();
    const uint32_t a = take(), b = take(), c = take();
    step.body([&](const FakeCall& call) {
        if (call.ecx == rd32(b + kNodePiece)) wr8(call.ecx + kPieceFinished, 1);
    });
    wrf(kClock, 1.0f);
    GuestCall(0x000881C0).args({bits(0.25f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kClock), 1.25f);
    ASSERT_EQ(separation.calls.size(), 1u);
    EXPECT_EQ(separation.calls[0].arg(0), bits(0.25f));
    ASSERT_EQ(step.calls.size(), 3u);
    EXPECT_EQ(step.calls[0].arg(0), bits(0.25f));
    // The middle piece finishes during its own step and is released while the list is being
    // walked. All three steps still ran, so the walk survives the removal, and the order of the
    // others is kept.
    EXPECT_EQ(CountedListFakes::nodes(kActive), (std::vector<uint32_t>{a, c}));
    EXPECT_EQ(rd32(kTaken), 2u);
}

TEST_F(DebrisPool, SeparationPushesClosePairsTwice) {
    // Neither fake moves a piece, so the centres stay as placed and all four pushes of a pair see
    // the same distance.
    FakeFn centre(0x000DCE40, 0), push(0x000DCB90, 8);
    std::vector<std::pair<uint32_t, std::vector<float>>> pushes;
    push.body([&](const FakeCall& c) {
        std::vector<float> m;
        for (uint32_t k = 0; k < 4; k++) m.push_back(rdf(c.arg(0) + 4 * k));
        pushes.push_back({c.ecx, m});
    });
    build();
    const uint32_t a = take(), b = take(), far = take();
    auto place = [](uint32_t node, float x, float y) {
        const uint32_t p = rd32(node + kNodePiece) + kPieceCentre;
        wrf(p, x);
        wrf(p + 4, y);
        wrf(p + 8, 0);
        wrf(p + 12, 1.0f);
    };
    place(a, 0, 0);
    place(b, 1.0f, 0);  // overlap 1 - 2.5 = -1.5: depth 1.5, held to 2.5 x 0.25
    place(far, 40, 0);
    GuestCall(0x00087E80).args({bits(0.5f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kClock), 0.5f);
    EXPECT_EQ(centre.calls.size(), 3u + 4u) << "every centre, then after each push";
    ASSERT_EQ(pushes.size(), 4u) << "the pair both ways, A then B each time";
    EXPECT_EQ(pushes[0].first, rd32(a + kNodePiece));
    EXPECT_EQ(pushes[1].first, rd32(b + kNodePiece));
    EXPECT_EQ(pushes[2].first, rd32(b + kNodePiece));
    EXPECT_EQ(pushes[3].first, rd32(a + kNodePiece));
    EXPECT_EQ(pushes[0].second, (std::vector<float>{0.25f, 0, 0, 0.5f}));
    // The depth of 1.5 is held to 2.5 x 0.25 = 0.625.
    EXPECT_EQ(push.calls[0].arg(1), bits(0.625f));
    // Just inside the floor: a short push; at the floor: none.
    pushes.clear();
    push.calls.clear();
    place(b, 2.5f + 0.0625f, 0);  // overlap 0.0625 < 0.125: depth -0.0625
    GuestCall(0x00087E80).args({bits(0.5f)}).pops(0).result(Result::None).run();
    ASSERT_EQ(push.calls.size(), 4u);
    // The distance 2.5625 is beyond the separation of 2.5, so the depth is negative and passes
    // without being held. At 2.625 the overlap equals the floor of 0.125 and no push follows, so
    // that bound is strict.
    EXPECT_EQ(push.calls[0].arg(1), bits(-0.0625f));
    push.calls.clear();
    place(b, 2.5f + 0.125f, 0);
    GuestCall(0x00087E80).args({bits(0.5f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(push.calls.size(), 0u);
}

TEST_F(DebrisPool, ViewPassStepsEveryActivePiece) {
    FakeFn view(0x0009D3B0, 4);
    build();
    const uint32_t a = take(), b = take();
    GuestCall(0x000880D0).args({bits(0.75f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kClock), 0.75f);
    // The two active pieces are stepped in list order and the 126 free ones are left alone.
    ASSERT_EQ(view.calls.size(), 2u);
    EXPECT_EQ(view.calls[0].ecx, rd32(a + kNodePiece));
    EXPECT_EQ(view.calls[1].ecx, rd32(b + kNodePiece));
    EXPECT_EQ(view.calls[1].arg(0), bits(0.75f));
}

}  // namespace
