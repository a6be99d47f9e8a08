// The polyline's nearest point: the line distance, the segment pass, the
// corner blend factor and the driver, with its cut at the 20 points its
// work arrays hold. The normalise and arc cosine routines are real.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/polyline_view.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

struct Pt {
    float x, y, z;
};

// Fixture around one 8-byte guest view at view_. points() fills it, and nearest(), blend() and the
// segment pass then take it in ecx, so a test sets its points first. p_ and q_ are 16-byte guest
// vectors and d_ is one float. nearest() and blend() both overwrite p_.
class Polyline : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter::natural().f32(kOneConstant, 1.0f).f32(kZeroConstant, 0.0f);
        ImagePlanter().f32(0x00170334, -1.0f).f64(0x001705F0, 0.0);
        view_ = heap(8);
        p_ = heap(16);
        q_ = heap(16);
        d_ = heap(4);
    }
    // Lays the points out 16 bytes apart in a fresh guest array and hands its address and count to
    // the setter, which must return them in eax and edx. The array is new on each call, so a test
    // can call this again to replace the polyline.
    void points(const std::vector<Pt>& pts) {
        const uint32_t at = heap(16 * static_cast<uint32_t>(pts.size()) + 16);
        for (size_t i = 0; i < pts.size(); i++) put(at + 16 * static_cast<uint32_t>(i), pts[i]);
        const GuestCallResult r =
            GuestCall(0x000C44C0).ecx(view_).args({at, static_cast<uint32_t>(pts.size())}).pops(8).result(Result::Regs).run();
        EXPECT_EQ(r.eax, at);
        EXPECT_EQ(r.edx, pts.size());
    }
    // The fourth word is set to 1.0, so each point takes four floats and the 16-byte stride holds.
    static void put(uint32_t at, const Pt& p) {
        wrf(at, p.x);
        wrf(at + 4, p.y);
        wrf(at + 8, p.z);
        wrf(at + 12, 1.0f);
    }
    // The driver for P: (Q, d).
    std::pair<Pt, float> nearest(const Pt& p) {
        put(p_, p);
        // The driver returns nothing in registers. It writes through the q_ and d_ pointers, which
        // are read back after the call.
        GuestCall(0x000C50F0).ecx(view_).args({p_, q_, d_}).pops(12).result(Result::None).run();
        return {{rdf(q_), rdf(q_ + 4), rdf(q_ + 8)}, rdf(d_)};
    }
    // k is the index of the corner point: 1 is the bend of a three-point polyline. The factor
    // comes back on the x87 stack.
    double blend(uint32_t k, const Pt& p) {
        put(p_, p);
        return GuestCall(0x000C44D0).ecx(view_).args({k, p_}).pops(8).result(Result::X87).run().st0;
    }
    uint32_t view_ = 0, p_ = 0, q_ = 0, d_ = 0;
};

