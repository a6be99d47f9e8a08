// The object geometry list and the geometry build: registrations in order up
// to 128, objects without a shape listed bare, the rebuild of the first
// record of an object; triangles, unit normals, centre, extents and radius
// of the three shape kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "guest/spawning/object_geometry.h"
#include "guest/spawning/shape_volume.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace object_geometry;

// Fills a record before the build, so that a word still holding it afterwards was not written.
const uint32_t kSentinel = 0xEEEEEEEE;

// Storage made by the real level-start routine over the real counted list,
// with blocks from the test heap; the world calls and the build faked.
class GeometryList : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        alloc_.emplace(0x000E6B50, 0);
        // The size asked for is ignored: each block is kBytes long, enough for one geometry
        // record.
        alloc_->args(1).body([this](const FakeCall&) { g_eax = heap(kBytes); });
        GuestCall(0x000961D0).pops(0).result(Result::None).run();
        // The allocator fake is needed only while the storage is made. The registrations that
        // follow take their records from the free list.
        alloc_.reset();
        world_.emplace(0x00042ED0, 0);
        // The world record's handle in +0x118, its area in +0x11A.
        world_->args(1).body([this](const FakeCall& c) {
            // The counter goes up before it is stored, so the first handle is 0x5001. Each call
            // gives a new one, which lets a test tell a renewed registration from the old one.
            wr16(c.arg(0) + 0x118, ++handle_);
            wr16(c.arg(0) + 0x11A, 0x1234);
        });
        release_.emplace(0x000430A0, 0);
        release_->args(1);
        area_.emplace(0x000434B0, 0);
        area_->args(1).returns_eax(0xABCD0001);
        build_.emplace(0x00094070, 4);
        build_->body([](const FakeCall& c) { wr32(c.ecx + kObject, c.arg(0)); });
        vt_ = heap(0x100);
        awake_.emplace(0x00160000, 4);
        FakeVtable(vt_).slot(0x38, *awake_);
    }
    // The default 0x47 contains 0x40, the one class bit that marks an object as having a shape.
    uint32_t object(uint32_t class_flags = 0x47) {
        const uint32_t o = heap(0x340);
        wr32(o, vt_);
        wr32(o + 0x124, class_flags);
        return o;
    }
    void enrol(uint32_t o) { GuestCall(0x00096100).args({o}).pops(0).result(Result::None).run(); }
    void rebuild(uint32_t o) { GuestCall(0x00096180).args({o}).pops(0).result(Result::None).run(); }
    // Takes the address of the word that holds the first record. The cap of 200 lies above the 128
    // records there are, so a list linked into a ring ends the walk and fails on its size instead
    // of hanging.
    static std::vector<uint32_t> walk(uint32_t head) {
        std::vector<uint32_t> r;
        for (uint32_t n = rd32(head); n != 0 && r.size() < 200; n = rd32(n + kNext)) r.push_back(n);
        return r;
    }
    std::optional<FakeFn> alloc_, world_, release_, area_, build_, awake_;
    uint32_t vt_ = 0;
    uint16_t handle_ = 0x5000;
};

