// The turn update over the pool's real frame step and message test: what
// stops it (an ended message, the hold bit, no target, a halt request),
// the non-player aim and its distance bound, the two corrections each way,
// acceleration and cap, the snap with its notice, the placement hook, and
// the player's steering, rate factor and lock strike.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

constexpr uint32_t kStep = combat_test::CombatBench::kPool + actors::pool::kTimeStep;
constexpr float kH = 1.5f, kW = 3.25f, kAimDistance = 2.0f;

class TurnUpdate : public combat_test::CombatBench {
protected:
    struct Fakes {
        FakeFn angle{0x000189F0, 0}, heading{0x00085E90, 4}, notice{0x000C7100, 8}, place{0x000181C0, 4};
        FakeFn strike{0x000C7610, 60};
    };
    void SetUp() override {
        CombatBench::SetUp();
        ImagePlanter().f32(0x0017B050, kH).f32(0x0043BB10, kW).f32(0x0018AC68, kAimDistance);
        wrf(kStep, 0.5f);
        fk = std::make_unique<Fakes>();
        fk->angle.args(2).body([this](const FakeCall&) { vavodo_fpush(aim); });
        s = sender();
        wrf(s + game_object::kHeading, 0.0f);
        target = heap(16);
        wrf(target, 100.0f + 10.0f);  // 10 units along x from the sender
        wrf(target + 4, 101.0f);
    }
    uint32_t turn(float desired, float rate, float acceleration, float maximum, uint32_t flags = 0) {
        const uint32_t m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | 2u << 9 | 22u | flags);
        wr32(m + message::kSender, s);
        wr32(m + turn::kTarget, target);
        wr8(m + turn::kEngaged, 1);
        wrf(m + turn::kHeading, desired);
        wrf(m + turn::kRate, rate);
        wrf(m + turn::kAcceleration, acceleration);
        wrf(m + turn::kMaximum, maximum);
        return m;
    }
    void update(uint32_t m) { GuestCall(0x000C1710).ecx(handler(22)).args({m}).pops(4).run(); }
    std::vector<float> headings() const {
        std::vector<float> out;
        for (const FakeCall& c : fk->heading.calls) out.push_back(std::bit_cast<float>(c.arg(0)));
        return out;
    }
    std::unique_ptr<Fakes> fk;
    uint32_t s = 0, target = 0;
    double aim = 0.25;
};

TEST_F(TurnUpdate, WhatStopsIt) {
    const uint32_t held = turn(1.0f, 0, 1, 1, 0x1000), halted = turn(1.0f, 0, 1, 1, 0x100);
    update(held);
    const uint32_t none = turn(1.0f, 0, 1, 1);
    wr32(none + turn::kTarget, 0);
    update(none);
    const uint32_t ended = turn(1.0f, 0, 1, 1);
    wr32(ended + message::kFlags, message::kLive | 3u << 9 | 22u);
    update(ended);
    EXPECT_EQ(fk->heading.count(), 0u);
    update(halted);
    EXPECT_EQ(rd32(halted + turn::kTarget), 0u);
    EXPECT_EQ(rd32(halted + message::kFlags), message::kLive | 2u << 9 | 22u) << "live, its bits cleared";
    EXPECT_EQ(fk->heading.count(), 0u);
    EXPECT_EQ(fk->notice.count(), 0u);
}

