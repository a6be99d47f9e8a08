// The geometry list's per-frame pass (area state to every object, the zone
// refresh and its gates, a record without an object passed over), the debug
// outlines with the switch off and on, and the angle test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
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

// Planted where the pass looks for its "no position" value. With 0 in that place, a pass comparing
// against a built-in 0 would go unnoticed; with 7.5 the case with both coordinates at kUnset would
// wrongly refresh.
const float kUnset = 7.5f;  // odd: the image holds 0
// Both are guest words that hold a pointer, not the data itself. The scene word gets 0x02E00000
// below, and the drawing calls are expected on that value plus 0x2090, which is 0x02E02090.
const uint32_t kScene = 0x008D2484, kDebugFlags = 0x004B8328;

// Runs the real pass over a hand-made list while each routine it calls is a fake that records its
// arguments. The fakes sit in optionals because they can be installed only once the base SetUp has
// run.
class GeometryPass : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x0018AC58, kUnset);
        area_.emplace(0x000434B0, 0);
        // This fake pops nothing, so the count of arguments to record has to be given. The odd
        // return value shows whether the whole word is handed on or just a part of it.
        area_->args(1).returns_eax(0xAB00CD01);
        locate_.emplace(0x0005CBD0, 4);
        locate_->returns_eax(3);
        zone_.emplace(0x0005CC70, 4);
        zone_->returns_eax(0x02F00000);
        refresh_.emplace(0x0005C160, 4);
        vt_ = heap(0x100);
        told_.emplace(0x00160000, 4);
        FakeVtable(vt_).slot(0x38, *told_);
    }
    // Appends a record at the tail, or makes it the list head when last_ is 0. The new record's
    // kNext is not written, so the end of the list rests on heap memory starting as 0.
    uint32_t listed(uint32_t object) {
        const uint32_t rec = heap(kBytes);
        wr32(rec + kObject, object);
        if (last_ == 0) wr32(kListHead, rec);
        else wr32(last_ + kNext, rec);
        last_ = rec;
        return rec;
    }
    uint32_t object(uint32_t flags, float x = 1, float y = 2, uint8_t area = 9) {
        const uint32_t o = heap(0x340);
        wr32(o, vt_);
        wr32(o + 0x110, flags);
        wrf(o + 0xF0, x);
        wrf(o + 0xF4, y);
        wrf(o + 0xF8, kUnset);
        // The area is the low byte alone. The 1 in the high byte exposes a 16-bit read: area 4
        // would arrive as 0x104.
        wr16(o + 0x11A, 0x100 | area);
        return o;
    }
    void run() { GuestCall(0x00093870).pops(0).result(Result::None).run(); }
    std::optional<FakeFn> area_, locate_, zone_, refresh_, told_;
    uint32_t vt_ = 0, last_ = 0;
};

// The bare record stands between two full ones, so a pass that stopped at it would miss b. Flags
// of 0 keep the zone calls out of the picture.
TEST_F(GeometryPass, EveryObjectHearsItsAreaAndRecordsWithoutOneArePassedOver) {
    const uint32_t a = object(0, 1, 2, 4), b = object(0, 1, 2, 0xFE);
    listed(a);
    listed(0);
    listed(b);
    testing::internal::CaptureStderr();
    run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[GEOMETRY] list pass: record"), std::string::npos) << log;
    ASSERT_EQ(area_->calls.size(), 2u);
    EXPECT_EQ(area_->calls[0].arg(0), 4u);
    // 0xFE has its top bit set, so a sign-extended byte would arrive as 0xFFFFFFFE and fail here.
    EXPECT_EQ(area_->calls[1].arg(0), 0xFEu);
    ASSERT_EQ(told_->calls.size(), 2u);
    EXPECT_EQ(told_->calls[0].ecx, a);
    EXPECT_EQ(told_->calls[1].ecx, b);
    EXPECT_EQ(told_->calls[0].args, (std::vector<uint32_t>{0xAB00CD01}));
    EXPECT_EQ(locate_->calls.size(), 0u);
}

