// The kind-5 curve: reset and build of the arc-length table, the span
// evaluation against an independent B-spline evaluation, each basis row
// with odd constants, the position query's edge cases and the cap on the
// number of control points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"
#include "support/clamped_bspline.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "track_builder.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace spline_track;

// Runs guest routines through GuestCall on memory the tests lay out, then compares registers,
// table words and positions with values worked out on the host. Constants must be planted before a
// table is built: the true set serves the geometric checks, the odd set shows which constant
// enters a result. A key array from curve goes to build, whose table then feeds the span
// evaluation at 0x1BE30 and the position query at 0x1C330. The query turns a position along the
// curve into a span and a local parameter and passes them to the span evaluation. Most comparisons
// are exact, so the host formulas must round at the same places as the guest.
class ArcLengthTable : public GuestCodeTest {
protected:
    // A key array of `n` 32-byte keys with the given positions.
    uint32_t curve(const std::vector<Vec4f>& points, uint32_t spare = 1) {
        const uint32_t n = static_cast<uint32_t>(points.size());
        // The block has room for n + spare keys while the table is told of n only. Some calls read
        // the key just past the count (key 9 of 9 in the basis test), and the spare one keeps that
        // read inside the block.
        KeyTable table(heap(KeyTable::bytes(kPathKeyStride, n + spare)), kPathKeyStride, static_cast<uint16_t>(n));
        // Only x, y and z are handed over, so the w of a test point plays no part in the keys.
        for (uint32_t i = 0; i < n; i++) table.point(i, points[i].x, points[i].y, points[i].z);
        return table.keys();
    }
    // The reset at 0x1BCD0 has to run before the build at 0x1BD00: the build fills the entries of
    // the spans it measures, and the entries after them keep the values of the reset. The build
    // pops its three argument words, 12 bytes.
    uint32_t build(uint32_t keys, int32_t count) {
        const uint32_t table = heap(kArcSize);
        GuestCall(0x1BCD0).ecx(table).pops(0).result(Result::Regs).run();
        GuestCall(0x1BD00).ecx(table).args({static_cast<uint32_t>(count), keys, 100}).pops(12).result(Result::None).run();
        return table;
    }
};

// The c fields carry the last two hex digits of the address plant writes them to: c34 goes to
// 0x18AC34 and c9c to 0x17059C. kTrue and kOdd are initialised by position, so reordering the
// fields would silently reassign their values.
struct Basis {
    float zero, one, c34, c50, c7c, c80, c84, c88, c8c, c90, c94, c98, c9c, limit;
};
// With these values the four weights of a row add up to 1. In row 0, for example, the cubic terms
// are -1 + 1.75 - 11/12 + 1/6 = 0 and the square terms 3 - 4.5 + 1.5 = 0.
const Basis kTrue = {0, 1, 0.5f, 3, 2.0f / 3, 0.25f, 1.25f, 7.0f / 12, 1.0f / 6, 1.5f, 11.0f / 12, 4.5f, 1.75f, 1.0f};
// Every value except limit differs from kTrue and from the others in this set, so a weight formed
// with the wrong constant comes out as another number. The weights no longer add up to 1, which is
// why this set is compared with weights() and not with a real curve.
const Basis kOdd = {0.125f, 1.25f, 0.625f, 3.375f, 0.7f, 0.3f, 1.3f, 0.6f, 0.2f, 1.6f, 0.95f, 4.25f, 1.8f, 1.0f};

// The set is recognised by its address, not its contents: a copy of kTrue would take the branch
// without natural().
void plant(const Basis& b) {
    (&b == &kTrue ? ImagePlanter::natural() : ImagePlanter())
        .f32(0x18AC58, b.zero)
        .f32(0x18AC38, b.one)
        .f32(0x18AC34, b.c34)
        .f32(0x18AC50, b.c50)
        .f32(0x17057C, b.c7c)
        .f32(0x170580, b.c80)
        .f32(0x170584, b.c84)
        .f32(0x170588, b.c88)
        .f32(0x17058C, b.c8c)
        .f32(0x170590, b.c90)
        .f32(0x170594, b.c94)
        .f32(0x170598, b.c98)
        .f32(0x17059C, b.c9c)
        .f32(0x1705A8, b.limit);
}