// Each registration moves one record from the free list to the used one, so the two counts add up
// to 128 at every step.
TEST_F(GeometryList, RegistrationsFillTheListInOrderUpToItsSize) {
    std::vector<uint32_t> objects;
    const std::vector<uint32_t> free_before = walk(0x0043B084);
    ASSERT_EQ(free_before.size(), 128u);
    for (uint32_t n = 1; n <= 128; n++) {
        objects.push_back(object());
        enrol(objects.back());
        ASSERT_EQ(rd32(kList), n);
        ASSERT_EQ(rd32(kFree), 128 - n);
        ASSERT_EQ(rd32(kRegistrations), n);
    }
    const std::vector<uint32_t> listed = walk(kListHead);
    // Records leave the front of the free list and join the end of the used one, which keeps their
    // order the same in both.
    ASSERT_EQ(listed, free_before);
    for (uint32_t n = 0; n < 128; n++) EXPECT_EQ(rd32(listed[n] + kObject), objects[n]);
    ASSERT_EQ(build_->calls.size(), 128u);
    for (uint32_t n = 0; n < 128; n++) {
        const uint32_t o = objects[n];
        EXPECT_EQ(world_->calls[n].arg(0), o);
        // 0x34 is the low byte of the 0x1234 that the world call has just written to +0x11A. The
        // area lookup therefore has to come after the world call, or it would use a stale area.
        EXPECT_EQ(area_->calls[n].arg(0), 0x34u);
        EXPECT_EQ(awake_->calls[n].ecx, o);
        EXPECT_EQ(awake_->calls[n].args, (std::vector<uint32_t>{0xABCD0001}));
        EXPECT_EQ(build_->calls[n].ecx, listed[n]);
        EXPECT_EQ(build_->calls[n].args, (std::vector<uint32_t>{o}));
        EXPECT_EQ(rd16(o + 0x118), 0x5001 + n);
    }
    // Merges the calls of all four fakes by time; the first four entries are the steps of the
    // first registration.
    const std::vector<uint32_t> order = call_order({&*world_, &*area_, &*awake_, &*build_});
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 4),
              (std::vector<uint32_t>{0x00042ED0, 0x000434B0, 0x00160000, 0x00094070}));
    // The 129th changes nothing.
    const uint32_t extra = object();
    enrol(extra);
    EXPECT_EQ(rd32(kList), 128u);
    EXPECT_EQ(rd32(kFree), 0u);
    // A full list is refused before the registration is counted, unlike the empty free list
    // further down, where the count still goes up.
    EXPECT_EQ(rd32(kRegistrations), 128u);
    EXPECT_EQ(walk(kListHead), listed);
    EXPECT_EQ(build_->calls.size(), 128u);
    EXPECT_EQ(world_->calls.size(), 128u);
}

// Tries each class bit alone. Just bit 6, 0x40, leads to the world call and the build; the other
// 31 still use up a record and a registration but leave the record's object at 0.
TEST_F(GeometryList, AnObjectWithoutAShapeIsListedBare) {
    for (uint32_t bit = 0; bit < 32; bit++) {
        const uint32_t o = object(1u << bit);
        const size_t builds = build_->calls.size();
        enrol(o);
        const std::vector<uint32_t> listed = walk(kListHead);
        ASSERT_EQ(listed.size(), bit + 1);
        EXPECT_EQ(rd32(kRegistrations), bit + 1);
        const bool shape = bit == 6;
        EXPECT_EQ(build_->calls.size(), builds + (shape ? 1 : 0)) << bit;
        EXPECT_EQ(rd32(listed.back() + kObject), shape ? o : 0u) << bit;
    }
    EXPECT_EQ(world_->calls.size(), 1u);
    EXPECT_EQ(awake_->calls.size(), 1u);
}

// The list reads b, a, a, so the first record of a is at index 1, and the second one for the same
// object must be left alone.
TEST_F(GeometryList, ARebuildRenewsTheFirstRecordOfTheObject) {
    const uint32_t a = object(), b = object();
    enrol(b);
    enrol(a);
    enrol(a);
    const std::vector<uint32_t> listed = walk(kListHead);
    build_->calls.clear();
    world_->calls.clear();
    rebuild(a);
    ASSERT_EQ(build_->calls.size(), 1u);
    EXPECT_EQ(build_->calls[0].ecx, listed[1]);
    EXPECT_EQ(build_->calls[0].args, (std::vector<uint32_t>{a}));
    ASSERT_EQ(release_->calls.size(), 1u);
    EXPECT_EQ(release_->calls[0].arg(0), a);
    ASSERT_EQ(world_->calls.size(), 1u);
    // The old world registration is released before a new one is made, and the geometry is built
    // last.
    EXPECT_EQ(call_order({&*release_, &*world_, &*build_}),
              (std::vector<uint32_t>{0x000430A0, 0x00042ED0, 0x00094070}));
    // Three registrations used 0x5001 to 0x5003, so the rebuilt object now carries 0x5004.
    EXPECT_EQ(rd16(a + 0x118), handle_);
    EXPECT_EQ(area_->calls.size(), 3u);  // the registrations' only
    EXPECT_EQ(awake_->calls.size(), 3u);
    EXPECT_EQ(rd32(kRegistrations), 3u);
}