TEST_F(TurnUpdate, NonPlayerAimsBeyondTheDistance) {
    for (const float x : {1.0f, 2.0f, 2.0001f, 10.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(x);
        fk->angle.calls.clear();
        wrf(target, 100.0f + x);
        const uint32_t m = turn(0.75f, 0, 0, 0);
        wr8(m + turn::kEngaged, 0);
        update(m);
        const bool aims = x > kAimDistance;
        ASSERT_EQ(fk->angle.count(), aims ? 1u : 0u);
        EXPECT_EQ(rdf(m + turn::kHeading), aims ? 0.25f : 0.75f);
        if (aims) {
            EXPECT_EQ(fk->angle.calls[0].arg(0), vavodo_bits(100.0f - (100.0f + x)));
            EXPECT_EQ(fk->angle.calls[0].arg(1), vavodo_bits(0.0f));
        }
    }
    // A character sender with its +0x49C bit 0x40 keeps its heading; either alone aims.
    wrf(target, 110.0f);
    for (const auto& [bits, control, aims] : {std::tuple<uint32_t, uint32_t, bool>{0x200, 0x40, false},
                                              {0x200, 0xBF, true}, {0x1FF, 0x40, true}}) {
        SCOPED_TRACE(testing::Message() << bits << " " << control);
        fk->angle.calls.clear();
        wr32(s + game_object::kClassFlags, bits);
        wr32(s + 0x49C, control);
        const uint32_t m = turn(0.75f, 0, 0, 0);
        wr8(m + turn::kEngaged, 0);
        update(m);
        EXPECT_EQ(fk->angle.count(), aims ? 1u : 0u);
        EXPECT_EQ(rdf(m + turn::kHeading), aims ? 0.25f : 0.75f);
    }
    wr32(s + game_object::kClassFlags, 0);
    wr32(s + 0x49C, 0);
    // The heading brought into range once with W.
    aim = 2.0;
    const uint32_t m = turn(0, 0, 0, 0);
    wr8(m + turn::kEngaged, 0);
    update(m);
    EXPECT_EQ(rdf(m + turn::kHeading), 2.0f - kW);
}

TEST_F(TurnUpdate, TurnStepAccelerationCapAndSnap) {
    const struct {
        const char* name;
        float heading, desired, rate, acceleration, maximum;
        uint32_t notify;
        bool snap;
        float rate_after, turned;  // +0x30 after; the heading set
    } cases[] = {
        {"accelerate", 0.0f, 1.0f, 0.0f, 0.5f, 10.0f, 0, false, 0.25f, 0.125f},
        {"capped", 0.0f, 1.0f, 0.5f, 2.0f, 1.0f, 0, false, 1.0f, 0.5f},
        {"backwards", 0.0f, -1.0f, 0.0f, 0.5f, 10.0f, 0, false, -0.25f, -0.125f},
        {"backwards capped", 0.0f, -1.0f, -0.5f, 2.0f, 1.0f, 0, false, -1.0f, -0.5f},
        {"never turns", 0.0f, 1.0f, 0.0f, 0.0f, 10.0f, 7, false, 0.0f, 0.0f},
        {"snap, no notice", 0.0f, 0.25f, 1.0f, 0.0f, 10.0f, 0, true, 0.0f, 0.25f},
        {"snap, notice 7", 0.0f, 0.25f, 1.0f, 0.0f, 10.0f, 7, true, 0.0f, 0.25f},
        {"snap, notice -7", 0.0f, 0.25f, 1.0f, 0.0f, 10.0f, 0xFFFFFFF9u, true, 0.0f, 0.25f},
        {"difference of exactly H unchanged", 0.0f, kH, 0.0f, 0.5f, 10.0f, 0, false, 0.25f, 0.125f},
        {"difference of exactly -H unchanged", 0.0f, -kH, 0.0f, 0.5f, 10.0f, 0, false, -0.25f, -0.125f},
        {"beyond H: one correction", 0.0f, kH + 0.5f, 0.0f, 0.5f, 10.0f, 0, false, -0.25f, -0.125f},
        {"moving away from the desired heading", 0.0f, 1.0f, -1.0f, 0.0f, 10.0f, 7, false, -1.0f, -0.5f},
        {"beyond 5H: still out of range after two", -6 * kH, 0.0f, 0.0f, 0.5f, 10.0f, 0, false, 0.25f, -6 * kH + 0.125f},
        {"below -5H: still out of range after two", 6 * kH, 0.0f, 0.0f, 0.5f, 10.0f, 0, false, -0.25f, 6 * kH - 0.125f},
        {"NaN difference: the other way, no snap", 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.5f, 10.0f, 7,
         false, -0.25f, -0.125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fk->heading.calls.clear();
        fk->notice.calls.clear();
        wrf(s + game_object::kHeading, c.heading);
        const uint32_t m = turn(c.desired, c.rate, c.acceleration, c.maximum);
        wr32(m + message::kNotify, c.notify);
        update(m);
        EXPECT_EQ(rdf(m + turn::kRate), c.rate_after);
        EXPECT_EQ(headings(), (std::vector<float>{c.turned}));
        EXPECT_EQ(rdf(m + turn::kLastStep), c.snap ? c.desired - c.heading : c.turned - c.heading);
        ASSERT_EQ(fk->notice.count(), c.snap && c.notify ? 1u : 0u);
        if (fk->notice.count()) {
            EXPECT_EQ(fk->notice.calls[0].ecx, kMessageQueue);
            EXPECT_EQ(fk->notice.calls[0].args, (std::vector<uint32_t>{s, c.notify}));
        }
    }
}

TEST_F(TurnUpdate, PlacementHook) {
    const uint32_t vtable = heap(0x100);
    wr32(s + game_object::kVtable, vtable);
    FakeFn heading_slot(0, 4);
    FakeVtable(vtable).slot(0xD4, heading_slot);
    wr32(s + game_object::kClassFlags, 0x200);
    wr32(s + 0x2F0, 79);
    wrf(0x0043BB04, 0.625f);
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set);
        for (uint32_t c = 0; c < 16; c += 4) wrf(0x001B12D8 + c, c == 12 ? 1.0f : 0.0f);
        if (set) wrf(0x001B12D8, 5.0f);
        const uint32_t m = turn(0.1f, 0, 0, 0);
        update(m);
        EXPECT_EQ(fk->place.count(), set ? 1u : 0u);
        EXPECT_EQ(heading_slot.count(), set ? 1u : 0u);
        EXPECT_EQ(rdf(m + turn::kHeading), set ? 0.625f : 0.1f);
    }
    EXPECT_EQ(heading_slot.calls[0].arg(0), vavodo_bits(0.625f));
    EXPECT_EQ(rdf(0x001B12D8), 0.0f) << "the vector reset";
    EXPECT_EQ(rdf(0x001B12D8 + 12), 1.0f);
    EXPECT_EQ(rdf(0x0043BB04), 0.0f);
}