std::vector<Vec4f> wavy(uint32_t n) {
    std::vector<Vec4f> p;
    for (uint32_t i = 0; i < n; i++) {
        const float x = static_cast<float>(i);
        // The three coordinates follow different laws (linear, sine, square), so swapped axes or a
        // key index off by one change the result. Point 0 is (0, 1, -2). The 9 in w differs from
        // the 1 expected in every evaluated position.
        p.push_back({x * 1.5f, std::sin(x) * 3.0f + 1.0f, x * x * 0.25f - 2.0f, 9.0f});
    }
    return p;
}

void expect_close(Vec4f got, Vec4f want) {
    auto near = [](float g, float w) {
        // The tolerance is relative for large values and has a floor for small ones: about 9.5e-7
        // up to magnitude 1, and 16 times that at magnitude 16. Without the floor, a coordinate
        // near zero would have to match almost to the bit.
        const float tol = 8 * std::numeric_limits<float>::epsilon() * std::max(1.0f, std::fabs(w));
        EXPECT_NEAR(g, w, tol);
    };
    near(got.x, want.x);
    near(got.y, want.y);
    near(got.z, want.z);
    // w is compared with 1 and not with want.w, because the routine writes a constant there.
    EXPECT_EQ(got.w, 1.0f);
}

TEST_F(ArcLengthTable, SpansMatchAnIndependentBSplineEvaluation) {
    plant(kTrue);
    // Seven points give spans 0 to 3, which are exactly the first, second, second to last and
    // last, each with weights of its own. Nine points add the interior spans 2 and 3.
    for (uint32_t n : {7u, 9u}) {
        const std::vector<Vec4f> points = wavy(n);
        const uint32_t table = build(curve(points), static_cast<int32_t>(n));
        const uint32_t out = heap(16);
        // n points have n - 3 spans, so the last t is n - 4: 3 for seven points. Each span reads
        // keys t to t + 3.
        for (uint32_t t = 0; t + 4 <= n; t++) {
            for (float s : {0.0f, 0.25f, 0.5f, 0.8f, 0.999f}) {
                SCOPED_TRACE(testing::Message() << n << " points, span " << t << ", s " << s);
                GuestCallResult r = GuestCall(0x1BE30)
                                        .ecx(table)
                                        .args({out, t, vavodo_bits(s)})
                                        .pops(12)
                                        .result(Result::Eax)
                                        .run();
                EXPECT_EQ(r.eax, out);
                // The reference takes one parameter over the whole curve, span index plus local s.
                // The sum is formed in double so that it adds no float rounding of its own.
                expect_close(get_vec4(out), clamped_bspline_point(points, t + double{s}));
            }
        }
        // The curve ends exactly at the last control point.
        GuestCall(0x1BE30).ecx(table).args({out, n - 4, vavodo_bits(1.0f)}).pops(12).result(Result::Eax).run();
        const Vec4f end = get_vec4(out);
        // Equality is exact here: at s = 1 the mirrored parameter r of the last span is 0, which
        // makes the first three weights 0 and the fourth 1.
        EXPECT_EQ(end.x, points[n - 1].x);
        EXPECT_EQ(end.y, points[n - 1].y);
        EXPECT_EQ(end.z, points[n - 1].z);
    }
}

