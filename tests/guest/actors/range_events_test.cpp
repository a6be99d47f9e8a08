// The brain's target range events: the held brain, the absent target's
// timer and posts, the range ladder with its limits exact and the height
// and slope tests, the led aim point, the order parameter and the target
// kind events. The end test, the flag mask, the input raise, the queue
// poster, the cone test and the target's slots are faked; the vector
// routines run for real.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_pool.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// SetUp plants these in the guest image, so the expected events follow from the numbers here. Each
// is exact in binary, which lets the tests sit right on a limit.
constexpr float kStep = 0.5f, kLossLimit = 3.0f, kSlope = 0.75f, kLead = 2.0f;
constexpr double kHeight = 1.5;
// Offset in the brain of the time spent without a target.
constexpr uint32_t kTimer = 0x0F8;

// Fixture for one update of the handler at 0x000B7DA0. a_ owns the brain and x_ is its target, and
// the message m_ ties them together by sender and brain. aim() sets the point that the target's
// slot +0x24 returns, run() makes one update, and the results are read from the fakes and the
// brain. The fakes keep their calls across runs, so a test that loops clears them itself.
class RangeEvents : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter()
            .f32(0x001712F8, kLossLimit)
            .f32(0x0017AF5C, kLead)
            .f32(0x001706C4, kSlope)
            .f32(0x0017AF58, 3.0f)
            .f32(0x0018AC34, 0.25f)
            .f64(0x00172338, kHeight);
        wrf(kPool + pool::kTimeStep, kStep);
        a_ = character();
        x_ = character();
        h_ = kind_handler(0x000B5FA0);
        m_ = heap(pool::kRecordBytes);
        point_ = heap(16);
        range_ = heap(0x110);
        wr32(m_ + record::kFlags, record::kLive | 3);
        wr32(m_ + record::kSender, a_.actor);
        wr32(m_ + kind_message::kBrain, a_.brain);
        wr32(a_.brain + brain::kTarget, x_.actor);
        wr32(a_.brain + brain::kOrderParameter, 0);
        // Entry i goes to +0x318 + 4 * i, so 100 is the outermost limit and 90, 80, 70, 60 and 50
        // stand at +0x320 to +0x330. The 5 and 4 at +0x334 and +0x338 are the two led limits.
        const float table[] = {100, 0, 90, 80, 70, 60, 50, 5, 4, 0, 0, 0, 10};  // +0x318 .. +0x348
        for (uint32_t i = 0; i < 13; i++) wrf(a_.actor + 0x318 + 4 * i, table[i]);
        // Entry 11 of the table put 0 here. The innermost limit must be 10 for the ladder cases,
        // so this write has to follow the loop.
        wrf(a_.actor + 0x344, 10.0f);
        end_test_ = std::make_unique<FakeFn>(0x000C78B0, 4);
        // Answering 0 tells the handler that the message has not ended, so each run goes on to the
        // range work.
        end_test_->body([](const FakeCall &) { g_eax = 0; });
        input_ = std::make_unique<FakeFn>(0x00053090, 4);
        event_ = std::make_unique<FakeFn>(0x00055C70, 4);
        post_ = std::make_unique<FakeFn>(0x000C7030, 16);
        cone_ = std::make_unique<FakeFn>(0x000B7120, 0);
        // It pops nothing but records two stack arguments. in_cone_ is read when the call is made,
        // so a test can change the answer between runs.
        cone_->args(2).body([this](const FakeCall &) { g_eax = in_cone_; });
        // The target's two slots have no fixed address of their own here and are reached through
        // the actor vtable set up below.
        aim_ = std::make_unique<FakeFn>(0, 0);
        aim_->body([this](const FakeCall &) { g_eax = point_; });
        range_slot_ = std::make_unique<FakeFn>(0, 0);
        range_slot_->body([this](const FakeCall &) { g_eax = range_; });
        FakeVtable(kActorVtable).slot(0x24, *aim_).slot(0x84, *range_slot_);
    }
    void run() { GuestCall(0x000B7DA0).ecx(h_).args({m_}).pops(4).result(Result::None).run(); }
    // The tests compare this as a whole list, so an extra, absent or reordered event fails them.
    std::vector<uint32_t> events() const { return raised_events(*event_, a_.flags); }
    void aim(float x, float y, float z) {
        wrf(point_, x);
        wrf(point_ + 4, y);
        wrf(point_ + 8, z);
    }
    Character a_{}, x_{};
    uint32_t h_ = 0, m_ = 0, point_ = 0, range_ = 0, in_cone_ = 1;
    std::unique_ptr<FakeFn> end_test_, input_, event_, post_, cone_, aim_, range_slot_;
};

