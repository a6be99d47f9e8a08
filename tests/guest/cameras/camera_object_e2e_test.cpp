// Camera objects placed through the real level factory (their constructor,
// set-up, setters and path appends real): the record kind picks the path of
// the first points; a type-5 object switched to with its own switch, then
// ten view updates: the eye follows the six-point eye path at the player's
// rail parameter.
#include <gtest/gtest.h>

#include <cstring>

#include "guest/cameras/camera_object.h"
#include "handler_bench.h"

using namespace cameras_test;

namespace {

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
        fakes->curve.body(straight_curve_point);
        fakes->visit.args(2);
        fakes->down.args(1);
    }
    void TearDown() override {
        fakes.reset();
        HandlerBench::TearDown();
    }
    // A camera object of `type` with six first-list points, placed through
    // the level factory for record kind `kind`.
    uint32_t place_camera(uint32_t kind, uint32_t type) {
        const auto f = [](float v) { return bits(v); };
        std::vector<uint32_t> body = {f(0), f(-20), f(8), f(0), f(0), f(0), type, 1, f(0.25f), 0};
        for (const Vec4 c : {Vec4{-10, -10, 0, 1}, Vec4{-10, 10, 0, 1}, Vec4{10, 10, 0, 1}, Vec4{10, -10, 0, 1}})
            for (float v : {c.x, c.y, c.z}) body.push_back(f(v));
        for (float v : {0.0f, 0.0f, 0.0f}) body.push_back(f(v));
        body.push_back(6);
        for (int i = 0; i < 6; i++)
            for (float v : {-15.0f + 6 * i, -20.0f + float(i % 2), 8.0f}) body.push_back(f(v));
        body.push_back(0);
        for (int i = 0; i < 3; i++) body.push_back(f(0));
        for (uint32_t w : {0u, 3u, f(0), f(0), 0u, 0u, 0u, f(0), f(0), f(0)}) body.push_back(w);
        const uint32_t record = camera_record(heap(0x400, 16), body);
        g_ebx = kind;
        return GuestCall(0x000F1470).args({record, 0x77}).pops(8).result(Result::Eax).changes(kEbx).run().eax;
    }
    struct Fakes {
        FakeFn pool{0x000E6B50, 0}, entity{0x0008CF70, 0}, position{0, 12}, orientation{0, 12}, anchor_a{0, 4},
            anchor_b{0, 4}, curve{0x0005F5A0, 12}, area{0x00068410, 0}, debug{0x00060960, 0}, visit{0x00043B00, 0},
            down{0x00044760, 0}, publish{0x000F24F0, 0};
    };
    std::unique_ptr<Fakes> fakes;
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

}  // namespace