// A refresh needs bit 0x100000 in the flags and at least one of x and y different from the unset
// value. NaN equals nothing, so it counts as placed; 0xFFEFFFFF has every bit but the needed one.
TEST_F(GeometryPass, OnlyPlacedObjectsThatAskHaveTheirZoneRefreshed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        uint32_t flags;
        float x, y;
        bool refreshed;
    } cases[] = {{0x100000, 1, 2, true},      {0x100000, kUnset, kUnset, false}, {0x100000, kUnset, 2, true},
                 {0x100000, 1, kUnset, true}, {0x100000, nan, kUnset, true},     {0xFFEFFFFF, 1, 2, false},
                 {0x80000, 1, 2, false},      {0x200000, 1, 2, false},          {0xFFFFFFFF, 1, 2, true}};
    for (auto c : cases) {
        // Forgetting the tail makes listed() overwrite the list head, so each case runs on a list
        // of one record.
        last_ = 0;
        const uint32_t o = object(c.flags, c.x, c.y);
        listed(o);
        locate_->calls.clear();
        refresh_->calls.clear();
        run();
        ASSERT_EQ(refresh_->calls.size(), c.refreshed ? 1u : 0u) << std::hex << c.flags << " " << c.x << " " << c.y;
        if (!c.refreshed) continue;
        EXPECT_EQ(locate_->calls[0].ecx, 0x0041F428u);
        EXPECT_EQ(locate_->calls[0].args, (std::vector<uint32_t>{o + 0xF0}));
        // The zone fake's calls are not cleared between cases, so the newest one is the one to
        // look at, unlike the other two fakes.
        EXPECT_EQ(zone_->calls.back().ecx, 0x0041F428u);
        EXPECT_EQ(zone_->calls.back().args, (std::vector<uint32_t>{3}));
        EXPECT_EQ(refresh_->calls[0].ecx, 0x02F00000u);
        EXPECT_EQ(refresh_->calls[0].args, (std::vector<uint32_t>{o}));
    }
}

// The zone number is judged by its sign, not by comparison with -1: 0x80000000 also means no zone,
// while 0 and 0x7FFFFFFF are both looked up and refreshed.
TEST_F(GeometryPass, AnObjectInNoZoneTouchesNoZoneRecord) {
    listed(object(0x100000));
    for (uint32_t zone : {0xFFFFFFFFu, 0x80000000u, 0u, 0x7FFFFFFFu}) {
        locate_->returns_eax(zone);
        zone_->calls.clear();
        refresh_->calls.clear();
        run();
        const size_t want = static_cast<int32_t>(zone) < 0 ? 0 : 1;
        EXPECT_EQ(zone_->calls.size(), want) << zone;
        EXPECT_EQ(refresh_->calls.size(), want) << zone;
    }
}

// These values and the inputs below are short binary fractions, so the line ends come out exact
// and can be compared with EXPECT_EQ.
const float kFaceWhisker = 0.75f, kWhiskerLength = 3.0f, kWhiskerScale = 0.75f;

// Adds the debug switch block and a fake line routine. The objects from shape() have no vtable, so
// they suit the outline routine but not run().
class GeometryDebug : public GeometryPass {
protected:
    void SetUp() override {
        GeometryPass::SetUp();
        ImagePlanter().f32(0x0018AC50, kFaceWhisker).f32(0x0018AC38, kWhiskerLength).f32(0x00170444, kWhiskerScale);
        flags_ = heap(16);
        wr32(kDebugFlags, flags_);
        wr32(kScene, 0x02E00000);
        line_.emplace(0x0004EC10, 12);
        // The three arguments are addresses of four-float vectors, read while the call is still
        // running because the caller may reuse that memory. Each entry of lines_ is then twelve
        // floats: start at 0, end at 4, colour at 8.
        line_->body([this](const FakeCall& c) {
            std::vector<float> v;
            for (uint32_t k = 0; k < 3; k++)
                for (uint32_t i = 0; i < 16; i += 4) v.push_back(rdf(c.arg(k) + i));
            lines_.push_back(v);
        });
    }
    uint32_t shape(uint32_t kind) {
        const uint32_t o = heap(0x340);
        wr32(o + 0x320, kind);
        return o;
    }
    uint32_t flags_ = 0;
    std::optional<FakeFn> line_;
    std::vector<std::vector<float>> lines_;
};

