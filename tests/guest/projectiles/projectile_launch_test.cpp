// The launch set-ups and the ballistic velocity solve: what each writes, the
// vertical speed given or solved, the default aim point, the fixed flight
// time of type 24, the player's long shots, a launch without horizontal
// speed, and the scripted form's differences.
#include <cmath>
#include <string>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Address of the word that holds the player's object; a launch counts as the player's when the
// projectile's holder equals it.
constexpr uint32_t kPlayer = 0x0043B15C;
// Planted image constants (none at its image value).
constexpr float kZeroC = 0.25f, kAimDrop = 1.5f, kUnitC = 1.125f, kLongShotC = 0.75f, kGravityK = 0.375f,
                kPitchA = 1.75f, kPitchB = 0.5f;
// Planted as a double, unlike the constants above. The velocity solve compares the size of its
// time with it, whatever the sign.
constexpr double kSmallest = 0.0625;

// Each launch runs against a fixed type record and four tables whose entries name their table and
// type. The record lookup, the first arc step, the vtable call that receives the tail point and
// the angle routine are fakes, so a test sees both the fields written and the values passed on.
// Expected results are computed from the planted constants, which makes a term visible even where
// the real constant would be 0 or 1.
class ProjectileLaunch : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        // Planting has to precede any launch, since the expected values use these constants. A
        // test may plant one of them again, as the threshold check does.
        ImagePlanter()
            .f32(0x0018AC58, kZeroC)
            .f32(0x00170444, kAimDrop)
            .f32(0x0018AC38, kUnitC)
            .f32(0x001743B0, kLongShotC)
            .f32(0x0018AC34, kGravityK)
            .f32(0x001707E0, kPitchA)
            .f32(0x001702FC, kPitchB)
            .f64(0x00170788, kSmallest);
        record_ = heap(64);
        wrf(record_ + type_record::kGravity, 20.0f);
        wrf(record_ + type_record::kLength, 3.0f);
        wrf(record_ + type_record::kRange, 60.0f);
        wrf(record_ + type_record::kLifetime, 4.5f);
        wrf(record_ + type_record::kRebound, 2.5f);
        wrf(record_ + type_record::kCopy1C, 1.5f);
        wrf(record_ + type_record::kCopy20, 2.25f);
        wr32(record_ + type_record::kCopy24, 0x24);
        lookup_ = std::make_unique<FakeFn>(0x0006D690, 0);
        // Type 99 stands for a type without a record; every other type shares record_, so
        // differences between types come from the launch code and not from the data.
        lookup_->args(1).body([this](const FakeCall& c) { g_eax = c.arg(0) == 99 ? 0 : record_; });
        arc_ = std::make_unique<FakeFn>(0x000D6530, 4);
        // The launch hands on the result of its first arc step, so 0x5151 in eax shows that it ran
        // to the end.
        arc_->returns_eax(0x5151);
        tail_ = std::make_unique<FakeFn>(0x0016E000, 4);
        angle_ = std::make_unique<FakeFn>(0x000189F0, 0);
        // The angle comes back on the x87 stack, not in eax. 0.4375 is exact in a float, so the
        // stored pitch can be compared for equality.
        angle_->args(2).body([](const FakeCall&) { vavodo_fpush(0.4375); });
        vt_ = heap(0x80);
        FakeVtable(vt_).slot(0x64, *tail_);
        // Entries run from type 0 to 26. 0xD07, for example, can only be table D at type 7, so a
        // wrong table or index shows at once.
        for (uint32_t type = 0; type <= 26; type++) {
            wr32(kTableA + 4 * type, 0xA00 + type);
            wr32(kTableB + 4 * type, 0xB00 + type);
            wr32(kTableC + 4 * type, 0xC00 + type);
            wr32(kTableD + 4 * type, 0xD00 + type);
        }
    }
    void TearDown() override {
        lookup_.reset();
        arc_.reset();
        tail_.reset();
        angle_.reset();
        ProjectileTest::TearDown();
    }
    uint32_t vec(float x, float y, float z, float w) {
        const uint32_t v = heap(16);
        wrf(v, x);
        wrf(v + 4, y);
        wrf(v + 8, z);
        wrf(v + 12, w);
        return v;
    }
    // A projectile left from an earlier flight.
    uint32_t used_projectile() {
        const uint32_t p = make_projectile(5, vt_);
        wr32(p + kState, 2);
        wr8(p + kDead, 1);
        wr8(p + kSpent, 1);
        wr8(p + kHeavy, 1);
        wr8(p + kNotify, 1);
        wr32(p + kTrail, 77);
        wrf(p + kAge, 3.0f);
        wrf(p + kLifeClock, 3.0f);
        wrf(p + kStillTime, 1.0f);
        wr32(p + kRider, 0x1234);
        wr32(p + kCatcher, 0x5678);
        return p;
    }
    // The five argument words make up the 20 bytes popped. An aim of 0 asks for the default aim
    // point.
    uint32_t ordinary(uint32_t p, uint32_t start, uint32_t aim, uint32_t v, int32_t type, uint32_t target = 0) {
        return GuestCall(0x000D9460)
            .ecx(p)
            .args({start, aim, v, static_cast<uint32_t>(type), target})
            .pops(20)
            .result(Result::Eax)
            .run()
            .eax;
    }
    uint32_t record_ = 0, vt_ = 0;
    std::unique_ptr<FakeFn> lookup_, arc_, tail_, angle_;
};

