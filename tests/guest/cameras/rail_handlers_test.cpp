// The rail and path handlers: the quad clamp, the path attraction, the
// rail-driven eye and target and the timed flight with its end message.
#include <gtest/gtest.h>

#include "handler_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

// Runs the rail and path handlers on a bench camera while the geometry routines beneath them are
// replaced by fakes with simple formulas, so each expected eye and target can be worked out by
// hand. A test writes the camera's fields, calls run with an eye, a target and a time step, then
// checks the returned pair, the fakes' call records and the camera's memory. Call records and
// phase time last from one run to the next, so the order of the steps inside a test matters, above
// all in the flight test.
constexpr Vec4 kEye{10, 20, 7, 1}, kTarget{3, 4, 5, 1};

class RailHandlers : public HandlerBench {
protected:
    RailHandlers() : HandlerBench({0x00063AE0, 0x00063BC0, 0x00063CF0, 0x00063DB0, 0x00063E90}) {}
    void SetUp() override {
        HandlerBench::SetUp();
        debug_settings = heap(16, 16);
        ImagePlanter().u32(0x004B8328, debug_settings);
        place_player({1, 2, 3, 1}, 0);
        quad = std::make_unique<FakeFn>(0x00062030, 0);
        // The result takes x from argument 1, y from argument 2 and z from argument 4, so passing
        // those corners in another order changes it. Argument 3 is not read.
        quad->args(6).body([](const FakeCall& c) {
            const Vec4 p = get_vec(c.arg(0));
            put_vec(c.arg(5), {p.x + rdf(c.arg(1)), p.y + rdf(c.arg(2) + 4), p.z + rdf(c.arg(4) + 8), 1});
        });
        // The fakes for float results push them on the x87 stack. 0.375 is exact in binary, which
        // lets the tests compare the points built from it with ==.
        rail_u = std::make_unique<FakeFn>(0x000614D0, 4);
        rail_u->body([](const FakeCall&) { vavodo_fpush(0.375); });
        at_u = std::make_unique<FakeFn>(0x00061340, 8);
        // The path is told apart by ecx alone: the eye path gives k = 1 and any other path k = 10.
        // At u = 0.375 that is {0.375, 1.375, 2.375} for the eye and {3.75, 4.75, 5.75} for the
        // target, so a mixed-up path shows at once.
        at_u->body([this](const FakeCall& c) {
            const float u = as_float(c.arg(1)), k = c.ecx == camera + Camera::kEyePath ? 1.0f : 10.0f;
            put_vec(c.arg(0), {k * u, k * u + 1, k * u + 2, 1});
            g_eax = c.arg(0);
        });
        hook = std::make_unique<FakeFn>(0x000E47D0, 0);
        sampling = std::make_unique<FakeFn>(0x000613C0, 0);
    }
    void TearDown() override {
        // Released by hand, since as members they would otherwise live on past
        // HandlerBench::TearDown until the fixture itself is destroyed.
        quad.reset();
        rail_u.reset();
        at_u.reset();
        hook.reset();
        sampling.reset();
        HandlerBench::TearDown();
    }
    uint32_t debug_settings = 0;
    std::unique_ptr<FakeFn> quad, rail_u, at_u, hook, sampling;
};

TEST_F(RailHandlers, QuadClampAndTypeEightRunsItTwice) {
    // Corner c holds {1 + c, 10 + c, 100 + c}, so the fake adds 1 from corner 0, 11 from corner 1
    // and 103 from corner 3.
    for (uint32_t c = 0; c < 4; c++) put_vec(camera + Camera::kRail + 16 * c, {1.0f + c, 10.0f + c, 100.0f + c, 1});
    const Out out = run(0x00063AE0, kEye, kTarget, 0.5f);
    EXPECT_EQ(out.al, 1);
    ASSERT_EQ(quad->count(), 1u);
    EXPECT_TRUE(out.eye == (Vec4{kEye.x + 1, kEye.y + 11, kEye.z + 103, 1}));
    EXPECT_TRUE(out.target == kTarget);
    // A type-8 camera: the quad before and after the fixed-angle line.
    const uint32_t eight = heap(Camera::kBytes, 16);
    make_camera(eight, type_with_list(8));
    // Drops the call made by the first half, so that the 2 below counts the walk alone.
    quad->calls.clear();
    walk(eight, kEye, kTarget, 0.5f);
    EXPECT_EQ(quad->count(), 2u);
}

