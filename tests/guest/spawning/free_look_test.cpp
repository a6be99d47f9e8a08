// The free look: nothing at or below the threshold (a NaN neither), the two
// angles turned by the stick rates over dt or the fixed step, the rotation
// asked for with them and the look point one unit from the eye; a missing
// camera record is skipped. The look baseline: taken once, dropped on a
// reset request.
#include <gtest/gtest.h>

#include <cmath>

#include "../characters/player_bench.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Steps the guest's free look with planted stick values, angles and camera record, then checks the
// angles, the matrix passed on and the look point written back. The rotation and the vector turn
// are faked, so their results are fixed and the rest of the sum can be checked exactly. The last
// test uses the player bench alone for the routine that latches the look baseline.
constexpr uint32_t kPitch = 0x0043B3C8, kYaw = 0x0043B3C4;

class FreeLook : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        ImagePlanter().f32(0x0018AC68, 0.375f).f32(0x0018AC38, 0.5f);
        wrf(0x004B8BC0, 0.125f);  // the fixed step
        rotate_.emplace(0x00025800, 12);
        turn_.emplace(0x000FF13D, 12);
        turn_->body([](const FakeCall& k) {
            EXPECT_EQ(rdf(k.arg(1) + 4), 1.0f) << "the second axis";
            // The fixed answer is added to the eye (1, 2, 3), giving (1.25, 2.5, 2.25). The w of 9
            // is a marker that must not show up in the look point.
            put(k.arg(0), 0.25f, 0.5f, -0.75f, 9.0f);
            g_eax = k.arg(0);
        });
        put(view_ + 0xA0, 1.0f, 2.0f, 3.0f, 1.0f);
        wrf(kLeftX, 0.5f);
        wrf(kLeftY, -1.0f);
        wrf(kPitch, 0.25f);
        wrf(kYaw, 1.0f);
    }
    void step(float dt = 0.0625f) { GuestCall(0x00098130).args({vavodo_bits(dt)}).pops(0).result(Result::None).run(); }
    std::optional<FakeFn> rotate_, turn_;
};

TEST_F(FreeLook, NothingAtTheThreshold) {
    // 0.375 equals the threshold, so the comparison is strict, and a NaN fails it as well.
    for (const float d : {0.375f, 0.25f, std::nanf("")}) {
        SCOPED_TRACE(d);
        wrf(kDeflection, d);
        step();
        // Taken after a first step, so the comparison covers what a repeated step changes.
        GuestSnapshot before;
        step();
        EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
    }
    EXPECT_EQ(rotate_->calls.size(), 0u);
}

TEST_F(FreeLook, TheLookPointTurnsWithTheStick) {
    struct Case {
        uint32_t step_a, step_b;
        float f;
    } cases[] = {{0, 0, 0.0625f}, {1, 0, 0.125f}, {0, 1, 0.125f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.f);
        wr32(0x004B8B84, k.step_a);
        wr32(0x004B8B8C, k.step_b);
        wrf(kPitch, 0.25f);
        wrf(kYaw, 1.0f);
        // Just above the 0.375 threshold, so the look is active.
        wrf(kDeflection, 0.3828125f);
        step();
        // The stick's y of -1 raises the pitch and its x of 0.5 lowers the yaw. With a step of
        // 0.0625 they become 0.375 and 0.9375.
        EXPECT_EQ(rdf(kPitch), 0.25f + 1.0f * k.f * 2);
        EXPECT_EQ(rdf(kYaw), 1.0f - 0.5f * k.f * 2);
        const FakeCall& r = rotate_->calls.back();
        EXPECT_EQ(r.ra, 0x00098131u);
        EXPECT_EQ(as_f32(r.arg(0)), rdf(kPitch));
        EXPECT_EQ(r.arg(1), 0u);
        EXPECT_EQ(as_f32(r.arg(2)), rdf(kYaw));
        // The matrix can be checked after the call because the fake rotation leaves it alone.
        // Entries 0, 5, 10 and 15 are the diagonal.
        for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(r.ecx + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << "identity";
        EXPECT_EQ(turn_->calls.back().arg(2), r.ecx);
        EXPECT_EQ(rdf(view_ + 0x90), 1.25f);
        EXPECT_EQ(rdf(view_ + 0x94), 2.5f);
        EXPECT_EQ(rdf(view_ + 0x98), 2.25f);
        // 1.0 from the eye plus the planted 0.5; the turned vector's 9 is left out.
        EXPECT_EQ(rdf(view_ + 0x9C), 1.5f) << "the eye's w and the image's value";
    }
}

TEST_F(FreeLook, AMissingCameraRecordIsSkipped) {
    wr32(kViewWord, 0);
    // Well above the threshold, so the missing record is what stops the step, before either angle
    // moves.
    wrf(kDeflection, 1.0f);
    testing::internal::CaptureStderr();
    step();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[PLAYER] no camera record"), std::string::npos);
    EXPECT_EQ(rdf(kPitch), 0.25f);
    EXPECT_EQ(rdf(kYaw), 1.0f);
    EXPECT_EQ(rotate_->calls.size(), 0u);
}

TEST_F(PlayerBench, TheLookBaselineIsTakenOnce) {
    wrf(view_ + 0x60, 1.5f);
    wrf(kStickAngle, 2.5f);
    wrf(kDeflection, 0.75f);
    // The result is a byte in al, so the upper bits of eax are masked off.
    const auto latch = [] { return GuestCall(0x00097E10).pops(0).result(Result::Al).run().eax & 0xFF; };
    EXPECT_EQ(latch(), 0u);
    EXPECT_EQ(rd8(kYawLatched), 1);
    EXPECT_EQ(rdf(kLatchedYaw), 1.5f);
    EXPECT_EQ(rdf(0x0043B108), 2.5f);
    EXPECT_EQ(rdf(0x0043B100), 0.75f);
    wrf(view_ + 0x60, 3.0f);
    latch();
    EXPECT_EQ(rdf(kLatchedYaw), 1.5f) << "kept";
    wr8(0x0043B190, 1);
    // This call only drops the latch and clears the request. The old yaw stays until the following
    // call takes a new baseline.
    latch();
    EXPECT_EQ(rd8(kYawLatched), 0);
    EXPECT_EQ(rd8(0x0043B190), 0);
    EXPECT_EQ(rdf(kLatchedYaw), 1.5f);
    latch();
    EXPECT_EQ(rdf(kLatchedYaw), 3.0f) << "a new baseline";
}

}  // namespace