// Both refusals come before the release, so an object that cannot be rebuilt keeps its place in
// the world.
TEST_F(GeometryList, ARebuildNeedsARecordAndAShape) {
    const uint32_t listed = object(), unlisted = object();
    enrol(listed);
    build_->calls.clear();
    world_->calls.clear();
    rebuild(unlisted);
    // Every bit but 0x40 is set. The object still has its record, so this shows that the class
    // flags are read again at each rebuild and not remembered from the registration.
    wr32(listed + 0x124, ~0x40u);
    rebuild(listed);
    EXPECT_EQ(build_->calls.size(), 0u);
    EXPECT_EQ(world_->calls.size(), 0u);
    EXPECT_EQ(release_->calls.size(), 0u);
    wr32(listed + 0x124, 0x40);
    rebuild(listed);
    EXPECT_EQ(build_->calls.size(), 1u);
}

// Only a storage whose pool ran out leaves the free list short: a
// registration then counts and takes nothing.
TEST_F(GeometryList, AnEmptyFreeListGivesNoRecord) {
    // Clears the free count and the two words after it, so the list is empty by its count and by
    // its links.
    for (uint32_t at = kFree; at < kFree + 12; at += 4) wr32(at, 0);
    enrol(object());
    EXPECT_EQ(rd32(kList), 0u);
    EXPECT_EQ(rd32(kListHead), 0u);
    EXPECT_EQ(rd32(kRegistrations), 1u);
    EXPECT_EQ(world_->calls.size() + area_->calls.size() + build_->calls.size(), 0u);
}

class GeometryListDeathTest : public GuestCodeTest {};

// The registration's tail and the box extent loop's two inner entries.
TEST_F(GeometryListDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x0009616E, 0x00095160, 0x00094FA4}); }

struct P {
    float x, y, z;
};

// Odd constants: the centre scales, the per-corner unit and the sign test's zero.
const float kQuadScale = 0.375f, kBoxScale = 0.0625f, kTwoQuadScale = 0.25f, kUnit = 1.25f, kZero = -0.25f;