// The switch is byte +5 of the flag block. It is not written here, so the listed shapes must not
// reach the triangle routine whatever the bytes beside it hold.
TEST_F(GeometryDebug, WithTheSwitchOffNothingIsDrawn) {
    FakeFn triangle_fake(0x00093520, 20);
    listed(shape(1));
    listed(shape(0));
    for (uint32_t bit = 0; bit < 8; bit++) wr8(flags_ + 4, 1u << bit), wr8(flags_ + 6, 1u << bit);
    GuestCall(0x00093920).pops(0).result(Result::None).run();
    EXPECT_EQ(triangle_fake.calls.size(), 0u);
    GuestCall(0x00093520).ecx(heap(64)).args({0x02E02090, 0, 0, 0, 0}).pops(20).result(Result::None).run();
    EXPECT_EQ(line_->calls.size(), 0u);
}

// Kind 0 gives two triangles, kind 1 twelve and kind 2 four, in list order. Kind 3 and the record
// without an object give none, and must not end the walk early.
TEST_F(GeometryDebug, EachKindOutlinesItsTrianglesAndABoxItsNormals) {
    FakeFn triangle_fake(0x00093520, 20);
    const uint32_t quad = listed(shape(0));
    listed(0);
    const uint32_t box = listed(shape(1));
    listed(shape(3));
    const uint32_t two = listed(shape(2));
    for (uint32_t f = 0; f < 6; f++) {
        // Each box face owns triangles 2f and 2f + 1, and its normal line starts at the first
        // corner of triangle 2f. The values differ by face and by component, so a mix-up of either
        // shows.
        const uint32_t a = triangle(box, 2 * f);
        for (uint32_t i = 0; i < 4; i++) {
            wrf(a + 4 * i, static_cast<float>(f + i));
            wrf(normal(box, f) + 4 * i, 2.0f * i - f);
        }
    }
    wr8(flags_ + 5, 0x80);
    GuestCall(0x00093920).pops(0).result(Result::None).run();
    std::vector<uint32_t> drawn;
    for (const FakeCall& c : triangle_fake.calls) {
        drawn.push_back(c.ecx);
        EXPECT_EQ(c.args, (std::vector<uint32_t>{0x02E02090, vavodo_bits(1.0f), 0, vavodo_bits(1.0f), vavodo_bits(1.0f)}));
    }
    std::vector<uint32_t> want;
    for (uint32_t t = 0; t < 2; t++) want.push_back(triangle(quad, t));
    for (uint32_t t = 0; t < 12; t++) want.push_back(triangle(box, t));
    for (uint32_t t = 0; t < 4; t++) want.push_back(triangle(two, t));
    EXPECT_EQ(drawn, want);
    ASSERT_EQ(lines_.size(), 6u);
    for (uint32_t f = 0; f < 6; f++) {
        EXPECT_EQ(line_->calls[f].ecx, 0x02E02090u);
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(lines_[f][i], static_cast<float>(f + i));
            // All four components move, w included. For face 0 and i = 1 the start is 1 and the
            // normal 2, so the end is 1 + 2 x 0.75 = 2.5.
            EXPECT_EQ(lines_[f][4 + i], static_cast<float>(f + i) + (2.0f * i - f) * kFaceWhisker) << f << " " << i;
            EXPECT_EQ(lines_[f][8 + i], i == 1 ? 1.0f : 0.0f);
        }
        // After the box's twelve triangles.
        EXPECT_GT(line_->calls[f].seq, triangle_fake.calls[13].seq);
    }
}

