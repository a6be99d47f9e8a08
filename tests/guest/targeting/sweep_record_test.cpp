// The sweep record: initialise, the box from six bounds or round eight
// points, the refresh from moved corners (with the half-extent factor
// planted at 0.25), their return registers; and the three builders over one
// table (the face table planted, once permuted, the centre scale and the
// degenerate value odd), with the normalisation recorded.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "guest/targeting/sweep_record.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sweep;

using Vec = std::array<float, 4>;
// Runs the guest routines that fill a sweep record and compares the memory and registers they
// leave with values worked out here. The record tests start from a patterned record, set a box
// from bounds or points, then move corners and refresh. The builder tests initialise the record
// again before each build, pass corners with or without ready face normals, and read back corners,
// centre, normals and distances. Planted constants feed both groups, so the expected numbers
// follow from the planted values and change with them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class SweepRecord : public GuestCodeTest {
protected:
    // The record starts as a 0x5A pattern instead of zeros, so a field that initialise fails to
    // write shows up in the checks.
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(kHalf, 0.25f);
        record_ = heap(kBytes);
        for (uint32_t a = 0; a < kBytes; a += 4) wr32(record_ + a, 0x5A5A5A5A);
    }
    Vec vec(uint32_t at) const { return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}; }
    // Compares bits: -0 differs from 0, and a NaN matches only the same NaN. Use it where a value
    // must be stored exactly as given.
    static bool same(const Vec& a, const Vec& b) { return std::memcmp(a.data(), b.data(), 16) == 0; }
    // Compares by value, so -0 equals 0. The computed normals need this, since a cross product can
    // leave a zero of either sign.
    static bool equal(const Vec& a, const Vec& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }
    // The bounds go in pairs per axis, low then high, but nothing here sorts them; a test may pass
    // them reversed.
    GuestCallResult box(float x0, float x1, float y0, float y1, float z0, float z1) {
        return GuestCall(0x0006A1F0).ecx(record_).args({vavodo_bits(x0), vavodo_bits(x1), vavodo_bits(y0), vavodo_bits(y1), vavodo_bits(z0), vavodo_bits(z1)})
            .pops(24).result(Result::Regs).run();
    }
    GuestCallResult initialise() { return GuestCall(0x0006AEE0).ecx(record_).pops(0).result(Result::Regs).run(); }
    // Writes the points to a new heap block. A stride of 16 stores all four floats, 12 drops w and
    // packs x, y, z; a stride above 16 would read past the end of a Vec.
    uint32_t points(const std::vector<Vec>& p, uint32_t stride = 16) {
        const uint32_t at = heap(stride * static_cast<uint32_t>(p.size()));
        for (size_t i = 0; i < p.size(); i++)
            for (uint32_t k = 0; k < stride / 4; k++) wrf(at + stride * static_cast<uint32_t>(i) + 4 * k, p[i][k]);
        return at;
    }
    uint32_t record_ = 0;
};

TEST_F(SweepRecord, InitialiseZeroesWithUnitW) {
    const GuestCallResult r = initialise();
    for (uint32_t k = 0; k < kFaces; k++) {
        EXPECT_TRUE(same(vec(normal(record_, k)), Vec{0, 0, 0, 1})) << k;
        EXPECT_EQ(rd32(distance(record_, k)), 0u) << k;
    }
    // Steps through the record one 16-byte vector at a time, from the first corner up to and
    // including the maximum.
    for (uint32_t at = kCorners; at <= kMax; at += 16) EXPECT_TRUE(same(vec(record_ + at), Vec{0, 0, 0, 1})) << at;
    EXPECT_EQ(rd32(record_ + kRadius), 0u);
    EXPECT_EQ(rd32(record_ + kFlatRadius), 0u);
    EXPECT_EQ(r.eax, record_);
    EXPECT_EQ(r.ecx, record_ + kDistances);
    EXPECT_EQ(r.edx, 0u);
}