// Runs the real build on one record with its three helpers faked. The fakes do true arithmetic, so
// normals and radii can be checked as numbers as well as by the calls made.
class GeometryBuild : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x00170580, kQuadScale)
            .f32(0x00170450, kBoxScale)
            .f32(0x0017058C, kTwoQuadScale)
            .f32(0x0018AC38, kUnit)
            .f32(0x0018AC58, kZero);
        // The triangle set-up: the corners kept, 1/|(b - a) x (c - a)| at +0x3C.
        setup_.emplace(0x000410D0, 12);
        // The corners have to be copied into the triangle, 16 bytes apart, because the build later
        // passes those copies to the normal routine.
        setup_->body([this](const FakeCall& c) {
            std::vector<float> seen;
            for (uint32_t k = 0; k < 3; k++)
                for (uint32_t i = 0; i < 4; i++) {
                    seen.push_back(rdf(c.arg(k) + 4 * i));
                    wrf(c.ecx + 16 * k + 4 * i, rdf(c.arg(k) + 4 * i));
                }
            corners_.push_back(seen);
            const P n = cross(c.arg(0), c.arg(1), c.arg(2));
            // A triangle without area divides by 0 and stores infinity. Tests with such shapes
            // look only at the centre and the radius, never at the normals.
            wrf(c.ecx + kInverseCrossLength, static_cast<float>(1.0 / std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z)));
        });
        normal_.emplace(0x0003FCA0, 12);
        // Gives the raw cross product, not a unit vector. A test that finds length 1 therefore
        // proves that the build applied the inverse length itself or through the scale helper.
        normal_->body([](const FakeCall& c) {
            const P n = cross(c.arg(0), c.arg(1), c.arg(2));
            wrf(c.ecx, n.x);
            wrf(c.ecx + 4, n.y);
            wrf(c.ecx + 8, n.z);
            wrf(c.ecx + 12, 0.0f);
        });
        scale_.emplace(0x0001D740, 4);
        scale_->body([](const FakeCall& c) {
            // The factor arrives as the bits of a float in an integer word, and the vector at ecx
            // is scaled in place.
            const float k = vavodo_float_bits(c.arg(0));
            for (uint32_t i = 0; i < 16; i += 4) wrf(c.ecx + i, rdf(c.ecx + i) * k);
        });
        record_ = heap(kBytes);
        for (uint32_t i = 0; i < kBytes; i += 4) wr32(record_ + i, kSentinel);
    }
    static float vavodo_float_bits(uint32_t u) {
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // Takes guest addresses and uses a as the common origin, so swapping b and c flips the normal.
    // The work is done in doubles and rounded once at the end.
    static P cross(uint32_t a, uint32_t b, uint32_t c) {
        const double ux = rdf(b) - rdf(a), uy = rdf(b + 4) - rdf(a + 4), uz = rdf(b + 8) - rdf(a + 8);
        const double vx = rdf(c) - rdf(a), vy = rdf(c + 4) - rdf(a + 4), vz = rdf(c + 8) - rdf(a + 8);
        return {static_cast<float>(uy * vz - uz * vy), static_cast<float>(uz * vx - ux * vz),
                static_cast<float>(ux * vy - uy * vx)};
    }
    // Corners are packed 12 bytes apart from +0x2C0. Eight of them end exactly at +0x320, where
    // the kind is stored, so a longer list would run into it.
    uint32_t shape(uint32_t kind, const std::vector<P>& corners) {
        const uint32_t o = heap(0x340);
        for (uint32_t i = 0; i < corners.size(); i++) {
            wrf(o + 0x2C0 + 12 * i, corners[i].x);
            wrf(o + 0x2C4 + 12 * i, corners[i].y);
            wrf(o + 0x2C8 + 12 * i, corners[i].z);
        }
        wr32(o + 0x320, kind);
        return o;
    }
    void build(uint32_t object) {
        GuestCall(0x00094070).ecx(record_).args({object}).pops(4).result(Result::None).run();
    }
    void expect4(uint32_t at, float x, float y, float z, float w, const std::string& what) {
        EXPECT_FLOAT_EQ(rdf(at), x) << what;
        EXPECT_FLOAT_EQ(rdf(at + 4), y) << what;
        EXPECT_FLOAT_EQ(rdf(at + 8), z) << what;
        EXPECT_FLOAT_EQ(rdf(at + 12), w) << what;
    }
    // Offsets are relative to the record, and the end is not included.
    void expect_untouched(uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; i += 4) EXPECT_EQ(rd32(record_ + i), kSentinel) << std::hex << i;
    }
    std::optional<FakeFn> setup_, normal_, scale_;
    std::vector<std::vector<float>> corners_;
    uint32_t record_ = 0;
};

// 0x100 has a low byte of 0, so reading the kind as a byte would take it for a quad; 0xFFFFFFFF
// would pass a signed "at most 2" test.
TEST_F(GeometryBuild, ANullObjectOrAnUnknownKindOnlyStoresTheObject) {
    build(0);
    EXPECT_EQ(rd32(record_ + kObject), 0u);
    expect_untouched(0, kObject);
    for (uint32_t kind : {3u, 0xFFFFFFFFu, 0x100u}) {
        const uint32_t o = shape(kind, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}});
        build(o);
        EXPECT_EQ(rd32(record_ + kObject), o);
        expect_untouched(0, kObject);
    }
    EXPECT_EQ(setup_->calls.size() + normal_->calls.size() + scale_->calls.size(), 0u);
}

