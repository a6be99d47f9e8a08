// The interpolated move and turn kinds over the pool's real frame step and
// message test and the real vector routines: the final step one frame early,
// the instant move's extra vectors, the linear, cosine and still curves, a
// moving target, the small-distance bounds, the shorter way round, the halt
// and the lifetime rule's end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "runtime/guest_math.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

constexpr uint32_t kStep = combat_test::CombatBench::kPool + actors::pool::kTimeStep;
// These values are both planted in the image and used in the expected formulas. kA is the limit
// beyond which kind 17 turns the other way, and kB x kA = 1.5 is the cosine curve's phase. A step
// of 0.25 is exact in binary, so the elapsed time gathers no rounding error.
constexpr float kDt = 0.25f, kA = 2.0f, kB = 0.75f, kScale = 3.0f;
constexpr float kOneC = combat_test::CombatBench::kOne, kZeroC = combat_test::CombatBench::kZero;

// Marks the places where the routines round to single precision. Moving or dropping one in an
// expected value can change its last bits, and the comparisons are exact.
float f(double v) { return static_cast<float>(v); }

class InterpolatedMoves : public combat_test::CombatBench {
protected:
    void SetUp() override {
        CombatBench::SetUp();
        ImagePlanter()
            .f32(0x0017B050, kA)
            .f32(0x0018AC34, kB)
            .f32(0x00172554, kScale)
            .f64(0x0017B088, 0.01)
            .f64(0x0017B090, 0.02);
        wrf(kStep, kDt);
        s = sender();
        vtable = heap(0x40);
        wr32(s + game_object::kVtable, vtable);
        setter = std::make_unique<FakeFn>(0, 12);
        turner = std::make_unique<FakeFn>(0, 12);
        notice = std::make_unique<FakeFn>(0x000C7100, 8);
        notice->args(2);
        // Slot 0x28 takes a new position and slot 0x2C new angles. The fakes only record, so the
        // sender never really moves and each frame's expected value starts from the same place.
        FakeVtable(vtable).slot(0x28, *setter).slot(0x2C, *turner);
    }
    // A kind-16 move of `sub_kind` from the sender's position to a point (dx, 0, 0) off it.
    uint32_t move(uint32_t sub_kind, float total, uint16_t curve, float dx) {
        const uint32_t m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | sub_kind << 9 | 16);
        wr32(m + message::kSender, s);
        wrf(m + kind16::kTotal, total);
        wr16(m + kind16::kCurve, curve);
        // Form 1 aims at the fixed point stored in the message; form 0 follows the object in
        // kTarget.
        wr8(m + kind16::kTargetForm, 1);
        for (uint32_t k = 0; k < 16; k += 4) {
            wr32(m + kind16::kStart + k, rd32(s + game_object::kPosition + k));
            wr32(m + kind16::kPoint + k, rd32(s + game_object::kPosition + k));
        }
        // Only x differs from the start, so the whole distance is (dx, 0, 0) and checking the
        // first component is enough.
        wrf(m + kind16::kPoint, rdf(s + game_object::kPosition) + dx);
        wr32(m + message::kNotify, 0x44);
        return m;
    }
    uint32_t turn(uint32_t sub_kind, float total, float start, float target) {
        const uint32_t m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | sub_kind << 9 | 17);
        wr32(m + message::kSender, s);
        wrf(m + kind17::kTotal, total);
        // Only the first angle is set here. The distance comes from start and target, while the
        // step is added to the sender's own angle.
        wrf(m + kind17::kStart, start);
        wrf(m + kind17::kTarget, target);
        wr32(m + message::kNotify, 0x45);
        return m;
    }
    void update(uint32_t routine, uint32_t kind, uint32_t m) {
        GuestCall(routine).ecx(handler(kind)).args({m}).pops(4).run();
    }
    float sx() const { return rdf(s + game_object::kPosition); }
    uint32_t s = 0, vtable = 0;
    std::unique_ptr<FakeFn> setter, turner, notice;
};

