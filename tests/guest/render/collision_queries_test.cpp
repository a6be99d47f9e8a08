// The collision methods a collidable object offers a query: nearest hit of
// a ray or a moving sphere, overlap where the object stands, and the list
// of touched objects. The shapes are a unit-radius sphere or cylinder and a
// box of half-size 1 around the volume's centre (0, 0, 1), z from 0 to 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collision_fixture.h"
#include "guest/render/collidable.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace col = render::collidable;
namespace qr = render::collidable::query;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kRay = 0x000DE710, kSphere = 0x000DE900, kOverlap = 0x000DEF00, kCollect = 0x000DF6D0;
constexpr uint32_t kMarkerEnter = 0x000E6080, kMarker = 0x000E60B0, kMarkerLeave = 0x000E6AC0;
constexpr uint32_t kMagnitude = 0x0003C3E0, kNegate = 0x000630F0, kLine = 0x0004EC10;
constexpr uint32_t kShapeTable = 0x000DFC48;
constexpr uint32_t kSphereCase = 0x000DF721, kCylinderCase = 0x000DF79A, kBoxCase = 0x000DFBD8;
constexpr uint32_t kLinesOn = 0x004ACFEC, kOverlapLinesOn = 0x004ACFED;

using collision_test::kJValue;
using collision_test::kKValue;
using collision_test::kZPrimeValue;
using collision_test::kZValue;

struct V4 {
    long double x, y, z, w;
};

// Contact time of a sphere moving from s by m against a still sphere at c,
// radii summed to r: the smaller root at or above the choice constant
// (the exit time when overlapping at the start), as the nearest-hit tests
// take it. Long double, with the planted constants.
bool reference_contact(V4 s, V4 m, V4 c, long double r, long double* t) {
    const V4 p{c.x - s.x, c.y - s.y, c.z - s.z, 0}, v{-m.x, -m.y, -m.z, 0};
    const long double a = v.x * v.x + v.y * v.y + v.z * v.z;
    const long double b = 2 * (p.x * v.x + p.y * v.y + p.z * v.z);
    const long double cc = p.x * p.x + p.y * p.y + p.z * p.z - r * r;
    const long double d = b * b - kKValue * (cc * a);
    if (d < kZValue) return false;
    const long double scale = kJValue / (2 * a);
    const long double r1 = (std::sqrt(d) - b) * scale, r2 = (-std::sqrt(d) - b) * scale;
    if (r1 >= kZPrimeValue) *t = r2 < kZPrimeValue ? r1 : std::min(r1, r2);
    else if (r2 < kZPrimeValue) return false;
    else *t = r2;
    return true;
}

