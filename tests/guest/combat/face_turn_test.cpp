// The kind-21 turn toward an object over the pool's real frame step and
// message test, the angle routine faked to answer chosen goals: the rate
// held at its positive limit and restarted past the negative one, the
// landing on a goal, the stop on an exact zero difference, the halt and a
// missing target.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

constexpr uint32_t kStep = combat_test::CombatBench::kPool + actors::pool::kTimeStep;
constexpr float kT = 0.25f, kZeroC = combat_test::CombatBench::kZero;

class FaceTurn : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        ImagePlanter().f32(0x0017B050, 3.0f);
        wrf(kStep, kT);
        s = sender();
        vtable = heap(0x40);
        wr32(s + game_object::kVtable, vtable);
        turner = std::make_unique<FakeFn>(0, 12);
        angle = std::make_unique<FakeFn>(0x000189F0, 0);
        angle->body([this](const FakeCall&) { vavodo_fpush(goals[angle->count() - 1]); });
        FakeVtable(vtable).slot(0x2C, *turner);
    }
    uint32_t face(float heading_rate, float pitch_rate) {
        const uint32_t m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | 2u << 9 | 21);
        wr32(m + message::kSender, s);
        wr32(m + 0x24, sender());
        wrf(m + 0x28, heading_rate);
        wrf(m + 0x2C, pitch_rate);
        wrf(m + 0x30, 2.0f);
        wrf(m + 0x34, 1.0f);
        return m;
    }
    void update(uint32_t m) { GuestCall(0x000C1FD0).ecx(handler(21)).args({m}).pops(4).run(); }
    uint32_t s = 0, vtable = 0;
    std::vector<double> goals;
    std::unique_ptr<FakeFn> turner, angle;
};

TEST_F(FaceTurn, RatesHeldAtTheLimitAndRestartedPastTheNegative) {
    const float heading = rdf(s + game_object::kHeading), pitch = rdf(s + game_object::kAngles);
    goals = {heading + 1.0, pitch - 1.0};
    const uint32_t m = face(0.9f, -0.9f);
    update(m);
    EXPECT_EQ(rdf(m + 0x28), 1.0f);  // 0.9 + 0.5 held at the limit
    EXPECT_EQ(rdf(m + 0x2C), 0.0f);  // -0.9 - 0.5 past -1.0: from rest
    EXPECT_EQ(rdf(m + 0x1C), 0.25f);
    EXPECT_EQ(rdf(m + 0x14), 0.0f);
    EXPECT_EQ(rdf(m + 0x20), 1.0f);
    ASSERT_EQ(turner->count(), 2u);
    EXPECT_EQ(turner->calls[0].args,
              (std::vector<uint32_t>{rd32(s + game_object::kAngles), rd32(s + game_object::kAngles + 4),
                                     vavodo_bits(heading + 0.25f)}));
    EXPECT_EQ(turner->calls[1].args, (std::vector<uint32_t>{vavodo_bits(pitch), 0, vavodo_bits(heading)}));
}

TEST_F(FaceTurn, LandsOnTheGoalAndStopsOnAnExactZero) {
    const float heading = rdf(s + game_object::kHeading);
    goals = {heading + 0.125, rdf(s + game_object::kAngles) + kZeroC};
    uint32_t m = face(0.9f, 0.0f);
    update(m);
    ASSERT_EQ(turner->count(), 1u);  // the pitch difference equals the zero: no second axis
    EXPECT_EQ(turner->calls[0].arg(2), vavodo_bits(static_cast<float>(goals[0])));
    EXPECT_EQ(rdf(m + 0x1C), 0.125f);
    // The heading exactly at the zero: nothing turns at all.
    turner->calls.clear();
    angle->calls.clear();
    goals = {heading + kZeroC, 0.0};
    m = face(0.9f, 0.0f);
    update(m);
    EXPECT_EQ(turner->count(), 0u);
    EXPECT_EQ(rdf(m + 0x28), 0.9f);
}

TEST_F(FaceTurn, HaltAndMissingTarget) {
    goals = {0.0, 0.0};
    uint32_t m = face(0.9f, 0.0f);
    wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kHalt);
    update(m);
    EXPECT_EQ(rd32(m + 0x24), 0u);
    EXPECT_EQ(rd32(m + message::kFlags) & (message::kHalt | message::kCancelled), 0u);
    update(m);  // no target now
    m = face(0.9f, 0.0f);
    wr32(m + 0x24, 0);
    update(m);
    EXPECT_EQ(turner->count(), 0u);
    EXPECT_EQ(angle->count(), 0u);
}

}  // namespace
