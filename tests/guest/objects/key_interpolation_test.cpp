// The key reports over a track's life, and the scalar step: lead-in, key
// passing, interpolation (linear and eased through the smoothstep), the end
// of the track and the odd inputs (NaN, zero durations, rounding).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "track_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace spline_track;

// Runs guest routines on hand-built key tables and tracks, then checks what they leave in the
// track and in guest memory. The report routines hand out the value of a key that has been passed
// and record it in the track so that it isn't delivered twice. The scalar step adds dt to the
// track's time, passes keys whose durations are used up, and writes the interpolated value. Both
// work on the same from, to and reported pointers, where 0 means no key, so each test sets these
// before the call and compares them with key addresses afterwards.
class KeyInterpolation : public GuestCodeTest {};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct ReportRoutine {
    const char* name;
    uint32_t address;
    uint32_t words;     // value words delivered
    bool w_is_one;      // the fourth word is 1.0, not the key's
};

// All three routines go through the same sequence on a table of the same stride, so they differ
// only in how many words they write and where the fourth word comes from.
TEST_F(KeyInterpolation, ReportsDeliverEachPassedKeyOnce) {
    const ReportRoutine routines[] = {
        {"scalar word", 0x1CB50, 1, false},
        {"point", 0x1CD00, 4, true},
        {"four words", 0x1CD50, 4, false},
    };
    for (const ReportRoutine& routine : routines) {
        SCOPED_TRACE(routine.name);
        KeyTable table(heap(KeyTable::bytes(kQuatKeyStride, 2)), kQuatKeyStride, 2);
        table.value4(0, {1.5f, 2.5f, 3.5f, 4.5f}).value4(1, {-1, -2, -3, -4});
        Track track(heap(0x60), 0x10);
        const uint32_t out = heap(16);
        auto report = [&](uint32_t want_al) {
            // Refilled before each call, so a 99 that survives proves the routine did not write
            // that word.
            put_vec4(out, {99, 99, 99, 99});
            GuestCallResult r = GuestCall(routine.address).ecx(track.at()).args({out}).pops(4).result(Result::Al).run();
            EXPECT_EQ(r.eax & 0xFF, want_al);
            return r;
        };
        auto expect_out = [&](Vec4f want) {
            const Vec4f got = get_vec4(out);
            EXPECT_EQ(got.x, want.x);
            if (routine.words == 1) {
                // The scalar routine must write one word only; y still holds the fill value.
                EXPECT_EQ(got.y, 99.0f);
                return;
            }
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.z, want.z);
            EXPECT_EQ(got.w, routine.w_is_one ? 1.0f : want.w);
        };
        // Just started: nothing to report.
        track.set_to(table.key(0));
        report(0);
        EXPECT_EQ(get_vec4(out).x, 99.0f);
        // The first key passed: delivered once; eax carries the from pointer's upper bits.
        track.set_from(table.key(0)).set_to(table.key(1));
        GuestCallResult r = report(1);
        // Only al is the result. The upper 24 bits are compared separately, with the low byte
        // masked off on both sides.
        EXPECT_EQ(r.eax & ~0xFFu, table.key(0) & ~0xFFu);
        expect_out({1.5f, 2.5f, 3.5f, 4.5f});
        EXPECT_EQ(track.reported(), table.key(0));
        report(0);
        EXPECT_EQ(get_vec4(out).x, 99.0f);
        // The end: from 0, the reported last key supplies the value once.
        track.set_from(0).set_to(0).set_reported(table.key(1));
        report(1);
        expect_out({-1, -2, -3, -4});
        EXPECT_EQ(track.reported(), 0u);
        report(0);
    }
}

// One row gives the track state before a single step and the state expected after it. Key indices
// stand in for guest addresses, which are known only once the table is allocated.
struct StepCase {
    const char* name;
    std::vector<float> durations;
    std::vector<uint32_t> eases;  // per key, 0 when shorter
    int from, to;                 // key index before the call; -1 = 0
    float time, value, dt;
    // After the call:
    int want_from, want_to, want_reported;
    uint16_t want_remaining;
    float want_time, want_value;  // NaN: any NaN
    bool eases_through_smoothstep;
};

