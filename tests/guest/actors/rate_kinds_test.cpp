// The rate kinds 29 and 36 and the HUD counter watch (kind 38): starters
// and cancels over the real pool, the hand-overs with their truncation,
// the range sides, the watch's arming, timing, switches and pauses. The end
// test, the receivers' slot +0xA8, the HUD counter, the cutscene query and
// the poster are faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/message_pool.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Planted values that keep the constants apart in the results: the threshold of 1.5 goes where the
// constant one is read. All four are exact in binary, so the cases can sit right on a limit.
constexpr float kStep = 0.5f, kThreshold = 1.5f, kPeriod = 0.75f, kFraction = 0.625f;

// Fixture for the message kinds 29, 36 and 38, each with its own handler. A start call takes a
// record from the real pool and returns its address, the tests read or change fields in it, and
// update() runs one frame of 0.5. What a kind hands over is seen as calls to amount_, the
// receivers' slot +0xA8.
class RateKinds : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter().f32(kOneConstant, kThreshold).f32(0x001B12D0, kPeriod).f32(0x00171338, kFraction);
        wrf(kPool + pool::kTimeStep, kStep);
        h29_ = kind_handler(0x000B8880);
        h36_ = kind_handler(0x000B88A0);
        h38_ = kind_handler(0x000B88C0);
        source_ = character();
        subject_ = character();
        // Both flags are needed on the source: kind 29 ends a message whose source has lost either
        // one.
        for (const uint32_t a : {source_.actor, subject_.actor})
            wr32(a + game_object::kFlags,
                 rd32(a + game_object::kFlags) | game_object::flag::kActive | game_object::flag::kTriggerable);
        end_test_ = std::make_unique<FakeFn>(0x000C78B0, 4);
        // Answers from the record's own flag, so a message ended by a newer start or a cancel is
        // reported as ended.
        end_test_->body([](const FakeCall& c) { g_eax = (rd32(c.ecx) & record::kEnded) ? 1 : 0; });
        amount_ = std::make_unique<FakeFn>(0, 8);
        FakeVtable(kActorVtable).slot(0xA8, *amount_);
    }
    // The source is passed first here, while the record holds the subject at +0x08 and the source
    // at +0x14. The subject is the one that receives.
    uint32_t start29(int32_t rate, uint32_t type, int32_t decay) {
        return GuestCall(0x000B8D50)
            .ecx(h29_)
            .args({source_.actor, subject_.actor, static_cast<uint32_t>(rate), type, static_cast<uint32_t>(decay)})
            .pops(20)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // The order differs from start29: subject_ comes first and source_ second, and here source_ is
    // the receiver. The mode is passed with its upper 24 bits set, because just its low byte
    // should count.
    uint32_t start36(int32_t range, int32_t rate, uint32_t mode) {
        return GuestCall(0x000B8DB0)
            .ecx(h36_)
            .args({subject_.actor, source_.actor, static_cast<uint32_t>(range), static_cast<uint32_t>(rate), 0x36,
                   0xFFFFFF00u | mode})
            .pops(24)
            .result(Result::Eax)
            .run()
            .eax;
    }
    static void update(uint32_t entry, uint32_t h, uint32_t m) {
        GuestCall(entry).ecx(h).args({m}).pops(4).result(Result::None).run();
    }
    static bool ended(uint32_t m) { return (rd32(m) & record::kEnded) != 0; }
    // y and z are zeroed, so the squared distance between two placed actors is the square of their
    // difference in x.
    static void place(uint32_t a, float x) {
        wrf(a + game_object::kPosition, x);
        wrf(a + game_object::kPosition + 4, 0.0f);
        wrf(a + game_object::kPosition + 8, 0.0f);
    }
    uint32_t h29_ = 0, h36_ = 0, h38_ = 0;
    Character source_{}, subject_{};
    std::unique_ptr<FakeFn> end_test_, amount_;
};

