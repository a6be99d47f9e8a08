// Four-component tracks: key passing and the value's life, the blend chosen
// by the image's table (followed in any order, an unknown case through the
// dispatch), the cubic blend's seven leaf calls and its bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "track_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace spline_track;

// Guest code addresses inside the track routine, one for each blend. They are the words planted in
// its jump table, so they must match the routine's own case labels.
const uint32_t kShortestArc = 0x1D1AD, kCubic = 0x1D21C, kSpherical = 0x1D3A1;

// Stand-ins for the game core's blends and smoothstep, by their contracts.
struct CoreFakes {
    FakeFn smoothstep{0xF8930, 0}, shortest{0xF84B0, 0}, spherical{0xF8680, 0};
    // Read at each call, so a test may set it after construction. A forced result makes t = 1
    // reachable, which the formula with the planted constants would not give at time 0.5.
    double smooth_result = -1;  // below 0: the contract's formula
    CoreFakes() {
        // The body captures this, so a CoreFakes object has to stay where it was built while its
        // fakes are in use.
        smoothstep.args(3).body([this](const FakeCall& c) {
            float xf;
            const uint32_t xb = c.arg(0);
            std::memcpy(&xf, &xb, 4);
            const double x = xf;
            if (smooth_result >= 0) {
                vavodo_fpush(smooth_result);
                return;
            }
            const double u = x;  // lo 0, hi 1 here
            // The constants are read from the image at call time, so planted values show up in the
            // result. The second test is written as a negation so that a NaN takes that branch too
            // and does not reach the formula.
            if (x < 0) vavodo_fpush(rdf(0x18AC58));
            else if (!(x < 1)) vavodo_fpush(rdf(0x18AC38));
            else vavodo_fpush((double(rdf(0x18AC50)) - 2 * u) * u * u);
        });
        // Computes t x sign x b + (c1 - t) x a, turning b round when the dot product falls below
        // the planted constant. With c1 = 1.25 and t = 0.25 the weights are 0.25 and 1.0; they add
        // up to 1.25, so a routine or test that assumes 1 is noticed.
        auto linear = [](const FakeCall& c) {
            const uint32_t a = c.arg(0), b = c.arg(1), out = c.arg(3);
            float t;
            const uint32_t tb = c.arg(2);
            std::memcpy(&t, &tb, 4);
            double dot = 0;
            for (uint32_t i = 0; i < 16; i += 4) dot += double(rdf(a + i)) * rdf(b + i);
            const double sign = dot < rdf(0x18AC58) ? -1 : 1;
            const double s = double(rdf(0x18AC38)) - t;
            for (uint32_t i = 0; i < 16; i += 4) wrf(out + i, float(t * sign * rdf(b + i) + s * rdf(a + i)));
            // The output address is returned in eax, where the caller may take it as the result
            // pointer.
            g_eax = out;
        };
        shortest.args(4).body(linear);
        // Sharing one body is enough, since the tests on this blend look at which function was
        // called and with what arguments, not at its numbers.
        spherical.args(4).body(linear);  // the weights' shape is the callee's business
    }
};

// Word i of the table serves kind i + 2, so four words cover kinds 2 to 5. Kinds 0, 1 and 6 do not
// use it and take the value of the key just passed.
void plant_table(std::initializer_list<uint32_t> cases) {
    ImagePlanter().words(0x1D424, cases);
}

// A four-component track over `n` 40-byte keys of duration 1; key i holds
// value (i+1, 2(i+1), -(i+1), 0.5) and tangent (0.25, i, 1, -1).
struct QuatTrack {
    KeyTable table;
    Track track;
};

