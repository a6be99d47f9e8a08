// The look-at solver (the aim frame's rows, the local frame's products, the
// window and the clamp, the zero turn), the turn limiter, the pose records
// and the bounds copy.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "library_fakes.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;
namespace la = anim::look_at;

namespace VAVODO_TEST_FILE {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// kZero stands where the code compares with or copies its zero constant; being 0.125, it can be
// told apart from a true zero.
constexpr float kK = 2.0f, kZero = 0.125f, kDown = -1.5f;
// Doubling a float only changes its exponent, so the products with kK equal the literals 0.5f,
// 0.7f, -0.6f and -0.4f exactly and the clamp can be checked with EXPECT_EQ.
constexpr float kHighYZ = 0.25f, kHighX = 0.35f, kLowYZ = -0.3f, kLowX = -0.2f;  // times K: 0.5, 0.7, -0.6, -0.4

struct V3 {
    double x, y, z;
};
// Widens to double, so the dot and cross products built on it add almost no rounding of their own
// to the guest's floats.
V3 row(uint32_t p) { return {rdf(p), rdf(p + 4), rdf(p + 8)}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross3(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The solver runs against fakes that both record and steer it. The frame products and inverses are
// observed by address, while the axis and angle that reach the window and clamp come from axis_
// and angle_, whatever matrix was built. The last fakes leave the axis and angle in out_, where a
// test reads what the solver decided.
class LookAtSolver : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .roles()
            .f32(0x201178, kK)
            .f32(0x170334, kDown)
            .f32(0x1707A4, kHighYZ)
            .f32(0x1707A8, kHighX)
            .f32(0x1707AC, kLowYZ)
            .f32(0x1707B0, kLowX);
        bench_ = std::make_unique<ModelBench>(heap(0x4000), 0x4000);
        AnimationSetPlan own;
        own.parts = 2;
        // The window's bounds of -0.5 and 0.5, times kK, give the limits -1 and 1 that
        // WindowAndClamp probes.
        own.look_at = LookAtPlan{{-0.5f, -0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, 0.25f, 0, 2};
        own.animations = {AnimationPlan{}};
        bench_->build_set(own);
        const ModelBench::Owned o = bench_->owned_model(0);
        model_ = o.model;
        node_ = o.node;
        owner_ = o.owner;
        // The aiming part's position. With point_ at (2, 3, 1.5) the direction D is (1, 2, 0.5).
        put_anim_vec4(model_ + m::kLookAtPoint, {1.0f, 1.0f, 1.0f, 1.0f});
        world_ = heap(64);
        parent_ = heap(64);
        // Every float is different between the two matrices: the first (1 or 20) tells whose copy
        // was handed to the inverse, and the last (16 or 35) tells whether the original was
        // changed.
        for (uint32_t i = 0; i < 16; i++) {
            wrf(world_ + 4 * i, 1.0f + i);
            wrf(parent_ + 4 * i, 20.0f + i);
        }
        point_ = heap(16);
        put_anim_vec4(point_, {2.0f, 3.0f, 1.5f, 1.0f});
        out_ = heap(16);
        // A sentinel: written() takes any other x as proof that the solver stored a result, and a
        // NaN counts too because it compares unequal to -7.
        put_anim_vec4(out_, {-7, -7, -7, -7});

        // The fakes come after the base set-up, which clears the overrides.
        library_ = std::make_unique<LibraryFakes>();
        // Takes (out, a, b) and forms the whole product before storing, so out may be one of the
        // operands. The order a x b matters: swapping it would turn the frame left-handed.
        cross_ = std::make_unique<FakeFn>(0x0001D840, 0);
        cross_->args(3).body([](const FakeCall& c) {
            const V3 r = cross3(row(c.arg(1)), row(c.arg(2)));
            wrf(c.arg(0), float(r.x));
            wrf(c.arg(0) + 4, float(r.y));
            wrf(c.arg(0) + 8, float(r.z));
            wr32(c.arg(0) + 12, 0);
            g_eax = c.arg(0);
        });
        // A zero vector stays zero instead of becoming NaN; DegenerateFrames depends on this for
        // its vanished rows.
        normalise_ = std::make_unique<FakeFn>(0x000FF0C2, 8);
        normalise_->body([](const FakeCall& c) {
            const V3 v = row(c.arg(1));
            const double n = std::sqrt(dot(v, v));
            for (uint32_t i = 0; i < 3; i++) wrf(c.arg(0) + 4 * i, n > 0 ? float((&v.x)[i] / n) : 0.0f);
            g_eax = c.arg(0);
        });
        vectors_ = std::make_unique<VectorFakes>();
        // Works in place on ecx and does no real inversion: it notes the first float, which
        // identifies the matrix, and leaves 9 in the last one as a mark.
        inverse_ = std::make_unique<FakeFn>(0x00027A30, 0);
        inverse_->body([this](const FakeCall& c) {
            inverted_.push_back(rdf(c.ecx));
            wrf(c.ecx + 60, 9.0f);  // marks the matrix as inverted
        });
        quaternion_ = std::make_unique<FakeFn>(0x000F8200, 4);
        quaternion_->body([this](const FakeCall& c) {
            for (uint32_t i = 0; i < 16; i++) local_[i] = rdf(c.arg(0) + 4 * i);
        });
        // Ignores the conversion's result and returns the test's own angle and axis, so a case can
        // place a value exactly on a limit.
        axis_angle_ = std::make_unique<FakeFn>(0x000F7FA0, 8);
        axis_angle_->body([this](const FakeCall& c) {
            wrf(c.arg(0), angle_);
            for (uint32_t i = 0; i < 3; i++) wrf(c.arg(1) + 4 * i, (&axis_.x)[i]);
        });
        from_axis_ = std::make_unique<FakeFn>(0x000F8340, 8);
        // Stores the axis and angle unconverted, as (x, y, z, angle). The integer copies keep the
        // bits, a NaN's included.
        from_axis_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 3; i++) wr32(c.ecx + 4 * i, rd32(c.arg(1) + 4 * i));
            wr32(c.ecx + 12, c.arg(0));
            g_eax = c.ecx;
        });
        // Has no body, so out_ keeps the axis and angle as stored instead of being scaled to unit
        // length.
        unit_ = std::make_unique<FakeFn>(0x000F83B0, 0);
    }

    void solve() {
        GuestCall(0x00028FF0)
            .ecx(model_)
            .args({world_, parent_, bench_->own().part_records, point_, out_})
            .pops(20)
            .result(Result::None)
            .run();
    }
    // Values 0 to 2 choose the X, Y or Z row along the direction and 3 to 5 the same rows against
    // it. Mode 4 with up 2, for example, puts row 1 along -D and leans row 2 toward +z.
    void set_mode(uint8_t mode, uint8_t up) {
        wr8(bench_->own().look_at + la::kMode, mode);
        wr8(bench_->own().look_at + la::kUp, up);
    }
    bool written() const { return rdf(out_) != -7.0f; }

    std::unique_ptr<ModelBench> bench_;
    uint32_t model_ = 0, node_ = 0, owner_ = 0, world_ = 0, parent_ = 0, point_ = 0, out_ = 0;
    std::unique_ptr<LibraryFakes> library_;
    std::unique_ptr<VectorFakes> vectors_;
    std::unique_ptr<FakeFn> cross_, normalise_, inverse_, quaternion_, axis_angle_, from_axis_, unit_;
    std::vector<float> inverted_;
    float local_[16] = {};
    float angle_ = 1.0f;
    AnimVec4 axis_{0.1f, 0.2f, 0.3f, 0};
};

