// The rebound off a surface and the deflection off a blocking actor.
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <string>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Fixture for the rebound at 0x000D5A40, which takes a surface normal and the fraction of the step
// at which the hit happened. The test calls the guest function directly and reads the results from
// the projectile's fields.
class ProjectileRebound : public ProjectileTest {
protected:
    static float f(uint32_t at) { return rdf(at); }
    // Compares x, y and z with a small tolerance, because normalising leaves rounding errors. w is
    // not covered, so tests check it separately.
    static void expect_vec(uint32_t at, float x, float y, float z, const char* what) {
        EXPECT_NEAR(f(at), x, 1e-5f) << what;
        EXPECT_NEAR(f(at + 4), y, 1e-5f) << what;
        EXPECT_NEAR(f(at + 8), z, 1e-5f) << what;
    }
};

// Incoming along (3, 0, -4) at speed 10 onto a floor: d = (-0.6, 0, 0.8), the
// reflection (0.6, 0, 0.8); divisor 2.5 leaves speed 4.
TEST_F(ProjectileRebound, ReflectsAboutTheNormalAndKeepsSpeedOverTheDivisor) {
    ImagePlanter().f32(0x0018AC34, 0.375f);
    // Types 4 and 26 are put at the point of impact, the others back at the previous position. The
    // neighbours 3, 5, 25 and 27 show that these are two single types and not a range.
    const struct {
        int32_t type;
        bool at_hit;
    } cases[] = {{4, true}, {26, true}, {3, false}, {5, false}, {25, false}, {27, false}};
    for (const auto& c : cases) {
        const uint32_t p = make_projectile(c.type), n = heap(16);
        set_vec(p + kPrevious, 1.0f, 2.0f, 3.0f, 1.0f);
        set_vec(p + kCurrent, 4.0f, 2.0f, -1.0f, 1.0f);
        set_vec(p + kVelocity, 6.0f, 0.0f, -8.0f, 0.0f);
        wrf(p + kRebound, 2.5f);
        set_vec(n, 0.0f, 0.0f, 1.0f, 0.0f);
        // The fraction 0.25 lies on the way from previous to current: x is 1 + 0.25 x 3 = 1.75 and
        // z is 3 - 0.25 x 4 = 2, the point expected for the types placed at the hit.
        GuestCall(0x000D5A40).ecx(p).args({n, std::bit_cast<uint32_t>(0.25f)}).pops(8).result(Result::None).run();
        const std::string what = "type " + std::to_string(c.type);
        // The stored incoming direction points back along the path, previous minus current over
        // its length 5. That is why the reflection is 2 (d . n) n - d, here (0, 0, 1.6) - (-0.6,
        // 0, 0.8).
        expect_vec(p + kIncoming, -0.6f, 0.0f, 0.8f, what.c_str());
        expect_vec(p + kHitNormal, 0.0f, 0.0f, 1.0f, what.c_str());
        expect_vec(p + kReflected, 0.6f, 0.0f, 0.8f, what.c_str());
        if (c.at_hit) {
            expect_vec(p + kCurrent, 1.75f, 2.0f, 2.0f, what.c_str());
            EXPECT_FLOAT_EQ(f(p + kCurrent + 12), 1.0f) << what;
        } else {
            expect_vec(p + kCurrent, 1.0f, 2.0f, 3.0f, what.c_str());
            EXPECT_FLOAT_EQ(f(p + kCurrent + 12), 1.0f) << what;
        }
        expect_vec(p + kVelocity, 2.4f, 0.0f, 3.2f, what.c_str());
        // 0.375 x (r + n) x 4 / 2.5
        expect_vec(p + kVelocityCopy, 0.36f, 0.0f, 1.08f, what.c_str());
    }
}

