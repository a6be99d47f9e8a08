// Three-component tracks: the linear and cubic blends (the cubic against the
// four-component evaluation), and the even-speed walk of kind-5 paths along
// a real curve (an independent distance check) and against a stand-in curve
// query (its arguments and return addresses).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"
#include "support/clamped_bspline.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "track_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace spline_track;

const uint32_t kCubic = 0x1D541, kLinear = 0x1D6B4;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The walk's tolerance on a length, and the bound above which a normalised
// length counts as whole, planted odd.
const double kTolerance = 3e-4;

// The curve's basis (its zero, unit, half, three and cubic pieces) keeps the
// image's values: the walk is checked against the true length of the line
// those values draw, which odd ones would bend. The walk's own tolerance
// and the normalising bound are planted odd; its zero, unit and step factor
// are checked odd over a stand-in curve (TheWalksZeroUnitAndStepFactorAreTheImages).
void plant_curve_constants() {
    ImagePlanter().f64(0x1705D0, kTolerance).f32(0x1705A8, 1.0625f);
    ImagePlanter::natural().f32(0x18AC58, 0);
    plant_natural_spline_basis();
}

class ArcLengthPath : public GuestCodeTest {
protected:
    // 32-byte keys of duration 1: position (i, 2i + 1, -i), tangent (0.5, i, 2).
    KeyTable keys(uint32_t n) {
        KeyTable table(heap(KeyTable::bytes(kPathKeyStride, n)), kPathKeyStride, uint16_t(n));
        for (uint32_t i = 0; i < n; i++) {
            const float v = float(i);
            table.head(i, 0, 1.0f).point(i, v + 0.5f, 2 * v + 1, -v).tangent3(i, 0.5f, v, 2);
        }
        return table;
    }
    void step(const Track& track, float dt) {
        GuestCall(0x1D440).ecx(track.at()).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }
};

TEST_F(ArcLengthPath, LinearAndCubicBlendsFollowTheTable) {
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> table;
        uint16_t kind;
        bool cubic;
    } cases[] = {
        {"kind 2 linear", {kLinear, kCubic, kCubic, kCubic}, 2, false},
        {"kind 3 cubic", {kLinear, kCubic, kLinear, kLinear}, 3, true},
        {"kind 4 linear", {kCubic, kCubic, kLinear, kCubic}, 4, false},
        {"kind 2 cubic", {kCubic, kLinear, kLinear, kLinear}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePlanter().roles().words(0x1D700, c.table);
        KeyTable table = keys(3);
        Track track(heap(0x60), 0x14);
        track.set_kind(c.kind).set_to(table.keys()).set_remaining(2);
        wr32(track.at() + kValue + 12, 0xFEEDF00D);
        step(track, 1.3f);
        const float t = rdf(track.at()) / 1.0f;
        EXPECT_EQ(track.from(), table.key(0));
        const Vec4f got = track.value4();
        EXPECT_EQ(rd32(track.at() + kValue + 12), 0xFEEDF00Du);
        if (!c.cubic) {
            const double s = 1.25 - double(t);
            const Vec4f a = get_vec4(table.key(0) + kKeyValue), b = get_vec4(table.key(1) + kKeyValue);
            EXPECT_EQ(got.x, float(double(b.x) * t + double(a.x) * s));
            EXPECT_EQ(got.y, float(double(b.y) * t + double(a.y) * s));
            EXPECT_EQ(got.z, float(double(b.z) * t + double(a.z) * s));
            continue;
        }
        // The same segment as a four-component track with w = 1.0 everywhere.
        ImagePlanter().words(0x1D424, {0x1D21C, 0x1D21C, 0x1D21C, 0x1D21C});  // its cubic case
        KeyTable quat(heap(KeyTable::bytes(kQuatKeyStride, 3)), kQuatKeyStride, 3);
        for (uint32_t i = 0; i < 3; i++) {
            const Vec4f p = get_vec4(table.key(i) + kKeyValue), m = get_vec4(table.key(i) + kKeyTangent3);
            quat.head(i, 0, 1.0f).value4(i, {p.x, p.y, p.z, 1}).tangent4(i, {m.x, m.y, m.z, 1});
        }
        Track other(heap(0x60), 0x44);
        other.set_kind(3).set_to(quat.keys()).set_remaining(2);
        GuestCall(0x1D0C0).ecx(other.at()).args({vavodo_bits(1.3f)}).pops(4).result(Result::None).run();
        const Vec4f want = other.value4();
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.z, want.z);
    }
}