// Runs the 24 pairs in which the aimed and the following row differ; a pair naming the same row
// twice, such as 1 and 4, cannot define a frame and is tested separately.
TEST_F(LookAtSolver, AimFrameForEveryModeAndSelector) {
    for (uint8_t mode = 0; mode <= 5; mode++) {
        for (uint8_t up = 0; up <= 5; up++) {
            if (mode % 3 == up % 3) continue;
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " up " << int(up));
            // The products gather over the life of the fixture, so they are cleared for the count
            // of 3 and for index 0 to mean this pair's call.
            library_->products.clear();
            set_mode(mode, up);
            solve();
            ASSERT_EQ(library_->products.size(), 3u);
            // The frame F is the first product's left operand.
            const uint32_t f = library_->products[0].arg(1);
            const V3 rows[3] = {row(f), row(f + 16), row(f + 32)};
            for (uint32_t r = 0; r < 3; r++) {
                EXPECT_NEAR(dot(rows[r], rows[r]), 1.0, 1e-6);
                EXPECT_EQ(rdf(f + 16 * r + 12), 0.0f);
                for (uint32_t s = r + 1; s < 3; s++) EXPECT_NEAR(dot(rows[r], rows[s]), 0.0, 1e-6);
            }
            // Right-handed: X x Y along Z.
            EXPECT_NEAR(dot(cross3(rows[0], rows[1]), rows[2]), 1.0, 1e-6);
            // The aimed axis along D = Pt - pos (away for modes 3 to 5).
            const V3 d{1.0, 2.0, 0.5};
            // The cosine between the aimed row and D, whose length is sqrt(5.25). It is 1 or -1
            // only if the row is parallel to D.
            const double along = dot(rows[mode % 3], d) / std::sqrt(dot(d, d));
            EXPECT_NEAR(along, mode <= 2 ? 1.0 : -1.0, 1e-6);
            // The following axis leans toward the reference.
            V3 reference{0, 0, up <= 2 ? 1.0 : -1.0};
            // An aimed X with a following Y takes its reference from the planted constants and not
            // from a plain z axis, so the expected vector carries 0.125 in x and y, and 1.25 or
            // -1.5 in z.
            if (mode % 3 == 0 && up % 3 == 1) reference = {kZero, kZero, up == 1 ? 1.25 : kDown};
            // Only the sign is fixed, since the row is perpendicular to D and so in general not
            // parallel to the reference.
            EXPECT_GT(dot(rows[up % 3], reference), 0.0);
            // Row 3 is the look-at part's position.
            EXPECT_EQ(rdf(f + 48), 1.0f);
            EXPECT_EQ(rdf(f + 56), 1.0f);
            EXPECT_EQ(rdf(f + 60), 1.0f);
            EXPECT_TRUE(written());
        }
    }
}

