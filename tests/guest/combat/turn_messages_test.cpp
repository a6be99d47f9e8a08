// The turn message: the poster's words (a negative acceleration stored as
// its size, the sender's heading, byte +0x3C untouched), the player's rates
// by hero with the order of the hero queries, the steering modes, the lock
// start near, far and at a NaN distance, and the approach geometry with the
// real vector routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// Calls the guest routines behind message 22 at their fixed addresses and checks the message
// fields and lock globals they leave in guest memory. The fixture plants the image constants and
// fakes the hero query; the tests then either post a message or build a live one by hand and pass
// it to the steering or lock routine. Which object kPlayerObject names decides much of the
// outcome, since other senders' messages are left nearly untouched. The globals are shared too, so
// a value written for one case holds until it is overwritten.
constexpr float kH = 1.75f, kF = 0.625f, kAccelerationFactor = 2.5f, kScale = 2.0f, kReach = 5.5f;

class TurnMessages : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        // These values are exact in binary, and so are their products: 1.75 x 0.625 = 1.09375, and
        // x 2.5 = 2.734375. That is what lets the rate checks use plain equality.
        ImagePlanter()
            .f32(0x0017B050, kH)
            .f32(0x0018AC50, kF)
            .f32(0x001705A4, kAccelerationFactor)
            .f32(0x0017B098, kScale)
            .f32(0x0017B09C, kReach);
        hero = std::make_unique<FakeFn>(0x000D2310, 0);
        // Reads hero_number when called, so a test can change the hero after SetUp without
        // installing a new fake.
        hero->body([this](const FakeCall&) { g_eax = hero_number; });
    }
    // Seven stack words, hence the 28 bytes popped: target first, then acceleration, maximum,
    // sender and lifetime, with the notify word last. EAX returns the message, or 0 when none can
    // be had.
    GuestCallResult post(uint32_t from, float acceleration) {
        return GuestCall(0x000C1620)
            .ecx(handler(22))
            .args({0x1234, vavodo_bits(acceleration), vavodo_bits(3.0f), from, 0x0BAD, 9, 0x77})
            .pops(28)
            .result(Result::Eax)
            .run();
    }
    // A live message 22 built without the poster, so no rates or heading are filled in. Tests that
    // expect an untouched field to read 0 rely on the heap block starting zeroed.
    uint32_t turn_of(uint32_t from) {
        const uint32_t m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | 22);
        wr32(m + message::kSender, from);
        return m;
    }
    std::unique_ptr<FakeFn> hero;
    uint32_t hero_number = 1;
};

