// The swept sphere against an upright cylinder through the distance
// between the axis and the path's line: the rejection box and height band
// (no vector routine called), the tangent path, the path moving away, the
// fraction bound and the up vector set once.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "collision_fixture.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/page_zero.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace collision_test;

constexpr uint32_t kSweep = 0x000DDE00, kAbsolute = 0x0003C3E0, kLength = 0x0001CC10;
constexpr uint32_t kUp = 0x004AD010, kUpSet = 0x004AD020;

class PerpendicularCylinder : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        // The absolute value of the effect system: -x below Z, else x.
        absolute_ = std::make_unique<FakeFn>(kAbsolute, 0);
        absolute_->args(1).body([](const FakeCall& c) {
            const float x = std::bit_cast<float>(c.arg(0));
            vavodo_fpush(x < rdf(kZ) ? -double(x) : double(x));
        });
    }
    // Cylinder limits {0, 2, 1}; sphere radius 0.5, so r0 = 1.5 and the
    // rejection box reaches M + r0 = 1.875 from the start.
    uint8_t run(const Vec4f& a, const Vec4f& b, const Vec4f& u, uint32_t v, uint32_t fraction) {
        const uint32_t limits = heap(16);
        wrf(limits, 0.0f);
        wrf(limits + 4, 2.0f);
        wrf(limits + 8, 1.0f);
        g_ebx = vec(b);
        g_esi = vec(u);
        g_edi = v;
        return GuestCall(kSweep).eax(vec(a)).args({vavodo_bits(0.5f), limits, fraction}).pops(0)
                   .result(Result::Al).run().eax & 0xFF;
    }
    std::unique_ptr<FakeFn> absolute_;  // made after the fixture clears the overrides
};

float below(float x) { return std::nextafter(x, -std::numeric_limits<float>::infinity()); }
float above(float x) { return std::nextafter(x, std::numeric_limits<float>::infinity()); }

TEST_F(PerpendicularCylinder, RejectionBoxAndHeightBandCallNothing) {
    FakeFn length(kLength, 0);
    length.body([](const FakeCall& c) {
        const double x = rdf(c.ecx), y = rdf(c.ecx + 4), z = rdf(c.ecx + 8);
        vavodo_fpush(std::sqrt(x * x + y * y + z * z));
    });
    const Vec4f diagonal{1, 1, 0, 0};
    struct Case {
        const char* name;
        Vec4f start, motion;
        bool examined;  // went past the cheap tests to the vector routines
    } cases[] = {
        {"x low edge", {-2.875f, 0, 0.5f, 1}, diagonal, true},
        {"past the x low edge", {below(-2.875f), 0, 0.5f, 1}, diagonal, false},
        {"x high edge", {2.875f, 0, 0.5f, 1}, diagonal, true},
        {"past the x high edge", {above(2.875f), 0, 0.5f, 1}, diagonal, false},
        {"y low edge", {0, -2.875f, 0.5f, 1}, diagonal, true},
        {"past the y low edge", {0, below(-2.875f), 0.5f, 1}, diagonal, false},
        {"y high edge", {0, 2.875f, 0.5f, 1}, diagonal, true},
        {"past the y high edge", {0, above(2.875f), 0.5f, 1}, diagonal, false},
        // 0.1 is below Z, so its magnitude is taken as -0.1: -1.8 - 0.1 < -1.875.
        {"a small motion below Z counts negative", {-1.8f, 0, 0.5f, 1}, {0.1f, 1, 0, 0}, false},
        {"bottom of the band", {0, 0, 0, 1}, diagonal, true},
        {"below the band", {0, 0, below(0.0f), 1}, diagonal, false},
        {"top of the band", {0, 0, 2, 1}, diagonal, true},
        {"above the band", {0, 0, above(2.0f), 1}, diagonal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        length.calls.clear();
        absolute_->calls.clear();
        const uint32_t v = slot(4), fraction = slot();
        const uint8_t al = run({0, 0, 0, 1}, c.start, c.motion, v, fraction);
        EXPECT_EQ(length.count() > 0, c.examined);
        if (!c.examined) {
            EXPECT_EQ(al, 0);
            EXPECT_EQ(absolute_->count(), 0u);
            EXPECT_EQ(rd32(fraction), kUntouched);
            for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(v + i), kUntouched);
        }
    }
}