TEST_F(LookAtSolver, FramesWithoutTheirRowsLeaveROut) {
    // The first two have a selector past 5; the other three name one row twice (Y, Z and X). One
    // sentinel from the set-up serves all of them because none may write.
    const uint8_t pairs[][2] = {{6, 2}, {0, 6}, {1, 4}, {5, 2}, {3, 0}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << int(p[0]) << " " << int(p[1]));
        set_mode(p[0], p[1]);
        solve();
        EXPECT_FALSE(written());
    }
    // Checked once after the loop: the list was never cleared, so it would show a product from any
    // of the five pairs.
    EXPECT_TRUE(library_->products.empty());
}

// With mode 0 and up 2, a point straight above gives D = (0, 0, 5), parallel to the reference, so
// the cross products are zero and only row 0 keeps unit length. With the point at the part D
// itself is zero. In both cases the solver still goes on to its products.
TEST_F(LookAtSolver, DegenerateFrames) {
    struct Case {
        const char* name;
        AnimVec4 point;
        bool primary_zero;
    } cases[] = {
        {"point straight above: the derived rows vanish", {1.0f, 1.0f, 6.0f, 1.0f}, false},
        {"point at the part: every row vanishes", {1.0f, 1.0f, 1.0f, 1.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library_->products.clear();
        set_mode(0, 2);
        put_anim_vec4(point_, c.point);
        solve();
        const uint32_t f = library_->products.at(0).arg(1);
        EXPECT_EQ(dot(row(f + 16), row(f + 16)), 0.0);
        EXPECT_EQ(dot(row(f + 32), row(f + 32)), 0.0);
        EXPECT_EQ(dot(row(f), row(f)), c.primary_zero ? 0.0 : 1.0);
    }
}

// Follows the matrices by address. The frame times the inverted copy of W goes to a local, which
// is the left operand of both later products, one with the inverted copy of E and one with the
// rest inverse. The last product's output is what the quaternion conversion receives.
TEST_F(LookAtSolver, LocalFrameFromInversesAndTheRestInverse) {
    set_mode(0, 2);
    solve();
    // Copies of W and E inverted, never W and E themselves.
    ASSERT_EQ(inverse_->calls.size(), 2u);
    EXPECT_EQ(inverted_[0], 1.0f);
    EXPECT_EQ(inverted_[1], 20.0f);
    // The inverse leaves 9 at this offset, so an untouched 16 here, and 35 in E, show that the
    // work was done on copies.
    EXPECT_EQ(rdf(world_ + 60), 16.0f);
    EXPECT_EQ(rdf(parent_ + 60), 35.0f);
    const auto& p = library_->products;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].arg(2), inverse_->calls[0].ecx);
    EXPECT_EQ(p[1].arg(1), p[0].arg(0));
    EXPECT_EQ(p[1].arg(2), inverse_->calls[1].ecx);
    EXPECT_EQ(p[2].arg(1), p[0].arg(0));
    EXPECT_EQ(p[2].arg(2), bench_->own().part_records);  // part record +0: restInverse
    EXPECT_EQ(quaternion_->calls.at(0).arg(0), p[2].arg(0));
    EXPECT_EQ(unit_->calls.at(0).ecx, out_);
}