// The basis rows as the routine forms them, with whatever constants are planted.
void weights(const Basis& b, int row, double s, double w[4]) {
    auto cube = [](double d) { return d * d * d; };
    // r is s measured from the far end of the span. It uses the planted one, so with kOdd and s =
    // 0.3 it is 0.95, not 0.7. Grouping and order of the operations below matter, as the results
    // are compared exactly.
    const double one = b.one, c34 = b.c34, r = one - s;
    switch (row) {
    // First span: at s = 0 the true weights are 1, 0, 0, 0, so the curve starts on its first key.
    case 0:
        w[0] = cube(one - s);
        w[1] = double{b.c50} * s + (double{b.c9c} * cube(s) - double{b.c98} * (s * s));
        w[2] = s * (s * (double{b.c90} - double{b.c94} * s));
        w[3] = double{b.c8c} * cube(s);
        break;
    // Second span. With the true constants it starts where row 0 ends: row 0 at s = 1 gives 0,
    // 1/4, 7/12, 1/6, and this row at s = 0 gives 1/4, 7/12, 1/6, 0 for the keys one further on.
    case 1:
        w[0] = double{b.c80} * cube(one - s);
        w[1] = double{b.c88} + (double{b.c80} * s + (double{b.c88} * cube(s) - double{b.c84} * (s * s)));
        w[2] = double{b.c8c} + s * (c34 + s * (c34 - c34 * s));
        w[3] = double{b.c8c} * cube(s);
        break;
    // Interior spans, with no end of the curve in reach. At s = 0 the true weights are 1/6, 2/3,
    // 1/6, 0.
    case 2:
        w[0] = double{b.c8c} * cube(one - s);
        w[1] = double{b.c7c} + (c34 * cube(s) - s * s);
        w[2] = double{b.c8c} + s * (c34 + s * (c34 - c34 * s));
        w[3] = double{b.c8c} * cube(s);
        break;
    // Row 1 mirrored: r replaces s and the weights run in reverse order. The inner float cast
    // belongs to the result, because here the cube is rounded to float before it is multiplied,
    // which rows 1 and 2 do not do for their last weight.
    case 3:
        w[0] = double{b.c8c} * double{float(cube(r))};
        w[1] = double{b.c8c} + r * (c34 + r * (c34 - c34 * r));
        w[2] = double{b.c88} + (double{b.c80} * r + (double{b.c88} * cube(r) - double{b.c84} * (r * r)));
        w[3] = double{b.c80} * cube(one - r);
        break;
    // Last span, row 0 mirrored in the same way. The middle product is grouped differently from
    // its counterpart in row 0, so the two cannot share one helper without risking the last bit.
    default:
        w[0] = double{b.c8c} * double{float(cube(r))};
        w[1] = (double{b.c90} - double{b.c94} * r) * r * r;
        w[2] = double{b.c50} * r + (double{b.c9c} * cube(r) - double{b.c98} * (r * r));
        w[3] = cube(one - r);
        break;
    }
    // Each weight is stored as a float before it multiplies a coordinate, so the sums in the test
    // must start from these rounded values.
    for (int i = 0; i < 4; i++) w[i] = float(w[i]);
}

TEST_F(ArcLengthTable, EachBasisRowWithOddConstants) {
    plant(kOdd);
    const uint32_t n = 9;
    const std::vector<Vec4f> points = wavy(n);
    const uint32_t table = build(curve(points), n);
    const uint32_t out = heap(16);
    struct Row {
        const char* name;
        uint32_t t;
        // With n = 9 the end rows belong to t = 4 and t = 5. Span 6 lies past the last one and
        // falls back to the interior weights, so the end rows are picked by equality with the span
        // index and not by a range.
        int row;
    } rows[] = {{"span 0", 0, 0}, {"span 1", 1, 1}, {"interior", 2, 2}, {"interior", 3, 2},
                {"second to last", n - 5, 3}, {"last", n - 4, 4}, {"past the last", n - 3, 2}};
    for (const Row& row : rows) {
        for (float s : {0.3f, 0.9f}) {
            SCOPED_TRACE(testing::Message() << row.name << ", s " << s);
            double w[4];
            weights(kOdd, row.row, s, w);
            // Unit vectors at keys t .. t + 2 show the first three weights alone.
            std::vector<Vec4f> unit(n + 1, Vec4f{0, 0, 0, 0});
            // Each of the three keys has a 1 on an axis of its own, so x, y and z of the result
            // are w[0], w[1] and w[2] unmixed. The fourth key is zero and its weight shows up only
            // in the sums further down.
            unit[row.t] = {1, 0, 0, 0};
            unit[row.t + 1] = {0, 1, 0, 0};
            unit[row.t + 2] = {0, 0, 1, 0};
            // Only the key pointer is exchanged. The table still says 9 points although this array
            // holds 10, and the expected rows follow the 9.
            wr32(table + kArcKeys, curve(unit));
            GuestCall(0x1BE30).ecx(table).args({out, row.t, vavodo_bits(s)}).pops(12).result(Result::Eax).run();
            Vec4f got = get_vec4(out);
            EXPECT_EQ(got.x, float(w[0]));
            EXPECT_EQ(got.y, float(w[1]));
            EXPECT_EQ(got.z, float(w[2]));
            // The curve's points: all four weights and the sums.
            wr32(table + kArcKeys, curve(points));
            GuestCall(0x1BE30).ecx(table).args({out, row.t, vavodo_bits(s)}).pops(12).result(Result::Eax).run();
            double sum[3] = {0, 0, 0};
            for (uint32_t i = 0; i < 4; i++) {
                // For t = 6 the fourth key is index 9, the spare one behind the curve, which is
                // expected to read as zero.
                const Vec4f p = i + row.t < n ? points[i + row.t] : Vec4f{0, 0, 0, 0};
                // The products are added in double from key t upwards and rounded to float once,
                // at the comparison. Rounding after each addition could change the last bit.
                sum[0] = i == 0 ? w[0] * p.x : sum[0] + w[i] * p.x;
                sum[1] = i == 0 ? w[0] * p.y : sum[1] + w[i] * p.y;
                sum[2] = i == 0 ? w[0] * p.z : sum[2] + w[i] * p.z;
            }
            got = get_vec4(out);
            EXPECT_EQ(got.x, float(sum[0]));
            EXPECT_EQ(got.y, float(sum[1]));
            EXPECT_EQ(got.z, float(sum[2]));
            EXPECT_EQ(got.w, 1.0f);
        }
    }
}