TEST_F(SweepRecord, BoxFromBoundsAsPassed) {
    const struct {
        const char* what;
        float b[6];
        Vec centre;
        float flat, radius;
    } cases[] = {
        {"x0 above x1", {6, 2, 0, 4, 0, 8}, {2, 1, 2, 1}, static_cast<float>(std::sqrt(2.0)),
         static_cast<float>(std::sqrt(6.0))},
        {"flat", {0, 4, 0, 12, 3, 3}, {1, 3, 1.5f, 1}, static_cast<float>(std::sqrt(10.0)),
         static_cast<float>(std::sqrt(10.0))},
    };
    // With the factor 0.25, the first case gives half extents -1, 1 and 2, so the radii are
    // sqrt(2) and sqrt(6); the negative extent disappears in the squares. The flat case has hz 0,
    // so both radii are sqrt(10).
    for (const auto& c : cases) {
        initialise();
        const GuestCallResult r = box(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]);
        EXPECT_TRUE(same(vec(record_ + kCentre), c.centre)) << c.what;
        for (uint32_t i = 0; i < kCornerCount; i++) {
            // Here the maximum means the second bound as passed: with x from 6 to 2, a corner that
            // takes the maximum gets 2, the smaller number.
            const Vec want{c.b[takes_max(i, 0) ? 1 : 0], c.b[takes_max(i, 1) ? 3 : 2], c.b[takes_max(i, 2) ? 5 : 4], 1};
            EXPECT_TRUE(same(vec(corner(record_, static_cast<int32_t>(i))), want)) << c.what << " corner " << i;
        }
        EXPECT_TRUE(same(vec(record_ + kMin), Vec{c.b[0], c.b[2], c.b[4], 1})) << c.what;
        EXPECT_TRUE(same(vec(record_ + kMax), Vec{c.b[1], c.b[3], c.b[5], 1})) << c.what;
        EXPECT_EQ(rdf(record_ + kFlatRadius), c.flat) << c.what;
        EXPECT_EQ(rdf(record_ + kRadius), c.radius) << c.what;
        for (uint32_t k = 0; k < kFaces; k++) {
            EXPECT_TRUE(same(vec(normal(record_, k)), Vec{0, 0, 0, 1})) << c.what;  // the box leaves the planes
            EXPECT_EQ(rd32(distance(record_, k)), 0u) << c.what;
        }
        // The leftover registers are checked as well: eax holds the bits of 1.0, and edx the upper
        // z bound.
        EXPECT_EQ(r.eax, 0x3F800000u) << c.what;
        EXPECT_EQ(r.ecx, vavodo_bits(0.25f * (c.b[5] - c.b[4]))) << c.what;  // hz
        EXPECT_EQ(r.edx, vavodo_bits(c.b[5])) << c.what;
    }
}