TEST_F(RailHandlers, PathAttractionMovesAFifthOfTheWay) {
    const uint32_t path = camera + Camera::kRail + CameraRail::kPath;
    FakeFn nearest(0x00061320, 8);
    nearest.body([](const FakeCall& c) {
        put_vec(c.arg(0), {20, 30, 17, 1});
        g_eax = c.arg(0);
    });
    // A count of 0 or less means no path: the pair passes through and the nearest point is not
    // asked for. The -1 matters because an unsigned test would take it for a very long path.
    for (int32_t n : {0, -1}) {
        wr32(path + CameraPath::kCount, uint32_t(n));
        const Out out = run(0x00063BC0, kEye, kTarget, 0.5f);
        EXPECT_EQ(out.al, 1);
        EXPECT_TRUE(out.eye == kEye);
        EXPECT_TRUE(out.target == kTarget);
    }
    EXPECT_EQ(nearest.count(), 0u);
    wr32(path + CameraPath::kCount, 1);
    // Both time steps must give the same eye, so the fifth is per update and not scaled by dt: 10
    // + (20 - 10) / 5 = 12, and likewise 22 and 9.
    for (float dt : {0.0f, 3.0f}) {
        const Out out = run(0x00063BC0, kEye, kTarget, dt);
        ASSERT_EQ(nearest.calls.back().ecx, path);
        EXPECT_TRUE(close_to(out.eye, {12, 22, 9, 1}));
        EXPECT_TRUE(out.target == kTarget);
    }
}

TEST_F(RailHandlers, RailDrivenEyeAndTargetShowThePathsOnlyWithTheDebugByte) {
    // 0x80 has bit 0 clear, so the whole byte has to be tested against zero and not just its
    // lowest bit.
    for (uint8_t debug : {0, 1, 0x80}) {
        SCOPED_TRACE(int(debug));
        wr8(debug_settings + 5, debug);
        hook->calls.clear();
        sampling->calls.clear();
        Out out = run(0x00063CF0, kEye, kTarget, 0.5f);
        EXPECT_EQ(out.al, 1);
        EXPECT_EQ(rail_u->calls.back().ecx, camera + Camera::kRail);
        EXPECT_EQ(rail_u->calls.back().arg(0), player + 0xF0);
        EXPECT_TRUE(out.eye == (Vec4{0.375f, 1.375f, 2.375f, 1}));
        EXPECT_TRUE(out.target == kTarget);
        EXPECT_EQ(hook->count(), debug ? 1u : 0u);
        EXPECT_EQ(sampling->count(), debug ? 1u : 0u);
        out = run(0x00063DB0, kEye, kTarget, 0.5f);
        EXPECT_EQ(out.al, 1);
        EXPECT_TRUE(out.eye == (Vec4{0.375f, 1.375f, 2.375f, 1}));
        EXPECT_TRUE(out.target == (Vec4{3.75f, 4.75f, 5.75f, 1}));
        // The records were not cleared between the two handlers: one call from the first plus one
        // for each of the second's two paths makes 3, and entries 1 and 2 belong to the second.
        EXPECT_EQ(hook->count(), debug ? 3u : 0u);
        ASSERT_EQ(sampling->count(), debug ? 3u : 0u);
        if (debug) {
            EXPECT_EQ(sampling->calls[1].ecx, camera + Camera::kEyePath);
            EXPECT_EQ(sampling->calls[2].ecx, camera + Camera::kTargetPath);
        }
    }
}