TEST_F(RangeEvents, AHeldBrainOnlyRaisesEvent21) {
    for (const uint32_t bit : {0x20000u, 0x40000u}) {
        SCOPED_TRACE(bit);
        event_->calls.clear();
        // Both hold bits are cleared before one is set, so each pass shows that a single bit is
        // enough.
        wr32(a_.brain + brain::kFlags, rd32(a_.brain + brain::kFlags) & ~0x60000u);
        wr32(a_.brain + brain::kFlags, rd32(a_.brain + brain::kFlags) | bit);
        // A distance of 5 is inside the innermost limit and would raise event 19. Seeing 21 alone
        // shows that the ladder was skipped.
        aim(5, 0, 0);
        run();
        EXPECT_EQ(events(), std::vector<uint32_t>{21});
        EXPECT_TRUE(input_->calls.empty());
        EXPECT_TRUE(post_->calls.empty());
        EXPECT_EQ(rd32(a_.brain + brain::kAckTarget), 0u);
    }
}

TEST_F(RangeEvents, NoTargetTimesTheLossAndPostsMessage6) {
    wr32(a_.brain + brain::kTarget, 0);
    // A nonzero leftover, so that clearing it shows.
    wr32(a_.brain + brain::kAckTarget, 0x1234);
    // Each update adds the 0.5 step. At exactly 3.0 the limit is not yet passed; the next update
    // would make 3.5, and from there on the timer reads 21.
    const float expected[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 21.0f, 21.0f};
    for (const float e : expected) {
        run();
        EXPECT_EQ(rdf(a_.brain + kTimer), e);
    }
    EXPECT_EQ(rd32(a_.brain + brain::kAckTarget), 0u);
    // The post does not wait for the limit: all eight updates make one, the first with the timer
    // at 0.5.
    ASSERT_EQ(post_->calls.size(), 8u);
    EXPECT_EQ(post_->calls[0].arg(0), 6u);
    EXPECT_EQ(post_->calls[0].arg(1), a_.actor);
    EXPECT_EQ(post_->calls[0].arg(2), 0u);
    EXPECT_EQ(events(), std::vector<uint32_t>(8, 21));
    EXPECT_TRUE(input_->calls.empty());
}

TEST_F(RangeEvents, ATargetIsAcknowledgedAndTheTimerCleared) {
    // Starts from a running timer, so that the reset to 0 can be seen.
    wrf(a_.brain + kTimer, 2.0f);
    aim(5, 0, 0);
    run();
    EXPECT_EQ(rd32(a_.brain + brain::kAckTarget), x_.actor);
    EXPECT_EQ(rdf(a_.brain + kTimer), 0.0f);
    ASSERT_EQ(input_->calls.size(), 1u);
    EXPECT_EQ(input_->calls[0].ecx, a_.input);
    EXPECT_EQ(input_->calls[0].arg(0), 59u);
    EXPECT_TRUE(post_->calls.empty());
}

