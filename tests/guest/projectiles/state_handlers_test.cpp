// The small state handlers: stuck, release, finish, the end of the arc and
// the facing-cone test.
#include <limits>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Calls five guest routines by address on objects planted in guest memory and checks what they
// leave there or return. The tests set fields at raw offsets, run the routine with its object in
// ecx, and read back memory or eax. Where a routine calls out, a FakeFn at the callee's address
// records the registers and arguments it was given, so the message sent can be checked along with
// the state change. The cone test also feeds its routine an answer through such a fake.
class ProjectileStates : public ProjectileTest {};

TEST_F(ProjectileStates, StuckChangesNothing) {
    const uint32_t p = make_projectile(3);
    set_vec(p + kCurrent, 1, 2, 3, 4);
    set_vec(p + kDisplay, 5, 6, 7, 8);
    GuestCall(0x000D5060).ecx(p).args({0x77}).pops(4).result(Result::None).run();
    EXPECT_EQ(rdf(p + kCurrent + 8), 3.0f);
    EXPECT_EQ(rdf(p + kDisplay + 12), 8.0f);
    EXPECT_EQ(rd8(p + kDead), 0u);
}

TEST_F(ProjectileStates, ReleaseAndFinishKillTheProjectile) {
    // The fakes keep their calls for the whole test, so the loop below compares against a count
    // taken before each run.
    FakeFn let_go(0x000860C0, 4), input(0x00053090, 4);
    // 0xFEFF has the low sixteen bits set except 0x100, so the two rows with a holder pin the
    // choice to that single bit. The projectile dies in all three rows, told holder or not.
    const struct {
        bool holder;
        uint32_t flags;
        bool told;
    } releases[] = {{true, 0x100, true}, {true, 0xFEFF, false}, {false, 0, false}};
    for (const auto& c : releases) {
        const uint32_t p = make_projectile(3);
        const uint32_t h = c.holder ? heap(0x200) : 0;
        if (h) wr32(h + game_object::kClassFlags, c.flags);
        wr32(p + game_object::kHolder, h);
        const size_t before = let_go.calls.size();
        EXPECT_EQ(GuestCall(0x000D59E0).ecx(p).args({1}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd8(p + kDead), 1u);
        ASSERT_EQ(let_go.calls.size(), before + (c.told ? 1 : 0)) << std::hex << c.flags;
        if (c.told) {
            EXPECT_EQ(let_go.calls.back().ecx, h);
            EXPECT_EQ(let_go.calls.back().arg(0), p);
        }
    }
    const uint32_t p = make_projectile(3);
    EXPECT_EQ(GuestCall(0x000D5960).ecx(p).args({1}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(p + kDead), 1u);
    EXPECT_EQ(input.calls.size(), 0u);
    // With a rider the finish also changes the rider's flags and makes one input call; the
    // projectile above had none and made no call.
    const uint32_t rider = heap(0x400), q = make_projectile(3);
    wr32(rider + game_object::kFlags, 0x10001);
    wr32(rider + 0x2A4, 0x10);
    wr32(q + kRider, rider);
    GuestCall(0x000D5960).ecx(q).args({1}).pops(4).result(Result::Eax).run();
    // Bits are added and the old ones stay: 0x10001 | 0xF60 = 0x10F61, and below 0x10 | 3 = 0x13.
    EXPECT_EQ(rd32(rider + game_object::kFlags), 0x10F61u);
    EXPECT_EQ(rd32(rider + 0x2A4), 0x13u);
    ASSERT_EQ(input.calls.size(), 1u);
    EXPECT_EQ(input.calls[0].ecx, rider + 0x3D8);
    EXPECT_EQ(input.calls[0].arg(0), 6u);
    EXPECT_EQ(rd8(q + kDead), 1u);
}

TEST_F(ProjectileStates, EndOfTheArcReaimsOnlyInMode2) {
    // The state becomes 2 in every mode; the velocities are rebuilt in mode 2 alone.
    for (const int32_t mode : {2, 1, 3, -1}) {
        const uint32_t p = make_projectile(3);
        wr32(p + 0x3D8, static_cast<uint32_t>(mode));
        wr32(p + kState, 0);
        set_vec(p + kCurrent, 0, 0, 0, 1);
        set_vec(p + kDisplay, 1, 0, 0, 1);
        set_vec(p + kPrevDisplay, 0, 0, 0, 1);
        // The speeds come from x, y and z: (6, 8, 0) gives 10 and (0, 0, 5) gives 5. Counting w
        // would push the results off the expected values.
        set_vec(p + kVelocity, 6, 8, 0, 0.5f);
        set_vec(p + kVelocityCopy, 0, 0, 5, 0.25f);
        const uint32_t q = heap(16);
        // Current minus this point is (0, 3, 4, 0), of length 5, which gives the direction (0,
        // 0.6, 0.8) and a w of 0.
        set_vec(q, 0, -3, -4, 1);
        const uint32_t eax =
            GuestCall(0x000D5820).ecx(p).args({vavodo_bits(0.5f), q}).pops(8).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, 0u);
        EXPECT_EQ(rd32(p + kState), 2u);
        if (mode == 2) {
            // B takes A's latest direction (0, 0.6, 0.8) with its speed 5; A takes
            // B's (1, 0, 0) with its speed 10; the w of each difference scaled too.
            EXPECT_FLOAT_EQ(rdf(p + kVelocityCopy + 4), 3.0f);
            EXPECT_FLOAT_EQ(rdf(p + kVelocityCopy + 8), 4.0f);
            EXPECT_EQ(rdf(p + kVelocityCopy + 12), 0.0f);
            EXPECT_FLOAT_EQ(rdf(p + kVelocity), 10.0f);
            EXPECT_EQ(rdf(p + kVelocity + 4), 0.0f);
            EXPECT_EQ(rdf(p + kVelocity + 12), 0.0f);
        } else {
            // Mode 2 would have left 0 here and 4 in the copy's z, so 8 and 5 show the old vectors
            // were kept.
            EXPECT_EQ(rdf(p + kVelocity + 4), 8.0f) << mode;
            EXPECT_EQ(rdf(p + kVelocityCopy + 8), 5.0f) << mode;
        }
    }
}

TEST_F(ProjectileStates, FacingConeIsStrict) {
    // Round values replace the image's constants so the bounds can be hit exactly. A difference
    // beyond 3 either way is brought back by 6: 3.5 becomes -2.5, and its size 2.5 is inside 2.625
    // but not inside 2.5.
    ImagePlanter().f32(0x0017BC7C, 3.0f).f32(0x0018AC58, 0.125f);
    FakeFn angle(0x000189F0, 0);
    double answer = 0;
    // The body captures answer by reference, so each case can change what the one fake returns on
    // the x87 stack.
    angle.args(2).body([&](const FakeCall&) { vavodo_fpush(answer); });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        double angle;
        float heading, width;
        uint32_t inside;
    } cases[] = {
        {1.0, 0.5f, 0.625f, 1}, {1.0, 0.5f, 0.5f, 0},    {1.0, 0.5f, 0.4375f, 0}, {0.0, 0.5f, 0.625f, 1},
        {3.5, 0.0f, 2.625f, 1}, {3.5, 0.0f, 2.5f, 0},    {3.0, 0.0f, 3.0625f, 1}, {3.0, 0.0f, 3.0f, 0},
        {-3.5, 0.0f, 2.625f, 1}, {-3.5, 0.0f, 2.5f, 0},  {-3.0, 0.0f, 3.0625f, 1},
        // 0.1 lies below the planted zero: negated, so any positive width holds it.
        {0.1, 0.0f, 0.0625f, 1}, {0.15, 0.0f, 0.0625f, 0}, {nan, 0.0f, 10.0f, 0},
    };
    const uint32_t pp = heap(16), t = heap(16);
    wrf(pp, 1.0f);
    wrf(pp + 4, 2.0f);
    wrf(t, 4.5f);
    wrf(t + 4, -1.0f);
    for (const auto& c : cases) {
        answer = c.angle;
        const uint32_t eax = GuestCall(0x000D62F0)
                                 .ecx(pp)
                                 .eax(t)
                                 .args({vavodo_bits(c.heading), vavodo_bits(c.width)})
                                 .pops(0)
                                 .result(Result::Eax)
                                 .run()
                                 .eax;
        EXPECT_EQ(eax, c.inside) << c.angle << " " << c.heading << " " << c.width;
        // The two differences run opposite ways: x is 4.5 - 1 = 3.5, target minus origin, while y
        // is 2 - (-1) = 3, origin minus target.
        EXPECT_EQ(angle.calls.back().arg(0), vavodo_bits(3.5f));
        EXPECT_EQ(angle.calls.back().arg(1), vavodo_bits(3.0f));
    }
}

}  // namespace