// Fixture for the deflection at 0x000D5D90. The rebound it ends in is faked here, since the
// fixture above covers it, and so are the random numbers and the rotation, which makes the tilt
// and the nudge predictable. The fakes live for a whole test, so a test with several rows clears
// the logs itself.
class ProjectileDeflection : public ProjectileTest {
protected:
    struct Fakes {
        FakeFn place{0x0016E010, 12}, random{0x000F8980, 0}, react{0x00080690, 24};
        FakeFn rotation{0x00025800, 12}, point{0x0002F710, 8}, rebound{0x000D5A40, 8};
    };
    void SetUp() override {
        ProjectileTest::SetUp();
        fakes_ = std::make_unique<Fakes>();  // after the fixture has cleared the overrides
        vt_ = heap(0x100);
        FakeVtable(vt_).slot(0x28, fakes_->place);
        // The random function returns its result on the floating-point stack, so the fake pushes
        // it there. Draws repeat in the order 0.25, 0.75, 0.125.
        fakes_->random.body([this](const FakeCall&) { vavodo_fpush(draws_[next_++ % 3]); });
        player_ = heap(0x600);
        wr32(0x0043B15C, player_);
        ImagePlanter()
            .f32(0x0018AC34, 0.375f)
            .f32(0x0018AC38, 1.25f)
            .f32(0x0017BC7C, 2.0f)
            .f32(0x004ACF70, 3.0f)
            .f32(0x001743BC, 0.5f);
        fakes_->rotation.args(3);
        // Writes a fixed vector to the output in the first argument. It equals the input expected
        // in the test, so the faked rotation leaves the direction unchanged and the normal can be
        // checked by simple numbers.
        fakes_->point.body([](const FakeCall& c) {
            wrf(c.arg(0), 0.0f);
            wrf(c.arg(0) + 4, 0.6f);
            wrf(c.arg(0) + 8, 0.8f);
            wrf(c.arg(0) + 12, 1.0f);
        });
        // State and divisor are checked inside the call because the rebound reads the divisor:
        // setting it afterwards would leave the speed computed from an old value. The normal is
        // copied here for the same reason of timing, as the pointer may not hold it once the
        // deflection returns.
        fakes_->rebound.body([this](const FakeCall& c) {
            EXPECT_EQ(rd32(c.ecx + kState), 2u);
            EXPECT_FLOAT_EQ(rdf(c.ecx + kRebound), 1.5f);
            normal_ = {rdf(c.arg(0)), rdf(c.arg(0) + 4), rdf(c.arg(0) + 8)};
        });
    }
    void TearDown() override {
        fakes_.reset();
        ProjectileTest::TearDown();
    }
    // The velocity has length 5, so its reversed direction is exactly (0, 0.6, 0.8). Current and
    // display differ by 1 on each axis, which shows which of the two a call was given. The spin of
    // 7 is a value the deflection never computes here, so an untouched field is easy to see.
    uint32_t make_blocked(uint32_t owner) {
        const uint32_t p = make_projectile(14, vt_);
        wr32(p + game_object::kHolder, owner);
        set_vec(p + kCurrent, 10.0f, 20.0f, 30.0f, 1.0f);
        set_vec(p + kDisplay, 11.0f, 21.0f, 31.0f, 1.0f);
        set_vec(p + kVelocity, 0.0f, -3.0f, -4.0f, 0.0f);
        wrf(p + kSpinRate, 7.0f);
        return p;
    }
    uint32_t vt_ = 0, player_ = 0;
    double draws_[3] = {0.25, 0.75, 0.125};
    int next_ = 0;
    std::array<float, 3> normal_{};
    std::unique_ptr<Fakes> fakes_;
};

TEST_F(ProjectileDeflection, SpentOrHeavyPlayerShotsStopEarly) {
    const uint32_t actor = heap(0x600);
    // There are two early exits. A player's shot that is both heavy and notifying leaves with
    // kSpent cleared and its spin kept, even if it came in spent. Failing that, a shot already
    // spent only loses its spin. The last two rows each drop one of the conditions and fall
    // through to the second exit.
    const struct {
        const char* name;
        bool player_owner, heavy, notify, spent;
        uint8_t spent_after;
        float spin_after;
    } cases[] = {
        {"player's heavy notifying shot: unspent", true, true, true, true, 0, 7.0f},
        {"player's heavy notifying shot, not yet spent", true, true, true, false, 0, 7.0f},
        {"spent: spin stops", false, true, true, true, 1, 0.0f},
        {"player's heavy shot without notify, spent", true, true, false, true, 1, 0.0f},
        {"player's notifying shot, not heavy, spent", true, false, true, true, 1, 0.0f},
    };
    for (const auto& c : cases) {
        const uint32_t p = make_blocked(c.player_owner ? player_ : heap(0x600));
        wr8(p + kHeavy, c.heavy);
        wr8(p + kNotify, c.notify);
        wr8(p + kSpent, c.spent);
        GuestCall(0x000D5D90).ecx(p).args({actor}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd8(p + kSpent), c.spent_after) << c.name;
        EXPECT_FLOAT_EQ(rdf(p + kSpinRate), c.spin_after) << c.name;
        EXPECT_EQ(rd32(p + kState), 0u) << c.name;
    }
    // The logs are not cleared between rows, so these zeros hold for all of them together.
    EXPECT_EQ(fakes_->place.calls.size(), 0u);
    EXPECT_EQ(fakes_->react.calls.size(), 0u);
    EXPECT_EQ(fakes_->rebound.calls.size(), 0u);
}