void expect_point(const Pt& a, const Pt& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

TEST_F(Polyline, TheLineDistanceIsToTheUnclampedLine) {
    const uint32_t a = heap(16), b = heap(16), p = heap(16);
    put(a, {0, 0, 0});
    put(b, {4, 0, 0});
    // The line is the x axis, so the expected distance is hypot(y, z): 3, 3 and 4. Clamping to the
    // segment would give hypot(5, 3), about 5.83, for the second point.
    for (const Pt& at : {Pt{2, 3, 0}, Pt{9, 3, 0}, Pt{-5, 0, 4}}) {
        put(p, at);
        const double d = GuestCall(0x000C4990).args({a, b, p}).pops(12).result(Result::X87).run().st0;
        EXPECT_NEAR(d, std::hypot(at.y, at.z), 1e-9);
    }
    put(b, {0, 0, 0});  // a zero-length line: the distance to A
    put(p, {3, 4, 0});
    EXPECT_NEAR(GuestCall(0x000C4990).args({a, b, p}).pops(12).result(Result::X87).run().st0, 5.0, 1e-9);
}

TEST_F(Polyline, OnePointAndOneSegment) {
    points({{1, 2, 0}});
    auto [q, d] = nearest({4, 6, 0});
    expect_point(q, {1, 2, 0});
    EXPECT_NEAR(d, 5.0f, 1e-5);
    points({{0, 0, 0}, {10, 0, 0}});
    std::tie(q, d) = nearest({4, 3, 0});  // inside: the foot point
    expect_point(q, {4, 0, 0});
    EXPECT_NEAR(d, 3.0f, 1e-5);
    std::tie(q, d) = nearest({13, 4, 0});  // beyond the end: the nearer end
    expect_point(q, {10, 0, 0});
    EXPECT_NEAR(d, 5.0f, 1e-5);
    std::tie(q, d) = nearest({-3, 4, 0});
    expect_point(q, {0, 0, 0});
}

TEST_F(Polyline, BeyondTheFirstPointOfAnOpenPolyline) {
    points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // P projects before the start of both segments (x = -6 on the first, y = -8 on the second), so
    // the answer is an end point. The first one is hypot(6, 8) = 10 away.
    const auto [q, d] = nearest({-6, -8, 0});
    expect_point(q, {0, 0, 0});
    EXPECT_NEAR(d, 10.0f, 1e-5);
}

TEST_F(Polyline, InFrontOfACornerTheFootPointsAreBlended) {
    points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // On the corner's bisector: half way by angle.
    EXPECT_NEAR(blend(1, {8, 2, 0}), 0.5, 1e-6);
    const auto [q, d] = nearest({8, 2, 0});
    // Foot points (8, 0) and (10, 2); equal distances keep segment 0.
    expect_point(q, {9, 1, 0});
    // The distance is measured to the blended point: hypot(1, 1), although each foot point is 2
    // away.
    EXPECT_NEAR(d, std::sqrt(2.0f), 1e-5);
    // The query point's own z enters the factor.
    EXPECT_GT(std::fabs(blend(1, {8, 2, 5}) - 0.5), 1e-3);
}

TEST_F(Polyline, TheNearerSegmentWinsAndTiesKeepTheLowerIndex) {
    points({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}});
    auto [q, d] = nearest({15, -3, 0});  // segment 1 only
    expect_point(q, {15, 0, 0});
    EXPECT_NEAR(d, 3.0f, 1e-5);
    // x = 5 falls within segment 0 only. The nearest point of segment 1 is its start, hypot(5, 2)
    // or about 5.39 away against 2.
    std::tie(q, d) = nearest({5, 2, 0});
    expect_point(q, {5, 0, 0});
}

TEST_F(Polyline, ALongPolylineIsMeasuredOverItsFirst20Points) {
    std::vector<Pt> pts;
    // The points run from x = 0 to 310, so the first 20 end at x = 190. Over all 32 the answer for
    // (290, 5) would be (290, 0) at distance 5.
    for (int i = 0; i < 32; i++) pts.push_back({static_cast<float>(10 * i), 0, 0});
    points(pts);
    const uint32_t top = g_esp;
    // Sixteen marker words above the stack pointer. A work array written past its end would run up
    // into them, and they are compared again after the call.
    for (uint32_t i = 4; i <= 64; i += 4) wr32(top + i, 0x5A5A5A5A);
    std::pair<Pt, float> r;
    const std::string log = captured_log([&] { r = nearest({290, 5, 0}); });
    EXPECT_NE(log.find("[ACTOR] polyline of 32 points: first 20 used"), std::string::npos);
    expect_point(r.first, {190, 0, 0});
    EXPECT_NEAR(r.second, std::hypot(100.0f, 5.0f), 1e-3);
    for (uint32_t i = 4; i <= 64; i += 4) EXPECT_EQ(rd32(top + i), 0x5A5A5A5Au) << "above the caller's stack";
}

TEST_F(Polyline, TheSegmentPassFillsEveryEntry) {
    points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // One entry per point, three in all: 16 bytes each for nearest, a float each for dist and
    // param, and a byte each for inside. The local nearest hides the helper of that name.
    const uint32_t nearest = heap(48), dist = heap(12), param = heap(12), inside = heap(4);
    put(p_, {4, -3, 0});
    GuestCall(0x000C4AA0).ecx(view_).args({p_, nearest, dist, param, inside}).pops(20).result(Result::None).run();
    EXPECT_EQ(rd8(inside), 1u);
    EXPECT_NEAR(rdf(dist), 3.0f, 1e-5);
    // param is a fraction of the segment's length: the foot lies 4 along a segment of 10.
    EXPECT_NEAR(rdf(param), 0.4f, 1e-6);
    EXPECT_EQ(rd8(inside + 1), 0u) << "P projects before segment 1";
    EXPECT_EQ(rdf(nearest + 16), 10.0f);
    EXPECT_EQ(rdf(param + 4), 0.0f) << "its start, the image's zero";
    EXPECT_EQ(rd8(inside + 2), 0u) << "the last point";
    EXPECT_EQ(rdf(nearest + 32 + 4), 10.0f);
    // The last point starts no segment, so its entry holds the point itself: from (4, -3) to (10,
    // 10) is 6 across and 13 up.
    EXPECT_NEAR(rdf(dist + 8), std::hypot(6.0f, 13.0f), 1e-5);
}

}  // namespace