class PathEvaluation : public GuestCodeTest {
protected:
    QuatTrack make(uint32_t n, uint16_t kind) {
        KeyTable table(heap(KeyTable::bytes(kQuatKeyStride, n)), kQuatKeyStride, uint16_t(n));
        for (uint32_t i = 0; i < n; i++) {
            const float v = float(i + 1);
            table.head(i, 0, 1.0f).value4(i, {v, 2 * v, -v, 0.5f}).tangent4(i, {0.25f, float(i), 1, -1});
        }
        Track track(heap(0x80), 0x44);
        // The track starts heading for key 0 with no key behind it, and the remaining count covers
        // the keys after that one, hence n - 1.
        track.set_kind(kind).set_to(table.keys()).set_remaining(uint16_t(n - 1));
        // A value no key holds, so a track that was never written can be told from one that was.
        track.set_value4({7, 7, 7, 7});
        return {table, track};
    }
    void step(const Track& track, float dt) {
        GuestCall(0x1D0C0).ecx(track.at()).args({vavodo_bits(dt)}).pops(4).result(Result::None).run();
    }
};

// Exact comparison on purpose: the blends are checked to the last bit, not within a tolerance.
void expect_vec(Vec4f got, Vec4f want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
    EXPECT_EQ(got.w, want.w);
}

Vec4f key_value(const KeyTable& t, uint32_t i) {
    return get_vec4(t.key(i) + kKeyValue);
}

// The cubic blend in the guest's rounding, from the planted c1 and c3.
Vec4f hermite(float t, Vec4f p0, Vec4f m0, Vec4f p1, Vec4f m1) {
    // Where a value is narrowed to float is part of the result. The powers, g and d are rounded
    // before they are reused, while h10 and h00 are summed in double and rounded once; moving a
    // cast can change the last bit.
    const double c1 = rdf(0x18AC38), c3 = rdf(0x18AC50), td = t;
    const float t2 = float(td * td), t3 = float(td * (td * td));
    const float g = float(double(t2) * c3), d = t3 + t3;
    const float h11 = t3 - t2, h01 = g - d;
    const float h10 = float(td + (double(t3) - 2.0 * t2)), h00 = float(c1 + (double(d) - g));
    // The terms are added in the order the guest's three vector additions take: p0 and m0, then
    // p1, then m1. Float addition is not associative, so regrouping would break the exact match.
    auto one = [&](float a, float b, float c, float e) { return ((h00 * a + h10 * b) + h01 * c) + h11 * e; };
    return {one(p0.x, m0.x, p1.x, m1.x), one(p0.y, m0.y, p1.y, m1.y), one(p0.z, m0.z, p1.z, m1.z),
            one(p0.w, m0.w, p1.w, m1.w)};
}

// A row fixes the starting ease, kind and key count, makes one step, and names the source of the
// expected value. An index of -1 stands for a null key pointer.
struct EdgeCase {
    const char* name;
    uint16_t kind;
    uint32_t keys;
    float dt;
    double smooth_result;  // below 0: the contract
    uint32_t to_ease;      // ease word of key 1
    int want_from, want_to;  // -1: 0
    float want_time;
    const char* want;        // "setup", "key from", "last", "cubic", "blend"
};