TEST_F(RateKinds, Kind29StartsOneMessagePerPairAndLeavesATimedOne) {
    const uint32_t first = start29(2, 7, 1);
    ASSERT_NE(first, 0u);
    // 0x9D is 0x80 plus the kind number 29. The mask leaves bit 0x100 out of the comparison.
    EXPECT_EQ(rd32(first) & 0xEFFu, 0x9Du);
    EXPECT_EQ(rd32(first + 0x08), subject_.actor);
    EXPECT_EQ(rd32(first + 0x14), source_.actor);
    EXPECT_EQ(rd32(first + 0x18), 2u);
    EXPECT_EQ(rd32(first + 0x1C), 7u);
    EXPECT_EQ(rd32(first + 0x20), 1u);
    EXPECT_EQ(rdf(first + 0x24), 0.0f);
    const uint32_t second = start29(3, 7, 1);
    EXPECT_TRUE(ended(first));
    EXPECT_FALSE(ended(second));
    // With this flag the next start for the same pair leaves the message running, where the plain
    // first one was ended.
    wr32(second, rd32(second) | record::kRuleTimed);
    const uint32_t third = start29(4, 7, 1);
    EXPECT_FALSE(ended(second)) << "a timed message is left to its timer";
    EXPECT_FALSE(ended(third));
    // Another pair is not touched; the cancel answers 0.
    const GuestCallResult r =
        GuestCall(0x000B89D0).ecx(h29_).args({subject_.actor, source_.actor}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_FALSE(ended(third));
    GuestCall(0x000B89D0).ecx(h29_).args({source_.actor, subject_.actor}).pops(8).result(Result::Eax).run();
    EXPECT_TRUE(ended(third));
}

TEST_F(RateKinds, Kind29HandsOverWholeUnitsAndItsRateDecays) {
    // One update adds rate * 0.5 to the amount. From 1.5 up the whole part is handed over and the
    // rest is dropped; below that the sum is kept. The rate then loses decay * 0.5 and is cut
    // towards zero, so a negative decay raises it.
    struct Case {
        float amount;
        int32_t rate, decay;
        uint32_t handed;  // 0xFFFFFFFF: nothing
        float left;
        int32_t rate_after;
    };
    const Case cases[] = {
        {0.9f, 2, 3, 1, 0.0f, 0},              // 1.9 handed as 1; 2 - 1.5 = 0.5 -> 0
        {0.4f, 2, 0, 0xFFFFFFFFu, 1.4f, 2},   // below the threshold
        {0.5f, 2, 0, 1, 0.0f, 2},              // exactly at it
        {0.0f, 7, -2, 3, 0.0f, 8},             // 3.5 handed as 3; 7 + 1 = 8
        {0.0f, 0, 3, 0xFFFFFFFFu, 0.0f, -1},  // the rate falls below 0: -1.5 -> -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount + c.rate);
        amount_->calls.clear();
        // Each start ends the message of the case before, since the pair is the same.
        const uint32_t m = start29(c.rate, 9, c.decay);
        // The starter sets the amount to 0, so the case's value has to be written after it.
        wrf(m + 0x24, c.amount);
        update(0x000B8A10, h29_, m);
        if (c.handed == 0xFFFFFFFFu) {
            EXPECT_TRUE(amount_->calls.empty());
        } else {
            ASSERT_EQ(amount_->calls.size(), 1u);
            EXPECT_EQ(amount_->calls[0].ecx, subject_.actor);
            EXPECT_EQ(amount_->calls[0].args, (std::vector<uint32_t>{c.handed, 9}));
            EXPECT_EQ(amount_->calls[0].ra, 0x000B8A78u) << "the game's own return address";
        }
        EXPECT_EQ(rdf(m + 0x24), c.left);
        EXPECT_EQ(static_cast<int32_t>(rd32(m + 0x18)), c.rate_after);
    }
}

TEST_F(RateKinds, Kind29EndsWhenItsSourceIsInactive) {
    for (const uint32_t bit : {game_object::flag::kActive, game_object::flag::kTriggerable}) {
        SCOPED_TRACE(bit);
        amount_->calls.clear();
        // A rate of 8 would add 4 in one update and pass the threshold at once. No call therefore
        // shows that the source is checked before anything is handed over.
        const uint32_t m = start29(8, 1, 0);
        wr32(source_.actor + game_object::kFlags, rd32(source_.actor + game_object::kFlags) & ~bit);
        update(0x000B8A10, h29_, m);
        EXPECT_TRUE(ended(m));
        EXPECT_TRUE(amount_->calls.empty());
        // The flag is put back so that the next pass has the other one alone missing.
        wr32(source_.actor + game_object::kFlags, rd32(source_.actor + game_object::kFlags) | bit);
    }
}

TEST_F(RateKinds, Kind36ActsOnItsSideOfTheRangeEachPeriod) {
    const uint32_t m = start36(16, 3, 0);
    EXPECT_EQ(rd32(m) & 0xEFFu, 0xA4u);
    EXPECT_EQ(rd32(m + 0x08), subject_.actor);
    EXPECT_EQ(rd32(m + 0x14), source_.actor);
    EXPECT_EQ(rd32(m + 0x18), 16u);
    EXPECT_EQ(rd32(m + 0x1C), 3u);
    EXPECT_EQ(rd32(m + 0x24), 0x36u);
    EXPECT_EQ(rd8(m + 0x28), 0u);
    place(subject_.actor, 0.0f);
    place(source_.actor, 4.0f);  // squared distance 16: exactly the range
    update(0x000B8AE0, h36_, m);
    EXPECT_TRUE(amount_->calls.empty());
    EXPECT_EQ(rdf(m + 0x20), 0.5f);
    // The time reaches 1.0, past the period of 0.75. The amount is the rate times the time that
    // really passed, 3 * 1.0; times the period it would be 2.25 and be cut to 2.
    update(0x000B8AE0, h36_, m);
    ASSERT_EQ(amount_->calls.size(), 1u);
    EXPECT_EQ(amount_->calls[0].ecx, source_.actor);
    EXPECT_EQ(amount_->calls[0].args, (std::vector<uint32_t>{3, 0x36}));  // 3 x 1.0
    EXPECT_EQ(rdf(m + 0x20), 0.0f);
    // With a nonzero mode the same place is not acting.
    const uint32_t outside = start36(16, 3, 1);
    EXPECT_TRUE(ended(m)) << "the newer start of the pair ends the first";
    // A started time that must go back to 0: at exactly the range mode 1 does not act, and not
    // acting clears the time.
    wrf(outside + 0x20, 0.25f);
    update(0x000B8AE0, h36_, outside);
    EXPECT_EQ(rdf(outside + 0x20), 0.0f);
    // 4.0625 squared is about 16.5, just beyond the range of 16, so mode 1 begins to count.
    place(source_.actor, 4.0625f);
    update(0x000B8AE0, h36_, outside);
    EXPECT_EQ(rdf(outside + 0x20), 0.5f);
}

// Squared distances of 1 and 25 take turns. A frame inside brings the time to 0.5, short of the
// 0.75 period, and the frame outside clears it, so no period is completed. The last frame is an
// outside one.
TEST_F(RateKinds, Kind36CrossingTheEdgeEveryFrameReceivesNothing) {
    const uint32_t m = start36(16, 3, 0);
    place(subject_.actor, 0.0f);
    for (int frame = 0; frame < 8; frame++) {
        place(source_.actor, frame % 2 ? 5.0f : 1.0f);
        update(0x000B8AE0, h36_, m);
    }
    EXPECT_TRUE(amount_->calls.empty());
    EXPECT_EQ(rdf(m + 0x20), 0.0f);
}

// Adds the watch's surroundings: v_ is the HUD counter's value and g_ its target, both read at
// call time, so a test sets them before step(). Recipient 0x7A01 is posted to when the hold has
// run out and 0x7B01 when the fraction is reached.
class CounterWatch : public RateKinds {
protected:
    void SetUp() override {
        RateKinds::SetUp();
        value_ = std::make_unique<FakeFn>(0x000CC910, 0);
        value_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(v_); });
        target_ = std::make_unique<FakeFn>(0x000CC900, 0);
        target_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(g_); });
        cutscene_ = std::make_unique<FakeFn>(0x00017580, 0);
        // The answer is in the low byte. The higher bits stay set either way, so a handler that
        // tested the whole register would see a cutscene all the time.
        cutscene_->body([this](const FakeCall&) { g_eax = playing_ ? 0x301 : 0x300; });
        post_ = std::make_unique<FakeFn>(0x000C7100, 8);
    }
    // The hold time is passed as the bits of a float and sits between the two recipients. A watch
    // belongs to its subject, so a second start for the default subject ends the first.
    uint32_t start(float hold, uint32_t subject = 0x7001) {
        return GuestCall(0x000B8BB0)
            .ecx(h38_)
            .args({subject, 11, 12, 13, 0x7A01, vavodo_bits(hold), 0x7B01})
            .pops(28)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // Recipients posted to in one update.
    std::vector<uint32_t> step(uint32_t m) {
        post_->calls.clear();
        update(0x000B8C50, h38_, m);
        std::vector<uint32_t> r;
        for (const FakeCall& c : post_->calls) {
            EXPECT_EQ(c.ecx, kMessageQueue);
            EXPECT_EQ(c.arg(1), 1u);
            r.push_back(c.arg(0));
        }
        return r;
    }
    int32_t v_ = 0, g_ = 10;
    bool playing_ = false;
    std::unique_ptr<FakeFn> value_, target_, cutscene_, post_;
};