// The player's path: one sender whose rate origin (slot +0x58) is planted,
// the view heading 0.5 with the offset 0.25 and the steering value above
// its bound.
class PlayerTurn : public TurnUpdate {
protected:
    void SetUp() override {
        TurnUpdate::SetUp();
        wr32(kPlayerObject, s);
        const uint32_t vtable = heap(0x100);
        origin = heap(16);
        wr32(s + game_object::kVtable, vtable);
        rate_origin.returns_eax(origin);
        FakeVtable(vtable).slot(0x58, rate_origin);
        ImagePlanter().f32(0x00171080, 1.0f).f32(0x001B0C54, 4.0f).f32(0x0017429C, 0.5f).f32(0x001706A4, 0.75f);
        wrf(origin, 100.0f);
        wrf(origin + 4, 101.0f - 2.0f);
        wr8(0x0043B110, 1);
        wrf(0x0043B10C, 0.5f);
        wrf(0x0043B188, 1.0f);
        wrf(0x0043B18C, 0.25f);
    }
    // One update of a steering message locked on `lock` at lock time 0.75.
    uint32_t locked_update(uint32_t lock, uint8_t approach) {
        wrf(0x0043BB08, 0.75f);
        wr8(0x0043BB0C, approach);
        const uint32_t l = turn(0.0f, 0, 0, 2.0f);
        wr8(l + turn::kSteeringMode, 1);
        wr32(l + turn::kLockTarget, lock);
        update(l);
        return l;
    }
    FakeFn rate_origin{0, 0};
    uint32_t origin = 0;
};