// A limit counts as passed only when the distance is greater, so a value exactly on it falls to
// the next band: 100 gives 12 and not 11. The distance leaves height out: the steep case at x =
// 90, z = 90 is about 127 away in space, yet it is not event 11. The close choice turns on slope:
// 2 / 10.5 is about 0.19 and gives 13, while 9 / 10.5 is about 0.86, above 0.75, and gives 12.
// Comparisons with NaN are false, so a NaN distance drops through to the innermost event.
TEST_F(RangeEvents, TheLadderOfBands) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char *what;
        float x, z, led, led2;
        uint32_t event;  // 0 none
    } cases[] = {
        {"beyond 0x318", 100.5f, 0, 5, 4, 11},
        {"at 0x318", 100, 0, 5, 4, 12},
        {"at 0x320: flat close choice", 90, 0, 5, 4, 13},
        {"steep close choice", 90, 90, 5, 4, 12},
        {"at 0x324", 80, 0, 5, 4, 14},
        {"at 0x328", 70, 0, 5, 4, 15},
        {"at 0x32C: led distance beyond 0x330", 60, 0, 5, 4, 54},
        {"at 0x330: led distance beyond 0x334", 50, 0, 5, 4, 16},
        {"inner: beyond the second led limit", 10.5f, 0, 11, 4, 17},
        {"inner: within both led limits", 10.5f, 0, 11, 12, 18},
        {"inner: first led limit 0", 10.5f, 0, 0, 12, 16},
        {"at 0x344", 10, 0, 5, 4, 19},
        {"height beyond its limit: close choice", 10.5f, 2, 5, 4, 13},
        {"height at its limit", 10.5f, 1.5f, 5, 4, 16},
        {"height and steep", 10.5f, 9, 5, 4, 12},
        {"NaN distance", nan, 0, 5, 4, 19},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        event_->calls.clear();
        // The target does not move here, so its led distance equals the plain one. At 10.5, limits
        // of 11 and 4 give 17, and 11 and 12 give 18.
        wrf(a_.actor + 0x334, c.led);
        wrf(a_.actor + 0x338, c.led2);
        aim(c.x, 0, c.z);
        run();
        std::vector<uint32_t> want;
        if (c.event) want.push_back(c.event);
        EXPECT_EQ(events(), want);
    }
}