TEST_F(CounterWatch, TheStarterStoresItsWordsAndEndsTheSubjectsOldWatch) {
    const uint32_t first = start(1.0f);
    // 0xA6 is 0x80 plus the kind number 38.
    EXPECT_EQ(rd32(first) & 0xEFFu, 0xA6u);
    EXPECT_EQ(rd32(first + 0x10), 1u);
    // The on/off byte of the watch, set from the start.
    EXPECT_EQ(rd8(first + 0x14), 1u);
    EXPECT_EQ(rd32(first + 0x18), 11u);
    EXPECT_EQ(rd32(first + 0x20), 13u);
    EXPECT_EQ(rd32(first + 0x24), 0x7A01u);
    EXPECT_EQ(rdf(first + 0x28), 1.0f);
    EXPECT_EQ(rd32(first + 0x34), 0x7B01u);
    const uint32_t other = start(1.0f, 0x7002);
    EXPECT_FALSE(ended(first));
    start(1.0f);
    EXPECT_TRUE(ended(first));
    EXPECT_FALSE(ended(other));
}

// The first update at the target only arms the watch (+0x30) and leaves the time at +0x2C at 0;
// later ones add 0.5 each. At 9 of 10 the hold is lost, but 0.9 is still above the fraction of
// 0.625, so 0x7B01 goes on being posted to.
TEST_F(CounterWatch, AValueAtTheTargetArmsThenTimesThenPosts) {
    const uint32_t m = start(1.0f);
    v_ = 10;
    EXPECT_EQ(step(m), (std::vector<uint32_t>{0x7B01}));  // armed; 10/10 >= the fraction
    EXPECT_EQ(rd8(m + 0x30), 1u);
    EXPECT_EQ(rdf(m + 0x2C), 0.0f);
    EXPECT_EQ(step(m), (std::vector<uint32_t>{0x7B01}));  // 0.5
    EXPECT_EQ(step(m), (std::vector<uint32_t>{0x7A01, 0x7B01}));  // 1.0 reaches the hold
    EXPECT_EQ(step(m), (std::vector<uint32_t>{0x7A01, 0x7B01})) << "and every update after";
    v_ = 9;  // one update below: disarmed, time cleared
    EXPECT_EQ(step(m), (std::vector<uint32_t>{0x7B01}));
    EXPECT_EQ(rd8(m + 0x30), 0u);
    EXPECT_EQ(rdf(m + 0x2C), 0.0f);
}

