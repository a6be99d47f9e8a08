// The tilt kinds over the pool's real frame step and message test and the
// real matrix and vector routines: the tilt of kind 35 halfway through its
// period, kind 34 without a pivot, the ends that put the saved matrix back,
// the halt that leaves the tilt, and a direction straight up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "combat_bench.h"
#include "runtime/guest_math.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

// Address of the pool's time step, the word the frame step reads; planting kDt here fixes how far
// one update advances a message.
constexpr uint32_t kStep = combat_test::CombatBench::kPool + actors::pool::kTimeStep;
constexpr float kDt = 0.05f, kK1 = 0.75f, kK2 = 2.5f, kF = 3.0f, kG = 0.5f;

// Fixture for one frame at a time: tilt() builds a message on the sender, update() runs the kind's
// routine once, and matrix() is then compared with expected() or with the matrix saved in the
// message.
class TiltKinds : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        ImagePlanter().f32(0x0018AC50, kK1).f32(0x0017B04C, kK2);
        wrf(0x0043BB54, kF);
        wrf(0x0043BB5C, kG);
        wrf(kStep, kDt);
        s = sender();
        // Elements 0, 5, 10 and 15 are the diagonal, so the sender starts with an identity
        // orientation.
        for (uint32_t k = 0; k < 16; k++) wrf(s + 0x60 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        wrf(s + 0x60 + 48, 7.0f);  // the orientation's translation is not used
        notice = std::make_unique<FakeFn>(0x000C7100, 8);
        notice->args(2);
    }
    // The two kinds keep the same data at different offsets, so each offset is picked by kind. The
    // saved matrix is filled with 500 to 515, values that neither an identity nor a tilt would
    // give, so a copy back to the sender can be recognised.
    uint32_t tilt(uint32_t kind, uint32_t sub_kind, float period, float dx, float dz, float c) {
        const uint32_t m = heap(0xA0), saved = kind == 34 ? kind34::kMatrix : kind35::kMatrix;
        const uint32_t d = kind == 34 ? kind34::kVector : kind35::kVector;
        wr32(m + message::kFlags, message::kLive | sub_kind << 9 | kind);
        wr32(m + message::kSender, s);
        wrf(m + message::kLifetime, period);
        wr32(m + message::kNotify, 0x47);
        wrf(m + d, dx);
        wrf(m + d + 8, dz);
        wrf(m + (kind == 34 ? kind34::kWord : kind35::kWord), c);
        for (uint32_t k = 0; k < 16; k++) wrf(m + saved + 4 * k, 500.0f + static_cast<float>(k));
        return m;
    }
    void update(uint32_t kind, uint32_t m) {
        GuestCall(kind == 34 ? 0x000C07C0 : 0x000C0B90).ecx(handler(kind)).args({m}).pops(4).run();
    }
    // Identity, rotated about (0, -1, 0) by theta, then moved by (push, 0, 0), through the real helpers.
    std::vector<uint32_t> expected(float theta, float push) {
        // The expected matrix goes through the same guest routines as the tilt, in the order
        // identity, rotation, move. That keeps rounding identical and lets the tests compare raw
        // words instead of using a tolerance.
        const uint32_t mx = heap(64), axis = heap(16), v = heap(16);
        wrf(axis + 4, -1.0f);
        GuestCall(0x0001FED0).ecx(mx).run();
        GuestCall(0x00088330).ecx(mx).args({axis, vavodo_bits(theta)}).pops(8).run();
        wrf(v, push);
        GuestCall(0x0002B840).ecx(mx).args({v}).pops(4).run();
        std::vector<uint32_t> w;
        for (uint32_t k = 0; k < 16; k++) w.push_back(rd32(mx + 4 * k));
        return w;
    }
    std::vector<uint32_t> matrix() const {
        std::vector<uint32_t> w;
        for (uint32_t k = 0; k < 16; k++) w.push_back(rd32(s + game_object::kAuxMatrix + 4 * k));
        return w;
    }
    uint32_t s = 0;
    std::unique_ptr<FakeFn> notice;
};