TEST_F(ArcLengthTable, ResetAndBuildFillTheTable) {
    plant(kOdd);
    // Control points 0, 1, 3, 6, 10 along x: spans of 1, 2, 3 for count 6.
    const uint32_t keys = curve({{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 2, 0}, {3, 1, 2, 0}, {3, 5, 2, 0}, {3, 5, 7, 0}});
    const uint32_t table = heap(kArcSize);
    // A leftover value that the reset has to clear.
    wr32(table + kArcLen, 0x55555555);
    GuestCallResult r = GuestCall(0x1BCD0).ecx(table).pops(0).result(Result::Regs).run();
    // The three registers are what the reset leaves behind, so a replacement that clears the table
    // but returns other values fails here.
    EXPECT_EQ(r.eax, table + kArcTotal);
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(r.edx, 0u);
    for (uint32_t k = 0; k < 32; k++) {
        EXPECT_EQ(rd32(table + kArcLen + 4 * k), 0u);
        // The start value is 1.0 even though the planted one is 1.25, so it does not come from
        // that constant.
        EXPECT_EQ(rdf(table + kArcStart + 4 * k), 1.0f);
    }
    GuestCall(0x1BD00).ecx(table).args({6, keys, 100}).pops(12).result(Result::None).run();
    EXPECT_EQ(rd32(table + kArcCount), 6u);
    EXPECT_EQ(rd32(table + kArcKeys), keys);
    EXPECT_EQ(rd32(table + kArcExtra), 100u);
    // Each step between keys runs along a single axis (y, then z, then x), so a coordinate missing
    // from the distance would turn one of these lengths into 0. Count 6 measures 6 - 3 = 3 spans.
    const float lens[] = {1, 2, 3};
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rdf(table + kArcLen + 4 * k), lens[k]) << k;
    EXPECT_EQ(rd32(table + kArcLen + 12), 0u);
    // The total is exactly 6, so unlike the starts it does not take in the planted zero of 0.125.
    EXPECT_EQ(rdf(table + kArcTotal), 6.0f);
    // The running sum starts at the image's zero (planted 0.125).
    const float starts[] = {float(0.125 / 6), float(1.125 / 6), float(3.125 / 6), 1, 1};
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(rdf(table + kArcStart + 4 * k), starts[k]) << k;

    // Count 1 to 3 measures count spans, reading keys up to index count.
    GuestCall(0x1BD00).ecx(table).args({2, keys, 7}).pops(12).result(Result::None).run();
    // This build runs on the same table without a reset, and the total becomes 3, not 9: it is
    // formed afresh by each build.
    EXPECT_EQ(rdf(table + kArcLen), 1.0f);
    EXPECT_EQ(rdf(table + kArcLen + 4), 2.0f);
    EXPECT_EQ(rdf(table + kArcTotal), 3.0f);
    EXPECT_EQ(rd32(table + kArcExtra), 7u);
}

