// Camera objects placed through the real level factory (their constructor,
// set-up, setters and path appends real): the record kind picks the path of
// the first points; a type-5 object switched to with its own switch, then
// ten view updates: the eye follows the six-point eye path at the player's
// rail parameter; with the real curve point and debug hook, the eye lies on
// the B-spline of an eight-point eye path.
#include <gtest/gtest.h>

#include <cstring>

#include "guest/cameras/camera_object.h"
#include "handler_bench.h"
#include "support/clamped_bspline.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

using V = CameraView;
using T = CameraTransition;
using O = CameraObject;

// The level record of a camera object: kind, name block, then the body's
// words in the factory's order.
uint32_t camera_record(uint32_t at, const std::vector<uint32_t>& body) {
    wr32(at, 5);
    wr32(at + 4, 4);
    wr32(at + 8, 0x006D6163);  // "cam"
    wr32(at + 12, 0);
    for (size_t i = 0; i < body.size(); i++) wr32(at + 16 + 4 * uint32_t(i), body[i]);
    return at;
}

class CameraObjectEndToEnd : public HandlerBench {
protected:
    CameraObjectEndToEnd() : HandlerBench({0x00063230, 0x00063CF0, 0x00066780}) {}
    void SetUp() override {
        HandlerBench::SetUp();
        ImagePlanter().u32(kListCaseTable + 4 * 5, type_lists()[5].case_address).u32(kListCaseTable, type_lists()[0].case_address);
        ImagePlanter().f32(0x008D2500, 1.0f).u32(0x004B8328, heap(16, 16)).f32(0x001705A8, 0.96875f);
        put_vec(0x0019D1F4, {0, 0, 1.5f, 0});
        place_player({0, 0, 0, 1}, 0);
        // The game pool, the Entity constructor and the Entity table's placing
        // slots (position and orientation stored as the Entity stores them).
        fakes = std::make_unique<Fakes>();
        fakes->pool.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0), 16); });
        fakes->entity.body([](const FakeCall& c) { g_eax = c.ecx; });
        fakes->position.body(
            [](const FakeCall& c) { put_vec(c.ecx + 0xF0, {as_float(c.arg(0)), as_float(c.arg(1)), as_float(c.arg(2)), 1}); });
        fakes->orientation.body(
            [](const FakeCall& c) { put_vec(c.ecx + 0xE0, {as_float(c.arg(0)), as_float(c.arg(1)), as_float(c.arg(2)), 0}); });
        FakeVtable(O::kOperationTable)
            .slot(0x28, fakes->position)
            .slot(0x2C, fakes->orientation)
            .slot(0x64, fakes->anchor_a)
            .slot(0x68, fakes->anchor_b);
        curve = std::make_unique<FakeFn>(0x0005F5A0, 12);
        curve->body(straight_curve_point);
        debug = std::make_unique<FakeFn>(0x00060960, 0);
        fakes->visit.args(2);
        fakes->down.args(1);
    }
    void TearDown() override {
        curve.reset();
        debug.reset();
        fakes.reset();
        HandlerBench::TearDown();
    }
    // A camera object of `type` with `points` first-list points, placed
    // through the level factory for record kind `kind`.
    uint32_t place_camera(uint32_t kind, uint32_t type, int points = 6) {
        const auto f = [](float v) { return bits(v); };
        std::vector<uint32_t> body = {f(0), f(-20), f(8), f(0), f(0), f(0), type, 1, f(0.25f), 0};
        for (const Vec4 c : {Vec4{-10, -10, 0, 1}, Vec4{-10, 10, 0, 1}, Vec4{10, 10, 0, 1}, Vec4{10, -10, 0, 1}})
            for (float v : {c.x, c.y, c.z}) body.push_back(f(v));
        for (float v : {0.0f, 0.0f, 0.0f}) body.push_back(f(v));
        body.push_back(uint32_t(points));
        for (const Vec4& p : eye_points(points))
            for (float v : {p.x, p.y, p.z}) body.push_back(f(v));
        body.push_back(0);
        for (int i = 0; i < 3; i++) body.push_back(f(0));
        for (uint32_t w : {0u, 3u, f(0), f(0), 0u, 0u, 0u, f(0), f(0), f(0)}) body.push_back(w);
        const uint32_t record = camera_record(heap(0x400, 16), body);
        g_ebx = kind;
        return GuestCall(0x000F1470).args({record, 0x77}).pops(8).result(Result::Eax).changes(kEbx).run().eax;
    }
    struct Fakes {
        FakeFn pool{0x000E6B50, 0}, entity{0x0008CF70, 0}, position{0, 12}, orientation{0, 12}, anchor_a{0, 4},
            anchor_b{0, 4}, area{0x00068410, 0}, visit{0x00043B00, 0}, down{0x00044760, 0}, publish{0x000F24F0, 0};
    };
    static std::vector<Vec4> eye_points(int n) {
        std::vector<Vec4> p;
        for (int i = 0; i < n; i++) p.push_back({-15.0f + 6 * i, -20.0f + float(i % 2), 8.0f + (n > 6 ? 0.75f * (i % 3) : 0), 1});
        return p;
    }
    std::unique_ptr<Fakes> fakes;
    std::unique_ptr<FakeFn> curve, debug;
};

