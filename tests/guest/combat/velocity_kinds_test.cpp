// The velocity cap and the linear and angular motion kinds over the pool's
// real frame step and message test: the cap's bound and planted one, the
// order of moving and integrating, the halt and the ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// Runs the guest routines that cap a vector and that update motion kinds 14 and 15, then checks
// the record's words and the calls they make. motion() builds a sender with an empty virtual table
// and a live record pointing at it; a test plants its fake setter in that table, fills velocity
// and acceleration, and calls update(). Velocity, acceleration and flags stay in the record
// between updates, so tests that update twice depend on what the first update left. SetUp writes
// the time step into the pool, and the expected moves and turns are computed from the same kDt.
constexpr uint32_t kStep = combat_test::CombatBench::kPool + actors::pool::kTimeStep;
constexpr float kDt = 0.05f, kOneC = combat_test::CombatBench::kOne;

// Expected values are worked out in double and narrowed once here. Rounding at each step could
// differ in the last bit, and the comparisons are exact.
float f(double v) { return static_cast<float>(v); }

class VelocityKinds : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        wrf(kStep, kDt);
    }
    void put(uint32_t at, float x, float y, float z, float w) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, z);
        wrf(at + 12, w);
    }
    // A live record of `kind` sent by a fresh sender with a virtual table.
    uint32_t motion(uint32_t kind, uint32_t sub_kind) {
        // The sender and its table go into members, and each call replaces them, so a FakeVtable
        // has to be planted after motion().
        s = sender();
        vtable = heap(0x40);
        wr32(s + game_object::kVtable, vtable);
        const uint32_t m = heap(0xA0);
        // The kind sits in the low bits and the sub-kind starts at bit 9: kind 14 with sub-kind 2
        // gives 0x400 | 0x0E, plus the live bit.
        wr32(m + message::kFlags, message::kLive | sub_kind << 9 | kind);
        wr32(m + message::kSender, s);
        // Far above the speeds used here, so the cap changes nothing unless a test writes a
        // smaller limit.
        wrf(m + kind14::kLimit, 100.0f);
        return m;
    }
    void update(uint32_t routine, uint32_t kind, uint32_t m) {
        GuestCall(routine).ecx(handler(kind)).args({m}).pops(4).run();
    }
    uint32_t s = 0, vtable = 0;
};

TEST_F(VelocityKinds, CapAtAndPastTheLimit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float x, y, limit;
        bool scaled;
    } cases[] = {
        {"exactly the limit: unchanged, w kept", 3, 4, 5, false},
        {"shorter: unchanged", 3, 4, 5.5f, false},
        {"longer: scaled by the planted one, w 1.0", 3, 4, 2.5f, true},
        {"unordered length: unchanged", nan, 4, 2.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t v = heap(16);
        // The w of 0.5 tells the two outcomes apart: an unchanged vector keeps it, a scaled one
        // gets 1.0.
        put(v, c.x, c.y, 0.0f, 0.5f);
        GuestCall(0x000BF920).ecx(v).args({vavodo_bits(c.limit)}).pops(4).run();
        if (c.scaled) {
            // (3, 4, 0) has length 5. With a one of exactly 1 and limit 2.5, k is 0.2 and the
            // result is (1.5, 2.0, 0).
            const double k = kOneC / 5.0;
            EXPECT_EQ(rdf(v), f(c.limit * (c.x * k)));
            EXPECT_EQ(rdf(v + 4), f(c.limit * (c.y * k)));
            EXPECT_EQ(rdf(v + 8), 0.0f);
            EXPECT_EQ(rdf(v + 12), 1.0f);
        } else {
            // Compared as bits because one case holds NaN, which is unequal to itself as a float.
            EXPECT_EQ(rd32(v), vavodo_bits(c.x));
            EXPECT_EQ(rdf(v + 4), c.y);
            EXPECT_EQ(rdf(v + 12), 0.5f);
        }
    }
}

TEST_F(VelocityKinds, Kind14MovesThenCaps) {
    const uint32_t m = motion(14, 2);
    // Reached through the table slot, so it needs no address of its own; it pops 12 bytes for
    // three coordinates.
    FakeFn setter(0, 12);
    FakeVtable(vtable).slot(0x28, setter);
    put(m + kind14::kVelocity, 10.0f, 0.0f, 0.0f, 0.0f);
    put(m + kind14::kAcceleration, 0.0f, 0.0f, 0.0f, 0.0f);
    wrf(m + kind14::kLimit, 5.0f);
    // The fake setter stores nothing, so the sender stays at this position and every later update
    // starts from it again.
    const float x0 = rdf(s + game_object::kPosition), y0 = rdf(s + game_object::kPosition + 4);
    update(0x000BFA60, 14, m);
    ASSERT_EQ(setter.count(), 1u);
    EXPECT_EQ(setter.calls[0].ecx, s);
    // The first move still uses the uncapped speed: 10 x 0.05 = 0.5 along x, although the limit is
    // 5.
    EXPECT_EQ(setter.calls[0].args, (std::vector<uint32_t>{vavodo_bits(f(x0 + 10.0 * kDt)), vavodo_bits(y0),
                                                           rd32(s + game_object::kPosition + 8)}));
    const float capped = f(5.0 * (10.0 * (kOneC / 10.0)));
    EXPECT_EQ(rdf(m + kind14::kVelocity), capped);
    update(0x000BFA60, 14, m);
    ASSERT_EQ(setter.count(), 2u);
    // The second move uses the speed the first update stored, about 5 x 0.05 = 0.25.
    EXPECT_EQ(setter.calls[1].arg(0), vavodo_bits(f(x0 + static_cast<double>(capped) * kDt)));
    // Acceleration integrates after the move.
    put(m + kind14::kAcceleration, 0.0f, 20.0f, 0.0f, 0.0f);
    put(m + kind14::kVelocity, 1.0f, 0.0f, 0.0f, 0.0f);
    update(0x000BFA60, 14, m);
    // The y speed was still 0 during the move; only afterwards does it become 20 x 0.05 = 1.0.
    EXPECT_EQ(setter.calls[2].arg(1), vavodo_bits(y0));
    EXPECT_EQ(rdf(m + kind14::kVelocity + 4), f(20.0 * kDt));
}