class CollisionQueries : public collision_test::CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        ImagePlanter().f32(0x0017BDA8, 0.8125f).f32(0x00170580, 0.96875f);  // the outline's angle step
        plant_table({kSphereCase, kCylinderCase, kCylinderCase, kBoxCase});
        enter_ = std::make_unique<FakeFn>(kMarkerEnter, 0);
        marker_ = std::make_unique<FakeFn>(kMarker, 0);
        marker_->args(1);
        leave_ = std::make_unique<FakeFn>(kMarkerLeave, 0);
        magnitude_ = std::make_unique<FakeFn>(kMagnitude, 0);
        magnitude_->args(1).body([](const FakeCall& c) {
            float x;
            const uint32_t bits = c.arg(0);
            std::memcpy(&x, &bits, 4);
            vavodo_fpush(std::fabs(double(x)));
        });
        negate_ = std::make_unique<FakeFn>(kNegate, 4);
        negate_->body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 16; i += 4) wr32(c.arg(0) + i, rd32(c.ecx + i) ^ 0x80000000u);
            g_eax = c.arg(0);
        });
        volume_ = std::make_unique<FakeFn>(0x00160400, 0);
        volume_->body([](const FakeCall& c) { g_eax = rd32(c.ecx + kVolumeWord); });
        vtable_ = heap(0x100);
        FakeVtable(vtable_).slot(col::kSlotVolume, *volume_);
    }

    void plant_table(std::initializer_list<uint32_t> words) const { ImagePlanter().words(kShapeTable, words); }

    // An object of `category`, radius 1.0 and byte +0x11A `byte`, with its
    // own volume: the box of half-size 1 around (0, 0, 1) moved by `at`.
    uint32_t object(int32_t category, uint8_t byte = 0x5A, float at_x = 0.0f) {
        const uint32_t o = heap(0x300);
        const uint32_t v = box({{-1, 0, 0, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 1, 0}},
                               {-1 + at_x, -1 - at_x, -1, -1, 0, -2});
        wr32(o, vtable_);
        wr32(o + col::kCategory, static_cast<uint32_t>(category));
        wrf(o + col::kRadius, 1.0f);
        wr8(o + game_object::kArea, byte);
        wr32(o + kVolumeWord, v);
        set4(o + game_object::kPosition, at_x, 0, 1, 1);
        set4(v + col::kVolumeCentre, at_x, 0, 1, 1);
        set4(v + col::kVolumeMin, at_x - 1, -1, 0, 1);
        set4(v + col::kVolumeMax, at_x + 1, 1, 2, 1);
        return o;
    }

    // A query from start by motion with `radius`, flags `flags`.
    uint32_t query(V4 start, V4 motion, float radius, uint32_t flags = 0x100) {
        const uint32_t q = heap(qr::kBytes + 12);
        set4(q + qr::kStart, start);
        set4(q + qr::kPosition, start);
        set4(q + qr::kMotion, motion);
        wrf(q + qr::kRadius, radius);
        wr32(q + qr::kFlags, flags);
        return q;
    }

    static void set4(uint32_t a, V4 v) { set4(a, float(v.x), float(v.y), float(v.z), float(v.w)); }
    static void set4(uint32_t a, float x, float y, float z, float w) {
        wrf(a, x);
        wrf(a + 4, y);
        wrf(a + 8, z);
        wrf(a + 12, w);
    }

    static GuestCallResult call(uint32_t method, uint32_t o, uint32_t q, Result result = Result::Al) {
        return GuestCall(method).ecx(o).args({q}).pops(4).result(result).run();
    }

    static constexpr uint32_t kVolumeWord = 0x200;  // where the fake slot finds the object's volume
    uint32_t vtable_ = 0;
    std::unique_ptr<FakeFn> enter_, marker_, leave_, magnitude_, negate_, volume_;
};

void expect_near4(uint32_t a, V4 v, const char* what) {
    EXPECT_NEAR(rdf(a), double(v.x), 2e-6) << what;
    EXPECT_NEAR(rdf(a + 4), double(v.y), 2e-6) << what;
    EXPECT_NEAR(rdf(a + 8), double(v.z), 2e-6) << what;
}

V4 unit(V4 v) {
    const long double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l, 0};
}

const V4 kStart{-1.5L, 0.25L, 1, 1}, kMotion{2, 0, 0, 0}, kLongMotion{4, 0, 0, 0};

