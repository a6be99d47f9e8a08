// The tumble body of a released weapon: its step, centre, contact push and
// attach, and the body falling onto a ground plane from its attach to its
// expiry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collision_fixture.h"
#include "guest/render/collidable.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace tb = render::collidable::tumble;
namespace qr = render::collidable::query;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kStep = 0x000DD1C0, kWorld = 0x000DC570, kEdges = 0x000DC390, kTilt = 0x000DC010;
constexpr uint32_t kCentre = 0x000DCE40, kPush = 0x000DCB90, kAttach = 0x000DCF10;
constexpr uint32_t kPushSources = 0x00087B80, kSegmentQuery = 0x000699C0, kAxisRotation = 0x00088330;
constexpr uint32_t kStoreMatrix = 0x00090E20, kCopyMatrix = 0x00090DE0, kAngles = 0x000278F0;
constexpr uint32_t kSetCount = 0x0003D9B0, kDot = 0x0001D800;
constexpr uint32_t kMarkerEnter = 0x000E6080, kMarker = 0x000E60B0, kMarkerLeave = 0x000E6AC0;

// Planted constants (the image holds other values).
constexpr float kZero = collision_test::kZValue, kHalf = 0.625f, kOne = collision_test::kJValue;  // roles()
constexpr float kRest = 0.4375f, kBounce = 0.3125f, kFall = -9.75f, kLowBound = 99.5f, kPushOut = 0.0078125f;
constexpr float kNudge = collision_test::kZPrimeValue, kQuarter = 0.3125f, kAttachTilt = 0.8125f, kTiltBase = 1.5f;
constexpr uint32_t kRestCopy = 0x004ACFC4, kRestCopied = 0x004ACFC8;

using Vec = std::array<float, 4>;

class TumbleBody : public collision_test::CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        ImagePlanter()
            .f32(0x0017BD98, kRest)
            .f32(0x0017BD9C, kBounce)
            .f32(0x0017BDA0, kFall)
            .f32(0x0017BDA4, kLowBound)
            .f32(0x0017429C, kPushOut)
            .f32(0x00170580, kQuarter)
            .f32(0x0017BD90, kAttachTilt)
            .f32(0x004ACFE0, kTiltBase);
        sources_ = std::make_unique<FakeFn>(kPushSources, 0);
        sources_->args(7).body([this](const FakeCall& c) {
            wrf(c.arg(2), 0.0f);
            for (int i = 0; i < 4; i++) wrf(c.arg(3) + 4 * i, push_[i]);
            wr32(c.arg(4), 0);
        });
        store_ = std::make_unique<FakeFn>(kStoreMatrix, 8);
        store_->body([this](const FakeCall& c) {
            for (uint32_t i = 0; i < 16; i++) stored_[i] = rdf(c.arg(1) + 4 * i);
        });
        rotation_ = std::make_unique<FakeFn>(kAxisRotation, 8);
    }

    // A body with its points in a regular tetrahedron of edge kRest, its
    // base at height `z`, all velocities (0, 0, 0, 1), active.
    uint32_t body(float z) {
        const uint32_t b = heap(tb::kBytes);
        const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
        for (uint32_t e = 0; e < 6; e++) {
            wr32(b + 8 * e, edges[e][0]);
            wr32(b + 8 * e + 4, edges[e][1]);
        }
        const double r = kRest;
        const double points[4][3] = {{0, 0, 0},
                                     {r, 0, 0},
                                     {r / 2, r * std::sqrt(3.0) / 2, 0},
                                     {r / 2, r * std::sqrt(3.0) / 6, r * std::sqrt(2.0 / 3.0)}};
        for (uint32_t k = 0; k < 4; k++) {
            set(b + tb::position(k), {float(points[k][0]), float(points[k][1]), float(points[k][2] + z), 1.0f});
            set(b + tb::previous(k), get(b + tb::position(k)));
            set(b + tb::velocity(k), {0, 0, 0, 1.0f});
        }
        wr8(b + tb::kActive, 1);
        wrf(b + tb::kLife, 100.0f);
        return b;
    }

    static void set(uint32_t a, Vec v) {
        for (int i = 0; i < 4; i++) wrf(a + 4 * i, v[i]);
    }
    static Vec get(uint32_t a) { return {rdf(a), rdf(a + 4), rdf(a + 8), rdf(a + 12)}; }

    static void step(uint32_t b, float dt) {
        GuestCall(kStep).ecx(b).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }

    static std::vector<uint8_t> bytes(uint32_t a, uint32_t n) {
        std::vector<uint8_t> out(n);
        for (uint32_t i = 0; i < n; i++) out[i] = rd8(a + i);
        return out;
    }

    static float lowest(uint32_t b) {
        float z = rdf(b + tb::position(0) + 8);
        for (uint32_t k = 1; k < 4; k++) z = std::min(z, rdf(b + tb::position(k) + 8));
        return z;
    }

    Vec push_{0, 0, 0, 1.0f};
    std::array<float, 16> stored_{};
    std::unique_ptr<FakeFn> sources_, store_, rotation_;
};