// Lengths that are no floats: the total adds each unrounded length in
// double and rounds, the starts divide double sums of the stored lengths
// (checked beside: adding the rounded lengths gives another total).
TEST_F(ArcLengthTable, BuildRoundsWhereItStores) {
    plant(kOdd);
    const std::vector<Vec4f> points = {{0, -0.5f, -1.5f, 0}, {-1.5f, 2, 0, 0}, {2.5f, -0.5f, 2, 0},
                                       {3, 2, -1.5f, 0},     {1, 1, 1, 0},      {2, 2, 2, 0}};
    const uint32_t keys = curve(points);
    const uint32_t table = heap(kArcSize);
    GuestCall(0x1BCD0).ecx(table).pops(0).result(Result::Regs).run();
    GuestCall(0x1BD00).ecx(table).args({6, keys, 100}).pops(12).result(Result::None).run();
    float total = 0, total_of_rounded = 0, len[3];
    for (int k = 0; k < 3; k++) {
        const double dx = double{points[k + 1].x} - points[k].x, dy = double{points[k + 1].y} - points[k].y,
                     dz = double{points[k + 1].z} - points[k].z;
        // The coordinates are multiples of one half, so the squares and their sum are exact (10.75
        // for the first span) and the square root is the first step that rounds.
        const double l = std::sqrt(dx * dx + (dy * dy + dz * dz));
        len[k] = float(l);
        total = float(double{total} + l);
        total_of_rounded = float(double{total_of_rounded} + len[k]);
        EXPECT_EQ(rdf(table + kArcLen + 4 * k), len[k]) << k;
    }
    // Guards the test data: if both ways of adding gave the same total, the next check could not
    // tell them apart.
    ASSERT_NE(total, total_of_rounded);
    EXPECT_EQ(rdf(table + kArcTotal), total);
    double acc = kOdd.zero;
    for (int m = 0; m < 3; m++) {
        // The starts go the other way from the total: they add up the lengths as stored, already
        // rounded, and divide by the rounded total.
        EXPECT_EQ(rdf(table + kArcStart + 4 * m), float(acc / total)) << m;
        acc += len[m];
    }
}

TEST_F(ArcLengthTable, AtMost32ControlPointsAreBuilt) {
    plant(kTrue);
    for (int32_t count : {32, 33, 34, 40}) {  // 32: the last kept whole
        SCOPED_TRACE(count);
        std::vector<Vec4f> points;
        // One point more than count, so the key at index count exists as well. The points are 1
        // apart, which makes the total equal to the number of spans.
        for (int32_t i = 0; i <= count; i++) points.push_back({float(i), 0, 0, 0});
        const uint32_t keys = curve(points);
        const uint32_t table = heap(kArcSize + 16);
        // Four marker words behind the table, set before the reset so that they watch both
        // routines. Forty points taken uncapped would mean 37 spans, more than the 32 entries of
        // each array.
        for (uint32_t i = 0; i < 16; i += 4) wr32(table + kArcSize + i, 0xC0DEC0DE);
        GuestCall(0x1BCD0).ecx(table).pops(0).result(Result::Regs).run();
        GuestCall(0x1BD00).ecx(table).args({uint32_t(count), keys, 100}).pops(12).result(Result::None).run();
        for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(rd32(table + kArcSize + i), 0xC0DEC0DEu);
        EXPECT_EQ(rd32(table + kArcCount), 32u);
        EXPECT_EQ(rdf(table + kArcTotal), 29.0f);  // 32 points: 29 spans of 1
        EXPECT_EQ(rdf(table + kArcStart + 4 * 28), 28.0f / 29);
        EXPECT_EQ(rdf(table + kArcStart + 4 * 29), 1.0f);
    }
}

struct QueryCase {
    const char* name;
    uint32_t points;  // evenly spaced along x, or all at one place when `coincide`
    bool coincide;
    float u;
    int span;  // -1: no span, the first key's position
    float s;   // checked when a span is taken
};