TEST_F(VelocityKinds, HaltStillsBothKinds) {
    for (const uint32_t kind : {14u, 15u}) {
        SCOPED_TRACE(kind);
        const uint32_t m = motion(kind, 2), slot = kind == 14 ? 0x28 : 0x2C;
        const uint32_t from = kind == 14 ? game_object::kPosition : game_object::kAngles;
        FakeFn setter(0, 12);
        FakeVtable(vtable).slot(slot, setter);
        put(m + kind14::kVelocity, 1.0f, 2.0f, 3.0f, 4.0f);
        put(m + kind14::kAcceleration, 5.0f, 6.0f, 7.0f, 8.0f);
        // Added to the existing flags, so the live bit, sub-kind and kind survive.
        wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kHalt);
        const uint32_t routine = kind == 14 ? 0x000BFA60 : 0x000C0230;
        update(routine, kind, m);
        EXPECT_EQ(setter.count(), 0u);
        // The halt request is used up by one update, which lets the next one run normally.
        EXPECT_EQ(rd32(m + message::kFlags) & message::kHalt, 0u);
        for (const uint32_t v : {kind14::kVelocity, kind14::kAcceleration}) {
            EXPECT_EQ(rdf(m + v), 0.0f);
            EXPECT_EQ(rdf(m + v + 8), 0.0f);
            EXPECT_EQ(rdf(m + v + 12), 1.0f);
        }
        // With velocity and acceleration now zero, the setter is called again but receives the
        // sender's current three words.
        update(routine, kind, m);
        ASSERT_EQ(setter.count(), 1u);
        EXPECT_EQ(setter.calls[0].args,
                  (std::vector<uint32_t>{rd32(s + from), rd32(s + from + 4), rd32(s + from + 8)}));
    }
}

TEST_F(VelocityKinds, Kind15IntegratesThenTurns) {
    const uint32_t m = motion(15, 2);
    FakeFn setter(0, 12), position(0, 12);
    // Slot 0x28 is faked too, to show that the angular kind leaves the position setter alone.
    FakeVtable(vtable).slot(0x2C, setter).slot(0x28, position);
    put(m + kind14::kVelocity, 1.0f, 2.0f, 3.0f, 0.0f);
    put(m + kind14::kAcceleration, 10.0f, 0.0f, 0.0f, 0.0f);
    update(0x000C0230, 15, m);
    ASSERT_EQ(setter.count(), 1u);
    EXPECT_EQ(position.count(), 0u);
    // The reverse of kind 14's order: the speed first grows to 1 + 10 x 0.05 = 1.5, and the turn
    // already uses it, 1.5 x 0.05 = 0.075.
    const float vx = f(1.0 + 10.0 * kDt);
    EXPECT_EQ(rdf(m + kind14::kVelocity), vx);
    EXPECT_EQ(setter.calls[0].ecx, s);
    EXPECT_EQ(setter.calls[0].args,
              (std::vector<uint32_t>{vavodo_bits(f(rdf(s + game_object::kAngles) + static_cast<double>(vx) * kDt)),
                                     vavodo_bits(f(rdf(s + game_object::kAngles + 4) + 2.0 * kDt)),
                                     vavodo_bits(f(rdf(s + game_object::kAngles + 8) + 3.0 * kDt))}));
}

TEST_F(VelocityKinds, EndsWithAndWithoutANotice) {
    // Only kind 14 without a notice still moves in the update that ends it; the other three
    // combinations end without calling the setter.
    const struct {
        uint32_t kind, notify;
        bool moved;
    } cases[] = {{14, 7, false}, {14, 0, true}, {15, 7, false}, {15, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.notify);
        const uint32_t m = motion(c.kind, 3);  // one-shot: ends at its first test
        FakeFn setter(0, 12), notice(0x000C7100, 8);
        notice.args(2);
        FakeVtable(vtable).slot(c.kind == 14 ? 0x28 : 0x2C, setter);
        put(m + kind14::kVelocity, 1.0f, 0.0f, 0.0f, 0.0f);
        wr32(m + message::kNotify, c.notify);
        update(c.kind == 14 ? 0x000BFA60 : 0x000C0230, c.kind, m);
        EXPECT_EQ(setter.count(), c.moved ? 1u : 0u);
        ASSERT_EQ(notice.count(), c.notify != 0 ? 1u : 0u);
        if (c.notify != 0) { EXPECT_EQ(notice.calls[0].args, (std::vector<uint32_t>{s, c.notify})); }
    }
}

}  // namespace