TEST_F(PathEvaluation, EdgeCases) {
    // Every key lasts 1, and the time left over carries on to the next. A step of 2.5 passes key 0
    // at 1 and key 1 at 2, leaving from = 1, to = 2 and time 0.5. A step of exactly 1.0 already
    // passes key 0, with time 0. With three keys, 4.5 passes them all, clears both pointers and
    // leaves 1.5.
    const EdgeCase cases[] = {
        {"lead-in keeps the set-up value", 3, 3, 0.5f, -1, 0, -1, 0, 0.5f, "setup"},
        {"several keys in one call, kind 0", 0, 4, 2.5f, -1, 0, 1, 2, 0.5f, "key from"},
        {"kind 1 steps", 1, 4, 1.25f, -1, 0, 0, 1, 0.25f, "key from"},
        {"kind 6 steps", 6, 4, 1.25f, -1, 0, 0, 1, 0.25f, "key from"},
        {"end: the last key exactly", 3, 3, 4.5f, -1, 0, -1, -1, 1.5f, "last"},
        {"cubic at t = 0", 3, 3, 1.0f, -1, 0, 0, 1, 0.0f, "cubic"},
        {"cubic at t = 1", 3, 3, 1.5f, 1.0, 2, 0, 1, 0.5f, "cubic"},
        {"cubic, t = 0.25", 3, 3, 1.25f, -1, 0, 0, 1, 0.25f, "cubic"},
        {"shortest arc", 2, 3, 1.25f, -1, 0, 0, 1, 0.25f, "blend"},
        {"spherical", 4, 3, 1.25f, -1, 0, 0, 1, 0.25f, "blend"},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePlanter().roles();  // c1 1.25, c3 3.375
        plant_table({kShortestArc, kCubic, kSpherical, kCubic});
        // The vector leaves are not replaced here, so cubic rows run the guest's own scaling and
        // addition and compare real bits.
        CoreFakes core;
        core.smooth_result = c.smooth_result;
        QuatTrack q = make(c.keys, c.kind);
        // The ease word is read from the key being approached. Key 0 is already behind when a
        // blend happens, so setting it there would have no effect on these rows.
        wr32(q.table.key(1) + kKeyEase, c.to_ease);
        step(q.track, c.dt);
        auto key = [&](int i) { return i < 0 ? 0u : q.table.key(uint32_t(i)); };
        EXPECT_EQ(q.track.from(), key(c.want_from));
        EXPECT_EQ(q.track.to(), key(c.want_to));
        EXPECT_EQ(q.track.time(), c.want_time);
        const std::string want = c.want;
        if (want == "setup") {
            expect_vec(q.track.value4(), {7, 7, 7, 7});
        } else if (want == "key from") {
            expect_vec(q.track.value4(), key_value(q.table, uint32_t(c.want_from)));
        } else if (want == "last") {
            expect_vec(q.track.value4(), key_value(q.table, c.keys - 1));
            EXPECT_EQ(q.track.reported(), q.table.key(c.keys - 1));
        } else if (want == "cubic") {
            // A forced smoothstep result replaces t in the blend only; the track's time stays at
            // the unforced 0.5. At t = 0 the expected value is 1.25 x p0, because h00 is the
            // planted c1 and the other weights vanish.
            const float t = c.smooth_result >= 0 ? float(c.smooth_result) : c.want_time;
            const uint32_t a = q.table.key(0), b = q.table.key(1);
            expect_vec(q.track.value4(), hermite(t, get_vec4(a + kKeyValue), get_vec4(a + kKeyTangent4),
                                                 get_vec4(b + kKeyValue), get_vec4(b + kKeyTangent4)));
        } else {
            FakeFn& blend = c.kind == 2 ? core.shortest : core.spherical;
            ASSERT_EQ(blend.calls.size(), 1u);
            EXPECT_EQ(blend.calls[0].arg(2), vavodo_bits(0.25f));
        }
        // Only ease 2 calls the smoothstep; with ease 0 the time is used as t directly.
        const size_t smooth_calls = c.to_ease == 2 ? 1 : 0;
        EXPECT_EQ(core.smoothstep.calls.size(), smooth_calls);
    }
}

TEST_F(PathEvaluation, EaseGoesThroughTheSmoothstep) {
    ImagePlanter().roles();
    plant_table({kShortestArc, kCubic, kSpherical, kCubic});
    CoreFakes core;
    QuatTrack q = make(3, 2);
    wr32(q.table.key(1) + kKeyEase, 2);
    step(q.track, 1.25f);
    ASSERT_EQ(core.smoothstep.calls.size(), 1u);
    EXPECT_EQ(core.smoothstep.calls[0].ra, 0x1D18Fu);
    EXPECT_EQ(core.smoothstep.calls[0].arg(0), vavodo_bits(0.25f));
    EXPECT_EQ(core.smoothstep.calls[0].arg(1), vavodo_bits(0.0f));
    EXPECT_EQ(core.smoothstep.calls[0].arg(2), vavodo_bits(1.0f));
    ASSERT_EQ(core.shortest.calls.size(), 1u);
    EXPECT_EQ(core.shortest.calls[0].arg(2), vavodo_bits(0.1796875f));  // (3.375 - 2 x 0.25) x 0.25^2
}