TEST_F(TiltKinds, Kind35HalfwayHalvesTheAmplitude) {
    // A period of two steps puts the first update exactly halfway: 0.05 / 0.1 = 0.5. It is also
    // the shortest period that still tilts, since anything under two frames ends at once.
    const uint32_t m = tilt(35, 2, 2 * kDt, 1.0f, 0.0f, 0.4f);
    update(35, m);
    const double u = 0.5;
    ASSERT_EQ(static_cast<double>(kDt) / (2 * kDt), u);
    // The amplitude fades linearly, 0.4 - 0.5 * 0.4 = 0.2, and the sine's argument is 0.75 * (0.5
    // * 3) = 1.125. The sum is done in double and rounded to float once at the end.
    const float theta = static_cast<float>(kG * (0.4f - u * 0.4f) * rc_sin(kK1 * (u * kF)));
    EXPECT_EQ(matrix(), expected(theta, 0.0f));
    EXPECT_EQ(notice->count(), 0u);
    EXPECT_EQ(rd32(m + message::kFlags) & message::kCancelled, 0u);
}

TEST_F(TiltKinds, Kind34WithoutAPivot) {
    // All class flags but 0x4 are set and 9.0 is planted at +0x2AC. The expected matrix contains
    // no trace of that 9, so a run that used the word would fail the comparison.
    wr32(s + game_object::kClassFlags, ~0x4u);
    wrf(s + 0x2AC, 9.0f);
    const float period = 1.0f, c = 2.0f;
    const uint32_t m = tilt(34, 2, period, 1.0f, 0.0f, c);
    update(34, m);
    const double phase = kDt;
    // After one frame the phase is 0.05, so the push uses the sine of 0.05 * 2.5 = 0.125 and the
    // angle the sine of 0.05 * 3 = 0.15. The push is rounded to float before it is scaled by the
    // direction's x of 1.
    const double sv = rc_sin(phase * kK2 / period) / kK2;
    const float theta = static_cast<float>(kK1 * (kG * (rc_sin(phase * kF / period) / kK2)));
    EXPECT_EQ(matrix(), expected(theta, static_cast<float>(1.0 * static_cast<float>(sv * c))));
}

// Two ways to end: a period of 0.09, below two steps of 0.05, or sub-kind 3, which the message
// test ends although the period is long. Both restore the matrix, cancel the message and send one
// notice with the sender and the notify word.
TEST_F(TiltKinds, EndsPutTheSavedMatrixBack) {
    const struct {
        const char* name;
        uint32_t kind, sub_kind;
        float period;
    } cases[] = {
        {"34 shorter than two frames", 34, 2, 0.09f},
        {"35 shorter than two frames", 35, 2, 0.09f},
        {"34 ended by its test", 34, 3, 1.0f},
        {"35 ended by its test", 35, 3, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notice->calls.clear();
        const uint32_t m = tilt(c.kind, c.sub_kind, c.period, 1.0f, 0.0f, 0.4f);
        update(c.kind, m);
        const uint32_t saved = m + (c.kind == 34 ? kind34::kMatrix : kind35::kMatrix);
        for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rd32(s + game_object::kAuxMatrix + 4 * k), rd32(saved + 4 * k));
        EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u);
        ASSERT_EQ(notice->count(), 1u);
        EXPECT_EQ(notice->calls[0].args, (std::vector<uint32_t>{s, 0x47}));
    }
}

TEST_F(TiltKinds, HaltLeavesTheTilt) {
    for (const uint32_t kind : {34u, 35u}) {
        SCOPED_TRACE(kind);
        const uint32_t m = tilt(kind, 2, 1.0f, 1.0f, 0.0f, 0.4f);
        update(kind, m);
        const std::vector<uint32_t> tilted = matrix();
        // A halt differs from the other ends: the second update clears the halt bit and sets the
        // cancelled one, but neither restores the saved matrix nor sends a notice.
        wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kHalt);
        update(kind, m);
        EXPECT_EQ(matrix(), tilted);
        EXPECT_EQ(rd32(m + message::kFlags) & (message::kHalt | message::kCancelled), message::kCancelled);
        EXPECT_EQ(notice->count(), 0u);
    }
}

// The direction (1, 0, 0) crossed with (0, 0, 1) gives the (0, -1, 0) axis of expected(). A
// direction of (0, 0, 1) crossed with itself gives a zero vector, and normalising that would
// divide zero by zero.
TEST_F(TiltKinds, StraightUpGivesNoNaN) {
    for (const uint32_t kind : {34u, 35u}) {
        SCOPED_TRACE(kind);
        const uint32_t m = tilt(kind, 2, 1.0f, 0.0f, 1.0f, 0.4f);
        update(kind, m);
        for (uint32_t k = 0; k < 16; k++) EXPECT_FALSE(std::isnan(rdf(s + game_object::kAuxMatrix + 4 * k))) << k;
    }
}

}  // namespace