TEST_F(RailHandlers, FlightSnapsFirstBlendsByDtAndEndsOnce) {
    ImagePlanter().f32(0x0018AC58, 0.125f).f32(0x00172474, 0.5f).f32(0x001702FC, 5.0f);  // the last update ends 4.76 from both ends
    FakeFn last(0x000612C0, 8), post(0x000C7100, 8);
    last.body([this](const FakeCall& c) {
        const float k = c.ecx == camera + Camera::kEyePath ? 1.0f : 10.0f;
        // Index 5 is the count of 6 written below, less one.
        EXPECT_EQ(c.arg(1), 5u);
        put_vec(c.arg(0), {k, k + 1, k + 2, 1});  // the paths' points at u = 1
        g_eax = c.arg(0);
    });
    wr32(camera + Camera::kEyePath + CameraPath::kCount, 6);
    wr32(camera + Camera::kTargetPath + CameraPath::kCount, 6);
    wr32(camera + Camera::kOwner, 0x7777);
    wrf(camera + Camera::kPhaseLength, 2.0f);
    // The first update: phase time equal to the planted zero.
    wrf(camera + Camera::kPhaseTime, 0.125f);
    Out out = run(0x00063E90, kEye, kTarget, 0.5f);
    EXPECT_EQ(out.al, 1);
    // u is 0.125 / 2.0 = 0.0625, and the pair lands exactly on the path points although dt is 0.5.
    // The clock moves on only after u is taken, to 0.625.
    EXPECT_TRUE(out.eye == (Vec4{0.0625f, 1.0625f, 2.0625f, 1}));
    EXPECT_TRUE(out.target == (Vec4{0.625f, 1.625f, 2.625f, 1}));
    EXPECT_EQ(rdf(camera + Camera::kPhaseTime), 0.625f);
    EXPECT_EQ(hook->count(), 2u) << "the hook and sampling run every update";
    EXPECT_EQ(sampling->count(), 2u);
    // Later: blend by dt; dt of 1 or more lands on the path points.
    out = run(0x00063E90, kEye, kTarget, 0.25f);
    // u is now 0.625 / 2.0 = 0.3125, and the eye goes a quarter of the way to this point.
    const Vec4 e{0.3125f, 1.3125f, 2.3125f, 1};
    EXPECT_TRUE(close_to(out.eye, {kEye.x + (e.x - kEye.x) * 0.25f, kEye.y + (e.y - kEye.y) * 0.25f, kEye.z + (e.z - kEye.z) * 0.25f, 1}));
    EXPECT_EQ(post.count(), 0u);
    EXPECT_EQ(last.count(), 0u) << "u below the end progress";
    // Past the end progress but far from the ends.
    wrf(camera + Camera::kPhaseTime, 1.0f);
    out = run(0x00063E90, {50, 50, 50, 1}, {60, 60, 60, 1}, 0.5f);
    // One lookup per path: u has reached 1.0 / 2.0 = 0.5, but the pair is still far from the ends,
    // so no message follows.
    EXPECT_EQ(last.count(), 2u);
    EXPECT_EQ(post.count(), 0u);
    // Near both ends: the message once, the flight over, time still grows.
    wrf(camera + Camera::kPhaseTime, 1.5f);
    // At u = 0.75 with dt 1 the eye lands 0.433 from its end and the target 4.330 from its own,
    // together 4.763 against the planted 5.0.
    out = run(0x00063E90, {1, 2, 3, 1}, {10, 11, 12, 1}, 1.0f);
    EXPECT_EQ(out.al, 1);
    ASSERT_EQ(post.count(), 1u);
    EXPECT_EQ(post.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{0x7777, 11}));
    EXPECT_EQ(rd8(camera + Camera::kShotOver), 1u);
    EXPECT_EQ(rdf(camera + Camera::kPhaseLength), 0.0f);
    EXPECT_EQ(rdf(camera + Camera::kPhaseTime), 2.5f);
    // Once over, the handler answers 0, leaves the output pair alone, posts nothing more and no
    // longer advances the clock.
    out = run(0x00063E90, kEye, kTarget, 1.0f);
    EXPECT_EQ(out.al, 0);
    EXPECT_TRUE(out.eye == kUntouched);
    EXPECT_EQ(post.count(), 1u);
    EXPECT_EQ(rdf(camera + Camera::kPhaseTime), 2.5f);
}

}  // namespace
