// Camera paths: the length table through real appends, control points, the
// point at a length parameter and the nearest curve point with the curve
// point of a segment faked as a straight run from point j + 1 to j + 2, the
// vector length helpers and the rail parameter with the quad measure faked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

const uint32_t kPath = 0x00420750 + Camera::kEyePath;
const uint32_t kTable = kPath + CameraPath::kTable;

class CameraPaths : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        curve = std::make_unique<FakeFn>(0x0005F5A0, 12);
        curve->returns_eax(0).body([this](const FakeCall& c) {
            straight_curve_point(c);
            segments.push_back({int32_t(c.arg(1)), std::bit_cast<float>(c.arg(2))});
        });
        GuestCall(0x000613D0).ecx(kPath).pops(0).result(Result::None).run();
    }
    void TearDown() override {
        curve.reset();
        CameraBench::TearDown();
    }
    void append(Vec4 p) {
        const uint32_t at = heap(16, 16);
        put_vec(at, p);
        GuestCall(0x00061360).ecx(kPath).args({at}).pops(4).result(Result::None).run();
    }
    // Points along x, 10 apart, from x = 0.
    void line(int n) {
        for (int i = 0; i < n; i++) append({10.0f * i, 0, 0, 1});
    }
    Vec4 at_u(float u) {
        const uint32_t out = heap(16, 16);
        GuestCallResult r = GuestCall(0x00061340).ecx(kPath).args({out, std::bit_cast<uint32_t>(u)}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        return get_vec(out);
    }
    Vec4 nearest(Vec4 p) {
        const uint32_t out = heap(16, 16), pos = heap(16, 16);
        put_vec(pos, p);
        GuestCallResult r = GuestCall(0x00061320).ecx(kPath).args({out, pos}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        return get_vec(out);
    }
    std::unique_ptr<FakeFn> curve;
    std::vector<std::pair<int32_t, float>> segments;
};

// Six points: three segments, their starts from the planted running start.
TEST_F(CameraPaths, SixPointsMeasureThreeSegments) {
    ImagePlanter().f32(0x0018AC58, 0.0625f);
    const Vec4 p[6] = {{0, 0, 0, 1}, {3, 4, 0, 1}, {3, 4, 12, 1}, {3, 4, 13, 1}, {9, 9, 9, 1}, {1, 1, 1, 1}};
    for (const Vec4& v : p) append(v);
    EXPECT_EQ(rd32(kTable + PathTable::kCount), 6u);
    EXPECT_EQ(rd32(kTable + PathTable::kPointsAt), kPath);
    EXPECT_EQ(rd32(kTable + PathTable::kSamples), 5u);
    EXPECT_EQ(rdf(kTable + PathTable::kLengths + 0), 5.0f);
    EXPECT_EQ(rdf(kTable + PathTable::kLengths + 4), 12.0f);
    EXPECT_EQ(rdf(kTable + PathTable::kLengths + 8), 1.0f);
    EXPECT_EQ(rdf(kTable + PathTable::kLengths + 12), 0.0f);
    EXPECT_EQ(rdf(kTable + PathTable::kTotal), 18.0f);
    EXPECT_EQ(rdf(kTable + PathTable::kStarts + 0), float(0.0625 / 18.0));
    EXPECT_EQ(rdf(kTable + PathTable::kStarts + 4), float(5.0625 / 18.0));
    EXPECT_EQ(rdf(kTable + PathTable::kStarts + 8), float(17.0625 / 18.0));
    EXPECT_EQ(rdf(kTable + PathTable::kStarts + 12), 1.0f);
}

TEST_F(CameraPaths, FewerThanFourPointsMeasureEachPoint) {
    append({0, 0, 2, 1});
    append({0, 0, 5, 1});
    EXPECT_EQ(rdf(kTable + PathTable::kLengths + 0), 3.0f);
    EXPECT_EQ(rdf(kTable + PathTable::kLengths + 4), 5.0f);  // to the initial point 2 at the origin
    EXPECT_EQ(rdf(kTable + PathTable::kTotal), 8.0f);
}

TEST_F(CameraPaths, AFullPathIgnoresFurtherPoints) {
    line(33);
    EXPECT_EQ(rd32(kPath + CameraPath::kCount), 32u);
    EXPECT_EQ(rdf(kPath + 16 * 31), 310.0f);
    EXPECT_EQ(rd32(kTable + PathTable::kCount), 32u);
    EXPECT_EQ(rdf(kTable + PathTable::kLengths + 4 * 28), 10.0f);
    EXPECT_EQ(rdf(kTable + PathTable::kLengths + 4 * 29), 0.0f);
}

TEST_F(CameraPaths, ControlPointIndexBound) {
    line(3);
    put_vec(kPath + 16 * 31, {7, 8, 9, 2});
    const uint32_t out = heap(16, 16);
    GuestCallResult r = GuestCall(0x000612C0).ecx(kPath).args({out, 31}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    EXPECT_TRUE(get_vec(out) == (Vec4{7, 8, 9, 2}));
    for (uint32_t i : {32u, 0x80000000u}) {
        GuestCall(0x000612C0).ecx(kPath).args({out, i}).pops(8).result(Result::Eax).run();
        EXPECT_TRUE(get_vec(out) == (Vec4{0, 0, 0, 1})) << i;
    }
    GuestCall(0x000612C0).ecx(kPath).args({out, 2}).pops(8).result(Result::Eax).run();
    EXPECT_TRUE(get_vec(out) == (Vec4{20, 0, 0, 1}));
}

// Five points: every query answers point 0 without a curve point.
TEST_F(CameraPaths, FivePointsAnswerPointZero) {
    for (int i = 0; i < 5; i++) append({1.0f + i, 2, 3, 1});
    for (float u : {0.0f, 0.5f, 1.0f}) EXPECT_TRUE(at_u(u) == (Vec4{1, 2, 3, 1}));
    EXPECT_TRUE(nearest({5, 2, 3, 1}) == (Vec4{1, 2, 3, 1}));
    EXPECT_TRUE(segments.empty());
    // A path never built answers the initial point.
    GuestCall(0x000613D0).ecx(kPath).pops(0).result(Result::None).run();
    EXPECT_TRUE(at_u(0.5f) == (Vec4{0, 0, 0, 1}));
}

TEST_F(CameraPaths, LengthParameterPicksTheSegment) {
    ImagePlanter().f32(0x001705A8, 0.875f);
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);  // the starts from 0: segment 0 begins at u = 0
    line(6);  // starts 0, 1/3, 2/3
    at_u(1.0f);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], (std::pair<int32_t, float>{2, 1.0f}));
    segments.clear();
    at_u(0.9f);  // above the bound: 1.0
    EXPECT_EQ(segments.at(0), (std::pair<int32_t, float>{2, 1.0f}));
    segments.clear();
    at_u(0.5f);
    EXPECT_EQ(segments.at(0).first, 1);
    EXPECT_NEAR(segments.at(0).second, 0.5f, 1e-6);
    segments.clear();
    at_u(0.0f);
    EXPECT_EQ(segments.at(0), (std::pair<int32_t, float>{0, 0.0f}));
    segments.clear();
    EXPECT_TRUE(at_u(-0.01f) == (Vec4{0, 0, 0, 1}));
    EXPECT_TRUE(at_u(std::nanf("")) == (Vec4{0, 0, 0, 1}));
    EXPECT_TRUE(segments.empty());
}