// Each height switch alone turns the height test off: the brain's bit
// 0x100000, the owner's close-only byte (which also makes the close choice
// event 13), a falling target whose range holds the owner's z.
TEST_F(RangeEvents, TheHeightTestsSwitches) {
    // The owner's z is 0 and the aim point stands at height 9, beyond the limit of 1.5 and steep
    // at x = 10.5. With the test on that is event 12; with it off the ladder goes on to 16. The
    // falling range includes both its ends.
    const struct {
        const char *what;
        uint32_t brain_bit;
        uint8_t close_only;
        uint32_t kind_code;
        float bottom, top, x;
        uint32_t event;
    } cases[] = {
        {"height on", 0, 0, 0, 0, 0, 10.5f, 12},
        {"brain bit 0x100000", 0x100000, 0, 0, 0, 0, 10.5f, 16},
        {"close-only byte", 0, 1, 0, 0, 0, 10.5f, 16},
        {"close-only byte, close choice", 0, 1, 0, 0, 0, 85, 13},
        {"falling target, z within", 0, 0, 24, -1, 1, 10.5f, 16},
        {"falling target, z at the bottom", 0, 0, 24, 0, 1, 10.5f, 16},
        {"falling target, z at the top", 0, 0, 24, -1, 0, 10.5f, 16},
        {"falling target, z below", 0, 0, 24, 0.5f, 1, 10.5f, 12},
        {"falling target, z above", 0, 0, 24, -1, -0.5f, 10.5f, 12},
        {"kind 23 ignores the range", 0, 0, 23, -1, 1, 10.5f, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        event_->calls.clear();
        // The bit of the case before is cleared first, so the switches do not add up.
        wr32(a_.brain + brain::kFlags, (rd32(a_.brain + brain::kFlags) & ~0x100000u) | c.brain_bit);
        wr8(a_.actor + 0x354, c.close_only);
        wr32(x_.actor + game_object::kKindCode, c.kind_code);
        wrf(range_ + 0xF8, c.bottom);
        wrf(range_ + 0x108, c.top);
        aim(c.x, 0, 9);
        run();
        std::vector<uint32_t> e = events();
        // Kind code 24 raises 59 after the ladder's event. It is checked and dropped here, so the
        // table needs just one event per case.
        if (c.kind_code == 24) {
            ASSERT_EQ(e.size(), 2u);
            EXPECT_EQ(e[1], 59u);
            e.pop_back();
        }
        EXPECT_EQ(e, std::vector<uint32_t>{c.event});
    }
}

// A target with kind bit 0x200 is ranged on its aim point led ahead by its
// last frame's movement: (position - previous) / t * lead.
TEST_F(RangeEvents, AMovingTargetIsLedAhead) {
    wr32(x_.actor + game_object::kClassFlags, rd32(x_.actor + game_object::kClassFlags) | 0x200);
    wrf(x_.actor + game_object::kPosition, 20.0f);
    wrf(x_.actor + 0x140, 19.0f);  // 1 per 0.5: led 4 ahead
    // The movement is (20 - 19) / 0.5 = 2, times the lead of 2, which puts the aim point 4 further
    // out.
    aim(47, 0, 0);                 // d 47 (not beyond 0x330), dl 51
    run();
    EXPECT_EQ(events(), std::vector<uint32_t>{16});
    wr32(x_.actor + game_object::kClassFlags, rd32(x_.actor + game_object::kClassFlags) & ~0x200u);
    event_->calls.clear();
    // Unled, the plain and led distances are both 51, beyond +0x330, and the event is 54. The led
    // case above had the same led distance but a plain one of 47, so the plain distance picks the
    // band.
    aim(51, 0, 0);
    run();
    EXPECT_EQ(events(), std::vector<uint32_t>{54});
}

// The distance of 3 puts each case at event 19, and whatever follows comes from the order or the
// kind code. Orders 1 and 2 copy the target's position to the face point. Order 3 asks the cone
// test and posts message 27 when the target is outside it.
TEST_F(RangeEvents, TheOrderParameterAndTheTargetKind) {
    wrf(x_.actor + game_object::kPosition, 3.0f);
    wrf(x_.actor + game_object::kPosition + 12, 1.0f);
    aim(3, 0, 0);
    const struct {
        int32_t order;
        uint32_t kind_code;
        bool player, in_cone;
        std::vector<uint32_t> events;
        bool copied, posted;
    } cases[] = {
        {0, 0, false, true, {19}, false, false},      {1, 0, false, true, {19, 8}, true, false},
        {2, 0, false, true, {19, 7}, true, false},    {3, 0, false, true, {19, 6}, false, false},
        {3, 0, false, false, {19, 6}, false, true},   {4, 0, false, true, {19}, false, false},
        {-1, 0, false, true, {19}, false, false},     {0, 2, false, true, {19, 40}, false, false},
        {0, 3, false, true, {19, 41}, false, false},  {0, 7, false, true, {19, 42}, false, false},
        {0, 24, false, true, {19, 59}, false, false}, {0, 4, false, true, {19}, false, false},
        {0, 2, true, true, {19, 39}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << " " << c.kind_code << " " << c.player);
        event_->calls.clear();
        post_->calls.clear();
        cone_->calls.clear();
        // Cleared for each case, so a copy left by an earlier one cannot pass for a new one.
        for (uint32_t i = 0; i < 16; i += 4) wr32(a_.brain + brain::kFacePoint + i, 0);
        wr32(a_.brain + brain::kOrderParameter, static_cast<uint32_t>(c.order));
        wr32(x_.actor + game_object::kKindCode, c.kind_code);
        wrf(range_ + 0xF8, -1.0f);
        wrf(range_ + 0x108, 1.0f);
        // The player is recognised by the actor address in this word; 0x1000 stands for some other
        // actor. For kind code 2 a match turns event 40 into 39.
        wr32(0x0043B15C, c.player ? x_.actor : 0x1000);
        in_cone_ = c.in_cone ? 1 : 0;
        run();
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(rdf(a_.brain + brain::kFacePoint), c.copied ? 3.0f : 0.0f);
        EXPECT_EQ(rdf(a_.brain + brain::kFacePoint + 12), c.copied ? 1.0f : 0.0f);
        EXPECT_EQ(cone_->calls.size(), c.order == 3 ? 1u : 0u);
        if (c.order == 3) {
            ASSERT_EQ(cone_->calls.size(), 1u);
            // The two positions travel in registers, the target's in eax and the owner's in ecx.
            EXPECT_EQ(cone_->calls[0].eax, x_.actor + game_object::kPosition);
            EXPECT_EQ(cone_->calls[0].ecx, a_.actor + game_object::kPosition);
            EXPECT_EQ(cone_->calls[0].arg(1), vavodo_bits(0.75f));
        }
        ASSERT_EQ(post_->calls.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(post_->calls[0].arg(0), 27u);
            EXPECT_EQ(post_->calls[0].arg(2), x_.actor);
        }
    }
}

}  // namespace