TEST_F(KeyInterpolation, ScalarStep) {
    // Key i holds 10 * (i + 1), and a duration belongs to the key being approached. In "several
    // keys", 3.5 less three durations of 1 leaves 0.5; over the next duration of 2 that is f =
    // 0.25, so 30 moves to 32.5. In "end of the track", 5 - 1 - 1 leaves 3, the value stays at the
    // last key's 20, and that key goes into reported. A duration of 0 is passed even with dt 0, so
    // reaching the duration exactly counts as passing.
    const StepCase cases[] = {
        {"lead-in keeps the value", {1, 1}, {}, -1, 0, 0, 7, 0.5f, -1, 0, -1, 1, 0.5f, 7, false},
        {"first key passed, halfway", {1, 1}, {}, -1, 0, 0, 7, 1.5f, 0, 1, -1, 0, 0.5f, 15, false},
        {"several keys in one call", {1, 1, 1, 2}, {}, -1, 0, 0, 7, 3.5f, 2, 3, -1, 0, 0.5f, 32.5f, false},
        {"end of the track", {1, 1}, {}, -1, 0, 0, 7, 5, -1, -1, 1, 0, 3, 20, false},
        {"ease 2", {1, 1}, {0, 2}, -1, 0, 0, 7, 1.5f, 0, 1, -1, 0, 0.5f, 18, true},
        {"ease 0", {1, 1}, {0, 0}, -1, 0, 0, 7, 1.5f, 0, 1, -1, 0, 0.5f, 15, false},
        {"ease 1", {1, 1}, {0, 1}, -1, 0, 0, 7, 1.5f, 0, 1, -1, 0, 0.5f, 15, false},
        {"ease 3", {1, 1}, {0, 3}, -1, 0, 0, 7, 1.5f, 0, 1, -1, 0, 0.5f, 15, false},
        {"NaN dt", {1, 1}, {}, 0, 1, 0.25f, 12, kNaN, 0, 1, -1, 0, kNaN, kNaN, false},
        {"duration 0 passes at once", {0, 1}, {}, -1, 0, 0, 7, 0, 0, 1, -1, 0, 0, 10, false},
        {"cleared track", {1, 1}, {}, -1, -1, 0.25f, 7, 3, -1, -1, -1, 1, 0.25f, 7, false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = static_cast<uint32_t>(c.durations.size());
        KeyTable table(heap(KeyTable::bytes(kScalarKeyStride, n)), kScalarKeyStride, static_cast<uint16_t>(n));
        for (uint32_t i = 0; i < n; i++) {
            table.head(i, i < c.eases.size() ? c.eases[i] : 0, c.durations[i]).scalar(i, 10.0f * float(i + 1));
        }
        auto key = [&](int i) { return i < 0 ? 0u : table.key(uint32_t(i)); };
        Track track(heap(0x60), 0x30);
        track.set_from(key(c.from)).set_to(key(c.to)).set_time(c.time).set_value(c.value);
        // Remaining counts the keys after the to key: with 2 keys and to = 0 it is 1. A cleared
        // track gets 1 so that the check can show the step left it alone.
        track.set_remaining(static_cast<uint16_t>(c.to < 0 ? 1 : n - 1 - uint32_t(c.to)));
        FakeFn smoothstep(0xF8930, 0);
        // A real smoothstep gives 0.5 at 0.5, the same as linear. Returning 0.8 makes the eased
        // result visible: 10 + 0.8 * 10 = 18 instead of 15.
        smoothstep.args(3).body([](const FakeCall&) { vavodo_fpush(0.8); });
        GuestCall(0x1CDA0).ecx(track.at()).args({vavodo_bits(c.dt)}).pops(4).result(Result::None).run();
        EXPECT_EQ(track.from(), key(c.want_from));
        EXPECT_EQ(track.to(), key(c.want_to));
        EXPECT_EQ(track.reported(), key(c.want_reported));
        EXPECT_EQ(track.remaining(), c.want_remaining);
        // NaN never compares equal, even to itself, so the expected NaN needs its own check.
        if (std::isnan(c.want_time)) { EXPECT_TRUE(std::isnan(track.time())); }
        else EXPECT_EQ(track.time(), c.want_time);
        if (std::isnan(c.want_value)) { EXPECT_TRUE(std::isnan(track.value())); }
        else EXPECT_EQ(track.value(), c.want_value);
        if (c.eases_through_smoothstep) {
            ASSERT_EQ(smoothstep.calls.size(), 1u);
            // The fraction goes first, then the edges 0 and 1, compared as raw float bits.
            EXPECT_EQ(smoothstep.calls[0].arg(0), vavodo_bits(0.5f));
            EXPECT_EQ(smoothstep.calls[0].arg(1), vavodo_bits(0.0f));
            EXPECT_EQ(smoothstep.calls[0].arg(2), vavodo_bits(1.0f));
            EXPECT_EQ(smoothstep.calls[0].ra, 0x1CDA1u);
        } else {
            EXPECT_TRUE(smoothstep.calls.empty());
        }
    }
}

// The unrounded sum is below the duration but rounds to it: f = 1.0 now,
// the key is passed on the next call.
TEST_F(KeyInterpolation, AKeyReachedByRoundingIsPassedOnTheNextCall) {
    KeyTable table(heap(KeyTable::bytes(kScalarKeyStride, 3)), kScalarKeyStride, 3);
    table.head(0, 0, 1).scalar(0, 10).head(1, 0, 1).scalar(1, 20).head(2, 0, 4).scalar(2, 30);
    Track track(heap(0x60), 0);
    // The time is 1 - 2^-24, the largest float below 1. Adding 3 * 2^-26 gives 1 - 2^-26, which is
    // still below the duration of 1 but is nearer to 1.0 than to the previous float, so it is
    // stored as 1.0.
    track.set_from(table.key(0)).set_to(table.key(1)).set_remaining(1).set_time(0x1.fffffep-1f);
    GuestCall(0x1CDA0).ecx(track.at()).args({vavodo_bits(0x3p-26f)}).pops(4).result(Result::None).run();
    EXPECT_EQ(track.to(), table.key(1));
    EXPECT_EQ(track.time(), 1.0f);
    EXPECT_EQ(track.value(), 20.0f);
    // With dt 0 only the stored 1.0 can make the key pass. The time drops to 0 and the value stays
    // at 20, now as the start of the next segment.
    GuestCall(0x1CDA0).ecx(track.at()).args({vavodo_bits(0.0f)}).pops(4).result(Result::None).run();
    EXPECT_EQ(track.from(), table.key(1));
    EXPECT_EQ(track.to(), table.key(2));
    EXPECT_EQ(track.time(), 0.0f);
    EXPECT_EQ(track.value(), 20.0f);
}

}  // namespace