// The record kinds of the rail cameras (2, 9, 13) feed the first point
// list to the rail's path, every other kind to the eye path.
TEST_F(CameraObjectEndToEnd, TheRecordKindChoosesThePathOfTheFirstPoints) {
    for (uint32_t kind : {2u, 9u, 13u, 1u, 3u, 5u, 14u, 33u}) {
        SCOPED_TRACE(kind);
        const uint32_t object = place_camera(kind, 5);
        ASSERT_NE(object, 0u);
        const bool rail = kind == 2 || kind == 9 || kind == 13;
        const uint32_t camera_of = object + O::kCamera;
        EXPECT_EQ(rd32(camera_of + Camera::kRail + CameraRail::kPath + CameraPath::kCount), rail ? 6u : 0u);
        EXPECT_EQ(rd32(camera_of + Camera::kEyePath + CameraPath::kCount), rail ? 0u : 6u);
        EXPECT_TRUE(get_vec(camera_of + Camera::kRail + 16) == (Vec4{-10, 10, 0, 1}));
    }
}

TEST_F(CameraObjectEndToEnd, PlacedSwitchedToAndFollowingTheEyePath) {
    GuestCall(0x00068750).ecx(view).pops(0).result(Result::None).run();
    const uint32_t object = place_camera(5, 5);
    ASSERT_NE(object, 0u);
    const uint32_t camera_of = object + O::kCamera;
    EXPECT_EQ(rd32(camera_of + Camera::kType), 5u);
    EXPECT_EQ(rd32(camera_of + Camera::kOwner), object);
    EXPECT_EQ(rd32(object + O::kTransitionKind), 1u);
    EXPECT_EQ(rd32(camera_of + Camera::kEyePath + CameraPath::kCount), 6u);
    EXPECT_EQ(rd32(camera_of + Camera::kRail + CameraRail::kPath + CameraPath::kCount), 0u);
    EXPECT_EQ(rd32(object + O::kEyeArea), 3u);

    GuestCall(0x000611B0).ecx(object).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd32(view + V::kCurrent), camera_of);

    const uint32_t expected = heap(16, 16);
    int followed = 0;
    Vec4 last_eye{};
    for (int frame = 0; frame < 10; frame++) {
        SCOPED_TRACE(frame);
        place_player({-8.0f + 1.75f * frame, 1.0f - 0.5f * frame, 0, 1}, 0);
        GuestCall(0x00068DC0).ecx(view).args({bits(0.125f)}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(view + V::kCurrent), camera_of);
        if (rd8(view + V::kTransition + T::kActive) != 0) continue;
        const double u = GuestCall(0x000614D0).ecx(camera_of + Camera::kRail).args({player + 0xF0}).pops(4)
                             .result(Result::X87).run().st0;
        GuestCall(0x00061340).ecx(camera_of + Camera::kEyePath).args({expected, bits(float(u))}).pops(8)
            .result(Result::Eax).run();
        EXPECT_TRUE(get_vec(view + V::kEye) == get_vec(expected))
            << get_vec(view + V::kEye).x << " vs " << get_vec(expected).x << " at u " << u;
        followed++;
        if (followed > 1) {
            EXPECT_FALSE(get_vec(view + V::kEye) == last_eye) << "the eye moves on with the player";
        }
        last_eye = get_vec(view + V::kEye);
    }
    EXPECT_GE(followed, 8);
}

