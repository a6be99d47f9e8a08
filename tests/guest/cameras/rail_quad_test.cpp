// The rail quad measure on a square and a slanted quad: inside, beyond an
// edge, beyond a corner, each with every corner order of the same quad.
#include <gtest/gtest.h>

#include <cmath>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

class RailQuad : public CameraBench {
protected:
    void SetUp() override {
        CameraBench::SetUp();
        ImagePlanter().f32(0x00170334, -0.5f).f32(0x001850F8, 1e-6f);
        ImagePlanter::natural().f32(0x0018AC58, 0.0f);  // the cosine at a corner's perpendicular
    }
    // Measures P against the corners in the given order.
    Vec4 measure(Vec4 p, const std::array<Vec4, 4>& corners) {
        const uint32_t at = heap(16 * 6, 16);
        put_vec(at, p);
        for (uint32_t i = 0; i < 4; i++) put_vec(at + 16 + 16 * i, corners[i]);
        GuestCall(0x00062030).args({at, at + 16, at + 32, at + 48, at + 64, at + 80}).pops(0).result(Result::None).run();
        return get_vec(at + 80);
    }
    // The quad in its four rotations, forwards and backwards.
    std::vector<std::array<Vec4, 4>> orders(const std::array<Vec4, 4>& q) {
        std::vector<std::array<Vec4, 4>> all;
        for (uint32_t r = 0; r < 4; r++) {
            all.push_back({q[r], q[(r + 1) % 4], q[(r + 2) % 4], q[(r + 3) % 4]});
            all.push_back({q[r], q[(r + 3) % 4], q[(r + 2) % 4], q[(r + 1) % 4]});
        }
        return all;
    }
};

void expect_near(Vec4 got, Vec4 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
    EXPECT_EQ(got.w, want.w) << what;
}

TEST_F(RailQuad, SquareRegions) {
    const std::array<Vec4, 4> square = {Vec4{0, 0, 2, 1}, Vec4{10, 0, 2, 1}, Vec4{10, 10, 2, 1}, Vec4{0, 10, 2, 1}};
    struct Case {
        const char* what;
        Vec4 p, want;
    };
    const Case cases[] = {
        {"inside, in plane", {3, 4, 2, 1}, {3, 4, 2, 1}},
        {"inside, above: half the height off", {3, 4, 6, 1}, {3, 4, 4, 1}},
        {"beyond the first edge", {5, -3, 2, 1}, {5, 0, 2, 1}},
        {"beyond the third edge", {7, 13, 2, 1}, {7, 10, 2, 1}},
        {"beyond corner 0", {-2, -3, 2, 1}, {0, 0, 2, 1}},
        {"beyond corner 2", {12, 11, 2, 1}, {10, 10, 2, 1}},
    };
    for (const Case& c : cases)
        for (const auto& order : orders(square)) expect_near(measure(c.p, order), c.want, c.what);
}

TEST_F(RailQuad, SlantedQuadCornerIsCopied) {
    // A trapezium in the plane z = x, corner 1 with an odd w copied unchanged.
    const std::array<Vec4, 4> quad = {Vec4{0, 0, 0, 1}, Vec4{4, 0, 4, 0.5f}, Vec4{3, 5, 3, 1}, Vec4{1, 5, 1, 1}};
    expect_near(measure({7, -3, 1, 1}, quad), {4, 0, 4, 0.5f}, "beyond corner 1");
    const Vec4 inside = measure({2, 2, 2, 1}, quad);
    expect_near(inside, {2, 2, 2, 1}, "inside, in plane");
}

}  // namespace
