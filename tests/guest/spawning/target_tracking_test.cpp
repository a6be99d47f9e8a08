// Tracking the nearest attacker: an offered object is taken when nearer or
// once the clock passed its limit; the step drops it past the limit
// (distance 100000000, so the next offer is taken) or refreshes its
// distance.
#include <gtest/gtest.h>

#include "../characters/player_bench.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the guest's offer and step routines on three planted globals, the held object, its
// distance and a clock, and checks how they change together. The distance routine is faked, so
// each test chooses the measured distance through distance_ without placing objects. An offer can
// replace the held object, while a step advances the clock and then either refreshes the distance
// or lets the object go.
constexpr uint32_t kTracked = 0x0043B1CC, kDistance = 0x001B0C4C, kClock = 0x001B0C50;

class TargetTracking : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        ImagePlanter().f32(0x0018AC38, 1.25f);  // the time limit
        measure_.emplace(0x0001BC50, 0);
        // The result is returned on the x87 stack, and distance_ is read at call time, so a test
        // may change it between calls.
        measure_->args(2).body([this](const FakeCall&) { vavodo_fpush(distance_); });
    }
    void offer(uint32_t o) { GuestCall(0x000986B0).args({o}).pops(0).result(Result::None).run(); }
    void step(float dt) { GuestCall(0x00098710).args({vavodo_bits(dt)}).pops(0).result(Result::None).run(); }
    double distance_ = 4.0;
    std::optional<FakeFn> measure_;
};

TEST_F(TargetTracking, AnOfferIsTakenWhenNearerOrAfterTheLimit) {
    const uint32_t held = heap(0x100), offered = heap(0x100);
    // Both comparisons are strict: a distance equal to the held 4.0 is not nearer, and a clock of
    // exactly 1.25 is not past the limit. 1.3125 is past it, and then even 9.0 replaces 4.0. The
    // clock values are exact in binary, so rounding cannot blur the edge.
    struct Case {
        const char* name;
        double distance;
        float clock;
        bool taken;
    } cases[] = {
        {"nearer", 3.5, 0.0f, true},
        {"as near", 4.0, 0.0f, false},
        {"farther", 4.5, 1.25f, false},
        {"farther, past the limit", 9.0, 1.3125f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        wr32(kTracked, held);
        wrf(kDistance, 4.0f);
        wrf(kClock, k.clock);
        distance_ = k.distance;
        offer(offered);
        EXPECT_EQ(measure_->calls.back().arg(0), offered + game_object::kPosition);
        EXPECT_EQ(measure_->calls.back().arg(1), c_ + game_object::kPosition);
        EXPECT_EQ(rd32(kTracked), k.taken ? offered : held);
        EXPECT_EQ(rdf(kDistance), k.taken ? static_cast<float>(k.distance) : 4.0f);
        // Taking an object restarts the clock; a refused offer leaves all three globals alone.
        EXPECT_EQ(rdf(kClock), k.taken ? 0.0f : k.clock);
    }
}

TEST_F(TargetTracking, TheStepDropsOrRefreshes) {
    const uint32_t held = heap(0x100);
    wr32(kTracked, held);
    wrf(kDistance, 4.0f);
    wrf(kClock, 1.0f);
    distance_ = 2.5;
    // 1.0 + 0.25 lands exactly on 1.25.
    step(0.25f);  // at the limit: kept
    EXPECT_EQ(rdf(kClock), 1.25f);
    EXPECT_EQ(rdf(kDistance), 2.5f);
    EXPECT_EQ(measure_->calls.back().arg(0), held + game_object::kPosition);
    // 1.25 + 0.0625 gives 1.3125.
    step(0.0625f);  // past it
    EXPECT_EQ(rdf(kClock), 0.0f);
    EXPECT_EQ(rd32(kTracked), 0u);
    EXPECT_EQ(rdf(kDistance), 100000000.0f);
    const size_t asked = measure_->calls.size();
    step(0.25f);
    EXPECT_EQ(measure_->calls.size(), asked) << "nothing held, nothing measured";
    EXPECT_EQ(rdf(kDistance), 100000000.0f);
    // Far beyond the earlier distances but below 100000000, so the offer wins on distance although
    // the clock is still within the limit.
    distance_ = 50000.0;
    const uint32_t first = heap(0x100);
    offer(first);
    EXPECT_EQ(rd32(kTracked), first) << "the first offer after a timeout";
}

}  // namespace