TEST_F(CounterWatch, AHoldOfZeroPostsFromTheSecondUpdate) {
    const uint32_t m = start(0.0f);
    // A value above the target counts as reaching it. The first update still only arms, so even a
    // hold of 0 needs a second one.
    v_ = 12;
    EXPECT_EQ(step(m), (std::vector<uint32_t>{0x7B01}));
    EXPECT_EQ(step(m), (std::vector<uint32_t>{0x7A01, 0x7B01}));
    EXPECT_EQ(step(m), (std::vector<uint32_t>{0x7A01, 0x7B01}));
}

TEST_F(CounterWatch, TheFractionMessage) {
    // A hold this long keeps 0x7A01 out of the lists: seven updates add up to 3.5 at most.
    const uint32_t m = start(100.0f);
    struct Case {
        int32_t v, g;
        bool posted;
    };
    // 5 / 8 is exactly 0.625 and counts as reached. A target of 0 follows floating-point division:
    // 1 / 0 is infinity and posts, 0 / 0 is NaN and -1 / 0 is negative infinity, and neither of
    // those does.
    const Case cases[] = {{6, 10, false}, {7, 10, true}, {5, 8, true}, {4, 8, false}, {1, 0, true}, {0, 0, false},
                          {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v * 100 + c.g);
        v_ = c.v;
        g_ = c.g;
        const std::vector<uint32_t> r = step(m);
        EXPECT_EQ(!r.empty() && r.back() == 0x7B01, c.posted);
    }
}

TEST_F(CounterWatch, PausesKeepItsState) {
    // With a hold of 0 and one step to arm it, any update that is not paused would post to both
    // recipients, so an empty list proves the pause.
    const uint32_t m = start(0.0f);
    v_ = 10;
    step(m);
    for (const uint32_t flag : {0x004B8B84u, 0x004B8B8Cu, 0x004B8B80u}) {
        SCOPED_TRACE(flag);
        wr32(flag, 1);
        EXPECT_TRUE(step(m).empty());
        // Set back to 0 so that each of the three words is shown to pause the watch by itself.
        wr32(flag, 0);
    }
    playing_ = true;
    EXPECT_TRUE(step(m).empty());
    playing_ = false;
    EXPECT_EQ(rd8(m + 0x30), 1u);
    // Switched off, then on: the newest watch only.
    const uint32_t newest = start(0.0f, 0x7003);
    // 0x000B8910 clears the on/off byte and 0x000B88E0 sets it again. Both return the record they
    // changed, and the older watch m stays on.
    const GuestCallResult off = GuestCall(0x000B8910).ecx(h38_).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(off.eax, newest);
    EXPECT_EQ(rd8(newest + 0x14), 0u);
    EXPECT_EQ(rd8(m + 0x14), 1u);
    EXPECT_TRUE(step(newest).empty());
    const GuestCallResult on = GuestCall(0x000B88E0).ecx(h38_).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(on.eax, newest);
    EXPECT_EQ(rd8(newest + 0x14), 1u);
    // An empty list answers 0.
    const uint32_t empty = kind_handler(0x000B88C0);
    EXPECT_EQ(GuestCall(0x000B88E0).ecx(empty).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000B8910).ecx(empty).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
}

}  // namespace