// The rate factor at s = 2 (f = 0.5), the steering turn to 0.5 + 0.25; a lock
// past its duration.
TEST_F(PlayerTurn, SteeringRateAndLockStrike) {
    const uint32_t m = turn(0.0f, 0.75f, 1.0f, 2.0f);
    wr8(m + turn::kEngaged, 0);
    update(m);
    EXPECT_EQ(rdf(m + turn::kHeading), 0.75f);
    EXPECT_EQ(rdf(m + turn::kRate), 1.0f) << "0.75 + 0.5, capped at 2 x 0.5";
    EXPECT_EQ(rate_origin.count(), 1u);

    // A lock past its duration strikes with the fifteen words and releases.
    const uint32_t lock = sender();
    ImagePlanter().f32(0x00171338, 1.0f).f32(0x00172484, 10.0f).f32(0x00170580, 1000.0f).f32(0x00170448, 0.5f);
    const uint32_t l = locked_update(lock, 1);
    EXPECT_EQ(rdf(0x0043BB08), 1.25f);
    EXPECT_EQ(rdf(0x0043BB60), 10.0f) << "the give-up time, once";
    ASSERT_EQ(fk->strike.count(), 1u);
    const uint32_t p = lock + game_object::kPosition;
    EXPECT_EQ(fk->strike.calls[0].ecx, kMessageQueue);
    EXPECT_EQ(fk->strike.calls[0].args,
              (std::vector<uint32_t>{lock, 0, s, rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), 0, 0, 0x3F800000,
                                     0x3F800000, 500, 6, 0xFFFFFFFF, 1}));
    EXPECT_EQ(rd8(l + turn::kEngaged), 1u);
    EXPECT_EQ(rd32(l + turn::kLockTarget), 0u);
}

// f = 1 - s / 4 (planted), f = c0 below c0 or unordered; R = maximum 2 x f.
TEST_F(PlayerTurn, RateFactor) {
    const struct {
        float s, rate;
    } cases[] = {{1.0f, 1.25f}, {2.0f, 1.0f}, {3.75f, 2.0f * kZero}, {4.0f, 2.0f * kZero},
                 {std::numeric_limits<float>::quiet_NaN(), 2.0f * kZero}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        wrf(origin + 4, 101.0f - c.s);
        const uint32_t m = turn(0.0f, 0.75f, 1.0f, 2.0f);
        wr8(m + turn::kEngaged, 0);
        update(m);
        EXPECT_EQ(rdf(m + turn::kRate), c.rate);
    }
}

// Steering mode on without a lock: the face object, then T1, then the
// steering turn when the steering value is above its bound and the message
// is not engaged, else the current heading.
TEST_F(PlayerTurn, SteeringModeHeadings) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint32_t faced = sender(), t1 = sender(), record = heap(0x100);
    wrf(faced + game_object::kPosition, 130.0f);
    wrf(t1 + game_object::kPosition, 140.0f);
    wr32(0x0043B160, record);
    wrf(s + game_object::kHeading, 0.375f);
    const struct {
        const char* name;
        uint32_t face, target;
        float steering;
        uint8_t engaged;
        float heading, aimed_x;  // the desired heading after; the x the aim was taken to
    } cases[] = {
        {"face object", faced, t1, 1.0f, 0, 0.25f, 130.0f},
        {"T1", 0, t1, 1.0f, 0, 0.25f, 140.0f},
        {"steering turn", 0, 0, 1.0f, 0, 0.75f, 0},
        {"steering value at its bound", 0, 0, 0.75f, 0, 0.375f, 0},
        {"steering value unordered", 0, 0, nan, 0, 0.375f, 0},
        {"engaged", 0, 0, 1.0f, 1, 0.375f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fk->angle.calls.clear();
        wr32(record + 0x98, c.target);
        wrf(0x0043B188, c.steering);
        const uint32_t m = turn(2.0f, 0, 0, 2.0f);
        wr8(m + turn::kEngaged, c.engaged);
        wr8(m + turn::kSteeringMode, 1);
        wr32(m + turn::kFaceObject, c.face);
        update(m);
        EXPECT_EQ(rdf(m + turn::kHeading), c.heading);
        ASSERT_EQ(fk->angle.count(), c.aimed_x != 0 ? 1u : 0u);
        if (c.aimed_x != 0) { EXPECT_EQ(fk->angle.calls[0].arg(0), vavodo_bits(100.0f - c.aimed_x)); }
    }
}