TEST_F(InterpolatedMoves, Kind16InstantMoveAndItsExtraVectors) {
    // The extra vectors need a total equal to the planted zero, not merely a small one: a total of
    // 0.0 also finishes at once but leaves them alone. They also need one of bits 0 to 2 in the
    // kind code; bit 3 does not count.
    const struct {
        const char* name;
        float total;
        uint8_t bits;
        bool extra;
    } cases[] = {
        {"T the planted zero, bit 0", kZeroC, 0x01, true}, {"bit 1", kZeroC, 0x02, true},
        {"bit 2", kZeroC, 0x04, true},                      {"bit 3 alone", kZeroC, 0x08, false},
        {"T 0, not the planted zero", 0.0f, 0x07, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setter->calls.clear();
        notice->calls.clear();
        // The sender is shared by all rows, so both vectors at 0x130 and 0x140 are cleared to keep
        // an earlier row's copy from passing for this one's.
        for (uint32_t k = 0; k < 32; k += 4) wr32(s + 0x130 + k, 0);
        wr8(s + game_object::kKindCode, c.bits);
        const uint32_t m = move(2, c.total, 0, 8.0f);
        update(0x000BFC90, 16, m);
        ASSERT_EQ(setter->count(), 1u);
        EXPECT_EQ(setter->calls[0].arg(0), rd32(m + kind16::kPoint));
        EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u);
        ASSERT_EQ(notice->count(), 1u);
        EXPECT_EQ(notice->calls[0].args, (std::vector<uint32_t>{s, 0x44}));
        for (const uint32_t extra : {0x130u, 0x140u})
            EXPECT_EQ(rd32(s + extra), c.extra ? rd32(m + kind16::kPoint) : 0u);
        // The instant move writes no velocity estimate.
        EXPECT_EQ(rdf(m + 0x14), 0.0f);
    }
}

TEST_F(InterpolatedMoves, Kind16CurvesOverFrames) {
    const struct {
        const char* name;
        uint16_t curve;
    } cases[] = {{"linear", 0}, {"cosine", 1}, {"still until the end", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setter->calls.clear();
        // A total of 0.875 lies between frames. After frame 3 the elapsed time is 0.75 and the
        // 0.125 left is less than a step, so the final step comes there and not on frame 4.
        const float total = 3.5f * kDt, dx = 8.0f;
        const uint32_t m = move(2, total, c.curve, dx);
        for (int frame = 1; frame <= 3; frame++) {
            SCOPED_TRACE(frame);
            update(0x000BFC90, 16, m);
            const double e = frame * static_cast<double>(kDt), k = kOneC / static_cast<double>(total);
            // The final step hands on the goal itself rather than one more share, so rounding in
            // the earlier frames cannot leave the object beside it.
            if (frame == 3) {
                ASSERT_EQ(setter->calls.size(), 3u);
                EXPECT_EQ(setter->calls.back().arg(0), rd32(m + kind16::kPoint));
                EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u);
                continue;
            }
            double fr = 0.0;
            // Each frame covers the same share, 0.25 / 0.875, about 0.286, which is about 2.29 of
            // the 8 units.
            if (c.curve == 0) fr = kDt / static_cast<double>(total);
            // The share is the step times the slope of the curve at the elapsed time, so it
            // changes from frame to frame. The elapsed time is rounded to single precision before
            // it enters the cosine.
            if (c.curve == 1) fr = kDt * rc_cos(kA * f(e) * k - kB * kA) * (kB * kA) * k;
            // Curve 2 still hands the position on, unchanged (its share is 0).
            ASSERT_EQ(setter->count(), static_cast<size_t>(frame));
            // The share is rounded before it multiplies the distance, and the product is rounded
            // again before it is added to the position.
            const float v = f(dx * f(fr));
            EXPECT_EQ(setter->calls.back().arg(0), vavodo_bits(f(sx() + v)));
            // The estimate uses the share before rounding, and turns the distance of one frame
            // into a scaled rate by dividing by the step.
            EXPECT_EQ(rdf(m + 0x14), f(dx * fr * kScale * (kOneC / static_cast<double>(kDt))));
        }
    }
}

TEST_F(InterpolatedMoves, Kind16MovingTargetSmallBoundHaltAndRule) {
    // Form 0: the point follows the object, d from the fixed start.
    const uint32_t target = sender();
    uint32_t m = move(2, 10.0f, 0, 0.0f);
    wr8(m + kind16::kTargetForm, 0);
    wr32(m + kind16::kTarget, target);
    wrf(target + game_object::kPosition, sx() + 4.0f);
    update(0x000BFC90, 16, m);
    wrf(target + game_object::kPosition, sx() + 12.0f);
    update(0x000BFC90, 16, m);
    ASSERT_EQ(setter->count(), 2u);
    EXPECT_EQ(rdf(m + kind16::kPoint), sx() + 12.0f);
    // The second frame uses the whole 12 units from the fixed start to the target's new place, not
    // the 8 it has moved since: 12 x 0.025 = 0.3.
    EXPECT_EQ(setter->calls[1].arg(0), vavodo_bits(f(sx() + f(12.0 * f(kDt / 10.0)))));
    // Within the small bound: nothing moves, no estimate.
    setter->calls.clear();
    m = move(2, 10.0f, 0, 0.0078125f);
    update(0x000BFC90, 16, m);
    EXPECT_EQ(setter->count(), 0u);
    EXPECT_EQ(rdf(m + 0x14), 0.0f);
    // Halt: ended at once, not moved.
    m = move(2, 10.0f, 0, 8.0f);
    wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kHalt);
    update(0x000BFC90, 16, m);
    EXPECT_EQ(setter->count(), 0u);
    // The halt bit is consumed and the cancelled bit takes its place; no notice is posted for a
    // halted move.
    EXPECT_EQ(rd32(m + message::kFlags) & (message::kHalt | message::kCancelled), message::kCancelled);
    EXPECT_EQ(notice->count(), 0u);
    // Ended by its rule: still moves that frame, no final step.
    m = move(3, 10.0f, 0, 8.0f);
    update(0x000BFC90, 16, m);
    // This is an ordinary share of the way, not a jump to the goal.
    EXPECT_EQ(setter->count(), 1u);
    EXPECT_EQ(notice->count(), 0u);
}