TEST_F(ArcLengthTable, QueryEdgeCases) {
    plant(kTrue);
    // With 1.25 planted, a query that clamped to this constant instead of 1.0 would pass on
    // another s.
    ImagePlanter().f32(0x18AC38, 1.25f);  // ONE only replaces a start above LIMIT
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 8 points: 5 spans of 1, starts 0, 0.2, 0.4, 0.6, 0.8, then 1.0.
    const QueryCase cases[] = {
        {"five points", 5, false, 0.5f, -1, 0},
        {"u = 0", 8, false, 0.0f, -1, 0},
        {"u negative", 8, false, -0.3f, -1, 0},
        {"u NaN", 8, false, nan, -1, 0},
        {"u above LIMIT", 8, false, 1.7f, 4, 1.0f},
        {"u = 1", 8, false, 1.0f, 4, 1.0f},
        {"u on a boundary", 8, false, float(0.4), 1, 1.0f},
        {"inside a span", 8, false, 0.5f, 2, float((0.5 - double(0.4f)) / (double(0.6f) - double(0.4f)))},
        {"first span", 8, false, 0.1f, 0, float(double(0.1f) / double(0.2f))},
        {"all points coincide", 8, true, 0.5f, -1, 0},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec4f> points;
        for (uint32_t i = 0; i < c.points; i++) points.push_back({c.coincide ? 2.0f : float(i) + 2, 3, 4, 9});
        const uint32_t table = build(curve(points), static_cast<int32_t>(c.points));
        // Takes the place of the span evaluation, so the test sees the chosen span and s
        // themselves. It is made anew for each case, so its call list starts empty.
        FakeFn span(0x1BE30, 12);
        // A value unlike out: the query must return its own output pointer and not pass on what
        // the span evaluation returned.
        span.returns_eax(0x0BADBAD0);
        const uint32_t out = heap(16);
        GuestCallResult r = GuestCall(0x1C330).ecx(table).args({out, vavodo_bits(c.u)}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        if (c.span < 0) {
            EXPECT_TRUE(span.calls.empty());
            const Vec4f p = get_vec4(out);
            // The first key is (2, 3, 4) in every case, coinciding or not.
            EXPECT_EQ(p.x, 2.0f);
            EXPECT_EQ(p.y, 3.0f);
            EXPECT_EQ(p.z, 4.0f);
            EXPECT_EQ(p.w, 1.0f);
        } else {
            ASSERT_EQ(span.calls.size(), 1u);
            EXPECT_EQ(span.calls[0].ecx, table);
            EXPECT_EQ(span.calls[0].arg(0), out);
            EXPECT_EQ(span.calls[0].arg(1), uint32_t(c.span));
            EXPECT_EQ(span.calls[0].arg(2), vavodo_bits(c.s));
        }
    }
}

TEST_F(ArcLengthTable, QueryThroughTheFillerAndAtSpanBoundaries) {
    plant(kTrue);
    const uint32_t out = heap(16), next = heap(16);
    struct Case {
        uint32_t points;
        // With 6 points, span 1 is both the second and the second to last (6 - 5 = 1), while each
        // row of weights allows for one end of the curve only. From 7 points on these are
        // different spans and the pieces meet.
        bool steps;  // the position jumps where span 2 begins
    } cases[] = {{6, true}, {7, false}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        const std::vector<Vec4f> points = wavy(c.points);
        const uint32_t table = build(curve(points), static_cast<int32_t>(c.points));
        // The start of span 2. The query at this exact value still takes span 1 with s = 1, and
        // the next float above it takes span 2 with s near 0, so the pair compares both sides of
        // the join.
        const float boundary = rdf(table + kArcStart + 8);
        // This entry lies 8 bytes before the query at 0x1C330 and has to run on into it with
        // registers and stack unchanged.
        GuestCall(0x1C328).ecx(table).args({out, vavodo_bits(boundary)}).pops(8).result(Result::Eax).run();
        GuestCall(0x1C330)
            .ecx(table)
            .args({next, vavodo_bits(std::nextafter(boundary, 2.0f))})
            .pops(8)
            .result(Result::Eax)
            .run();
        const Vec4f a = get_vec4(out), b = get_vec4(next);
        const double gap = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
        if (c.steps) { EXPECT_GT(gap, 0.05); }
        else EXPECT_LT(gap, 1e-4);
    }
    // u above LIMIT ends at the last control point.
    const std::vector<Vec4f> points = wavy(8);
    const uint32_t table = build(curve(points), 8);
    GuestCall(0x1C330).ecx(table).args({out, vavodo_bits(5.0f)}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(get_vec4(out).x, points[7].x);
    EXPECT_EQ(get_vec4(out).z, points[7].z);
}

TEST_F(ArcLengthTable, EntriesInsideTheRoutinesAreTraps) {
    // The address lies 0x59 bytes into the query, past its entry at 0x1C330.
    expect_unreached({0x0001C389});
}

}  // namespace