TEST_F(SweepRecord, BoxRoundPointsKeepsTheFirstNaN) {
    std::vector<Vec> p = {{1, 5, 2, 9}, {3, 1, 0, 9}, {-1, 2, 4, 9}, {0, 0, 1, 9},
                          {2, 2, 2, 9}, {1, 7, 3, 9}, {0, 3, 2, 9}, {1, 1, 1, 9}};
    GuestCallResult r = GuestCall(0x0006A3F0).ecx(record_).args({points(p)}).pops(4).result(Result::Regs).run();
    EXPECT_TRUE(same(vec(record_ + kMin), Vec{-1, 0, 0, 1}));
    EXPECT_TRUE(same(vec(record_ + kMax), Vec{3, 7, 4, 1}));
    // The factor times the sum of the bounds: 0.25 * (-1 + 3), 0.25 * (0 + 7) and 0.25 * (0 + 4).
    // The points' own w of 9 is not used.
    EXPECT_TRUE(same(vec(record_ + kCentre), Vec{0.5f, 1.75f, 1, 1}));
    EXPECT_EQ(r.eax, 0x3F800000u);
    EXPECT_EQ(r.ecx, record_);
    EXPECT_EQ(r.edx, vavodo_bits(7));
    // A NaN in a later point replaces nothing; in point 0 it stays.
    p[3][0] = kNaN;
    // Point 3's x was 0, neither the least nor the greatest, so losing it to a NaN leaves the
    // bounds at -1 and 3.
    GuestCall(0x0006A3F0).ecx(record_).args({points(p)}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(rdf(record_ + kMin), -1.0f);
    EXPECT_EQ(rdf(record_ + kMax), 3.0f);
    p[0][1] = kNaN;
    // Point 0 seeds both bounds, and every ordered comparison with a NaN is false, so no later y
    // can replace it.
    GuestCall(0x0006A3F0).ecx(record_).args({points(p)}).pops(4).result(Result::Regs).run();
    EXPECT_TRUE(std::isnan(rdf(record_ + kMin + 4)));
    EXPECT_TRUE(std::isnan(rdf(record_ + kMax + 4)));
}

TEST_F(SweepRecord, RefreshFollowsMovedCornersOnly) {
    initialise();
    box(0, 4, 0, 4, 0, 4);
    const Vec centre = vec(record_ + kCentre);
    wrf(corner(record_, 3) + 4, 12);  // corner 3's y up to 12
    wrf(corner(record_, 6) + 8, kNaN);  // a later NaN: ignored
    wrf(normal(record_, 2), 0.5f);
    // Two entry addresses, two bytes apart, must do the same. The second run works on the first
    // run's result, so it also shows that a repeated refresh changes nothing.
    for (uint32_t address : {0x0006A9D0u, 0x0006A9CEu}) {
        const GuestCallResult r = GuestCall(address).ecx(record_).pops(0).result(Result::Regs).run();
        EXPECT_TRUE(same(vec(record_ + kMax), Vec{4, 12, 4, 1})) << address;
        EXPECT_TRUE(same(vec(record_ + kMin), Vec{0, 0, 0, 1})) << address;
        EXPECT_TRUE(same(vec(record_ + kCentre), centre)) << address;
        EXPECT_EQ(rdf(normal(record_, 2)), 0.5f) << address;
        // The half extents are now 0.25 * 4 = 1, 0.25 * 12 = 3 and 1. The centre keeps its old
        // place although the box has grown in y.
        EXPECT_EQ(rdf(record_ + kFlatRadius), std::sqrt(1.0f + 9.0f)) << address;
        EXPECT_EQ(rdf(record_ + kRadius), std::sqrt((1.0f + 9.0f) + 1.0f)) << address;
        EXPECT_EQ(r.edx, record_) << address;
        EXPECT_EQ(r.eax, r.ecx) << address;
        EXPECT_LT(r.eax, 0x0119FFF0u) << address;  // scratch below the stack pointer
    }
}

// Where each result is rounded: the box keeps hx and hy in double and
// rounds hz, its radii are double roots rounded once; the refresh rounds
// every half extent and takes single-precision roots. The factor is 0.2 and
// the bounds are tenths, so every rounding shows: each check is paired with
// the value one rounding more or less would give, which differs.
TEST_F(SweepRecord, RoundingOfTheBoxAndTheRefresh) {
    const float kf = 0.2f;
    // Replaces the 0.25 from the set-up. A power of two would scale without rounding and hide the
    // differences looked for here.
    ImagePlanter().f32(kHalf, kf);
    const double k = kf;
    const float x0 = 12.8f, x1 = 26.3f, y0 = 1.3f, y1 = 6.1f, z0 = -17.8f, z1 = -6.3f;
    initialise();
    box(x0, x1, y0, y1, z0, z1);
    const double hx = k * (static_cast<double>(x1) - x0), hy = k * (static_cast<double>(y1) - y0);
    const double hz_exact = k * (static_cast<double>(z1) - z0);
    const float hz = static_cast<float>(hz_exact), fhx = static_cast<float>(hx), fhy = static_cast<float>(hy);
    const float centre_x = static_cast<float>(k * (static_cast<double>(x0) + x1));
    const float flat = static_cast<float>(std::sqrt(hx * hx + hy * hy));
    const float radius = static_cast<float>(std::sqrt(static_cast<double>(hz) * hz + hx * hx + hy * hy));
    // These checks guard the test itself: if the other way of rounding gave the same float for
    // these bounds, the comparisons that follow would prove nothing.
    ASSERT_NE(centre_x, kf * (x0 + x1));
    ASSERT_NE(flat, static_cast<float>(std::sqrt(static_cast<double>(fhx) * fhx + static_cast<double>(fhy) * fhy)));
    ASSERT_NE(radius, static_cast<float>(std::sqrt(hz_exact * hz_exact + hx * hx + hy * hy)));
    EXPECT_EQ(rdf(record_ + kCentre), centre_x);
    EXPECT_EQ(rdf(record_ + kFlatRadius), flat);
    EXPECT_EQ(rdf(record_ + kRadius), radius);

    // The refresh reads the corners the box has just stored, so it must follow the box on the same
    // record.
    GuestCall(0x0006A9D0).ecx(record_).pops(0).result(Result::Regs).run();
    const float sum = fhx * fhx + fhy * fhy;
    const double sum_double = static_cast<double>(fhx) * fhx + static_cast<double>(fhy) * fhy;
    ASSERT_NE(std::sqrt(sum), static_cast<float>(std::sqrt(sum_double)));
    ASSERT_NE(std::sqrt(sum + hz * hz), static_cast<float>(std::sqrt(sum_double + static_cast<double>(hz) * hz)));
    EXPECT_EQ(rdf(record_ + kFlatRadius), std::sqrt(sum));
    EXPECT_EQ(rdf(record_ + kRadius), std::sqrt(sum + hz * hz));
    EXPECT_EQ(rdf(record_ + kCentre), centre_x) << "the refresh leaves the centre";
}

// The builders: a box's corners, the face table planted (once permuted).
class SweepBuilders : public SweepRecord {
protected:
    void SetUp() override {
        SweepRecord::SetUp();
        ImagePlanter().f32(kCentreScale, 0.25f).f32(kDegenerate, 0.5f);
        // Each face lists three corners lying in one side of the cube below: x = 0, x = 2, y = 0,
        // y = 2, z = 0, z = 2.
        plant_faces({{0, 1, 3}, {4, 6, 7}, {0, 4, 5}, {2, 3, 7}, {0, 2, 6}, {1, 5, 7}});
        normalise_ = std::make_unique<FakeFn>(0x000FF0C2, 8);
        // Stands in for the guest's normalisation. It sums the squares before writing, so output
        // and input may be the same vector, and it leaves w alone; a zero vector would give NaN.
        normalise_->body([](const FakeCall& c) {
            double l = 0;
            for (uint32_t k = 0; k < 3; k++) l += static_cast<double>(rdf(c.arg(1) + 4 * k)) * rdf(c.arg(1) + 4 * k);
            for (uint32_t k = 0; k < 3; k++) wrf(c.arg(0) + 4 * k, static_cast<float>(rdf(c.arg(1) + 4 * k) / std::sqrt(l)));
        });
        // A cube of side 2 in which the corner's number holds its position: bit 2 selects x, bit 1
        // y and bit 0 z, so corner 5 is (2, 0, 2).
        corners_ = {{0, 0, 0, 1}, {0, 0, 2, 1}, {0, 2, 0, 1}, {0, 2, 2, 1},
                    {2, 0, 0, 1}, {2, 0, 2, 1}, {2, 2, 0, 1}, {2, 2, 2, 1}};
        // Not unit vectors, and w is 7, so a builder that normalised them or altered w would be
        // noticed.
        for (uint32_t k = 0; k < kFaces; k++) given_.push_back({0.5f * k, 1, 0, 7});
    }
    // Packs three corner numbers into the low bytes of a word: (0, 1, 3) becomes 0xEE030100. The
    // top byte is filler and must not affect the result.
    void plant_faces(const std::vector<std::array<int8_t, 3>>& faces) {
        uint32_t k = 0;
        for (auto& f : faces)
            ImagePlanter().u32(kFaceTable + 4 * k++, static_cast<uint8_t>(f[0]) | static_cast<uint8_t>(f[1]) << 8 |
                                                         static_cast<uint8_t>(f[2]) << 16 | 0xEEu << 24);
    }
    // Initialises first, so normals, distances and the centre from an earlier build cannot carry
    // over into the next one.
    void build(uint32_t address) {
        initialise();
        switch (address) {
        case 0x0006B020:
            GuestCall(address).ecx(record_).args({points(corners_)}).pops(4).result(Result::None).run();
            break;
        case 0x0006B5C0:
            GuestCall(address).ecx(record_).args({points(corners_), points(given_)}).pops(8).result(Result::None).run();
            break;
        // Only 0x0006BA00 is passed here by the tests; it takes corners and normals as packed
        // triples without w.
        default:
            GuestCall(address).ecx(record_).args({points(corners_, 12), points(given_, 12)}).pops(8)
                .result(Result::None).run();
        }
    }
    std::unique_ptr<FakeFn> normalise_;
    std::vector<Vec> corners_, given_;
};

TEST_F(SweepBuilders, CornersCentreAndBounds) {
    corners_[5][3] = 3;  // w other than 1.0: only the centre's w
    for (uint32_t address : {0x0006B020u, 0x0006B5C0u, 0x0006BA00u}) {
        build(address);
        const bool packed = address == 0x0006BA00;
        for (uint32_t i = 0; i < kCornerCount; i++) {
            Vec want = corners_[i];
            if (packed) want[3] = 1;
            EXPECT_TRUE(same(vec(corner(record_, static_cast<int32_t>(i))), want)) << address << " " << i;
        }
        // Each of x, y and z sums to 8 over the corners, times 0.25 is 2. For w the expected value
        // is 0.25 * (1 + 7 + 3) = 2.75, or 0.25 * (1 + 8) = 2.25 when packed; the extra 1 matches
        // the unit w that initialise leaves.
        EXPECT_TRUE(same(vec(record_ + kCentre), Vec{2, 2, 2, packed ? 2.25f : 2.75f})) << address;
        EXPECT_TRUE(same(vec(record_ + kMax), Vec{2, 2, 2, 1})) << address;
        EXPECT_EQ(rdf(record_ + kRadius), std::sqrt((0.25f + 0.25f) + 0.25f)) << address;  // the refresh's
    }
}

TEST_F(SweepBuilders, FaceNormalsByBuilder) {
    // Face 0 (0, 1, 3): e1 = (0, 0, -2), e2 = (0, -2, 0): the normal -x.
    build(0x0006B020);
    // e1 is a - b and e2 is b - c; their cross product (-4, 0, 0) normalises to -x. The w becomes
    // 0, replacing the 1 from initialise.
    EXPECT_TRUE(equal(vec(normal(record_, 0)), Vec{-1, 0, 0, 0}));
    EXPECT_EQ(rdf(distance(record_, 0)), -0.0f);
    EXPECT_TRUE(equal(vec(normal(record_, 1)), Vec{1, 0, 0, 0}));  // (4, 6, 7)
    // The distance is minus the dot product of the normal and corner a: -(1 * 2) for corner 4 at
    // (2, 0, 0).
    EXPECT_EQ(rdf(distance(record_, 1)), -2.0f);
    ASSERT_EQ(normalise_->calls.size(), 6u);
    // The builder normalises in place, passing the record's normal as both output and input.
    EXPECT_EQ(normalise_->calls[0].arg(0), normal(record_, 0));
    EXPECT_EQ(normalise_->calls[0].arg(1), normal(record_, 0));
    for (uint32_t address : {0x0006B5C0u, 0x0006BA00u}) {
        normalise_->calls.clear();
        build(address);
        for (uint32_t k = 0; k < kFaces; k++) {
            Vec want = given_[k];
            if (address == 0x0006BA00) want[3] = 1;
            EXPECT_TRUE(same(vec(normal(record_, k)), want)) << address << " " << k;
        }
        // Face 1's corner a is corner 4 (2, 0, 0): -(0.5 * 2 + 1 * 0 + 0).
        EXPECT_EQ(rdf(distance(record_, 1)), -1.0f) << address;
        EXPECT_TRUE(normalise_->calls.empty()) << address;
    }
}

TEST_F(SweepBuilders, DegenerateFacesAndTheTableOrder) {
    // Corners a, b, c with e1 + e2 = a - c = (0.5, 0.5, 0.5): degenerate.
    corners_[7] = {2.5f, 2.5f, 2.5f, 1};
    corners_[0] = {3, 3, 3, 1};
    plant_faces({{0, 1, 7}, {0, 5, 7}, {4, 6, 7}, {2, 3, 7}, {0, 2, 6}, {1, 5, 7}});
    build(0x0006B020);
    EXPECT_TRUE(same(vec(normal(record_, 0)), Vec{1, 1, 1, 1}));
    EXPECT_TRUE(same(vec(normal(record_, 1)), Vec{1, 1, 1, 1}));
    EXPECT_EQ(rdf(distance(record_, 0)), -9.0f);  // -((3 + 3) + 3)
    // Degenerate faces get the fixed normal (1, 1, 1) with w 1 and skip normalisation, so the
    // first recorded call belongs to face 2.
    ASSERT_EQ(normalise_->calls.size(), 4u);  // faces 2 .. 5
    EXPECT_EQ(normalise_->calls[0].arg(0), normal(record_, 2));
    EXPECT_GT(rdf(normal(record_, 2)), 0.0f);  // face 2 now (4, 6, 7): (5, 0, -1) normalised
    EXPECT_LT(rdf(normal(record_, 2) + 8), 0.0f);
    // A NaN in the sums: the cross product instead.
    corners_[0][1] = kNaN;
    build(0x0006B020);
    // The w tells the two paths apart, since the degenerate one stores exactly 1.
    EXPECT_NE(rd32(normal(record_, 0) + 12), vavodo_bits(1));
    // The calls were not cleared between the builds: four from the first, then one for each of the
    // six faces, as no face counts as degenerate any more.
    EXPECT_EQ(normalise_->calls.size(), 4u + 6u);
}

TEST_F(SweepBuilders, InnerEntriesAreUnreached) {
    expect_unreached({0x0006B07E, 0x0006B27D, 0x0006B3AF, 0x0006B43B, 0x0006B67F});
}

}  // namespace