TEST_F(InterpolatedMoves, Kind17ShorterWayRound) {
    // d is target minus start, brought back by 2 x kA = 4 when it lies outside the limit of 2: 2.5
    // becomes -1.5 and -2.5 becomes 1.5. Exactly 2 is left as it is. w is the fourth component
    // expected beside d: 1 after such a correction, otherwise 0.
    const struct {
        const char* name;
        float start, target, d;
        float w;
    } cases[] = {
        {"more than A apart: brought back", 0.0f, 2.5f, 2.5f - 2 * kA, 1.0f},
        {"less than -A: brought forward", 2.5f, 0.0f, 2 * kA - 2.5f, 1.0f},
        {"exactly A: unchanged", 0.0f, kA, kA, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        turner->calls.clear();
        const uint32_t m = turn(2, 10.0f, c.start, c.target);
        update(0x000C03E0, 17, m);
        ASSERT_EQ(turner->count(), 1u);
        const double fr = kDt / 10.0;
        EXPECT_EQ(turner->calls[0].ecx, s);
        // With a share of 0.25 / 10 = 0.025, a d of -1.5 turns the sender by -0.0375 from its
        // present angle.
        EXPECT_EQ(turner->calls[0].arg(0), vavodo_bits(f(rdf(s + game_object::kAngles) + f(c.d * f(fr)))));
        EXPECT_EQ(rdf(m + 0x14), f(c.d * fr * kScale * (kOneC / static_cast<double>(kDt))));
        // The fourth component is scaled like the first, so a corrected turn leaves a nonzero
        // value here.
        EXPECT_EQ(rdf(m + 0x20), f(c.w * fr * kScale * (kOneC / static_cast<double>(kDt))));
    }
}

TEST_F(InterpolatedMoves, Kind17EndsSmallBoundAndHalt) {
    // Final step: the target straight to the rotation method, the estimate kept.
    uint32_t m = turn(2, 0.0f, 0.0f, 1.0f);
    // A total of 0 puts the final step in the first update.
    update(0x000C03E0, 17, m);
    ASSERT_EQ(turner->count(), 1u);
    EXPECT_EQ(turner->calls[0].args,
              (std::vector<uint32_t>{vavodo_bits(1.0f), rd32(m + kind17::kTarget + 4), rd32(m + kind17::kTarget + 8)}));
    EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u);
    ASSERT_EQ(notice->count(), 1u);
    EXPECT_EQ(notice->calls[0].args, (std::vector<uint32_t>{s, 0x45}));
    // Ended by its rule: the notice, no final step.
    m = turn(3, 10.0f, 0.0f, 1.0f);
    update(0x000C03E0, 17, m);
    EXPECT_EQ(turner->count(), 1u);
    // Unlike kind 16, which takes a last ordinary step and posts nothing, this kind posts its
    // notice and does not turn.
    EXPECT_EQ(notice->count(), 2u);
    // Within the small bound: nothing turns.
    m = turn(2, 10.0f, 0.0f, 0.015625f);
    // The difference of 0.015625 is under the planted 0.02 but over 0.01, so this also shows which
    // of the two bounds applies to turns.
    update(0x000C03E0, 17, m);
    EXPECT_EQ(turner->count(), 1u);
    // Halt: ended at once.
    m = turn(2, 10.0f, 0.0f, 1.0f);
    wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kHalt);
    update(0x000C03E0, 17, m);
    EXPECT_EQ(turner->count(), 1u);
    EXPECT_EQ(rd32(m + message::kFlags) & (message::kHalt | message::kCancelled), message::kCancelled);
}

}  // namespace