TEST_F(ProjectileDeflection, TurnsTheShotBackTiltedAndNudged) {
    // The single repeated sound needs both the 0x200 flag and a matching kind. Each of the other
    // rows fails one of the two and gets the three different sounds.
    const struct {
        const char* name;
        uint32_t flags;
        int32_t kind;
        uint32_t sounds[3];
    } cases[] = {
        {"armoured actor", 0x200, 79, {221, 221, 221}},
        {"other actor", 0x200, 78, {171, 172, 173}},
        {"armoured kind without the actor bit", 0x000, 4, {171, 172, 173}},
    };
    for (const auto& c : cases) {
        // Starts the draws again at 0.25, so each row sees the same tilt and nudge.
        next_ = 0;
        fakes_->place.calls.clear();
        const uint32_t actor = heap(0x600);
        wr32(actor + 0x124, c.flags);
        wr32(actor + 0x2F0, static_cast<uint32_t>(c.kind));
        const uint32_t p = make_blocked(player_);  // the player's shot, neither heavy nor notifying
        // Heavy by itself does not take the early exit for the player's shot, so the full
        // deflection runs.
        wr8(p + kHeavy, 1);
        GuestCall(0x000D5D90).ecx(p).args({actor}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd8(p + kSpent), 1) << c.name;
        ASSERT_EQ(fakes_->place.calls.size(), 2u) << c.name;
        EXPECT_EQ(fakes_->place.calls[0].ecx, p);
        EXPECT_EQ(fakes_->place.calls[0].arg(0), std::bit_cast<uint32_t>(11.0f));
        EXPECT_EQ(fakes_->place.calls[0].arg(1), std::bit_cast<uint32_t>(21.0f));
        EXPECT_EQ(fakes_->place.calls[0].arg(2), std::bit_cast<uint32_t>(31.0f));
        // The actor receives the display point as it was before the nudge, with w set to 1.
        EXPECT_FLOAT_EQ(rdf(actor + 0x480), 11.0f);
        EXPECT_FLOAT_EQ(rdf(actor + 0x488), 31.0f);
        EXPECT_FLOAT_EQ(rdf(actor + 0x48C), 1.0f);
        const FakeCall& r = fakes_->react.calls.back();
        EXPECT_EQ(r.ecx, actor);
        EXPECT_EQ(r.arg(0), 0u);
        EXPECT_EQ(r.arg(1), 90u);
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(r.arg(2 + k), c.sounds[k]) << c.name;
        EXPECT_EQ(r.arg(5), 0u);
        // Angles pi' (r - c): 2 (0.25 - 0.375), 2 (0.75 - 0.375), 0 about the identity.
        const FakeCall& rot = fakes_->rotation.calls.back();
        EXPECT_FLOAT_EQ(std::bit_cast<float>(rot.arg(0)), -0.25f);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(rot.arg(1)), 0.75f);
        EXPECT_EQ(rot.arg(2), 0u);
        const FakeCall& pt = fakes_->point.calls.back();
        EXPECT_EQ(pt.ecx, rot.ecx);
        EXPECT_FLOAT_EQ(rdf(pt.arg(1)), 0.0f);
        EXPECT_FLOAT_EQ(rdf(pt.arg(1) + 4), 0.6f);  // -velocity normalised
        EXPECT_FLOAT_EQ(rdf(pt.arg(1) + 8), 0.8f);
        const FakeCall& rb = fakes_->rebound.calls.back();
        EXPECT_EQ(rb.ecx, p);
        EXPECT_EQ(rb.arg(1), std::bit_cast<uint32_t>(0.9f));
        // The rotated direction is passed straight on as the rebound's surface normal: the shot is
        // turned back as if it had struck a surface facing its own path, tilted by the random
        // angles.
        EXPECT_EQ(rb.arg(0), pt.arg(0));
        EXPECT_FLOAT_EQ(normal_[1], 0.6f);
        // Nudge (2 r1, 2 (r2 - c), 2 (r3 - c), [unit]).
        EXPECT_FLOAT_EQ(rdf(p + kCurrent), 10.5f) << c.name;
        EXPECT_FLOAT_EQ(rdf(p + kCurrent + 4), 20.75f);
        EXPECT_FLOAT_EQ(rdf(p + kCurrent + 8), 29.5f);
        EXPECT_FLOAT_EQ(rdf(p + kCurrent + 12), 2.25f);
        EXPECT_FLOAT_EQ(rdf(p + kDisplay), 11.5f);
        EXPECT_FLOAT_EQ(rdf(p + kDisplay + 12), 2.25f);
        EXPECT_EQ(fakes_->place.calls[1].arg(0), std::bit_cast<uint32_t>(11.5f));
        EXPECT_EQ(fakes_->place.calls[1].arg(1), std::bit_cast<uint32_t>(21.75f));
        EXPECT_EQ(fakes_->place.calls[1].arg(2), std::bit_cast<uint32_t>(30.5f));
        EXPECT_FLOAT_EQ(rdf(p + kSpinRate), 1.5f);
        // Exactly three numbers are drawn, before the rotation, and the first two serve both the
        // tilt and the nudge. place frames the sequence: once at the old display point and again
        // at the nudged one after the rebound.
        EXPECT_EQ(call_order({&fakes_->place, &fakes_->react, &fakes_->random, &fakes_->rotation, &fakes_->point, &fakes_->rebound}),
                  (std::vector<uint32_t>{0x0016E010, 0x00080690, 0x000F8980, 0x000F8980, 0x000F8980, 0x00025800,
                                         0x0002F710, 0x000D5A40, 0x0016E010}));
        // Together with the place log cleared at the top of the loop, this gives the next row
        // empty logs while keeping the fakes' bodies from SetUp.
        fakes_->react.calls.clear();
        fakes_->random.calls.clear();
        fakes_->rotation.calls.clear();
        fakes_->point.calls.clear();
        fakes_->rebound.calls.clear();
    }
}

}  // namespace