TEST_F(TurnMessages, PosterWords) {
    const uint32_t s = sender();
    wrf(s + game_object::kHeading, 0.375f);
    // Takes in the bound itself and the values an ordered comparison treats specially: kZero is
    // stored as it is, and so is NaN, because NaN < kZero is false.
    for (const float a : {-4.0f, 4.0f, kZero, 0.05f, -0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(a);
        const uint32_t r = recycle(0xFFFFFF7Fu);
        // Fills all but the first word, so a field the poster skips still reads 0xEE bytes. The
        // first word keeps the recycled flags for the merge check below.
        for (uint32_t o = 4; o < 0xA0; o += 4) wr32(r + o, 0xEEEEEEEE);
        ASSERT_EQ(post(s, a).eax, r);
        // The sum is 0xFFFFF396: the low byte becomes 22 (0x16) with bit 7 set, bits 9 to 11 go
        // from 7 to 1, and bit 8 and the bits from 12 up survive from the recycled word.
        EXPECT_EQ(rd32(r + message::kFlags), 0xFFFFF100u | 1u << 9 | 0x96u);
        // Compared as bits, since NaN never equals itself and -0.0 would pass for 0.0.
        EXPECT_EQ(rd32(r + turn::kAcceleration), vavodo_bits(a < kZero ? -a : a)) << "negated below the planted zero";
        EXPECT_EQ(rd32(r + turn::kTarget), 0x1234u);
        EXPECT_EQ(rdf(r + turn::kMaximum), 3.0f);
        EXPECT_EQ(rd32(r + message::kLifetime), 0x0BADu);
        EXPECT_EQ(rd32(r + message::kSender), s);
        EXPECT_EQ(rd32(r + message::kNotify), 0x77u);
        EXPECT_EQ(rd32(r + turn::kRate), 0u);
        EXPECT_EQ(rdf(r + turn::kHeading), 0.375f);
        // Only the low byte is cleared; the three bytes above it keep the fill.
        EXPECT_EQ(rd32(r + turn::kEngaged), 0xEEEEEE00u);
        EXPECT_EQ(rd32(r + turn::kSteeringMode), 0xEEEEEEEEu) << "byte +0x3C not written";
        EXPECT_EQ(rd32(r + turn::kLockTarget), 0u);
        EXPECT_EQ(rd32(r + turn::kFaceObject), 0u);
        EXPECT_EQ(rd32(r + turn::kLastStep), 0xEEEEEEEEu);
    }
    EXPECT_EQ(hero->count(), 0u) << "not the player";
    exhaust();
    EXPECT_EQ(post(s, 1.0f).eax, 0u);
}

TEST_F(TurnMessages, PlayerRatesByHero) {
    const uint32_t p = sender();
    wr32(kPlayerObject, p);
    // The query count gives the order of the tests: hero 1 is settled by the first query, 4 by the
    // second, 3 by the third, and 2 needs a fourth, as does an unknown 9. Only hero 3 gets 2 x
    // 1.75 = 3.5; the others get 1.09375. The posted -4 and 3.0 do not survive for the player.
    const struct {
        uint32_t hero, queries;
        float maximum;
    } cases[] = {{1, 1, kH * kF}, {4, 2, kH * kF}, {3, 3, 2 * kH}, {2, 4, kH * kF}, {9, 4, kH * kF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hero);
        hero_number = c.hero;
        hero->calls.clear();
        const uint32_t r = post(p, -4.0f).eax;
        ASSERT_NE(r, 0u);
        EXPECT_EQ(hero->count(), c.queries);
        EXPECT_EQ(rdf(r + turn::kMaximum), c.maximum);
        EXPECT_EQ(rdf(r + turn::kAcceleration), c.maximum * kAccelerationFactor);
    }
}

TEST_F(TurnMessages, SteeringModes) {
    const uint32_t p = sender(), faced = sender(), second = sender(), target = sender(), record = heap(0x100);
    wr32(kPlayerObject, p);
    wr32(p + 0x4B8, faced);
    wr32(0x0043B160, record);
    // Where a mode finds no object, the message is released: steering 0, engaged 1. Mode 2 looks
    // up the current target only when the face object is 0, mode 4 leaves the face object alone,
    // and an unknown mode clears it but still steers.
    const struct {
        const char* name;
        uint32_t mode, face_before, target, second;
        uint32_t face, steering, engaged;
    } cases[] = {
        {"1: the faced object", 1, 0x99, target, second, faced, 1, 0},
        {"2: the current target", 2, 0, target, second, target, 1, 0},
        {"2: the face object kept", 2, 0x99, target, second, 0x99, 1, 0},
        {"2: no target, released", 2, 0, 0, second, 0, 0, 1},
        {"3: the second object", 3, 0, target, second, second, 1, 0},
        {"3: none, released", 3, 0, target, 0, 0, 0, 1},
        {"4: steering off", 4, 0x99, target, second, 0x99, 0, 0},
        {"9: no face object", 9, 0x99, target, second, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(record + 0x98, c.target);
        wr32(p + 0x4BC, c.second);
        const uint32_t m = turn_of(p);
        // Values no mode should leave behind, so the checks prove that engaged was written and the
        // lock target cleared, not merely found that way.
        wr8(m + turn::kEngaged, 7);
        wr32(m + turn::kLockTarget, 0x55);
        wr32(m + turn::kFaceObject, c.face_before);
        GuestCall(0x000C12B0).ecx(m).args({c.mode}).pops(4).run();
        EXPECT_EQ(rd32(m + turn::kFaceObject), c.face);
        EXPECT_EQ(rd8(m + turn::kSteeringMode), c.steering);
        EXPECT_EQ(rd8(m + turn::kEngaged), c.engaged);
        EXPECT_EQ(rd32(m + turn::kLockTarget), 0u);
    }
    // Another sender's message: nothing.
    const uint32_t other = turn_of(sender());
    wr8(other + turn::kEngaged, 7);
    GuestCall(0x000C12B0).ecx(other).args({1}).pops(4).run();
    EXPECT_EQ(rd8(other + turn::kEngaged), 7u);
    EXPECT_EQ(rd32(other + turn::kFaceObject), 0u);
}

TEST_F(TurnMessages, LockStart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint32_t p = sender(), q = sender(), record = heap(0x100);
    wr32(kPlayerObject, p);
    wr32(0x0043B160, record);
    wr32(record + 0x98, q);
    wr32(q + game_object::kClassFlags, 0x200);
    wrf(p + game_object::kHeading, 0.75f);
    // Q's approach point: 2 x N before the point just before Q; P at distance by case.
    const struct {
        const char* name;
        float px;
        bool locked;
    } cases[] = {{"near", 100.0f + 2.0f, true}, {"far", 100.0f + 20.0f, false}, {"NaN distance", nan, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wrf(p + game_object::kPosition, c.px);
        // A marker in the lock time: a new lock resets it to 0, a refused one must leave 9.
        wrf(0x0043BB08, 9.0f);
        const uint32_t m = turn_of(p);
        wr32(m + turn::kFaceObject, 0x99);
        GuestCall(0x000C14D0).ecx(m).pops(0).run();
        EXPECT_EQ(rd32(m + turn::kFaceObject), 0u);
        if (c.locked) {
            EXPECT_EQ(rd32(m + turn::kLockTarget), q);
            EXPECT_EQ(rd8(m + turn::kSteeringMode), 1u);
            EXPECT_EQ(rdf(0x0043BB08), 0.0f);
            // The start position is saved with the lock; the approach later moves the sender from
            // it.
            EXPECT_EQ(rdf(0x0043BB1C), c.px);
            EXPECT_EQ(rd8(0x0043BB0C), 0u) << "the candidate has no lock bit";
        } else {
            EXPECT_EQ(rd32(m + turn::kLockTarget), 0u);
            EXPECT_EQ(rd8(m + turn::kEngaged), 1u);
            EXPECT_EQ(rdf(m + turn::kHeading), 0.75f);
            EXPECT_EQ(rdf(0x0043BB08), 9.0f);
        }
    }
    // The lock candidate first while its aim value is below the reach (then
    // the approach flag from its bit 0x40), else the current target.
    const uint32_t lockable = sender();
    wr32(lockable + 0x49C, 0x40);
    wr32(0x0043B16C, lockable);
    // The last case left NaN here; P must be near again or no lock could start.
    wrf(p + game_object::kPosition, 102.0f);
    // The bound is strict: 5.0 picks the candidate, while exactly 5.5 and NaN fall back to the
    // current target.
    for (const auto& [aim, want] : {std::pair<float, uint32_t>{kReach - 0.5f, lockable}, {kReach, q}, {nan, q}}) {
        SCOPED_TRACE(aim);
        ImagePlanter().f32(0x001B0C38, aim);
        const uint32_t t = turn_of(p);
        GuestCall(0x000C14D0).ecx(t).pops(0).run();
        EXPECT_EQ(rd32(t + turn::kLockTarget), want);
        EXPECT_EQ(rd8(0x0043BB0C), want == lockable ? 1u : 0u);
    }
    // 0x3F sets the six bits below 0x40, and the aim value 0 is within reach, so the missing bit
    // alone rules the candidate out.
    wr32(lockable + 0x49C, 0x3F);  // without the bit: the current target
    ImagePlanter().f32(0x001B0C38, 0.0f);
    const uint32_t t = turn_of(p);
    GuestCall(0x000C14D0).ecx(t).pops(0).run();
    EXPECT_EQ(rd32(t + turn::kLockTarget), q);
    // Both sources must be empty for the next step: this global and the current target at record +
    // 0x98.
    wr32(0x0043B16C, 0);

    // No candidate: engaged at the current heading; another sender: only +0x44 cleared.
    wr32(record + 0x98, 0);
    const uint32_t m = turn_of(p);
    GuestCall(0x000C14D0).ecx(m).pops(0).run();
    EXPECT_EQ(rd8(m + turn::kEngaged), 1u);
    const uint32_t other = turn_of(sender());
    wr32(other + turn::kFaceObject, 0x99);
    GuestCall(0x000C14D0).ecx(other).pops(0).run();
    EXPECT_EQ(rd32(other + turn::kFaceObject), 0u);
    EXPECT_EQ(rd8(other + turn::kEngaged), 0u);
}

// P at the origin, Q at (3, 4, 0, 1) heading 0: N = (0.6, 0.8, 0), the
// point before Q (0, -c0, -c0 c0) from it, w less c0.
TEST_F(TurnMessages, ApproachGeometry) {
    const uint32_t p = heap(0x200), q = heap(0x200), first = heap(16), second = heap(16);
    wrf(p + game_object::kPosition + 12, 1.0f);
    wrf(q + game_object::kPosition, 3.0f);
    wrf(q + game_object::kPosition + 4, 4.0f);
    wrf(q + game_object::kPosition + 12, 1.0f);
    // The second point is the first less 2 x N: 3 - 1.2 = 1.8 and 4 - 1.6 = 2.4, with z and w
    // carried over. A quarter turn of Q's heading swings the c0 offset from -y to +x and leaves N
    // as it was.
    const struct {
        float heading;
        float first[4], second[4];
    } cases[] = {
        {0.0f, {3.0f, 4.0f - kZero, -kZero * kZero, 1.0f - kZero}, {1.8f, 2.4f - kZero, -kZero * kZero, 1.0f - kZero}},
        {1.5707964f, {3.0f + kZero, 4.0f, -kZero * kZero, 1.0f - kZero}, {1.8f + kZero, 2.4f, -kZero * kZero, 1.0f - kZero}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        wrf(q + game_object::kHeading, c.heading);
        // This routine takes its arguments in registers: P in EAX, Q in ESI, and the two output
        // vectors in EDI and EBX.
        g_esi = q;
        g_edi = first;
        g_ebx = second;
        GuestCall(0x000C1340).eax(p).pops(0).result(Result::Regs).run();
        for (uint32_t k = 0; k < 4; k++) {
            // A tolerance is needed here because N is normalized and the quarter turn is a rounded
            // pi / 2.
            EXPECT_NEAR(rdf(first + 4 * k), c.first[k], 1e-6) << k;
            EXPECT_NEAR(rdf(second + 4 * k), c.second[k], 1e-6) << k;
        }
    }
}

}  // namespace