TEST_F(ArcLengthPath, CubicBlendThroughTheVectorLeaves) {
    ImagePlanter().roles().words(0x1D700, {kCubic, kCubic, kCubic, kCubic});
    FakeFn scale(0x1CBD0, 0), add(0x1CB90, 8);
    std::vector<float> scaled_w;  // w of each scaled input, 1.0 from the frame's copies
    scale.args(3).body([&](const FakeCall& c) {
        scaled_w.push_back(rdf(c.arg(2) + 12));
        g_eax = c.arg(0);
    });
    add.body([](const FakeCall& c) {
        g_eax = c.arg(0);
        put_vec4(c.arg(0), {float(c.ra & 0xFFF), 1, 2, 3});
    });
    KeyTable table = keys(3);
    Track track(heap(0x60), 0);
    track.set_kind(3).set_to(table.keys()).set_remaining(2);
    const uint32_t esp = g_esp;
    step(track, 1.25f);
    const uint32_t e = esp - 8 - 0x88;
    ASSERT_EQ(scale.calls.size(), 4u);
    ASSERT_EQ(add.calls.size(), 3u);
    const uint32_t scale_ra[] = {0x1D602, 0x1D626, 0x1D650, 0x1D67D};
    const uint32_t scale_out[] = {e + 0x58, e + 0x28, e + 0x48, e + 0x78};
    const uint32_t scale_v[] = {e + 0x28, e + 0x48, e + 0x38, e + 0x18};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scale.calls[i].ra, scale_ra[i]);
        EXPECT_EQ(scale.calls[i].arg(0), scale_out[i]);
        EXPECT_EQ(scale.calls[i].arg(2), scale_v[i]);
        EXPECT_EQ(scaled_w[i], 1.0f);
    }
    const uint32_t add_ra[] = {0x1D687, 0x1D68E, 0x1D695};
    const uint32_t add_a[] = {e + 0x78, e + 0x38, e + 0x68};
    const uint32_t add_out[] = {e + 0x38, e + 0x68, e + 0x18};
    const uint32_t add_b[] = {e + 0x48, e + 0x28, e + 0x58};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(add.calls[i].ra, add_ra[i]);
        EXPECT_EQ(add.calls[i].ecx, add_a[i]);
        EXPECT_EQ(add.calls[i].arg(0), add_out[i]);
        EXPECT_EQ(add.calls[i].arg(1), add_b[i]);
    }
    // x, y, z of the last sum; the fourth word is not the track's.
    const Vec4f v = track.value4();
    EXPECT_EQ(v.x, float(0x1D695 & 0xFFF));
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 2.0f);
    EXPECT_EQ(rd32(track.at() + kValue + 12), 0u);
}

TEST_F(ArcLengthPath, StepsWithoutBlendAndEndsOnTheLastKey) {
    ImagePlanter().roles().words(0x1D700, {kLinear, kCubic, kLinear, kCubic});
    struct Case {
        const char* name;
        uint16_t kind;
        float dt;
        int want_from, want_to;  // -1: 0
        uint32_t value_key;
        bool reported;
    } cases[] = {
        {"kind 0 steps", 0, 1.5f, 0, 1, 0, false},
        {"kind 6 steps", 6, 2.5f, 1, 2, 1, false},
        {"end", 3, 9.0f, -1, -1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyTable table = keys(3);
        Track track(heap(0x60), 0);
        track.set_kind(c.kind).set_to(table.keys()).set_remaining(2);
        step(track, c.dt);
        auto key = [&](int i) { return i < 0 ? 0u : table.key(uint32_t(i)); };
        EXPECT_EQ(track.from(), key(c.want_from));
        EXPECT_EQ(track.to(), key(c.want_to));
        EXPECT_EQ(track.reported(), c.reported ? table.key(2) : 0u);
        const Vec4f want = get_vec4(table.key(c.value_key) + kKeyValue);
        const Vec4f got = track.value4();
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.z, want.z);
    }
}