// With key 1 the exact negative of key 0 the dot product is -1.125, so b is turned round and both
// terms pull the same way: x is 0.25 x 0.5 + 1.0 x 0.5 = 0.625.
TEST_F(PathEvaluation, ShortestArcAgainstTheNegatedKeyGivesTheFromKey) {
    ImagePlanter().roles();
    plant_table({kShortestArc, kCubic, kSpherical, kCubic});
    CoreFakes core;
    QuatTrack q = make(3, 2);
    q.table.value4(0, {0.5f, -0.5f, 0.25f, 0.75f}).value4(1, {-0.5f, 0.5f, -0.25f, -0.75f});
    const uint32_t esp = g_esp;
    step(q.track, 1.25f);
    ASSERT_EQ(core.shortest.calls.size(), 1u);
    const FakeCall& call = core.shortest.calls[0];
    // The call puts 8 bytes on the stack (one argument and the return address) and the routine
    // reserves 0xB8 more, so e is the bottom of its frame. The offsets below show that the blend
    // is given copies in the frame, not pointers into the key table.
    const uint32_t e = esp - 8 - 0xB8;
    EXPECT_EQ(call.ra, 0x1D204u);
    EXPECT_EQ(call.arg(0), e + 0x20);
    EXPECT_EQ(call.arg(1), e + 0x48);
    EXPECT_EQ(call.arg(3), e + 0x10);
    // (c1 - t) a + t a with c1 = 1.25: 1.25 a, the from-key scaled by c1.
    const Vec4f v = q.track.value4();
    EXPECT_EQ(v.x, float(0.25 * 0.5 + 1.0 * 0.5));
    EXPECT_EQ(v.w, float(0.25 * 0.75 + 1.0 * 0.75));
}

