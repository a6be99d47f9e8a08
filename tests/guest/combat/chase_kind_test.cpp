// The chase kind over the pool's real frame step and message test and the
// real distance and vector routines: the arrival bound, the notices of the
// tracker's sub-kind, and the speed's acceleration, hold, braking, limit and
// last step onto the arrival distance.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// The time step lives in the message pool's own record, so the tests write it there rather than
// pass it to the update.
constexpr uint32_t kStep = combat_test::CombatBench::kPool + actors::pool::kTimeStep;
// kOneC is the planted 1.25, not 1; every expected step below carries that factor.
constexpr float kDt = 0.05f, kMargin = 0.5f, kOneC = combat_test::CombatBench::kOne;

// Expected values are worked out in double and rounded once to float, because the tests compare
// exactly, with no tolerance.
float f(double v) { return static_cast<float>(v); }

// SetUp makes a sender and a target, chase() fills a kind-19 message between them, and update()
// runs one frame of the guest code on it. A test fakes the sender's slot 0x28 before updating,
// since that is how a new position is delivered.
class ChaseKind : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        ImagePlanter().f32(0x0018AC68, kMargin).f64(0x00170638, 0.75);
        wrf(kStep, kDt);
        s = sender();
        // sender() leaves the vtable unset; this block gives the tests a table in which to fake
        // slot 0x28.
        wr32(s + game_object::kVtable, heap(0x40));
        target = sender();
    }
    // A chase of `sub_kind` towards the target moved by (dx, dy) from the sender.
    uint32_t chase(uint32_t sub_kind, float dx, float dy, float speed, float accel, float limit, float arrival) {
        // All four words are copied first, so the distance comes from dx and dy alone and is
        // measured from where the sender stands now.
        for (uint32_t k = 0; k < 16; k += 4)
            wr32(target + game_object::kPosition + k, rd32(s + game_object::kPosition + k));
        wrf(target + game_object::kPosition, rdf(s + game_object::kPosition) + dx);
        wrf(target + game_object::kPosition + 4, rdf(s + game_object::kPosition + 4) + dy);
        const uint32_t m = heap(0xA0);
        // The kind sits in the low bits and the sub-kind from bit 9: sub-kind 4 adds 0x800 to kind
        // 0x13.
        wr32(m + message::kFlags, message::kLive | sub_kind << 9 | 19);
        wr32(m + message::kSender, s);
        wr32(m + kind19::kTarget, target);
        wrf(m + kind19::kSpeed, speed);
        wrf(m + kind19::kAcceleration, accel);
        wrf(m + kind19::kLimit, limit);
        wrf(m + kind19::kArrival, arrival);
        wr32(m + kind19::kArrivalNotice, 0x66);
        return m;
    }
    void update(uint32_t m) { GuestCall(0x000BFF60).ecx(handler(19)).args({m}).pops(4).run(); }
    uint32_t s = 0, target = 0;
};