TEST_F(GeometryDebug, ATriangleDrawsItsEdgesAndNormalWhiskers) {
    const uint32_t tri = heap(64);
    // Only the first corner's fourth component enters the whisker scale. The 9s on the other two
    // would give a far shorter whisker than the expected 8.
    const float corners[3][4] = {{0, 0, 0, 0.5f}, {2, 0, 0, 9}, {0, 2, 0, 9}};
    for (uint32_t k = 0; k < 3; k++)
        for (uint32_t i = 0; i < 4; i++) wrf(tri + 16 * k + 4 * i, corners[k][i]);
    FakeFn face(0x0003FCA0, 12);
    // The normal has length 4 rather than 1, so the scale has to make up for it. Its w of 0 leaves
    // the w of each whisker's end equal to that of its corner.
    face.body([](const FakeCall& c) {
        wrf(c.ecx, 0);
        wrf(c.ecx + 4, 0);
        wrf(c.ecx + 8, 4);
        wrf(c.ecx + 12, 0);
    });
    wr8(flags_ + 5, 1);
    GuestCall(0x00093520)
        .ecx(tri)
        .args({0x02E02090, vavodo_bits(0.25f), vavodo_bits(0.5f), vavodo_bits(0.75f), vavodo_bits(1.0f)})
        .pops(20)
        .result(Result::None)
        .run();
    ASSERT_EQ(face.calls.size(), 1u);
    EXPECT_EQ(face.calls[0].args, (std::vector<uint32_t>{tri, tri + 16, tri + 32}));
    ASSERT_EQ(lines_.size(), 6u);
    // Whisker scale 3 / (0.75 x 0.5) / 4 = 2: each corner + (0, 0, 8).
    const uint32_t from[6] = {0, 1, 2, 0, 1, 2}, to[3] = {1, 2, 0};
    for (uint32_t n = 0; n < 6; n++) {
        EXPECT_EQ(line_->calls[n].ecx, 0x02E02090u);
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(lines_[n][i], corners[from[n]][i]) << n;
            const float end = n < 3 ? corners[to[n]][i] : corners[from[n]][i] + (i == 2 ? 8.0f : 0.0f);
            EXPECT_EQ(lines_[n][4 + i], end) << n << " " << i;
        }
        EXPECT_EQ(std::vector<float>(lines_[n].begin() + 8, lines_[n].end()), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    }
    // The normal is asked for once, after the three edges and before the first whisker.
    EXPECT_LT(line_->calls[2].seq, face.calls[0].seq);
    EXPECT_GT(line_->calls[3].seq, face.calls[0].seq);
}

class AngleTest : public GuestCodeTest {};

// The angle is a float and the limit a double, compared as doubles with a strict "less than". NaN
// fails that comparison and gives 0, while minus infinity passes.
TEST_F(AngleTest, BelowTheLimitOnly) {
    ImagePlanter().f64(0x00172328, 0.3);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 0.3f widened lies just above 0.3.
    const struct {
        float angle;
        uint32_t want;
    } cases[] = {{0.25f, 1}, {0.3f, 0}, {std::nextafter(0.3f, 0.0f), 1}, {0.5f, 0}, {nan, 0}, {-inf, 1}, {inf, 0}};
    for (auto c : cases) {
        const uint32_t o = heap(0x200);
        wrf(o + 0xE0, c.angle);
        EXPECT_EQ(GuestCall(0x00092CE0).ecx(o).pops(0).result(Result::Eax).run().eax, c.want) << c.angle;
    }
    // No float equals 0.3 exactly, so true equality needs a limit such as 0.5 that both types
    // hold. The change also shows that the limit is read from the image on each call.
    ImagePlanter().f64(0x00172328, 0.5);
    const uint32_t o = heap(0x200);
    wrf(o + 0xE0, 0.5f);
    EXPECT_EQ(GuestCall(0x00092CE0).ecx(o).pops(0).result(Result::Eax).run().eax, 0u);
}

}  // namespace