// One step's frames: what runs and what the body keeps.
TEST_F(TumbleBody, StepFrames) {
    FakeFn world(kSegmentQuery, 0);
    world.args(1);
    std::vector<Vec> starts, ends;
    world.body([&](const FakeCall& c) {
        starts.push_back(get(c.arg(0) + qr::kStart));
        ends.push_back(get(c.arg(0) + qr::kPosition));
        EXPECT_EQ(rd32(c.arg(0) + qr::kGroupMask), 0xFFFFFFFFu);
    });
    const float dt = 0.25f;

    {
        SCOPED_TRACE("an inactive body is untouched");
        const uint32_t b = body(2.0f);
        wr8(b + tb::kActive, 0);
        wrf(b + tb::kAge, 3.0f);
        const std::vector<uint8_t> before = bytes(b, tb::kBytes);
        const GuestCallResult r = GuestCall(kStep).ecx(b).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
        EXPECT_EQ(r.eax & 0xFF, 0u);
        EXPECT_EQ(bytes(b, tb::kBytes), before);
        EXPECT_EQ(sources_->calls.size(), 0u);
    }
    {
        SCOPED_TRACE("the first step skips the world, the second sweeps point 0 when all lie above the bound");
        ImagePlanter().f32(0x0017BDA4, -50.0f);
        const uint32_t b = body(2.0f);
        step(b, dt);
        EXPECT_EQ(world.calls.size(), 0u);
        EXPECT_EQ(rd32(b + tb::kSteps), 1u);
        const Vec previous0 = get(b + tb::previous(0));
        step(b, dt);
        ASSERT_EQ(world.calls.size(), 1u);
        EXPECT_EQ(starts[0], previous0);
        ImagePlanter().f32(0x0017BDA4, kLowBound);
    }
    {
        SCOPED_TRACE("the lowest point is swept; a tie keeps the earlier");
        const uint32_t b = body(2.0f);
        wr32(b + tb::kSteps, 1);
        wrf(b + tb::position(2) + 8, 1.0f);
        wrf(b + tb::position(3) + 8, 1.0f);
        const Vec previous2 = get(b + tb::previous(2));
        step(b, dt);
        ASSERT_EQ(world.calls.size(), 2u);
        EXPECT_EQ(starts[1], previous2);
        EXPECT_EQ(ends[1][2], 1.0f) << "the point after the move, before the constraints";
    }
    {
        SCOPED_TRACE("push, move, gravity, age");
        push_ = {0.5f, -1.0f, 2.0f, 0.25f};
        const uint32_t b = body(2.0f);
        const Vec p0 = get(b + tb::position(0));
        step(b, dt);
        // v = (0.5, -1, 2, 1.25) moves the point, then gravity is added.
        const Vec v = get(b + tb::velocity(0));
        EXPECT_FLOAT_EQ(v[0], 0.5f + dt * kZero);
        EXPECT_FLOAT_EQ(v[1], -1.0f + dt * kZero);
        EXPECT_FLOAT_EQ(v[2], 2.0f + dt * kFall);
        EXPECT_FLOAT_EQ(v[3], 1.25f + dt);
        const Vec p = get(b + tb::previous(0));
        EXPECT_EQ(p, get(b + tb::position(0))) << "previous positions are the positions after the constraints";
        EXPECT_NEAR(p[2] - p0[2], dt * 2.0f, 1e-6) << "every point moved by the same push keeps the shape";
        EXPECT_EQ(rdf(b + tb::kAge), dt);
        push_ = {0, 0, 0, 1.0f};
        ASSERT_EQ(sources_->calls.size(), 16u) << "four per step";
    }
    {
        SCOPED_TRACE("age equal to the life survives; the next step expires");
        const uint32_t b = body(2.0f);
        wrf(b + tb::kLife, 0.5f);
        wrf(b + tb::kAge, 0.25f);
        step(b, dt);
        EXPECT_EQ(rd8(b + tb::kExpired), 0u);
        step(b, dt);
        EXPECT_EQ(rd8(b + tb::kExpired), 1u);
        EXPECT_EQ(rd32(b + tb::kSteps), 2u);
        EXPECT_EQ(rd8(b + tb::kActive), 1u);
    }
}