// The nearest point near control points 0, 1, 2, 3 and n - 1 of eight along x
// (the faked curve runs from x = 10 to x = 60). R = 0 and 1 find the start
// of the curve, not a point near control point n - 4.
TEST_F(CameraPaths, NearestPointAtBothEnds) {
    ImagePlanter().f32(0x0018AC34, 0.25f).f32(0x001705A4, 2.0f).f32(0x001705A0, 1.0f);
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);  // a fine t below 0 belongs to the previous segment
    line(8);
    struct Case {
        float x, want;
    };
    for (Case c : {Case{1.0f, 10.0f}, Case{11.2f, 11.5f}, Case{18.5f, 18.5f}, Case{75.0f, 60.0f}, Case{32.5f, 32.5f}}) {
        const Vec4 got = nearest({c.x, 0.5f, 0, 1});
        EXPECT_NEAR(got.x, c.want, 1e-4) << c.x;
        EXPECT_EQ(got.y, 0.0f);
    }
}

TEST_F(CameraPaths, VectorLengths) {
    const uint32_t a = heap(16, 16), b = heap(16, 16);
    put_vec(a, {3, 4, 12, 100});
    GuestCallResult r = GuestCall(0x000613E0).args({a}).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.st0, 169.0);
    r = GuestCall(0x00061420).args({a}).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.st0, 13.0);
    put_vec(a, {1, 1, 1, 50});
    put_vec(b, {4, 5, 13, -50});
    r = GuestCall(0x00061FB0).args({a, b}).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.st0, 13.0);
}

// The rail parameter: Q from the quad measure, measured from C1 back along
// the first edge.
TEST_F(CameraPaths, RailParameterMeasuresAlongTheFirstEdge) {
    ImagePlanter().f32(0x001850F8, 1e-6f);
    const uint32_t rail = 0x00420750 + Camera::kRail, pos = heap(16, 16);
    put_vec(rail + 0, {0, 10, 0, 1});
    put_vec(rail + 16, {0, 0, 0, 1});
    put_vec(rail + 32, {5, 0, 0, 1});
    put_vec(rail + 48, {5, 10, 0, 1});
    put_vec(pos, {3, 4, 7, 1});
    FakeFn quad(0x00062030, 0);
    quad.args(6).body([](const FakeCall& c) { put_vec(c.arg(5), {3, 4, 0, 1}); });
    GuestCallResult r = GuestCall(0x000614D0).ecx(rail).args({pos}).pops(4).result(Result::X87).run();
    EXPECT_NEAR(r.st0, 0.4, 1e-7);
    ASSERT_EQ(quad.count(), 1u);
    EXPECT_EQ(quad.calls[0].arg(0), pos);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(quad.calls[0].arg(1 + i), rail + 16 * i);
}

TEST_F(CameraPaths, DebugSamplingOnlyWithTheDisplayOn) {
    const uint32_t settings = heap(16, 16);
    ImagePlanter().u32(0x004B8328, settings);
    line(6);
    GuestCall(0x000613C0).ecx(kPath).pops(0).result(Result::None).run();
    EXPECT_TRUE(segments.empty());
    wr8(settings + 5, 1);
    GuestCall(0x000613C0).ecx(kPath).pops(0).result(Result::None).run();
    EXPECT_EQ(segments.size(), 3u * 6u);
}

}  // namespace