// The axis at A = (1, 2) with base 0.5; the starts are given from A.
TEST_F(PerpendicularCylinder, ContactsAndMisses) {
    const Vec4f a{1, 2, 0.5f, 1};
    auto from_a = [&](float x, float y, float z) { return Vec4f{a.x + x, a.y + y, a.z + z, 1}; };
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Case {
        const char* name;
        Vec4f start, motion;
        bool hit;
        long double t;
    } cases[] = {
        // Passing at exactly r0 = 1.5 from the axis: the tangent point at x = 0.
        {"tangent path", from_a(-3, 1.5f, 0.5f), {6, 0, 0, 0}, true, 0.5L},
        {"just wider than r0", {-2, above(3.5f), 1, 1}, {6, 0, 0, 0}, false, 0},
        {"starting inside, moving away", from_a(0.5f, 0.2f, 0.5f), {6, 0, 0, 0}, false, 0},
        // The axis 0.125 = Z ahead of the start: not behind. The entry lies
        // behind the start; t is a length, so positive.
        {"axis Z ahead", from_a(-0.125f, 0.2f, 0.5f), {6, 0, 0, 0}, true,
         (std::sqrt(2.25L - (long double)0.2f * 0.2f) - 0.125L) / 6},
        {"axis less than Z ahead", from_a(-0.1f, 0.2f, 0.5f), {6, 0, 0, 0}, false, 0},
        // W 2.5, q 1.5: the path to the entry is 1.0 long; over 0.8 that is J.
        {"entry at J", from_a(-2.5f, 0, 0.5f), {0.8f, 0, 0, 0}, true, 1.0L / 0.8f},
        {"entry past J", from_a(-2.5f, 0, 0.5f), {0.75f, 0, 0, 0}, false, 0},
        // No motion: the fraction is not a number, which passes the bound.
        {"no motion", from_a(0.5f, 0.2f, 0.5f), {0, 0, 0, 0}, true, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t v = slot(4), fraction = slot();
        EXPECT_EQ(run(a, c.start, c.motion, v, fraction), c.hit ? 1 : 0);
        if (!c.hit) {
            EXPECT_EQ(rd32(fraction), kUntouched);
            for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(v + i), kUntouched);
            continue;
        }
        if (std::isnan(c.t)) {
            EXPECT_TRUE(std::isnan(rdf(fraction)));
            continue;
        }
        EXPECT_NEAR(rdf(fraction), c.t, 2e-6L);
        // V: the contact position B + t U, w 0, normalised as a whole.
        const long double px = c.start.x + c.t * c.motion.x, py = c.start.y + c.t * c.motion.y,
                          pz = c.start.z + c.t * c.motion.z;
        const long double n = std::sqrt(px * px + py * py + pz * pz);
        EXPECT_NEAR(rdf(v), px / n, 2e-6L);
        EXPECT_NEAR(rdf(v + 4), py / n, 2e-6L);
        EXPECT_NEAR(rdf(v + 8), pz / n, 2e-6L);
        EXPECT_EQ(rdf(v + 12), 0.0f);
    }
}

TEST_F(PerpendicularCylinder, UpVectorIsSetOnce) {
    wr32(kUpSet, 0xF0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(kUp + i, kUntouched);
    run({0, 0, 0, 1}, {-3, 1.5f, 0.5f, 1}, {6, 0, 0, 0}, slot(4), slot());
    EXPECT_EQ(rd32(kUpSet), 0xF1u);
    EXPECT_EQ(rdf(kUp), 0.0f);
    EXPECT_EQ(rdf(kUp + 4), 0.0f);
    EXPECT_EQ(rdf(kUp + 8), 1.0f);
    EXPECT_EQ(rdf(kUp + 12), 1.0f);
    // A second call finds the bit and leaves what is there.
    wrf(kUp + 12, 3.0f);
    run({0, 0, 0, 1}, {-3, 1.5f, 0.5f, 1}, {6, 0, 0, 0}, slot(4), slot());
    EXPECT_EQ(rd32(kUpSet), 0xF1u);
    EXPECT_EQ(rdf(kUp + 12), 3.0f);
}

TEST_F(PerpendicularCylinder, NullPointersTrap) {
    EXPECT_PAGE_ZERO_TRAP(run({0, 0, 0, 1}, {-3, 1.5f, 0.5f, 1}, {6, 0, 0, 0}, slot(4), 0));
}

}  // namespace

namespace VAVODO_TEST_FILE {

class PerpendicularCylinderDeathTest : public vavodo_test::GuestCodeTest {};

TEST_F(PerpendicularCylinderDeathTest, SecondEntryIsUnreached) {
    expect_unreached({0x000DE0E4});
}

}  // namespace