TEST_F(ArcLengthPath, UnknownBlendGoesThroughTheDispatch) {
    ImagePlanter().roles().words(0x1D700, {0x0001D600, kCubic, kLinear, kCubic});
    FakeFn elsewhere(0x0001D600, 0x8C);
    KeyTable table = keys(3);
    Track track(heap(0x60), 0);
    track.set_kind(2).set_to(table.keys()).set_remaining(2);
    GuestCall(0x1D440).ecx(track.at()).args({vavodo_bits(1.5f)}).pops(4).changes(kEsi).result(Result::None).run();
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].esi, track.at());
}

// Kind 5 over evenly spaced control points on the x axis.
class ArcLengthWalk : public ArcLengthPath {
protected:
    static constexpr uint32_t kPoints = 9;  // 8 control points for the curve
    KeyTable line() {
        KeyTable table(heap(KeyTable::bytes(kPathKeyStride, kPoints)), kPathKeyStride, kPoints);
        for (uint32_t i = 0; i < kPoints; i++) table.head(i, 0, 0.5f).point(i, 2.0f + i, 3, 4);
        return table;
    }
    Track start(const KeyTable& table, float path_length) {
        Track track(heap(0x60), 0x20);
        track.set_arc_table(heap(kArcSize));
        GuestCall(0x1CA90)
            .ecx(track.at())
            .args({5, table.address(), table.keys()})
            .pops(12)
            .result(Result::None)
            .run();
        track.set_length_scale(path_length);
        wr32(track.at() + kValue + 12, 0xFEEDF00D);
        return track;
    }
    // The curve query faked as the line x = 10 u.
    static void stand_in_curve(FakeFn& query) {
        query.body([](const FakeCall& c) {
            float u;
            const uint32_t bits = c.arg(1);
            std::memcpy(&u, &bits, 4);
            put_vec4(c.arg(0), {10 * u, 0, 0, 1});
            g_eax = c.arg(0);
        });
    }
};

TEST_F(ArcLengthWalk, WalksToTheLengthTheTimeAsksFor) {
    plant_curve_constants();
    struct Case {
        const char* name;
        float time;  // of total 4.5
        float path_length;
        float want_distance;  // NaN: the start point exactly
    } cases[] = {
        {"a third", 1.5f, 4.5f, 1.5f},
        {"halfway", 2.25f, 3.0f, 1.5f},
        {"time = total walks the whole length", 4.5f, 5.0f, 5.0f},
        {"path length 0 stays at the start", 2.0f, 0.0f, 0.0f},
        {"time 0", 0.0f, 5.0f, 0.0f},
        {"NaN time gives the start point", kNaN, 5.0f, 0.0f},
    };
    const double tol = kTolerance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyTable table = line();
        Track track = start(table, c.path_length);
        EXPECT_EQ(track.total(), 4.5f);
        step(track, c.time);
        const Vec4f p = track.value4();
        EXPECT_NEAR(p.x - 2.0, c.want_distance, tol + 1e-5);
        EXPECT_EQ(p.y, 3.0f);
        EXPECT_EQ(p.z, 4.0f);
        EXPECT_EQ(rd32(track.at() + kValue + 12), 0xFEEDF00Du);
        EXPECT_EQ(track.to(), table.keys());
        EXPECT_EQ(track.from(), 0u);
    }
}