TEST_F(GeometryBuild, AQuadGetsTwoTrianglesOneNormalAndItsSphere) {
    const uint32_t o = shape(0, {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}});
    build(o);
    EXPECT_EQ(rd32(record_ + kObject), o);
    const float s = kQuadScale;
    // The x values add up to 20, and 20 x 0.375 = 7.5. The w sum starts at 1 and gains kUnit per
    // corner: (1 + 4 x 1.25) x 0.375 = 2.25.
    expect4(record_ + kCentre, 20 * s, 0, 20 * s, (1 + 4 * kUnit) * s, "centre");
    // With the centre at 7.5 the far corners are those at 0, so the extent is 7.5 in x and z and 0
    // in y.
    EXPECT_FLOAT_EQ(rdf(record_ + kRadius), std::sqrt(2 * 7.5f * 7.5f));
    expect4(normal(record_, 0), 0, -1, 0, 0, "normal");
    ASSERT_EQ(setup_->calls.size(), 2u);
    EXPECT_EQ(setup_->calls[0].ecx, triangle(record_, 0));
    EXPECT_EQ(setup_->calls[1].ecx, triangle(record_, 1));
    // The quad is split along corners 1 and 3, into 0, 1, 3 and 1, 2, 3. The w of the corners is a
    // plain 1, not the planted unit.
    EXPECT_EQ(corners_[0], (std::vector<float>{0, 0, 0, 1, 10, 0, 0, 1, 0, 0, 10, 1}));
    EXPECT_EQ(corners_[1], (std::vector<float>{10, 0, 0, 1, 10, 0, 10, 1, 0, 0, 10, 1}));
    ASSERT_EQ(normal_->calls.size(), 1u);
    EXPECT_EQ(normal_->calls[0].ecx, normal(record_, 0));
    const uint32_t t0 = triangle(record_, 0);
    EXPECT_EQ(normal_->calls[0].args, (std::vector<uint32_t>{t0, t0 + 16, t0 + 32}));
    // The quad's normal is brought to unit length without the scale helper, which the two-quad
    // shape does use.
    EXPECT_EQ(scale_->calls.size(), 0u);
    // Triangles start at 0x20 and take 0x40 bytes each, so two of them end at 0xA0; the rest of
    // the triangle space must still hold the sentinel.
    expect_untouched(0x20 + 2 * 0x40, kNormals);
    expect_untouched(kNormals + 16, kObject);
}

