// End to end: the level start's geometry storage, a box volume made by the
// level placement through its real constructor chain, registered in the
// geometry list with the real triangle and normal set-up, then segments of a
// moving character tested against it by the real triangle test: a crossing
// posts one crossing message (13 in, 14 out), a move that ends inside posts
// 15, and a weapon object that moved in posts 13 through its notification.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "guest/spawning/object_geometry.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace object_geometry;

struct P {
    float x, y, z;
};

class ShapeVolumeEndToEnd : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x00170450, 0.0625f);  // odd centre scale
        // The triangle set-up takes its unit from the same word as the centre's
        // fourth component, and the inside test's limit of 0 puts the planes
        // on the faces themselves.
        ImagePlanter::natural().f32(0x0018AC38, 1.0f).f32(0x0018AC58, 0.0f);
        // The triangle test's plain constants, as the world's own tests take
        // them: the numerator factor -1, the fraction bounds 0 and 1.0625, no
        // edge tolerance.
        ImagePlanter::natural().f32(0x00170334, -1.0f).f32(0x00170B48, 0.0f).f32(0x00170B44, 1.0625f).f32(0x00170B40, 0.0f);
        alloc_.emplace(0x000E6B50, 0);
        alloc_->args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0)); });
        world_.emplace(0x00042ED0, 0);
        world_->args(1);
        area_.emplace(0x000434B0, 0);
        area_->args(1).returns_eax(1);
        place_.emplace(0x00160000, 12);
        place_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 3; i++) wr32(c.ecx + 0xF0 + 4 * i, c.arg(i));
        });
        awake_.emplace(0x00160010, 4);
        FakeVtable(0x00174C58).slot(0x28, *place_).slot(0x38, *awake_);
        post_.emplace(0x000C7030, 16);
    }
    // A level placement record of a box: kind word, a name block, then the
    // position, the shape and the corners.
    uint32_t box_record(const P (&corners)[8]) {
        const uint32_t r = heap(0x100);
        wr32(r, 5);
        wr32(r + 4, 8);
        const uint32_t body = r + 16;
        wrf(body, 1);
        wrf(body + 4, 1);
        wrf(body + 8, 1);
        wr32(body + 12, 1);
        for (uint32_t i = 0; i < 8; i++) {
            wrf(body + 16 + 12 * i, corners[i].x);
            wrf(body + 20 + 12 * i, corners[i].y);
            wrf(body + 24 + 12 * i, corners[i].z);
        }
        return r;
    }
    std::vector<uint32_t> segment(uint32_t source, P a, P b, uint32_t mask) {
        const uint32_t pa = heap(16), pb = heap(16);
        for (auto [at, p] : {std::pair{pa, a}, std::pair{pb, b}}) {
            wrf(at, p.x);
            wrf(at + 4, p.y);
            wrf(at + 8, p.z);
            wrf(at + 12, 1);
        }
        post_->calls.clear();
        GuestCall(0x00093B10).args({source, pa, pb, mask}).pops(0).result(Result::Al).run();
        std::vector<uint32_t> types;
        for (const FakeCall& c : post_->calls) {
            EXPECT_EQ(c.arg(2), source);
            types.push_back(c.arg(0));
        }
        return types;
    }
    std::optional<FakeFn> alloc_, world_, area_, place_, awake_, post_;
};

TEST_F(ShapeVolumeEndToEnd, APlacedBoxTriggersOnACharactersMoves) {
    GuestCall(0x00096250).pops(0).result(Result::None).run();
    ASSERT_EQ(rd32(kFree), 128u);
    const P corners[8] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}, {0, 2, 0}, {2, 2, 0}, {2, 2, 2}, {0, 2, 2}};
    const uint32_t box = GuestCall(0x000F1990).args({box_record(corners), 0x77}).pops(8).result(Result::Eax).run().eax;
    ASSERT_NE(box, 0u);
    EXPECT_EQ(rd32(box), 0x00174C58u);
    EXPECT_EQ(rd32(box + 0x320), 1u);
    // Registered: one record with the box's hull.
    ASSERT_EQ(rd32(kList), 1u);
    const uint32_t record = rd32(kListHead);
    EXPECT_EQ(rd32(record + kObject), box);
    EXPECT_EQ(awake_->calls.size(), 1u);
    for (uint32_t k = 0; k < 3; k++) EXPECT_FLOAT_EQ(rdf(record + kCentre + 4 * k), 0.5f);
    EXPECT_FLOAT_EQ(rdf(record + kRadius), std::sqrt(3 * 1.5f * 1.5f));
    const P normals[6] = {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    for (uint32_t f = 0; f < 6; f++) {
        EXPECT_FLOAT_EQ(rdf(normal(record, f)), normals[f].x) << f;
        EXPECT_FLOAT_EQ(rdf(normal(record, f) + 4), normals[f].y) << f;
        EXPECT_FLOAT_EQ(rdf(normal(record, f) + 8), normals[f].z) << f;
    }
    // A script lets the box listen to kind 3; its flags came from the constructors.
    wr32(box + 0x324, 1u << 3);
    ASSERT_EQ(rd32(box + 0x110) & 0x7000, 0x7000u);
    const uint32_t walker = heap(0x340);
    // Up through the floor: the triangles face out, so the way in crosses
    // forward (13) and the way out backward (14); never the inside message.
    EXPECT_EQ(segment(walker, {0.5f, 1.5f, 1}, {0.5f, 1.5f, -1}, 1u << 3), (std::vector<uint32_t>{13}));
    EXPECT_EQ(post_->calls[0].arg(1), box);
    EXPECT_EQ(segment(walker, {0.5f, 1.5f, -1}, {0.5f, 1.5f, 1}, 1u << 3), (std::vector<uint32_t>{14}));
    // A step inside the box ends inside it.
    EXPECT_EQ(segment(walker, {0.5f, 1.5f, 1.5f}, {0.5f, 1.5f, 1}, 1u << 3), (std::vector<uint32_t>{15}));
    // Far away, or of a kind the box does not listen to: nothing.
    EXPECT_EQ(segment(walker, {6, 5, 5}, {5, 5, 5}, 1u << 3), std::vector<uint32_t>{});
    EXPECT_EQ(segment(walker, {0.5f, 1.5f, 1.5f}, {0.5f, 1.5f, 1}, 1u << 4), std::vector<uint32_t>{});

    // A weapon object of kind 3 that moved up into the box since its last
    // known position: its moved notification runs the same test.
    const uint32_t weapon = heap(0x600), vt = heap(0x100), last = heap(16);
    FakeFn last_known(0x00160020, 0);
    last_known.returns_eax(last);
    FakeVtable(vt).slot(0x58, last_known);
    wr32(weapon, vt);
    wr32(weapon + 0x110, 0x3000);
    wr32(weapon + 0x114, 3);
    const float now[4] = {0.5f, 1.5f, 1, 1}, before[4] = {0.5f, 1.5f, -1, 1};
    for (uint32_t i = 0; i < 4; i++) {
        wrf(weapon + 0xF0 + 4 * i, now[i]);
        wrf(last + 4 * i, before[i]);
    }
    post_->calls.clear();
    GuestCall(0x00090EB0).ecx(weapon).pops(0).result(Result::None).run();
    ASSERT_EQ(post_->calls.size(), 1u);
    EXPECT_EQ(post_->calls[0].args, (std::vector<uint32_t>{13, box, weapon, 0}));
}

}  // namespace