TEST_F(ArcLengthWalk, RunningOutTakesTheKeyBeforeTheLast) {
    plant_curve_constants();
    KeyTable table = line();
    Track track = start(table, 5);
    track.set_reported(0x1234);
    step(track, 4.5f);
    step(track, 0.25f);
    const Vec4f p = track.value4();
    EXPECT_EQ(p.x, 2.0f + (kPoints - 2));
    EXPECT_EQ(track.from(), 0u);
    EXPECT_EQ(track.to(), 0u);
    EXPECT_EQ(track.reported(), 0x1234u);
    EXPECT_EQ(track.time(), 4.75f);
    // Finished: the time no longer moves.
    step(track, 1.0f);
    EXPECT_EQ(track.time(), 4.75f);
}

TEST_F(ArcLengthWalk, QueriesTheCurveFromItsStart) {
    plant_curve_constants();
    KeyTable table = line();
    Track track = start(table, 0.05f);
    FakeFn query(0x1C330, 8);
    stand_in_curve(query);
    const uint32_t esp = g_esp;
    step(track, 4.5f);
    const uint32_t f = esp - 8 - 0x88 - 8 - 0x70;
    ASSERT_GE(query.calls.size(), 2u);
    EXPECT_EQ(query.calls[0].ecx, track.arc_table());
    EXPECT_EQ(query.calls[0].ra, 0x1CF17u);
    EXPECT_EQ(query.calls[0].arg(0), f + 0x20);
    EXPECT_EQ(query.calls[0].arg(1), vavodo_bits(0.0f));
    EXPECT_EQ(query.calls[1].ecx, track.arc_table());
    EXPECT_EQ(query.calls[1].ra, 0x1CF5Bu);
    EXPECT_EQ(query.calls[1].arg(0), f + 0x60);
    EXPECT_EQ(query.calls[1].arg(1), 0x3B03126Fu);
    EXPECT_NEAR(track.value4().x, 0.05, 1e-3 + 1e-6);
}

// The walk's own constants odd (zero, unit, step factor and the walk's
// tolerance), over a stand-in curve x = 10 u that the basis does not shape:
// a target below the odd zero stays at the start; the odd unit lets the walk
// run past u = 1 (to 11, where the image's unit stops it near 10); each
// overshoot shrinks the step by the odd factor, and the summed length ends
// within the tolerance of the target. The point the walk measures from moves
// on also when a step is retracted, so the position ends a little past the
// summed length. The time asked is the whole track's: the target is the path
// length.
TEST_F(ArcLengthWalk, TheWalksZeroUnitAndStepFactorAreTheImages) {
    ImagePlanter().roles().f64(0x1705D0, kTolerance).f32(0x1705A8, 1.0625f);
    FakeFn query(0x1C330, 8);
    stand_in_curve(query);
    struct Case {
        const char* name;
        float path_length;
        bool walks;
    } cases[] = {
        {"below the zero (0.125): the start", 0.1f, false},
        {"past u = 1, below the unit (1.25)", 11.0f, true},
        {"a target between the steps' lengths", 2.51f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyTable table = line();
        Track track = start(table, c.path_length);
        const uint32_t esp = g_esp;
        step(track, track.total());
        const uint32_t f = esp - 8 - 0x88 - 8 - 0x70;
        float s;
        const uint32_t first_step = 0x3B03126Fu;  // 0.002
        std::memcpy(&s, &first_step, 4);
        int shrunk = 0;
        const float last_step = rdf(f + 0x0C);
        while (s > last_step && shrunk < 64) s = static_cast<float>(double{s} * 0.625f), shrunk++;
        EXPECT_EQ(s, last_step) << "a step of 0.002 x 0.625^k";
        if (!c.walks) {
            EXPECT_EQ(track.value4().x, 0.0f);
            EXPECT_EQ(shrunk, 0);
            continue;
        }
        EXPECT_GT(shrunk, 0);
        EXPECT_NEAR(rdf(f + 0x04), c.path_length, kTolerance) << "the summed length";
        EXPECT_NEAR(track.value4().x, c.path_length, 0.01);
    }
}

TEST_F(ArcLengthWalk, FinishedTrackAddsNoTime) {
    plant_curve_constants();
    KeyTable table = line();
    Track track = start(table, 5);
    track.set_to(0).set_time(1.0f);
    step(track, 1.0f);
    EXPECT_EQ(track.time(), 1.0f);
}

}  // namespace