// The curve point and the debug hook left to their own code (the path
// display on, the hook's case for type 5 the rail path's sampling): every
// settled frame's eye is the B-spline point at the player's rail parameter,
// mapped through the segment starts of the eye path's length table.
TEST_F(CameraObjectEndToEnd, TheEyeRidesTheCurveTheCurvePointWrites) {
    curve.reset();
    debug.reset();
    plant_natural_spline_basis();
    const uint32_t settings = rd32(0x004B8328);
    wr8(settings + 5, 1);
    ImagePlanter().u32(0x000609A4, 0x00060990).u32(0x000609A8, 0x00060970).u32(0x000609AC, 0x000609A0).u8(0x000609AE + 5, 0);
    FakeFn empty(0x000E47D0, 0);
    GuestCall(0x00068750).ecx(view).pops(0).result(Result::None).run();
    const std::vector<Vec4> points = eye_points(8);
    const uint32_t object = place_camera(5, 5, 8);
    ASSERT_NE(object, 0u);
    const uint32_t camera_of = object + O::kCamera, table = camera_of + Camera::kEyePath + CameraPath::kTable;
    ASSERT_EQ(rd32(table + PathTable::kCount), 8u);
    GuestCall(0x000611B0).ecx(object).pops(0).result(Result::Eax).run();
    int followed = 0;
    for (int frame = 0; frame < 10; frame++) {
        SCOPED_TRACE(frame);
        place_player({-8.0f + 1.75f * frame, 1.0f - 0.5f * frame, 0, 1}, 0);
        empty.calls.clear();
        GuestCall(0x00068DC0).ecx(view).args({bits(0.125f)}).pops(4).result(Result::None).run();
        size_t shown = 0;
        for (const FakeCall& c : empty.calls)
            if (c.ra == 0x00060962) {
                shown++;
                EXPECT_EQ(c.ecx, camera_of + Camera::kRail + CameraRail::kPath);
            }
        EXPECT_EQ(shown, 1u) << "the hook shows the rail's path";
        if (rd8(view + V::kTransition + T::kActive) != 0) continue;
        const float u = float(GuestCall(0x000614D0).ecx(camera_of + Camera::kRail).args({player + 0xF0}).pops(4)
                                  .result(Result::X87).run().st0);
        // The segment whose starts hold u, and u's place between them.
        double x = -1;
        float prev = 0;
        for (int j = 0; j <= 4 && x < 0; j++) {
            float next = rdf(table + PathTable::kStarts + 4 * uint32_t(j + 1));
            if (next > 0.96875f) next = 1.0f;
            if (prev <= u && u <= next) x = j + (double(u) - prev) / (double(next) - prev);
            prev = next;
        }
        ASSERT_GE(x, 0.0) << u;
        const Vec4 eye = get_vec(view + V::kEye), want = clamped_bspline_point(points, x);
        EXPECT_NEAR(eye.x, want.x, 1e-4) << "at " << x;
        EXPECT_NEAR(eye.y, want.y, 1e-4) << "at " << x;
        EXPECT_NEAR(eye.z, want.z, 1e-4) << "at " << x;
        followed++;
    }
    EXPECT_GE(followed, 8);
}

}  // namespace