// A point falling straight onto a floor whose normal is up bounces up with
// the bounce factor of its speed; the others take the blend of their own
// velocity and the bounce; every point moves by the same correction, which
// puts the swept point on the reflected path above the hit.
TEST_F(TumbleBody, WorldContactReflects) {
    const uint32_t b = body(1.0f);
    wr32(b + tb::kSteps, 3);
    set(b + tb::previous(0), {0, 0, 1.0f, 1.0f});
    set(b + tb::position(0), {0, 0, -1.0f, 1.0f});  // d = (0, 0, -2), the floor at 0: t = 0.5
    wrf(b + tb::position(1) + 8, 2.0f);
    set(b + tb::velocity(0), {0, 0, -4.0f, 0});
    set(b + tb::velocity(1), {3.0f, 0, 0, 0});
    FakeFn world(kSegmentQuery, 0);
    world.args(1).body([](const FakeCall& c) {
        wr32(c.arg(0) + qr::kFlags, 1);
        const float up[4] = {0, 0, 1.0f, 0};
        for (int i = 0; i < 4; i++) wrf(c.arg(0) + qr::kNormal + 4 * i, up[i]);
        wrf(c.arg(0) + qr::kFraction, 0.5f);
    });
    const Vec before1 = get(b + tb::position(1));
    GuestCall(kWorld).ecx(b).args({0xFFFFFFFF}).pops(4).result(Result::None).run();
    // Hit at z = kPushOut; the path's length down to it, 1 - kPushOut, goes up again.
    const Vec p0 = get(b + tb::position(0));
    EXPECT_NEAR(p0[2], kPushOut + (1.0 - kPushOut), 1e-6);
    EXPECT_NEAR(p0[0], 0.0, 1e-6);
    const Vec v0 = get(b + tb::velocity(0));
    EXPECT_NEAR(v0[2], kBounce * 4.0, 1e-6);
    EXPECT_NEAR(v0[0], 0.0, 1e-6);
    const Vec v1 = get(b + tb::velocity(1));
    EXPECT_NEAR(v1[0], kHalf * 3.0, 1e-6);
    EXPECT_NEAR(v1[2], kHalf * kBounce * 3.0, 1e-6);
    const Vec p1 = get(b + tb::position(1));
    EXPECT_NEAR(p1[2] - before1[2], p0[2] - (-1.0), 1e-6) << "the same correction";
}

// The edges pull both ends towards the rest length, each seeing the moves
// of those before: six times the same stretched edge leaves (1 - 2H)^6 of
// the excess. The rest length is copied from the image once.
TEST_F(TumbleBody, EdgeConstraints) {
    const uint32_t b = body(2.0f);
    for (uint32_t e = 0; e < 6; e++) {
        wr32(b + 8 * e, 0);
        wr32(b + 8 * e + 4, 1);
    }
    set(b + tb::position(0), {0, 0, 2.0f, 1.0f});
    set(b + tb::position(1), {kRest + 0.5f, 0, 2.0f, 1.0f});
    const Vec p2 = get(b + tb::position(2)), p3 = get(b + tb::position(3));
    GuestCall(kEdges).ecx(b).args({0xFFFFFFFF}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(kRestCopied) & 1, 1u);
    EXPECT_EQ(rdf(kRestCopy), kRest);
    const double factor = std::pow(1.0 - 2.0 * kHalf, 6);
    const double x0 = rdf(b + tb::position(0)), x1 = rdf(b + tb::position(1));
    EXPECT_NEAR(x1 - x0, kRest + 0.5 * factor, 1e-6);
    EXPECT_NEAR(x0 + x1, kRest + 0.5, 1e-6) << "both ends move alike";
    EXPECT_EQ(get(b + tb::position(2)), p2);
    EXPECT_EQ(get(b + tb::position(3)), p3);

    ImagePlanter().f32(0x0017BD98, 2.0f * kRest);
    set(b + tb::position(0), {0, 0, 2.0f, 1.0f});
    set(b + tb::position(1), {kRest + 0.5f, 0, 2.0f, 1.0f});
    GuestCall(kEdges).ecx(b).args({0xFFFFFFFF}).pops(4).result(Result::None).run();
    EXPECT_NEAR(rdf(b + tb::position(1)) - rdf(b + tb::position(0)), kRest + 0.5 * factor, 1e-6)
        << "the first copy of the rest length stays";
}