TEST_F(PathEvaluation, TheBlendTableDecides) {
    ImagePlanter().roles();
    // Permuted: kind 2 spherical, kind 3 shortest arc, kind 4 cubic, kind 5 unknown.
    const uint32_t unknown = 0x0001D300;
    // With the usual order, a routine that picked its blend from the kind alone would still pass.
    // The permuted table makes such a shortcut call the wrong function.
    plant_table({kSpherical, kShortestArc, kCubic, unknown});
    struct Case {
        uint16_t kind;
        uint32_t want_ra;  // of the blend called
    } cases[] = {{2, 0x1D3F8}, {3, 0x1D204}, {4, 0x1D2D9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CoreFakes core;
        // The output is left unwritten, so the cubic value is meaningless in this test; only which
        // leaf was called counts.
        FakeFn scale(0x1CC50, 0);
        scale.args(3).body([](const FakeCall& call) { g_eax = call.arg(0); });
        QuatTrack q = make(3, c.kind);
        const uint32_t esp = g_esp;
        step(q.track, 1.25f);
        const uint32_t e = esp - 8 - 0xB8;
        if (c.kind == 2) {
            ASSERT_EQ(core.spherical.calls.size(), 1u);
            EXPECT_EQ(core.spherical.calls[0].ra, c.want_ra);
            EXPECT_EQ(core.spherical.calls[0].arg(0), e + 0x10);
            EXPECT_EQ(core.spherical.calls[0].arg(1), e + 0x30);
            EXPECT_EQ(core.spherical.calls[0].arg(3), e + 0x20);
            EXPECT_TRUE(core.shortest.calls.empty());
        } else if (c.kind == 3) {
            ASSERT_EQ(core.shortest.calls.size(), 1u);
            EXPECT_TRUE(core.spherical.calls.empty());
        } else {
            ASSERT_EQ(scale.calls.size(), 4u);
            EXPECT_TRUE(core.shortest.calls.empty());
            EXPECT_TRUE(core.spherical.calls.empty());
        }
    }
    // The unknown case is reached through the dispatch with the frame in
    // place; a stand-in there leaves the routine's way.
    CoreFakes core;
    FakeFn elsewhere(unknown, 0xBC);
    QuatTrack q = make(3, 5);
    GuestCall(0x1D0C0).ecx(q.track.at()).args({vavodo_bits(1.25f)}).pops(4).changes(kEsi).result(Result::None).run();
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    // The routine keeps the track in esi, and code behind an unknown table entry may rely on it.
    EXPECT_EQ(elsewhere.calls[0].esi, q.track.at());
}

TEST_F(PathEvaluation, CubicBlendThroughTheVectorLeaves) {
    ImagePlanter().roles();
    plant_table({kShortestArc, kCubic, kSpherical, kCubic});
    CoreFakes core;
    // The leaves as fakes: arguments, return addresses, results by address.
    FakeFn scale(0x1CC50, 0), add(0x1CC80, 0);
    scale.args(3).body([](const FakeCall& c) { g_eax = c.arg(0); });
    add.args(3).body([](const FakeCall& c) {
        g_eax = c.arg(0);
        // Each sum is stamped with the low bits of its return address, so the final value tells
        // which addition wrote it.
        put_vec4(c.arg(0), {float(c.ra & 0xFFF), 1, 2, 3});
    });
    QuatTrack q = make(3, 3);
    const uint32_t esp = g_esp;
    step(q.track, 1.25f);
    const uint32_t e = esp - 8 - 0xB8;
    ASSERT_EQ(scale.calls.size(), 4u);
    ASSERT_EQ(add.calls.size(), 3u);
    const uint32_t scale_ra[] = {0x1D2D9, 0x1D2FB, 0x1D323, 0x1D348};
    // Scaling runs in the order m1, p1, m0, p0, the reverse of the order in which the products are
    // summed.
    const uint32_t scale_out[] = {e + 0x58, e + 0x78, e + 0x98, e + 0x68};
    const uint32_t scale_v[] = {e + 0x10, e + 0x20, e + 0x48, e + 0x30};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scale.calls[i].ra, scale_ra[i]);
        EXPECT_EQ(scale.calls[i].arg(0), scale_out[i]);
        EXPECT_EQ(scale.calls[i].arg(2), scale_v[i]);
    }
    // The inputs copied into the frame: m1, p1, m0, p0.
    const Vec4f from_tangent = get_vec4(q.table.key(0) + kKeyTangent4);
    // Read from stack the routine has already given up, which works as long as no other guest call
    // runs first. The slot at 0x30 cannot be checked this way, since the last addition overwrites
    // p0 there.
    EXPECT_EQ(rdf(e + 0x48), from_tangent.x);
    const float t = 0.25f;
    const float t2 = t * t, t3 = float(double(t) * (double(t) * t));
    const float g = float(double(t2) * 3.375), d = t3 + t3;
    // For t = 0.25 the powers are 0.0625 and 0.015625, g is 0.2109375 and d is 0.03125. The
    // weights are then -0.046875 for m1, 0.1796875 for p1, 0.140625 for m0 and 1.0703125 for p0.
    EXPECT_EQ(scale.calls[0].arg(1), vavodo_bits(t3 - t2));
    EXPECT_EQ(scale.calls[1].arg(1), vavodo_bits(g - d));
    EXPECT_EQ(scale.calls[2].arg(1), vavodo_bits(float(double(t) + (double(t3) - 2.0 * t2))));
    EXPECT_EQ(scale.calls[3].arg(1), vavodo_bits(float(1.25 + (double(d) - g))));
    const uint32_t add_ra[] = {0x1D359, 0x1D36A, 0x1D378};
    // Each row is output, left, right. The running sum moves from 0x88 to 0xA8 and ends at 0x30,
    // so every addition after the first depends on the one before.
    const uint32_t add_args[3][3] = {
        {e + 0x88, e + 0x68, e + 0x98}, {e + 0xA8, e + 0x88, e + 0x78}, {e + 0x30, e + 0xA8, e + 0x58}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(add.calls[i].ra, add_ra[i]);
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(add.calls[i].arg(k), add_args[i][k]);
    }
    // The value is what the last add left at E+0x30.
    expect_vec(q.track.value4(), {float(0x1D378 & 0xFFF), 1, 2, 3});
}

TEST_F(PathEvaluation, FinishedTrackIsLeftAlone) {
    ImagePlanter().roles();
    plant_table({kShortestArc, kCubic, kSpherical, kCubic});
    QuatTrack q = make(2, 3);
    // A null target key is what marks the track as finished. The routine has to test it before
    // adding the step, or the time would become 3.5.
    q.track.set_to(0).set_time(0.5f);
    step(q.track, 3.0f);
    EXPECT_EQ(q.track.time(), 0.5f);
    expect_vec(q.track.value4(), {7, 7, 7, 7});
}

}  // namespace