TEST_F(ChaseKind, ApproachSpeeds) {
    // With dt 0.05, rest gains 10 * 0.05 = 0.5. Braking from 0.06 gives 0.05995, below the planted
    // zero of 0.0625, so the speed becomes 0; from 3 it gives 2.95. At 90 a frame would cover 4.5
    // or more, but only 5 - 1 = 4 remain, so the speed becomes 4 / 0.05 = 80.
    const struct {
        const char* name;
        float dx, speed, accel, limit, arrival;
        double want;
    } cases[] = {
        {"from rest far away: accelerates at once", 30, 0, 10, 100, 1, 0 + 10.0 * kDt},
        {"acceleration past the limit: the limit", 30, 0, 10, 0.25f, 1, 0.25},
        {"between brake and lead: held", 5, 10, 1000, 100, 1, 10},
        {"braking to the planted zero: stops", 2, 0.06f, 0.001f, 100, 1, 0},
        {"braking above it", 3, 3, 1, 100, 1, f(3.0 - 1.0 * kDt)},
        {"under one step: lands on the arrival distance", 5, 90, 10, 100, 1, f(4.0 / kDt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes are made anew for each case, so the call counts start from zero.
        FakeFn setter(0, 12), notice(0x000C7100, 8);
        FakeVtable(rd32(s)).slot(0x28, setter);
        const uint32_t m = chase(4, c.dx, 0, c.speed, c.accel, c.limit, c.arrival);
        update(m);
        EXPECT_EQ(rdf(m + kind19::kSpeed), f(c.want));
        // The setter is called once even in the case that stops, with a step of zero.
        ASSERT_EQ(setter.count(), 1u);
        EXPECT_EQ(setter.calls[0].ecx, s);
        // The direction through the divider, which scales by the planted one.
        const double dir = f(c.dx * (static_cast<double>(kOneC) / c.dx));
        const double step = dir * f(c.want) * kDt;
        // The fake setter moves nothing, so the sender's position is still the one the step
        // started from. In the first case x is 100 + 1.25 * 0.5 * 0.05 = 100.03125.
        EXPECT_EQ(setter.calls[0].args,
                  (std::vector<uint32_t>{vavodo_bits(f(rdf(s + game_object::kPosition) + step)),
                                         rd32(s + game_object::kPosition + 4), rd32(s + game_object::kPosition + 8)}));
        EXPECT_EQ(notice.count(), 0u);
    }
}

TEST_F(ChaseKind, ArrivalAndItsNotices) {
    const struct {
        const char* name;
        uint32_t sub_kind;
        bool by_point, notices;
    } cases[] = {
        {"tracker's sub-kind: both told, ended", 4, false, true},
        {"other sub-kind: waits still", 2, false, false},
        {"point target: only the sender told", 4, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn setter(0, 12), notice(0x000C7100, 8);
        notice.args(2);
        FakeVtable(rd32(s)).slot(0x28, setter);
        // The offsets 3 and 4 give the distance 5, and the arrival 4.5 plus the margin 0.5 equals
        // it, so the bound is shown to be inclusive.
        const uint32_t m = chase(c.sub_kind, 3, 4, 7, 1, 100, 5 - kMargin);  // dist 5 = R exactly
        // The same place is given as a bare point with the target cleared, which leaves no second
        // object to notify.
        if (c.by_point) {
            const uint32_t p = heap(16);
            for (uint32_t k = 0; k < 16; k += 4) wr32(p + k, rd32(target + game_object::kPosition + k));
            wr32(m + kind19::kPoint, p);
            wr32(m + kind19::kTarget, 0);
        }
        update(m);
        EXPECT_EQ(setter.count(), 0u);
        // The starting speed of 7 is cleared on arrival for every sub-kind, including the one that
        // goes on waiting.
        EXPECT_EQ(rdf(m + kind19::kSpeed), 0.0f);
        const bool cancelled = (rd32(m + message::kFlags) & message::kCancelled) != 0;
        EXPECT_EQ(cancelled, c.notices);
        // Order counts here: the sender is told before the target.
        std::vector<std::vector<uint32_t>> want;
        if (c.notices) want.push_back({s, 0x66});
        if (c.notices && !c.by_point) want.push_back({target, 0x66});
        ASSERT_EQ(notice.count(), want.size());
        for (size_t k = 0; k < want.size(); k++) EXPECT_EQ(notice.calls[k].args, want[k]);
    }
}

TEST_F(ChaseKind, LastStepThenArrival) {
    FakeFn setter(0, 12), notice(0x000C7100, 8);
    notice.args(2);
    FakeVtable(rd32(s)).slot(0x28, setter);
    const uint32_t m = chase(4, 5, 0, 90, 10, 100, 1);
    update(m);
    ASSERT_EQ(setter.count(), 1u);
    // The remaining 4 in one step, along the divider's direction (the planted one times a unit).
    const float x0 = rdf(s + game_object::kPosition);
    // The remaining 4 scaled by 1.25 is 5, so x goes from 100 to 105, the target's own x.
    EXPECT_EQ(setter.calls[0].arg(0), vavodo_bits(f(x0 + static_cast<double>(kOneC) * 4.0)));
    // The test stores the position itself, as the fake setter does not; otherwise the second
    // update would still see a distance of 5.
    wr32(s + game_object::kPosition, setter.calls[0].arg(0));
    update(m);
    EXPECT_EQ(setter.count(), 1u);
    EXPECT_EQ(notice.count(), 2u);
    EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u);
}

TEST_F(ChaseKind, NoTargetOrEndedDoesNothing) {
    FakeFn setter(0, 12), notice(0x000C7100, 8);
    FakeVtable(rd32(s)).slot(0x28, setter);
    const uint32_t none = chase(4, 30, 0, 3, 10, 100, 1);
    wr32(none + kind19::kTarget, 0);
    update(none);
    const uint32_t ended = chase(3, 30, 0, 3, 10, 100, 1);  // one-shot: ends at its first test
    update(ended);
    EXPECT_EQ(setter.count(), 0u);
    EXPECT_EQ(notice.count(), 0u);
    // An unchanged 3 shows the speed was never worked on: accelerating would give 3.5, and
    // arriving would give 0.
    EXPECT_EQ(rdf(none + kind19::kSpeed), 3.0f);
    EXPECT_EQ(rdf(ended + kind19::kSpeed), 3.0f);
}

}  // namespace