// An edge naming a point outside the body is refused, the others run.
TEST_F(TumbleBody, EdgeOutsideTheBodyIsRefused) {
    const uint32_t b = body(2.0f);
    wr32(b + 8 * 3 + 4, 4);
    set(b + tb::position(3), {0.5f, 0.5f, 9.0f, 1.0f});
    const Vec p3 = get(b + tb::position(3));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    GuestCall(kEdges).ecx(b).args({0xFFFFFFFF}).pops(4).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[TUMBLE] edge 3 joins points 0 and 4 of 4"), std::string::npos) << log;
    EXPECT_NE(get(b + tb::position(3)), p3) << "edges (1, 3) and (2, 3) still pull point 3";
}

// The carried matrix: nothing without a carried object; the reference axis
// moves only when the cosine equals Z exactly; the matrix's translation is
// the centre less the object's position, stored as its matrix number.
TEST_F(TumbleBody, CarriedMatrix) {
    struct Case {
        const char* name;
        float first_cosine;
        uint32_t dots;
    } cases[] = {
        {"cosine equal to Z", kZero, 2},
        {"cosine just above Z", std::nextafter(kZero, 1.0f), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFn dot(kDot, 0);
        std::vector<Vec> axes;
        dot.args(2).body([&](const FakeCall& call) {
            axes.push_back(get(call.arg(1)));
            vavodo_fpush(axes.size() == 1 ? double(c.first_cosine) : 0.5);
        });
        const uint32_t b = body(2.0f), object = heap(0x600);
        wr32(b + tb::kCarried, object);
        wr32(b + tb::kMatrixIndex, 5);
        set(b + tb::kCentre, {1.0f, 2.0f, 3.0f, 1.0f});
        set(object + 0xF0, {0.25f, 0.5f, 0.75f, 1.0f});
        const size_t rotations = rotation_->calls.size();
        GuestCall(kTilt).ecx(b).args({0xFFFFFFFF}).pops(4).result(Result::None).run();
        ASSERT_EQ(dot.calls.size(), c.dots);
        EXPECT_EQ(axes[0], (Vec{0, 1.0f, 0, 1.0f}));
        if (c.dots == 2) {
            EXPECT_EQ(axes[1], (Vec{kNudge, 1.0f + kNudge, kNudge, 1.0f}));
        }
        ASSERT_EQ(rotation_->calls.size(), rotations + 1);
        const float cosine = c.dots == 2 ? 0.5f : c.first_cosine;
        EXPECT_EQ(rotation_->calls.back().arg(1), vavodo_bits(float(kTiltBase - std::acos(double(cosine)))));
        ASSERT_EQ(store_->calls.size(), 1u + (&c - cases));
        EXPECT_EQ(store_->calls.back().ecx, object);
        EXPECT_EQ(store_->calls.back().arg(0), 5u);
        EXPECT_EQ(stored_[12], 0.75f);
        EXPECT_EQ(stored_[13], 1.5f);
        EXPECT_EQ(stored_[14], 2.25f);
        EXPECT_EQ(stored_[0], 1.0f) << "the rotation is the callee's; the matrix starts as identity";
    }
    const uint32_t b = body(2.0f);
    GuestCall(kTilt).ecx(b).args({0xFFFFFFFF}).pops(4).result(Result::None).run();
    EXPECT_EQ(store_->calls.size(), 2u) << "no carried object";
}

// The centre of four equal points is that point (scaled by four times the
// averaging factor), its w biased by J once.
TEST_F(TumbleBody, CentreOfEqualPoints) {
    const uint32_t b = body(0.0f);
    for (uint32_t k = 0; k < 4; k++) set(b + tb::position(k), {1.5f, -2.0f, 0.25f, 1.0f});
    const GuestCallResult r = GuestCall(kCentre).ecx(b).pops(0).result(Result::Regs).run();
    const Vec centre = get(b + tb::kCentre);
    EXPECT_EQ(centre, (Vec{1.875f, -2.5f, 0.3125f, float((4.0 + kOne) * kQuarter)}));
    EXPECT_EQ(r.eax, vavodo_bits(centre[3]));
    EXPECT_EQ(r.edx, vavodo_bits(centre[2]));
}

// The push moves every point by depth along the direction from the contact
// to the centre and mirrors each velocity in the plane of that direction:
// a point falling onto a contact below the centre bounces up.
TEST_F(TumbleBody, ContactPush) {
    for (const float depth : {0.0f, 0.375f}) {
        SCOPED_TRACE(depth);
        const uint32_t b = body(2.0f), contact = heap(16);
        set(b + tb::kCentre, {1.0f, 1.0f, 2.0f, 1.0f});
        set(contact, {1.0f, 1.0f, 1.0f, 1.0f});
        std::array<Vec, 4> before;
        for (uint32_t k = 0; k < 4; k++) {
            set(b + tb::velocity(k), {0, 0, -2.0f, 0});
            before[k] = get(b + tb::position(k));
        }
        GuestCall(kPush).ecx(b).args({contact, vavodo_bits(depth)}).pops(8).result(Result::None).run();
        for (uint32_t k = 0; k < 4; k++) {
            const Vec v = get(b + tb::velocity(k)), p = get(b + tb::position(k));
            EXPECT_NEAR(v[2], (-2.0 + kBounce * 2.0) * kHalf, 1e-6) << k;
            EXPECT_NEAR(v[0], 0.0, 1e-6) << k;
            EXPECT_NEAR(p[2] - before[k][2], depth, 1e-6) << k;
            EXPECT_EQ(p[0], before[k][0]) << k;
        }
    }
}

// Attach: nothing for no object, or for a matrix number the object does not
// have (reported); a valid number turns the body by the tilt and by the
// object's matrix about its centre, activates it and takes the object's life.
TEST_F(TumbleBody, Attach) {
    FakeFn count(kSetCount, 0), angles(kAngles, 12), copy(kCopyMatrix, 8);
    count.returns_eax(3);
    // The tilt turns a quarter about z, the object's matrix a half about z.
    angles.body([](const FakeCall& c) {
        const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (uint32_t i = 0; i < 16; i++) wrf(c.ecx + 4 * i, m[i]);
    });
    copy.body([](const FakeCall& c) {
        const float m[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (uint32_t i = 0; i < 16; i++) wrf(c.arg(1) + 4 * i, m[i]);
    });
    const uint32_t object = heap(0x600), set_record = heap(16);
    wr32(object + 0x5D4, set_record);
    wrf(object + tb::kCarriedLife, 7.5f);
    struct Case {
        const char* name;
        uint32_t object, index;
        bool attached;
        const char* report;
    } cases[] = {
        {"no object", 0, 1, false, nullptr},
        {"the last matrix", object, 2, true, nullptr},
        {"one past the last", object, 3, false, "[TUMBLE] attach matrix 3 of 3"},
        {"negative", object, 0xFFFFFFFF, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t b = body(2.0f);
        wr8(b + tb::kActive, 0);
        set(b + tb::kCentre, {1.0f, 1.0f, 2.0f, 1.0f});
        set(b + tb::position(0), {2.0f, 1.0f, 2.5f, 1.0f});
        const std::vector<uint8_t> before = bytes(b, tb::kBytes), object_before = bytes(object, 0x600);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        GuestCall(kAttach).ecx(b).args({c.object, c.index}).pops(8).result(Result::None).run();
        const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        if (!c.attached) {
            EXPECT_EQ(bytes(b, tb::kBytes), before);
            EXPECT_EQ(bytes(object, 0x600), object_before);
            if (c.report) {
                EXPECT_NE(log.find(c.report), std::string::npos) << log;
            }
            continue;
        }
        EXPECT_EQ(count.calls.back().ecx, set_record);
        EXPECT_EQ(copy.calls.back().ecx, object);
        EXPECT_EQ(copy.calls.back().arg(0), 2u);
        EXPECT_EQ(rd8(b + tb::kActive), 1u);
        EXPECT_EQ(rdf(b + tb::kLife), 7.5f);
        EXPECT_EQ(rd32(b + tb::kCarried), object);
        EXPECT_EQ(rd32(b + tb::kMatrixIndex), 2u);
        // (1, 0) from the centre: a quarter turn, then a half turn: (0, -1).
        const Vec p0 = get(b + tb::position(0));
        EXPECT_NEAR(p0[0], 1.0, 1e-6);
        EXPECT_NEAR(p0[1], 0.0, 1e-6);
        EXPECT_NEAR(p0[2], 2.5, 1e-6);
        EXPECT_EQ(angles.calls.back().arg(0), vavodo_bits(float(double(kAttachTilt) * kHalf)));
    }
}

// A body attached to a weapon falls from 2.0 onto the ground (a flat box
// whose top is z = 0, met through the box test) over 120 steps of 1/60 s:
// its lowest point comes to rest on the ground, the weapon's matrix follows
// the centre, and it expires when its life ends.
TEST_F(TumbleBody, FallsOntoTheGround) {
    // The fall is judged as physics: the box test's sign tests, the blends
    // and the horizontal acceleration need the image's 0, 0.5 and 1.
    ImagePlanter::natural().roles();
    FakeFn enter(kMarkerEnter, 0), marker(kMarker, 0), leave(kMarkerLeave, 0);
    marker.args(1);
    FakeFn count(kSetCount, 0), angles(kAngles, 12), copy(kCopyMatrix, 8);
    count.returns_eax(1);
    copy.body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 16; i++) wrf(c.arg(1) + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    });
    // A slab whose top is the ground, wide enough for the whole fall.
    const uint32_t ground = box({{-1, 0, 0, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 1, 0}},
                                {-100, -100, -100, -100, -10, 0});
    const uint32_t scratch = heap(32);
    FakeFn world(kSegmentQuery, 0);
    world.args(1).body([&](const FakeCall& c) {
        const uint32_t q = c.arg(0);
        const uint32_t args[6] = {q + qr::kStart, q + qr::kMotion, 0, ground, scratch, scratch + 16};
        if ((mk_gcall_at(0x000DE380, 0x00012345, 0, 6, args) & 0xFF) == 0) return;
        for (uint32_t i = 0; i < 16; i += 4) wr32(q + qr::kNormal + i, rd32(scratch + i));
        wr32(q + qr::kFraction, rd32(scratch + 16));
        wr32(q + qr::kFlags, rd32(q + qr::kFlags) | 1);
    });
    const uint32_t b = body(2.0f), weapon = heap(0x600);
    wr32(weapon + 0x5D4, heap(16));
    wrf(weapon + tb::kCarriedLife, 1.75f);
    set(weapon + 0xF0, {0.5f, 0.5f, 0.25f, 1.0f});
    GuestCall(kCentre).ecx(b).pops(0).result(Result::Regs).run();
    GuestCall(kAttach).ecx(b).args({weapon, 0}).pops(8).result(Result::None).run();
    ASSERT_EQ(rd8(b + tb::kActive), 1u);
    const float dt = 1.0f / 60.0f;
    int expired_at = -1;
    for (int n = 0; n < 120; n++) {
        GuestCall(kCentre).ecx(b).pops(0).result(Result::Regs).run();  // the pair pass, each update
        step(b, dt);
        EXPECT_GT(lowest(b), -0.05f) << "step " << n;
        const Vec centre = get(b + tb::kCentre);
        EXPECT_NEAR(stored_[14], centre[2] - 0.25f, 1e-6) << "step " << n;
        if (expired_at < 0 && rd8(b + tb::kExpired) != 0) expired_at = n;
    }
    EXPECT_NEAR(lowest(b), 0.0f, 0.02f);
    EXPECT_GT(world.calls.size(), 0u);
    // Life 1.75 s: the step whose age passes it, 105 steps of 1/60 s.
    EXPECT_NEAR(expired_at, 105, 1);
}

}  // namespace