// The limits are inclusive, and the window is tested before the clamp: z = 1 passes and is then
// cut to 0.5, while the next float above 1 is rejected and nothing is written. The clamp is
// tighter and uneven, -0.4 to 0.7 for x and -0.6 to 0.5 for y and z.
TEST_F(LookAtSolver, WindowAndClamp) {
    set_mode(0, 2);
    const float above = std::nextafter(1.0f, 2.0f), below = std::nextafter(-1.0f, -2.0f);
    struct Case {
        const char* name;
        AnimVec4 rv;
        bool passes;
        AnimVec4 axis;  // what the quaternion from the axis receives
    } cases[] = {
        {"inside", {0.1f, 0.2f, 0.3f, 0}, true, {0.1f, 0.2f, 0.3f, 0}},
        {"z on the high limit", {0, 0, 1.0f, 0}, true, {0, 0, 0.5f, 0}},
        {"z above it", {0, 0, above, 0}, false, {}},
        {"z on the low limit", {0, 0, -1.0f, 0}, true, {0, 0, -0.6f, 0}},
        {"z below it", {0, 0, below, 0}, false, {}},
        {"y on the high limit", {0, 1.0f, 0, 0}, true, {0, 0.5f, 0, 0}},
        {"y above it", {0, above, 0, 0}, false, {}},
        {"y on the low limit", {0, -1.0f, 0, 0}, true, {0, -0.6f, 0, 0}},
        {"y below it", {0, below, 0, 0}, false, {}},
        {"x on the high limit", {1.0f, 0, 0, 0}, true, {0.7f, 0, 0, 0}},
        {"x above it", {above, 0, 0, 0}, false, {}},
        {"x on the low limit", {-1.0f, 0, 0, 0}, true, {-0.4f, 0, 0, 0}},
        {"x below it", {below, 0, 0, 0}, false, {}},
        {"clamps just inside", {0.7f, 0.5f, -0.6f, 0}, true, {0.7f, 0.5f, -0.6f, 0}},
        {"NaN passes unclamped", {kNaN, 0, 0, 0}, true, {kNaN, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        from_axis_->calls.clear();
        put_anim_vec4(out_, {-7, -7, -7, -7});
        // An angle of 1 makes the axis and the axis times the angle the same vector, so rv can be
        // compared with the limits directly.
        angle_ = 1.0f;
        axis_ = c.rv;
        solve();
        EXPECT_EQ(written(), c.passes);
        ASSERT_EQ(from_axis_->calls.size(), c.passes ? 1u : 0u);
        // A rejected case has no recorded call, so the reads of calls[0] below must not be
        // reached.
        if (!c.passes) continue;
        EXPECT_EQ(std::bit_cast<float>(from_axis_->calls[0].arg(0)), 1.0f);  // the angle variable
        const AnimVec4 got = get_anim_vec4(out_);
        // NaN is unequal to itself, so EXPECT_EQ would fail even when the NaN came through as
        // expected.
        if (std::isnan(c.axis.x)) {
            EXPECT_TRUE(std::isnan(got.x));
        } else {
            EXPECT_EQ(got.x, c.axis.x);
        }
        EXPECT_EQ(got.y, c.axis.y);
        EXPECT_EQ(got.z, c.axis.z);
    }
}

// The special case compares with the image's constant: 0.125 in all three components selects the
// axis (0, 0, 1) and angle 0, whereas real zeros pass through as a zero axis with the angle still
// 1.
TEST_F(LookAtSolver, ZeroRotationVectorIsTheZeroTurn) {
    set_mode(0, 2);
    struct Case {
        const char* name;
        float component;
        AnimVec4 axis;
        float phi;
    } cases[] = {
        {"all three at the planted zero", kZero, {0, 0, 1.0f, 0}, 0.0f},
        {"true zeros are not the planted zero", 0.0f, {0, 0, 0, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        from_axis_->calls.clear();
        axis_ = {c.component, c.component, c.component, 0};
        solve();
        const AnimVec4 got = get_anim_vec4(out_);
        EXPECT_EQ(got.x, c.axis.x);
        EXPECT_EQ(got.y, c.axis.y);
        EXPECT_EQ(got.z, c.axis.z);
        EXPECT_EQ(std::bit_cast<float>(from_axis_->calls.at(0).arg(0)), c.phi);
    }
}

// ---- the turn limiter ----------------------------------------------------------

class TurnLimiter : public LookAtSolver {
protected:
    void SetUp() override {
        LookAtSolver::SetUp();
        q0_ = heap(16);
        q1_ = heap(16);
        qo_ = heap(16);
        put_anim_vec4(q0_, {0, 0, 0, 1.0f});
        // The differences 0.375 and 0.5 give sqrt(0.390625) = 0.625 without rounding; divided by a
        // d of 2.5 that is exactly 0.25, so a case can sit right on the rate.
        put_anim_vec4(q1_, {0.375f, 0.5f, 0, 1.0f});  // 0.625 from q0
        // Has no body, so a blended case leaves the sentinel in qo_ and is recognised by the
        // recorded call.
        blend_ = std::make_unique<FakeFn>(0x000F84B0, 0);
        blend_->args(4);
    }
    void limit(float d) {
        put_anim_vec4(qo_, {-7, -7, -7, -7});
        GuestCall(0x00029970)
            .ecx(model_)
            .args({q0_, q1_, std::bit_cast<uint32_t>(d), qo_})
            .pops(16)
            .result(Result::None)
            .run();
    }
    uint32_t q0_ = 0, q1_ = 0, qo_ = 0;
    std::unique_ptr<FakeFn> blend_;
};

// Three outcomes are told apart: q1 copied to qo_ (suspended, or d equal to the planted zero), the
// blend called (distance over d above the rate), or neither, with qo_ untouched. The equal case
// and a NaN d both fall in the last group, as the comparison must be strictly greater.
TEST_F(TurnLimiter, Cases) {
    struct Case {
        const char* name;
        uint8_t quiet;
        float d, rate;
        bool copied, blended;
    } cases[] = {
        {"owner suspends it", 1, 2.5f, 0.0f, true, false},
        {"d at the planted zero", 0, kZero, 0.0f, true, false},
        {"dist equal to the rate", 0, 2.5f, 0.25f, false, false},
        {"dist just above the rate", 0, 2.5f, std::nextafter(0.25f, 0.0f), false, true},
        {"NaN ticks", 0, kNaN, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blend_->calls.clear();
        wr8(owner_ + anim::owner::kQuiet, c.quiet);
        wrf(bench_->own().look_at + la::kRate, c.rate);
        limit(c.d);
        EXPECT_EQ(rdf(qo_), c.copied ? 0.375f : -7.0f);
        EXPECT_EQ(rdf(qo_ + 12), c.copied ? 1.0f : -7.0f);
        ASSERT_EQ(blend_->calls.size(), c.blended ? 1u : 0u);
        if (!c.blended) continue;
        const FakeCall& b = blend_->calls[0];
        EXPECT_EQ(b.arg(0), q0_);
        EXPECT_EQ(b.arg(1), q1_);
        // The blend weight is the rate over the distance per tick; with the rate one float below
        // 0.25 it is just under 1.
        EXPECT_EQ(std::bit_cast<float>(b.arg(2)), float(double(c.rate) / 0.25));
        EXPECT_EQ(b.arg(3), qo_);
    }
}

// ---- pose records and bounds ---------------------------------------------------

class PoseRecords : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_ = std::make_unique<ModelBench>(heap(0x4000), 0x4000);
        AnimationSetPlan own;
        own.parts = 3;
        own.pose_records = 2;
        // Record 0 follows part 2 and record 1 part 0, so a loop that used the record number as
        // the part number would give wrong translations.
        own.pose_sources = {2, 0};
        own.animations = {AnimationPlan{}};
        own.look_at = LookAtPlan{};
        bench_->build_set(own);
        model_ = bench_->bare_model();
        records_ = heap(2 * anim::pose_record::kBytes);
        wr32(model_ + m::kPoseRecords, records_);
        palette_ = heap(4 * 64, 16);
        world_ = heap(64, 16);
        identity_translation(world_, 0, 0, 100);
        // Each matrix moves along its own axis: the part record's second matrix along x, the
        // palette along y and the world along z. With identity rotations the translations add, so
        // part 2 ends at (3, 30, 100) and each coordinate names its source.
        for (uint32_t p = 0; p < 3; p++) {
            identity_translation(bench_->own().part_records + 128 * p + 0x40, 1.0f + p, 0, 0);
            identity_translation(palette_ + 64 * (p + 1), 0, 10.0f * (p + 1), 0);
        }
        // Palette entry 0 belongs to no part; part p uses entry p + 1. The -1000 would show at
        // once if the index were not shifted.
        identity_translation(palette_, 0, -1000, 0);
        library_ = std::make_unique<LibraryFakes>();
        inverse_ = std::make_unique<FakeFn>(0x00027A30, 0);
        inverse_->body([](const FakeCall& c) { wrf(c.ecx + 60, 9.0f); });
    }
    static void identity_translation(uint32_t mtx, float x, float y, float z) {
        for (uint32_t i = 0; i < 16; i++) wrf(mtx + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        wrf(mtx + 48, x);
        wrf(mtx + 52, y);
        wrf(mtx + 56, z);
    }
    std::unique_ptr<ModelBench> bench_;
    std::unique_ptr<LibraryFakes> library_;
    std::unique_ptr<FakeFn> inverse_;
    uint32_t model_ = 0, records_ = 0, palette_ = 0, world_ = 0;
};

TEST_F(PoseRecords, EveryRecordTheFrameAndItsInverse) {
    GuestCall(0x00028C30).ecx(model_).args({palette_, world_}).pops(8).result(Result::None).run();
    const float expected_y[] = {30.0f, 10.0f};  // parts 2 and 0
    const float expected_x[] = {3.0f, 1.0f};
    for (uint32_t k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        const uint32_t rec = records_ + 128 * k;
        EXPECT_EQ(rdf(rec + 48), expected_x[k]);
        EXPECT_EQ(rdf(rec + 52), expected_y[k]);
        EXPECT_EQ(rdf(rec + 56), 100.0f);
        EXPECT_EQ(rdf(rec + 60), 1.0f);
        // The second half of a 128-byte record is a copy of the frame that is then inverted in
        // place. The fake inverse changes only the last float, so the other 15 must match, while
        // the frame's own last float stays 1.
        for (uint32_t i = 0; i < 15; i++) EXPECT_EQ(rd32(rec + 64 + 4 * i), rd32(rec + 4 * i));
        EXPECT_EQ(rdf(rec + 64 + 60), 9.0f);
    }
    // Each product through a local, never into its own operand.
    for (const FakeCall& c : library_->products) {
        EXPECT_NE(c.arg(0), c.arg(1));
        EXPECT_NE(c.arg(0), c.arg(2));
    }
}

TEST_F(PoseRecords, NoRecordsWritesNothing) {
    wr16(bench_->own().block + anim::skeleton_block::kPoseCount, 0);
    GuestCall(0x00028C30).ecx(model_).args({palette_, world_}).pops(8).result(Result::None).run();
    EXPECT_TRUE(library_->products.empty());
    // The test never fills the records, so a nonzero translation could only come from the call.
    EXPECT_EQ(rd32(records_ + 48), 0u);
}

// The six floats lie in a row, 1.5 to 6.5, three for each bound. Copying 16 bytes for a 12-byte
// vector takes the next word along: the minimum's fourth float is the maximum's x, and the
// maximum's is the word after the bounds.
TEST_F(PoseRecords, BoundsCopyTakesSixteenBytesEach) {
    const uint32_t s = bench_->own().block;
    for (uint32_t i = 0; i < 6; i++) wrf(s + anim::skeleton_block::kBoundsMin + 4 * i, 1.5f + i);
    // The two arguments are not usable addresses; the call takes 8 bytes off the stack without
    // needing their values.
    GuestCall(0x00028BB0).ecx(model_).args({0xDEAD, 0xBEEF}).pops(8).result(Result::None).run();
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(rdf(model_ + m::kBoundsMin + 4 * i), 1.5f + i);
        EXPECT_EQ(rdf(model_ + m::kBoundsMax + 4 * i), 4.5f + i);
    }
    EXPECT_EQ(rdf(model_ + m::kBoundsMin + 12), 4.5f);  // the maximum's x
    EXPECT_EQ(rd32(model_ + m::kBoundsMax + 12), bench_->own().look_at - s);  // the look-at offset
}

// Enters 9 bytes before the bounds copy. The registers and stack must arrive there unchanged,
// which the copied look-at offset confirms.
TEST_F(PoseRecords, JumpsBeforeTheLimiterAndTheBoundsCopy) {
    GuestCall(0x00028BA7).ecx(model_).args({0, 0}).pops(8).result(Result::None).run();
    EXPECT_EQ(rd32(model_ + m::kBoundsMax + 12), bench_->own().look_at - bench_->own().block);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Enters 11 bytes before the limiter with the owner's byte set, the path that copies q1, so the
// 0.375 shows that ecx and all four arguments came through the jump.
TEST_F(TurnLimiter, JumpBeforeTheLimiter) {
    wr8(owner_ + anim::owner::kQuiet, 1);
    put_anim_vec4(qo_, {-7, -7, -7, -7});
    GuestCall(0x00029965).ecx(model_).args({q0_, q1_, std::bit_cast<uint32_t>(2.5f), qo_}).pops(16).result(Result::None).run();
    EXPECT_EQ(rdf(qo_), 0.375f);
}

}  // namespace