// A lock whose approach never began gives up after the give-up time: released
// without a strike; with the approach begun it strikes.
TEST_F(PlayerTurn, LockGivesUpWithoutTheApproach) {
    const uint32_t lock = sender();
    ImagePlanter().f32(0x00171338, 1.0f).f32(0x00170580, 1000.0f).f32(0x00170448, 0.5f);
    wr32(0x0043BB64, 1);  // the give-up time already taken
    wrf(0x0043BB60, 0.5f);
    for (const uint8_t approach : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(approach));
        fk->strike.calls.clear();
        const uint32_t l = locked_update(lock, approach);
        EXPECT_EQ(rdf(0x0043BB08), 1.25f);
        EXPECT_EQ(rdf(0x0043BB60), 0.5f) << "taken once";
        EXPECT_EQ(fk->strike.count(), approach ? 1u : 0u);
        EXPECT_EQ(rd32(l + turn::kLockTarget), 0u);
        EXPECT_EQ(rd8(l + turn::kEngaged), 1u);
        EXPECT_EQ(rd8(l + turn::kSteeringMode), 0u);
    }
}

// The approach: a lock target with bit 0x40 starts it (flag set, the aim and
// approach points written), and at a small height difference the sender is
// placed at approach x f + start x (1.25 - f), f = T / duration = 0.125.
TEST_F(PlayerTurn, LockApproachMovesTheSender) {
    const uint32_t lock = sender();
    ImagePlanter().f32(0x00171338, 10.0f).f32(0x00170580, 1000.0f).f32(0x00170448, 0.5f);
    wr32(0x0043BB64, 1);
    wrf(0x0043BB60, 100.0f);
    wr32(lock + 0x49C, 0x40);
    const float start[4] = {8.0f, 16.0f, 0.0f, 1.0f};
    for (uint32_t k = 0; k < 4; k++) wrf(0x0043BB1C + 4 * k, start[k]);
    std::vector<float> placed;
    fk->place.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, s);
        for (uint32_t k = 0; k < 4; k++) placed.push_back(rdf(c.arg(0) + 4 * k));
    });
    for (const float dz : {0.25f, 0.5f}) {
        SCOPED_TRACE(dz);
        placed.clear();
        wrf(lock + game_object::kPosition + 8, 102.0f + dz);
        for (uint32_t k = 0; k < 8; k++) wr32(0x0043BB30 + 4 * k, 0);
        const uint32_t l = locked_update(lock, 0);
        EXPECT_EQ(rd8(0x0043BB0C), 1u) << "the approach begun";
        EXPECT_NE(rd32(0x0043BB40), 0u) << "the approach point written";
        EXPECT_EQ(fk->strike.count(), 0u);
        EXPECT_EQ(rd32(l + turn::kLockTarget), lock) << "still locked";
        if (dz == 0.5f) {
            EXPECT_TRUE(placed.empty()) << "not below the height bound";
            continue;
        }
        ASSERT_EQ(placed.size(), 4u);
        for (uint32_t k = 0; k < 4; k++)
            EXPECT_EQ(placed[k], rdf(0x0043BB40 + 4 * k) * 0.125f + start[k] * 1.125f) << k;
    }
}

}  // namespace