// Sums in double and rounds to float once, at the end; rounding each step could miss the exact
// comparisons by a bit.
float len3(double x, double y, double z) {
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

// The offset from start to aim is (0, 30, 40), so the distance is 50. With h near 10.003 the
// flight time is about 4.998, and the vertical speed is 8.002 for the climb plus 49.984 against
// gravity, about 57.99.
TEST_F(ProjectileLaunch, OrdinaryLaunchWritesTheArc) {
    const uint32_t p = used_projectile();
    const uint32_t start = vec(1.0f, 2.0f, 3.0f, 1.0f), aim = vec(1.0f, 32.0f, 43.0f, 1.0f);
    const uint32_t v = vec(0.0f, 10.0f, kZeroC, 0.0f);  // z equal to the planted zero: no vertical speed given
    EXPECT_EQ(ordinary(p, start, aim, v, 7, 0x4444), 0x5151u);
    EXPECT_EQ(rd32(p + kTarget), 0x4444u);
    EXPECT_EQ(rd32(p + kType), 7u);
    EXPECT_EQ(rd32(p + kRider), 0u);
    EXPECT_EQ(rd32(p + kCatcher), 0u);
    EXPECT_EQ(rd32(p + kRecord), record_);
    EXPECT_EQ(rdf(p + kVelocity + 8), kZeroC) << "the whole velocity kept";
    EXPECT_EQ(rdf(p + kVelocityCopy + 4), 10.0f);
    // The planted zero stays in the velocity's z and so counts in the length: sqrt(100 + 0.0625),
    // slightly above 10.
    const float h = len3(0, 10, kZeroC);
    EXPECT_EQ(rdf(p + kHorizontalSpeed), h);
    EXPECT_EQ(rdf(p + kGravity), 20.0f);
    EXPECT_EQ(rdf(p + kLength), 3.0f);
    EXPECT_EQ(rdf(p + kRange), 60.0f);
    EXPECT_EQ(rdf(p + kLifetime), 4.5f);
    EXPECT_EQ(rd32(p + kCopy3D8), 0x24u);
    EXPECT_EQ(rdf(p + kRebound), 2.5f);
    EXPECT_EQ(rdf(p + kCopy4A8), 1.5f);
    EXPECT_EQ(rdf(p + kCopy4AC), 2.25f);
    EXPECT_EQ(rdf(p + kAim + 8), 43.0f);
    EXPECT_FLOAT_EQ(rdf(p + kFlightTime), 50.0f / h);  // the 30-40-50 triangle
    EXPECT_FLOAT_EQ(rdf(p + kVerticalSpeed), h * 40.0 / 50.0 + 20.0 * 50.0 / (2.0 * h));
    EXPECT_EQ(rdf(p + kOpacity), 1.0f);
    EXPECT_EQ(rdf(p + kCurrent + 4), 2.0f);
    // Tail: start - 2 x length x unit(V).
    const double n = std::sqrt(100.0 + kZeroC * kZeroC);
    EXPECT_FLOAT_EQ(rdf(p + kPrevious + 4), 2.0f - 6.0 * 10.0 / n);
    EXPECT_FLOAT_EQ(rdf(p + kPrevious + 8), 3.0f - 6.0 * kZeroC / n);
    ASSERT_EQ(tail_->calls.size(), 1u);
    EXPECT_EQ(tail_->calls[0].ecx, p);
    EXPECT_EQ(tail_->calls[0].arg(0), p + kPrevious);
    const double vz = rdf(p + kVerticalSpeed);
    ASSERT_EQ(angle_->calls.size(), 1u);
    const double a = kPitchA, b = kPitchB, hd = h;  // the x87 sums, rounded once as pushed
    // The vertical part comes first and the horizontal part second. Both are scaled by 1.75 - 0.5
    // = 1.25, but the product is written as two terms to match the order of the sums.
    EXPECT_EQ(angle_->calls[0].arg(0), vavodo_bits(static_cast<float>(a * vz - b * vz)));
    EXPECT_EQ(angle_->calls[0].arg(1), vavodo_bits(static_cast<float>(a * hd - b * hd)));
    EXPECT_EQ(rdf(p + kPitch), 0.4375f);
    EXPECT_EQ(rd32(p + kState), 0u);
    EXPECT_EQ(rd32(p + kAge), 0u);
    EXPECT_EQ(rd8(p + kDead), 0u);
    // The bytes are unsigned, so their sum is 0 only when all three are cleared.
    EXPECT_EQ(rd8(p + kSpent) + rd8(p + kHeavy) + rd8(p + kNotify), 0u);
    EXPECT_EQ(rd32(p + kTrail), 0u);
    EXPECT_EQ(rd32(p + kEntryA), 0xA07u);
    EXPECT_EQ(rd32(p + kEntryB), 0xB07u);
    EXPECT_EQ(rd32(p + kEntryC), 0xC07u);
    EXPECT_EQ(rd32(p + kEntryD), 0xD07u);
    EXPECT_EQ(rd32(p + kLifeClock), 0u);
    EXPECT_EQ(rd32(p + kStillTime), 0u);
    // The mark for the still time starts at the launch point, whose z is 3.
    EXPECT_EQ(rdf(p + kStillMark + 8), 3.0f);
    ASSERT_EQ(arc_->calls.size(), 1u);
    EXPECT_EQ(arc_->calls[0].ecx, p);
    // The first arc step uses a tiny time instead of 0, compared here by its bits.
    EXPECT_EQ(arc_->calls[0].arg(0), vavodo_bits(1e-6f));
}

// Each case launches from the origin at a level aim, so the height term drops out. For aim_y 40
// the time is about 4.0: the formula gives 20 x 40 / 20.006 = 39.99, the long-shot rule 0.375 x 20
// x 3.999 = 29.99, far enough apart to tell which one ran.
TEST_F(ProjectileLaunch, VerticalSpeedAimAndFlightTimeCases) {
    const struct {
        const char* name;
        int32_t type;
        bool player;
        float vz;      // the caller's vertical component
        bool aim;
        float aim_y;   // aim at (0, aim_y, 0, 1) from the origin
        float expect_t;  // < 0: d / h
        const char* vertical;  // "given", "formula", "long", "zero"
    } cases[] = {
        {"nonzero z given", 7, false, 6.0f, true, 40.0f, -1, "given"},
        {"formula", 7, false, kZeroC, true, 40.0f, -1, "formula"},
        {"type 24: its lifetime", 24, false, 6.0f, true, 40.0f, 4.5f, "given"},
        {"arrow 13, long", 13, true, kZeroC, true, 40.0f, -1, "long"},
        {"arrow 23, long", 23, true, kZeroC, true, 40.0f, -1, "long"},
        {"type 12 is no arrow", 12, true, kZeroC, true, 40.0f, -1, "formula"},
        {"arrow 13 of another owner", 13, false, kZeroC, true, 40.0f, -1, "formula"},
        {"arrow 13, short: at the threshold", 13, true, kZeroC, true, 7.5f, -1, "formula"},
    };
    for (const auto& c : cases) {
        const uint32_t owner = heap(0x200);
        // For another owner the player word points 8 bytes past the holder, so it is nonzero but
        // never equal.
        wr32(kPlayer, c.player ? owner : owner + 8);
        const uint32_t p = used_projectile();
        wr32(p + game_object::kHolder, owner);
        const uint32_t start = vec(0, 0, 0, 1), aim = vec(0, c.aim_y, 0, 1);
        // Horizontal speed 10 (the given z is cleared before the length).
        const uint32_t v = vec(0, 10.0f, c.vz, 0);
        ordinary(p, start, aim, v, c.type);
        // A given z is moved out to the vertical speed and leaves exactly 10; the planted zero
        // stays in and gives about 10.003.
        const float h = c.vz == kZeroC ? len3(0, 10, kZeroC) : 10.0f;
        EXPECT_EQ(rdf(p + kHorizontalSpeed), h) << c.name;
        const float t = rdf(p + kFlightTime);
        if (c.expect_t >= 0) {
            EXPECT_EQ(t, c.expect_t) << c.name;
        } else {
            EXPECT_FLOAT_EQ(t, c.aim_y / h) << c.name;
        }
        const std::string kind = c.vertical;
        const float vz = rdf(p + kVerticalSpeed);
        if (kind == "given") {
            EXPECT_EQ(vz, c.vz) << c.name;
            EXPECT_EQ(rdf(p + kVelocity + 8), 0.0f) << c.name;
        } else if (kind == "long") {
            EXPECT_FLOAT_EQ(vz, (kGravityK * 20.0 * t * t + 0.0) / t) << c.name;
        } else {
            EXPECT_FLOAT_EQ(vz, 0.0 + 20.0 * c.aim_y / (2.0 * h)) << c.name;
        }
    }
    // At the threshold the short-shot rule holds: 7.5 / h lies below 0.75 here;
    // just above it the long rule takes over.
    const float h = len3(0, 10, kZeroC);
    // The threshold is moved onto the flight time of the 7.5 shot, so that equality itself is
    // tested. At 7.5 the formula gives about 7.50; at 7.6 the long rule gives about 5.70 where the
    // formula would give 7.60.
    ImagePlanter().f32(0x001743B0, 7.5f / h);
    const uint32_t owner = heap(0x200);
    wr32(kPlayer, owner);
    for (const float aim_y : {7.5f, 7.6f}) {
        const uint32_t p = used_projectile();
        wr32(p + game_object::kHolder, owner);
        ordinary(p, vec(0, 0, 0, 1), vec(0, aim_y, 0, 1), vec(0, 10.0f, kZeroC, 0), 13);
        const double t = rdf(p + kFlightTime);
        const double expect = aim_y == 7.5f ? 20.0 * aim_y / (2.0 * h) : kGravityK * 20.0 * t;
        EXPECT_FLOAT_EQ(rdf(p + kVerticalSpeed), expect) << aim_y;
    }
}

// The aim becomes (37, 50, 1.5, 29.875): one range of 60 along the horizontal direction, then
// lowered by the aim drop. The w runs through the same sum, less the planted unit.
TEST_F(ProjectileLaunch, DefaultAimPointLiesOneRangeAhead) {
    const uint32_t p = used_projectile();
    ordinary(p, vec(1, 2, 3, 1), 0, vec(6.0f, 8.0f, 5.0f, 0.5f), 7);
    // The horizontal velocity (6, 8, 0, 0.5) normalised over x, y, z: (0.6, 0.8, 0).
    EXPECT_FLOAT_EQ(rdf(p + kAim), 1.0f + 0.6f * 60.0f);
    EXPECT_FLOAT_EQ(rdf(p + kAim + 4), 2.0f + 0.8f * 60.0f);
    EXPECT_EQ(rdf(p + kAim + 8), 3.0f - kAimDrop);
    EXPECT_EQ(rdf(p + kAim + 12), 1.0f + 0.5f * 60.0f - kUnitC);
    // Exactly 6 means that the range itself is divided by h. The distance to the lowered point,
    // about 60.02, would give a little more.
    EXPECT_EQ(rdf(p + kFlightTime), 6.0f) << "range / h = 60 / 10";
}

// Type, target, start and velocity are written before the record is looked up, so they change even
// though the launch then returns 0 and leaves the state and the dead byte as they were.
TEST_F(ProjectileLaunch, NoRecordStopsAfterTheVelocity) {
    const uint32_t p = used_projectile();
    EXPECT_EQ(ordinary(p, vec(1, 2, 3, 1), 0, vec(0, 10, 6, 0), 99, 0x77), 0u);
    EXPECT_EQ(rd32(p + kType), 99u);
    EXPECT_EQ(rd32(p + kTarget), 0x77u);
    EXPECT_EQ(rdf(p + kStart + 8), 3.0f);
    EXPECT_EQ(rdf(p + kVerticalSpeed), 6.0f);
    EXPECT_EQ(rd32(p + kRecord), 0u);
    EXPECT_EQ(rd32(p + kState), 2u) << "nothing else set";
    EXPECT_EQ(rd8(p + kDead), 1u);
    EXPECT_EQ(arc_->calls.size() + tail_->calls.size(), 0u);
}

// A launch straight up, or at its own start, has no arc to solve: flight
// time 0 (the first arc step ends it), logged.
TEST_F(ProjectileLaunch, NoHorizontalSpeedFliesNoArc) {
    {
        // Capturing has to start before the launch and ends when the text is fetched.
        testing::internal::CaptureStderr();
        const uint32_t p = used_projectile();
        ordinary(p, vec(0, 0, 0, 1), vec(0, 0, 30, 1), vec(0, 0, 12.0f, 0), 7);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[PROJ] launch of type 7 with no horizontal speed"), std::string::npos) << log;
        EXPECT_EQ(rdf(p + kFlightTime), 0.0f);
        EXPECT_EQ(rdf(p + kVerticalSpeed), 12.0f);
        EXPECT_EQ(arc_->calls.size(), 1u);
    }
    // Here h is not 0 but the distance is: the time is 0 / h = 0, and the formula's height term
    // would divide 0 by 0.
    const uint32_t p = used_projectile();
    ordinary(p, vec(5, 5, 5, 1), vec(5, 5, 5, 1), vec(0, 10.0f, kZeroC, 0), 8);
    EXPECT_EQ(rdf(p + kFlightTime), 0.0f);
    EXPECT_EQ(rdf(p + kVerticalSpeed), 0.0f) << "no NaN from 0 / 0";
}

// The owner is told only when the projectile is in state 3 and the owner has class flag 0x100.
// 0xFEFF sets the other fifteen low bits, so none of those can stand in for it. The launch itself
// goes ahead in all four cases.
TEST_F(ProjectileLaunch, AttachedProjectileIsLetGo) {
    FakeFn let_go(0x000860C0, 4);
    for (const uint32_t flags : {0x100u, 0xFEFFu}) {
        for (const int32_t state : {3, 2}) {
            const uint32_t owner = heap(0x200);
            wr32(owner + game_object::kClassFlags, flags);
            const uint32_t p = used_projectile();
            wr32(p + kState, static_cast<uint32_t>(state));
            wr32(p + game_object::kHolder, owner);
            const size_t before = let_go.calls.size();
            ordinary(p, vec(0, 0, 0, 1), vec(0, 40, 0, 1), vec(0, 10, 6, 0), 7);
            const bool told = state == 3 && flags == 0x100u;
            ASSERT_EQ(let_go.calls.size(), before + (told ? 1 : 0)) << flags << " " << state;
            if (told) {
                EXPECT_EQ(let_go.calls.back().ecx, owner);
                EXPECT_EQ(let_go.calls.back().arg(0), p);
            }
            EXPECT_EQ(rd32(p + kState), 0u);
        }
    }
}

// The caller gives a time of 2 and a gravity of 8 in place of a velocity. The solve yields
// (-0.1875, 16.6875, 28.5); the z part moves to the vertical speed and is cleared in the stored
// velocity.
TEST_F(ProjectileLaunch, ScriptedLaunchSolvesTheVelocity) {
    const uint32_t p = used_projectile();
    const uint32_t start = vec(1, 2, 3, 1), aim = vec(1, 32, 43, 1);
    const uint32_t esi = 0x0BADF00D;
    g_esi = esi;
    const uint32_t eax = GuestCall(0x000D99B0)
                             .ecx(p)
                             .args({start, aim, vavodo_bits(2.0f), vavodo_bits(8.0f), 9, 0x66})
                             .pops(24)
                             .result(Result::Eax)
                             .run()
                             .eax;
    EXPECT_EQ(eax, 0x5151u);
    // The caller's esi must survive, although the velocity solve tested below takes its origin in
    // that register.
    EXPECT_EQ(g_esi, esi);
    EXPECT_EQ(rd32(p + kType), 9u);
    EXPECT_EQ(rd32(p + kTarget), 0x66u);
    // W = (Δ x U / t - H x Z x t, ..., Δz x U / t + H x g x t).
    const float wy = static_cast<float>(30.0 * kUnitC / 2.0 - kGravityK * kZeroC * 2.0);
    const float wz = static_cast<float>(40.0 * kUnitC / 2.0 + kGravityK * 8.0 * 2.0);
    EXPECT_EQ(rdf(p + kVelocity + 4), wy);
    EXPECT_EQ(rdf(p + kVelocity + 8), 0.0f);
    EXPECT_EQ(rdf(p + kVerticalSpeed), wz);
    EXPECT_EQ(rdf(p + kGravity), 8.0f) << "the argument, not the record's";
    const float h = len3(rdf(p + kVelocity), wy, 0);
    EXPECT_EQ(rdf(p + kHorizontalSpeed), h);
    // The flight time is worked out again as distance over horizontal speed, about 3.0, and is not
    // the 2 passed in.
    EXPECT_FLOAT_EQ(rdf(p + kFlightTime), 50.0f / h);
    // The tail lies behind the start along the line to the aim point (0, 0.6, 0.8).
    EXPECT_FLOAT_EQ(rdf(p + kPrevious + 4), 2.0f - 6.0f * 0.6f);
    EXPECT_FLOAT_EQ(rdf(p + kPrevious + 8), 3.0f - 6.0f * 0.8f);
    EXPECT_EQ(rd8(p + kSpent), 1u) << "kept from the earlier flight";
    EXPECT_EQ(rd8(p + kHeavy), 1u);
    EXPECT_EQ(rd8(p + kNotify), 0u);
    EXPECT_EQ(rd32(p + kEntryD), 0xD09u);
}

// The limit itself still counts as enough time, and a negative time is judged by its size. At t =
// 0.0625 the offsets (1, 2, 3, 4) give a z of 54 + 0.234 and a w of 72 - 0.023.
TEST_F(ProjectileLaunch, BallisticVelocityBelowTheSmallestTimeIsZero) {
    const struct {
        float t;
        bool moves;
    } cases[] = {{0.0625f, true}, {0.06249999f, false}, {-0.06249999f, false}, {-0.0625f, true}, {0.0f, false}};
    for (const auto& c : cases) {
        // The output starts as all nines, so a component the solve skips can be told from one it
        // sets to 0.
        const uint32_t w = vec(9, 9, 9, 9), origin = vec(1, 1, 1, 1), aim = vec(2, 3, 4, 5);
        g_esi = origin;
        const GuestCallResult r = GuestCall(0x000D6130)
                                      .ecx(w)
                                      .edx(aim)
                                      .args({vavodo_bits(c.t), vavodo_bits(10.0f)})
                                      .pops(0)
                                      .result(Result::Eax)
                                      .run();
        if (!c.moves) {
            EXPECT_EQ(r.eax, 0u) << c.t;
            // With too little time x, y and z are set to 0, but w keeps its old value, so a caller
            // cannot count on w being written.
            EXPECT_EQ(rdf(w) + rdf(w + 4) + rdf(w + 8), 0.0f) << c.t;
            EXPECT_EQ(rdf(w + 12), 9.0f) << "w untouched";
            continue;
        }
        const double t = c.t;
        EXPECT_EQ(rdf(w), static_cast<float>(1.0 * kUnitC / t - kGravityK * kZeroC * t)) << c.t;
        EXPECT_EQ(rdf(w + 4), static_cast<float>(2.0 * kUnitC / t - kGravityK * kZeroC * t)) << c.t;
        EXPECT_EQ(rdf(w + 8), static_cast<float>(3.0 * kUnitC / t + kGravityK * 10.0 * t)) << c.t;
        EXPECT_EQ(rdf(w + 12), static_cast<float>(4.0 * kUnitC / t - kGravityK * t)) << c.t;
        // On success eax holds the bits of the z component, the counterpart of the 0 returned
        // above.
        EXPECT_EQ(r.eax, rd32(w + 8));
    }
}

}  // namespace
