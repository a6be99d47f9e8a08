// The facing behaviour (kind 9): the starter's heading, look point and
// flags through the real look routine (the heading routine and the combat
// release faked), and the update's strict tolerance, stop request, single
// wrap and notify posts into the real queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "game_bodies.h"
#include "guest/actors/heading.h"
#include "guest/actors/kind_messages.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Runs the guest starter at 0x000B6CF0 and then the update at 0x000B6D80 on the record it
// returned, checking both through guest memory. The target heading comes from the faked heading
// routine, which answers with heading_answer_, so a test sets that member before it calls start().
// The actor's current heading is written straight into the actor before update(). The planted half
// turn is 3.0, which makes a full turn 6.0 in the wrap cases.
constexpr float kTolerance = 0.1875f, kHalf = 3.0f;

class Facing : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter().f32(0x001702FC, kTolerance).f32(kHalfTurn, kHalf);
        c_ = character();
        h9_ = kind_handler(0x000B5EF0);
        release_ = std::make_unique<FakeFn>(0x000BF8F0, 0);
        heading_ = std::make_unique<FakeFn>(0x000189F0, 0);
        // The answer goes onto the x87 stack, where the caller expects a float result. The body
        // reads heading_answer_ at call time, so one fake serves a different target for each
        // start.
        heading_->args(2).body([this](const FakeCall&) { vavodo_fpush(heading_answer_); });
    }
    // Returns the record's guest address from eax, or 0 when the pool has no room. The seven
    // argument words account for the 28 bytes popped.
    uint32_t start(float x, float y, uint32_t rule, uint32_t notify) {
        return GuestCall(0x000B6CF0)
            .ecx(h9_)
            .args({c_.brain, vavodo_bits(x), vavodo_bits(y), vavodo_bits(5.0f), vavodo_bits(1.0f), rule, notify})
            .pops(28)
            .result(Result::Eax)
            .run()
            .eax;
    }
    void update(uint32_t m) {
        GuestCall(0x000B6D80).ecx(h9_).args({m}).pops(4).result(Result::None).run();
    }
    Character c_{};
    uint32_t h9_ = 0;
    double heading_answer_ = 0.0;
    std::unique_ptr<FakeFn> release_, heading_;
};

TEST_F(Facing, StartStoresTheHeadingAndAimsTheLookPoint) {
    wrf(c_.actor + game_object::kPosition, 10.0f);
    wrf(c_.actor + game_object::kPosition + 4, 20.0f);
    heading_answer_ = 0.0;  // straight along +y
    // Rule 0xB keeps only its low three bits, 3, which land at bit 9 of the flags. The heading
    // routine gets position minus target in x (10 - 4) but target minus position in y (26 - 20).
    // With heading 0 the look point lies 100 units along +y, at (10, 120).
    const uint32_t m = start(4.0f, 26.0f, 0xB, 0x42);
    ASSERT_NE(m, 0u);
    ASSERT_EQ(heading_->calls.size(), 1u);
    EXPECT_EQ(heading_->calls[0].args, (std::vector<uint32_t>{vavodo_bits(6.0f), vavodo_bits(6.0f)}));
    EXPECT_EQ(rdf(m + kind_message::kHeading), 0.0f);
    EXPECT_EQ(rd32(m + kind_message::kBrain), c_.brain);
    EXPECT_EQ(rd32(m + record::kSender), c_.actor);
    EXPECT_EQ(rd32(m + record::kNotify), 0x42u);
    EXPECT_EQ(rd32(m + record::kFlags) & 0xFFFu, (3u << 9) | record::kLive | 9u);
    EXPECT_EQ(rdf(c_.brain + brain::kLookPoint), 10.0f);
    EXPECT_EQ(rdf(c_.brain + brain::kLookPoint + 4), 120.0f);
    ASSERT_EQ(release_->calls.size(), 1u);
    EXPECT_EQ(release_->calls[0].ecx, c_.actor + actor::kCombatTracker);
}

// The end needs a difference strictly below 0.1875: 1.0 - 0.8125 is exactly that and keeps the
// behaviour running. A positive notify posts type 0 and a negative one type 30, while a stop
// request ends the record without a post even at difference 0.
TEST_F(Facing, UpdateEndsWithinTheTolerance) {
    const struct {
        const char* what;
        float target, heading;
        uint32_t notify;
        bool stop, ends;
        int posted_type;  // -1 none
    } cases[] = {
        {"within", 1.0f, 0.875f, 7, false, true, 0},
        {"negative notify", 1.0f, 0.875f, 0xFFFFFFF0, false, true, 30},
        {"no notify", 1.0f, 0.875f, 0, false, true, -1},
        {"at the tolerance", 1.0f, 1.0f - kTolerance, 7, false, false, -1},
        {"below the game's zero: made positive", 1.0f, 1.0f + 0.1f, 7, false, true, 0},
        {"wrapped once", 5.9f, 0.0f, 7, false, true, 0},               // 5.9 - 6 = -0.1
        {"beyond three half turns", 9.5f, 0.0f, 7, false, false, -1},  // 3.5 after one wrap
        {"stop request", 1.0f, 1.0f, 7, true, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts below are exact, so a message left over from an earlier case would be counted
        // again.
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        heading_answer_ = c.target;
        const uint32_t m = start(0.0f, 0.0f, 0, c.notify);
        wrf(c_.actor + game_object::kHeading, c.heading);
        if (c.stop) wr32(m + record::kFlags, rd32(m + record::kFlags) | record::kStopRequest);
        update(m);
        EXPECT_EQ(rd32(m + record::kFlags) & record::kEnded, c.ends ? record::kEnded : 0u);
        EXPECT_EQ(rd32(m + record::kFlags) & record::kStopRequest, 0u);
        const auto zero = queued(0), thirty = queued(30);
        EXPECT_EQ(zero.size(), c.posted_type == 0 ? 1u : 0u);
        EXPECT_EQ(thirty.size(), c.posted_type == 30 ? 1u : 0u);
        for (uint32_t msg : zero) {
            EXPECT_EQ(rd32(msg + message::kRecipient), c_.actor);
            EXPECT_EQ(rd32(msg + message::kParameter), c.notify);
        }
    }
}

TEST_F(Facing, AFullPoolStartsNothing) {
    fill_pool();
    captured_log([&] { EXPECT_EQ(start(1.0f, 1.0f, 0, 0), 0u); });
    // The start gives up before it touches the combat tracker.
    EXPECT_TRUE(release_->calls.empty());
}

// GoogleTest runs suites whose names end in DeathTest before the others.
class FacingDeathTest : public Facing {};

TEST_F(FacingDeathTest, InnerEntryIsUnreached) {
    expect_unreached({0x000B6DBC});
}

}  // namespace