TEST_F(GeometryBuild, ABoxGetsTwelveTrianglesAndSixNormals) {
    const uint32_t o = shape(1, {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}, {0, 2, 0}, {2, 2, 0}, {2, 2, 2}, {0, 2, 2}});
    build(o);
    // One outward normal per face, in the order of the triangle pairs below. Faces 0 and 1 are the
    // two y sides, 2 and 3 the z sides, 4 and 5 the x sides.
    const P want[6] = {{0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    for (uint32_t f = 0; f < 6; f++) expect4(normal(record_, f), want[f].x, want[f].y, want[f].z, 0, "normal " + std::to_string(f));
    const float s = kBoxScale;
    expect4(record_ + kCentre, 8 * s, 8 * s, 8 * s, (1 + 8 * kUnit) * s, "centre");
    // Centre 0.5 on every axis: the far corners are 1.5 away.
    EXPECT_FLOAT_EQ(rdf(record_ + kRadius), std::sqrt(3 * 1.5f * 1.5f));
    // Each pair of rows is one face. Rows 8 and 9, for example, use corners 4, 0, 7 and 0, 3, 7,
    // which all have x = 0, and so give face 4 its normal (-1, 0, 0).
    const uint8_t order[12][3] = {{0, 1, 3}, {1, 2, 3}, {7, 6, 4}, {6, 5, 4}, {3, 2, 7}, {2, 6, 7},
                                  {4, 5, 0}, {5, 1, 0}, {4, 0, 7}, {0, 3, 7}, {1, 5, 2}, {5, 6, 2}};
    ASSERT_EQ(setup_->calls.size(), 12u);
    for (uint32_t t = 0; t < 12; t++) {
        EXPECT_EQ(setup_->calls[t].ecx, triangle(record_, t));
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(corners_[t][4 * k], rdf(o + 0x2C0 + 12 * order[t][k])) << t << " " << k;
    }
    ASSERT_EQ(normal_->calls.size(), 6u);
    for (uint32_t f = 0; f < 6; f++) {
        EXPECT_EQ(normal_->calls[f].args[0], triangle(record_, 2 * f));
        // Each face's two triangles come before its normal.
        EXPECT_GT(normal_->calls[f].seq, setup_->calls[2 * f + 1].seq);
        // The last face has no triangle after it, and index 12 would lie past the end of the
        // recorded calls.
        if (f < 5) { EXPECT_LT(normal_->calls[f].seq, setup_->calls[2 * f + 2].seq); }
    }
}

TEST_F(GeometryBuild, ATwoQuadShapeScalesItsNormalsThroughTheHelper) {
    const uint32_t o = shape(2, {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}, {0, 2, 0}, {2, 2, 0}});
    build(o);
    expect4(normal(record_, 0), 0, -1, 0, 0, "normal 0");
    expect4(normal(record_, 1), 0, -1, 0, 0, "normal 1");
    const float s = kTwoQuadScale;
    // The six corners add up to (6, 4, 4), and a quarter of that is (1.5, 1, 1). The w is (1 + 6 x
    // 1.25) x 0.25 = 2.125.
    expect4(record_ + kCentre, 6 * s, 4 * s, 4 * s, (1 + 6 * kUnit) * s, "centre");
    // Centre (1.5, 1, 1): extents 1.5, 1, 1.
    EXPECT_FLOAT_EQ(rdf(record_ + kRadius), std::sqrt(1.5f * 1.5f + 2.0f));
    ASSERT_EQ(setup_->calls.size(), 4u);
    // The second quad is split from corner 0: triangle 2 takes corners 0, 4, 5 and triangle 3
    // takes 0, 5, 1.
    EXPECT_EQ(corners_[2], (std::vector<float>{0, 0, 0, 1, 0, 2, 0, 1, 2, 2, 0, 1}));
    EXPECT_EQ(corners_[3], (std::vector<float>{0, 0, 0, 1, 2, 2, 0, 1, 2, 0, 0, 1}));
    ASSERT_EQ(normal_->calls.size(), 2u);
    ASSERT_EQ(scale_->calls.size(), 2u);
    for (uint32_t f = 0; f < 2; f++) {
        // Normal f is taken from triangle f here, not from 2f as in the box. Triangles 0 and 1
        // both lie in the plane y = 0, hence two equal normals.
        EXPECT_EQ(normal_->calls[f].args[0], triangle(record_, f));
        // All four triangles are set up before the first normal, while the box finishes one face
        // at a time.
        EXPECT_GT(normal_->calls[f].seq, setup_->calls[3].seq);
        EXPECT_EQ(scale_->calls[f].ecx, normal(record_, f));
        EXPECT_EQ(scale_->calls[f].arg(0), rd32(triangle(record_, f) + kInverseCrossLength));
        EXPECT_GT(scale_->calls[f].seq, normal_->calls[f].seq);
    }
    expect_untouched(0x20 + 4 * 0x40, kNormals);
    expect_untouched(kNormals + 32, kObject);
}

TEST_F(GeometryBuild, ExtentsAreTheLargestDistanceOnEitherSide) {
    // x: centre 10 * 0.375 = 3.75, corners 3.75 below and 6.25 above; z the
    // mirror; a deviation between the planted zero and 0 keeps its sign.
    const uint32_t o = shape(0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {10, 0, 0}});
    build(o);
    // The deviation is centre minus corner. For the corner at 10 it is -6.25, which lies below the
    // planted -0.25 and so is turned into 6.25, more than the 3.75 on the other side.
    EXPECT_FLOAT_EQ(rdf(record_ + kRadius), std::sqrt(2 * 6.25f * 6.25f));
    // Centre 0.1125: the corner 0.1875 past it lies between the planted
    // zero and 0, so it keeps its sign and counts for nothing.
    build(shape(0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.3f, 0, 0}}));
    // The corners at the origin give 0.1125 - 0 = 0.1125, which is the largest value left and so
    // the radius. A sign test against a true 0 would give 0.1875 instead.
    EXPECT_FLOAT_EQ(rdf(record_ + kRadius), 0.3f * kQuadScale);
    // All corners equal (at the origin, whatever the scale): radius 0.
    build(shape(1, std::vector<P>(8, P{0, 0, 0})));
    EXPECT_EQ(rdf(record_ + kRadius), 0.0f);
    EXPECT_EQ(rdf(record_ + kCentre), 0.0f);
}

}  // namespace