// The shape per category: the ray meets a sphere (0, 1) or the box (3);
// the sphere query a sphere (0) or a cylinder (1 to 3); the others leave
// the query untouched and answer the category in eax.
TEST_F(CollisionQueries, NearestHitByCategory) {
    const V4 ball_start{-2, 0.25L, 1, 1};
    long double t_ray = 0, t_ball = 0;
    ASSERT_TRUE(reference_contact(kStart, kMotion, {0, 0, 1, 1}, 1.0L, &t_ray));
    ASSERT_TRUE(reference_contact(ball_start, kMotion, {0, 0, 1, 1}, 1.5L, &t_ball));
    ASSERT_LE(t_ray, kJValue);
    ASSERT_LE(t_ball, kJValue);
    const V4 ray_normal = unit({-1.5L + 2 * t_ray, 0.25L, 0, 0}), ball_normal = unit({-2 + 2 * t_ball, 0.25L, 0, 0});
    struct Case {
        const char* name;
        uint32_t method;
        int32_t category;
        bool hit;
        long double t;
        V4 normal;
    } cases[] = {
        {"ray, category -1", kRay, -1, false, 0, {}},
        {"ray, sphere 0", kRay, 0, true, t_ray, ray_normal},
        {"ray, sphere 1", kRay, 1, true, t_ray, ray_normal},
        {"ray, category 2", kRay, 2, false, 0, {}},
        {"ray, box 3", kRay, 3, true, 0.25L, {-1, 0, 0, 0}},
        {"ray, category 4", kRay, 4, false, 0, {}},
        {"sphere, category -1", kSphere, -1, false, 0, {}},
        {"sphere, sphere 0", kSphere, 0, true, t_ball, ball_normal},
        {"sphere, cylinder 3", kSphere, 3, true, 0, {}},
        {"sphere, category 4", kSphere, 4, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t o = object(c.category), q = query(c.method == kSphere ? ball_start : kStart, kMotion, 0.5f);
        const GuestCallResult r = call(c.method, o, q);
        if (!c.hit) {
            EXPECT_EQ(r.eax, static_cast<uint32_t>(c.category));
            EXPECT_EQ(rd32(q + qr::kFlags), 0x100u);
            EXPECT_EQ(rd32(q + qr::kObject), 0u);
            continue;
        }
        EXPECT_EQ(r.eax & 0xFF, 0x5Au);
        EXPECT_EQ(rd32(q + qr::kFlags), 0x101u);
        EXPECT_EQ(rd32(q + qr::kObject), o);
        EXPECT_EQ(rd32(q + qr::kContactByte), 0x5Au);
        if (c.category == 3 && c.method == kSphere) continue;  // the cylinder's own test below
        EXPECT_NEAR(rdf(q + qr::kFraction), double(c.t), 2e-6);
        expect_near4(q + qr::kNormal, c.normal, "normal");
    }
}

// The cylinder (z from 0 to 2, radius 1) against a sphere of radius 0.5
// moving along x through the axis: reached after 1.5 of the 4 units, the
// contact vector the direction of the contact position.
TEST_F(CollisionQueries, SphereAgainstCylinder) {
    const uint32_t o = object(col::kCategoryActor), q = query({-3, 0, 1, 1}, kLongMotion, 0.5f);
    const GuestCallResult r = call(kSphere, o, q);
    EXPECT_EQ(r.eax & 0xFF, 0x5Au);
    EXPECT_NEAR(rdf(q + qr::kFraction), 0.375, 1e-6);
    expect_near4(q + qr::kNormal, unit({-1.5L, 0, 1, 0}), "normal");
    EXPECT_EQ(rd32(q + qr::kObject), o);
}

// A query that holds a contact at fraction f: a contact at exactly f does
// not replace it, an earlier one replaces object, normal, fraction and byte
// together; bit 0 is added only by the first.
TEST_F(CollisionQueries, OnlyAStrictlyEarlierContactReplaces) {
    long double t = 0;
    ASSERT_TRUE(reference_contact(kStart, kMotion, {0, 0, 1, 1}, 1.0L, &t));
    const float exact = rdf(([&] {
        const uint32_t probe = query(kStart, kMotion, 0);
        call(kRay, object(0), probe);
        return probe + qr::kFraction;
    })());
    struct Case {
        const char* name;
        uint32_t flags;
        float held;
        bool replaced;
        uint32_t flags_after;
    } cases[] = {
        {"nothing held", 0x6, 0.0f, true, 0x7},
        {"held at the same fraction", 0x7, exact, false, 0x7},
        {"held later", 0x7, std::nextafter(exact, 2.0f), true, 0x7},
        {"held later, bit 0 alone", 0x1, 1.0f, true, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t old_object = 0x0ABCDEF0, q = query(kStart, kMotion, 0, c.flags);
        wrf(q + qr::kFraction, c.held);
        set4(q + qr::kNormal, 9, 9, 9, 9);
        wr32(q + qr::kObject, old_object);
        wr32(q + qr::kContactByte, 0x77);
        const uint32_t o = object(0, 0x33);
        const GuestCallResult r = call(kRay, o, q);
        EXPECT_EQ(rd32(q + qr::kFlags), c.flags_after);
        if (c.replaced) {
            EXPECT_EQ(r.eax & 0xFF, 0x33u);
            EXPECT_EQ(rdf(q + qr::kFraction), exact);
            EXPECT_EQ(rd32(q + qr::kObject), o);
            EXPECT_EQ(rd32(q + qr::kContactByte), 0x33u);
            expect_near4(q + qr::kNormal, unit({-1.5L + 2 * t, 0.25L, 0, 0}), "normal");
        } else {
            EXPECT_EQ(r.eax & 0xFF, 0u);
            EXPECT_EQ(rdf(q + qr::kFraction), c.held);
            EXPECT_EQ(rd32(q + qr::kObject), old_object);
            EXPECT_EQ(rd32(q + qr::kContactByte), 0x77u);
            EXPECT_EQ(rdf(q + qr::kNormal), 9.0f);
        }
    }
}

// A ray starting inside the box reports a negative fraction (accepted);
// a contact beyond J is no candidate.
TEST_F(CollisionQueries, BoxFractions) {
    const uint32_t inside = query({-0.5, 0, 1, 1}, kLongMotion, 0);
    call(kRay, object(3), inside);
    EXPECT_LT(rdf(inside + qr::kFraction), 0.0f);
    EXPECT_EQ(rd32(inside + qr::kFlags), 0x101u);
    // Entered at 0.5 of a motion a quarter as long: fraction 2.0 > J.
    const uint32_t short_path = query({-3, 0, 1, 1}, {1, 0, 0, 0}, 0);
    const GuestCallResult r = call(kRay, object(3), short_path);
    EXPECT_EQ(r.eax & 0xFF, 0u);
    EXPECT_EQ(rd32(short_path + qr::kFlags), 0x100u);
}

// A ray starting inside the sphere records where it leaves, with the
// normal pointing out there.
TEST_F(CollisionQueries, RayFromInsideASphereLeaves) {
    const V4 start{-0.5L, 0, 1, 1};
    long double t = 0;
    ASSERT_TRUE(reference_contact(start, kMotion, {0, 0, 1, 1}, 1.0L, &t));
    ASSERT_GT(-0.5L + 2 * t, 0.0L) << "the later root, past the centre";
    const uint32_t q = query(start, kMotion, 0);
    call(kRay, object(0), q);
    EXPECT_NEAR(rdf(q + qr::kFraction), double(t), 2e-6);
    expect_near4(q + qr::kNormal, {1, 0, 0, 0}, "outward");
}

// The overlap's debug switch only reads the volume again: four times for
// the cylinder (whatever the outcome), once after a box overlap.
TEST_F(CollisionQueries, OverlapDebugReadsTheVolume) {
    const struct {
        int32_t category;
        V4 position;
        size_t reads_off, extra;
    } cases[] = {{1, {-1.2L, 0, 0.6L, 1}, 2, 4}, {1, {-9, 0, 0.6L, 1}, 2, 4}, {3, {-3, 0, 1, 1}, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        for (const uint8_t on : {0, 1}) {
            wr8(kOverlapLinesOn, on);
            const uint32_t q = query(c.position, kLongMotion, 0.5f);
            set4(q + qr::kStart, c.position);
            const size_t before = volume_->calls.size();
            call(kOverlap, object(c.category), q, Result::Eax);
            EXPECT_EQ(volume_->calls.size() - before, c.reads_off + (on ? c.extra : 0));
        }
    }
}

// The markers open and close every method, the numbered one with 8.
TEST_F(CollisionQueries, MarkersAroundEachMethod) {
    const struct {
        uint32_t method;
        Result result;
    } methods[] = {{kRay, Result::Al}, {kSphere, Result::Al}, {kOverlap, Result::Eax}, {kCollect, Result::None}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.method);
        const size_t before = marker_->calls.size();
        call(m.method, object(0), query(kStart, kMotion, 0.5f), m.result);
        ASSERT_EQ(marker_->calls.size(), before + 1);
        EXPECT_EQ(marker_->calls.back().arg(0), 8u);
        const std::vector<uint32_t> order = call_order({enter_.get(), marker_.get(), leave_.get()});
        ASSERT_GE(order.size(), 3u);
        EXPECT_EQ((std::vector<uint32_t>(order.end() - 3, order.end())),
                  (std::vector<uint32_t>{kMarkerEnter, kMarker, kMarkerLeave}));
    }
}

// The debug lines change neither the result nor the query; without the
// switch there are none.
TEST_F(CollisionQueries, DebugLinesChangeNothing) {
    FakeFn line(kLine, 12);
    for (const uint8_t on : {0, 1}) {
        SCOPED_TRACE(int(on));
        wr8(kLinesOn, on);
        const size_t before = line.calls.size();
        const uint32_t q = query({-3, 0, 1, 1}, kLongMotion, 0.5f);
        const GuestCallResult r = call(kSphere, object(1), q);
        EXPECT_EQ(r.eax & 0xFF, 0x5Au);
        EXPECT_NEAR(rdf(q + qr::kFraction), 0.375, 1e-6);
        EXPECT_EQ(line.calls.size() - before, on ? 8u * 3 + 2 : 0u);
    }
}

// Overlap where the query stands (+0x10): recorded with fraction 0 and a
// push-out normal only when the object lies ahead of the motion.
TEST_F(CollisionQueries, OverlapByShape) {
    struct Case {
        const char* name;
        int32_t category;
        V4 position, motion;
        bool recorded;
        V4 normal;
    } cases[] = {
        {"sphere ahead", 0, {-1.2L, 0, 1, 1}, {1, 0, 0, 0}, true, {-1, 0, 0, 0}},
        {"sphere behind", 0, {-1.2L, 0, 1, 1}, {-1, 0, 0, 0}, false, {}},
        {"sphere out of reach", 0, {-1.6L, 0, 1, 1}, {1, 0, 0, 0}, false, {}},
        {"cylinder ahead", 1, {-1.2L, 0, 0.6L, 1}, {1, 0, 0, 0}, true, unit({-1.2L, 0, -0.4L, 0})},
        {"cylinder behind", 1, {-1.2L, 0, 0.6L, 1}, {-1, 0, 0, 0}, false, {}},
        {"cylinder above", 1, {-1.2L, 0, 3.3L, 1}, {1, 0, 0, 0}, false, {}},
        {"category 2", 2, {-1.2L, 0, 1, 1}, {1, 0, 0, 0}, false, {}},
        {"category 4", 4, {-1.2L, 0, 1, 1}, {1, 0, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t o = object(c.category), q = query(c.position, c.motion, 0.5f);
        wrf(q + qr::kFraction, 0.75f);
        const GuestCallResult r = call(kOverlap, o, q, Result::Eax);
        if (c.recorded) {
            EXPECT_EQ(r.eax, q);
            EXPECT_EQ(rd32(q + qr::kFlags), 0x101u);
            EXPECT_EQ(rdf(q + qr::kFraction), 0.0f);
            EXPECT_EQ(rd32(q + qr::kObject), o);
            EXPECT_EQ(rd32(q + qr::kContactByte), 0x5Au);
            expect_near4(q + qr::kNormal, c.normal, "normal");
        } else {
            EXPECT_EQ(rd32(q + qr::kFlags), 0x100u);
            EXPECT_EQ(rdf(q + qr::kFraction), 0.75f);
            EXPECT_EQ(rd32(q + qr::kObject), 0u);
        }
    }
}

// The box overlap takes the plane entered and leaves the fraction at 0;
// a later overlap replaces an earlier one whatever its fraction.
TEST_F(CollisionQueries, OverlapBoxAndTheLastOneWins) {
    const uint32_t q = query({-3, 0, 1, 1}, kLongMotion, 0.5f);
    const uint32_t box = object(3, 0x11), ball = object(0, 0x22, -1.0f);
    set4(q + qr::kPosition, -1.8f, 0, 1, 1);
    call(kOverlap, box, q, Result::Eax);
    EXPECT_EQ(rd32(q + qr::kObject), box);
    EXPECT_EQ(rdf(q + qr::kFraction), 0.0f);
    expect_near4(q + qr::kNormal, {-1, 0, 0, 0}, "the plane entered");
    call(kOverlap, ball, q, Result::Eax);
    EXPECT_EQ(rd32(q + qr::kObject), ball);
    EXPECT_EQ(rd32(q + qr::kContactByte), 0x22u);
}

// The collection's shape per category comes from the table in the image:
// planted permuted, each category reaches the case its word names.
TEST_F(CollisionQueries, CollectionFollowsTheShapeTable) {
    FakeFn sphere(0x000DDA80, 0), cylinder(0x000DF430, 0), box(0x000DE380, 0);
    sphere.body([](const FakeCall& c) { wrf(c.edi, 0.5f); }).returns_eax(1);
    cylinder.args(3).body([](const FakeCall& c) { wrf(c.arg(2), 0.5f); }).returns_eax(1);
    box.args(6).returns_eax(1);
    plant_table({kBoxCase, kCylinderCase, kSphereCase, kBoxCase});
    struct Case {
        int32_t category;
        const FakeFn* reached;
    } cases[] = {{0, &box}, {1, &cylinder}, {2, &sphere}, {3, &box}, {-1, nullptr}, {4, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        const size_t before = sphere.calls.size() + cylinder.calls.size() + box.calls.size();
        const size_t reached_before = c.reached ? c.reached->calls.size() : 0;
        const uint32_t o = object(c.category), q = query(kStart, kMotion, 0.5f);
        call(kCollect, o, q, Result::None);
        const size_t after = sphere.calls.size() + cylinder.calls.size() + box.calls.size();
        if (c.reached == nullptr) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(rd32(q + qr::kContactCount), 0u);
            continue;
        }
        EXPECT_EQ(after, before + 1);
        EXPECT_EQ(c.reached->calls.size(), reached_before + 1);
        EXPECT_EQ(rd32(q + qr::kContactCount), 1u);
        EXPECT_EQ(rd32(q + qr::contact(0)), o);
        EXPECT_EQ(rd32(q + qr::kFlags), 0x101u);
    }
}

// A word that names no case body (a damaged image) is reported and the
// object has no shape.
TEST_F(CollisionQueries, UnknownShapeWordIsRefused) {
    plant_table({0x000DF722, kCylinderCase, kCylinderCase, kBoxCase});
    const uint32_t q = query(kStart, kMotion, 0.5f);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call(kCollect, object(0), q, Result::None);
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[COLLIDE] shape entry 000DF722 unknown"), std::string::npos) << log;
    EXPECT_EQ(rd32(q + qr::kFlags), 0x100u);
    EXPECT_EQ(rd32(q + qr::kContactCount), 0u);
}

// Eight touching objects fill the list; a ninth is not listed. A sphere
// already overlapped at the start is listed (negative fraction).
TEST_F(CollisionQueries, CollectionHoldsEight) {
    const uint32_t q = query({-3, 0, 1, 1}, kLongMotion, 0.5f);
    std::vector<uint32_t> objects;
    for (uint32_t k = 0; k < 9; k++) {
        objects.push_back(object(0, 0x5A, -2.5f + 0.375f * k));
        call(kCollect, objects.back(), q, Result::None);
        EXPECT_EQ(rd32(q + qr::kContactCount), std::min(k + 1, 8u)) << k;
    }
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rd32(q + qr::contact(k)), objects[k]) << k;
    EXPECT_EQ(rd32(q + qr::kFlags), 0x101u);
}

// Past J the collection lists nothing: a sphere reached after the path.
TEST_F(CollisionQueries, CollectionBoundByJ) {
    const uint32_t q = query({-3, 0, 1, 1}, {0.5f, 0, 0, 0}, 0.5f);
    call(kCollect, object(0), q, Result::None);
    EXPECT_EQ(rd32(q + qr::kContactCount), 0u);
}

// The cylinder's contact line runs from the contact point along the point
// itself (the guest left that vector unset).
TEST_F(CollisionQueries, CollectionContactLineUsesTheContactPoint) {
    FakeFn line(kLine, 12);
    std::vector<std::array<float, 6>> lines;
    line.body([&](const FakeCall& c) {
        lines.push_back({rdf(c.arg(0)), rdf(c.arg(0) + 4), rdf(c.arg(0) + 8), rdf(c.arg(1)), rdf(c.arg(1) + 4),
                         rdf(c.arg(1) + 8)});
    });
    wr8(kLinesOn, 1);
    const uint32_t q = query({-3, 0.25f, 1, 1}, kLongMotion, 0.5f);
    call(kCollect, object(1), q, Result::None);
    EXPECT_EQ(rd32(q + qr::kContactCount), 1u);
    ASSERT_EQ(lines.size(), 8u * 3 + 2);
    const std::array<float, 6>& contact = lines.back();
    for (int i = 0; i < 3; i++) EXPECT_NEAR(contact[3 + i], 6.0 * contact[i], 1e-5) << i;
    EXPECT_NE(contact[0], 0.0f);
}

}  // namespace
