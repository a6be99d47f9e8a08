// The world's colours, render parameters (or the tuning defaults), the
// texture matrix and the per-frame step with the texture animations.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using G = WorldGlobals;
using A = TextureAnimState;

// Guest arguments are 32-bit stack words, so a float is passed and compared by its bit pattern.
uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

class WorldLook : public LoadedWorld {
protected:
    // Reads raw words, so float data is compared bit for bit, with no rounding or tolerance.
    std::vector<uint32_t> words(uint32_t a, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < n; k++) v.push_back(rd32(a + 4 * k));
        return v;
    }
};

TEST_F(WorldLook, ColourCopies) {
    struct Case {
        uint32_t routine, from;
    };
    for (const Case& c : {Case{0x00043330, G::kTint}, Case{0x00043FD0, w_ + World::kColour1},
                          Case{0x00043F90, w_ + World::kColour2}, Case{0x00044010, w_ + World::kLight}}) {
        const uint32_t out = heap(20);
        // The fifth word is a guard: a routine that copies more than its 16 bytes overwrites it.
        wr32(out + 16, 0x5A5A5A5A);
        EXPECT_EQ(eax(c.routine, {out}), out);
        EXPECT_EQ(words(out, 4), words(c.from, 4)) << std::hex << c.routine;
        EXPECT_EQ(rd32(out + 16), 0x5A5A5A5Au);
    }
}

TEST_F(WorldLook, SceneWordUnlessTheLevelByteIsSet) {
    const uint32_t out = heap(4);
    wr32(out, 0x77);
    // The low byte is 1, so the routine returns 0 and must leave the caller's word at 0x77.
    fake(0x000D27E0).returns_eax(0xFFFFFF01);
    EXPECT_EQ(eax(0x00044050, {out}), 0u);
    EXPECT_EQ(rd32(out), 0x77u);
    fake(0x000D27E0).returns_eax(0xFFFFFF00);  // only the low byte counts
    EXPECT_EQ(eax(0x00044050, {out}), 1u);
    EXPECT_EQ(rd32(out), rd32(rd32(w_ + World::kRenderParams) + 4));
    // Without a parameter block the routine also returns 0 and writes nothing, even though the
    // level byte is clear.
    wr32(w_ + World::kRenderParams, 0);
    wr32(out, 0x77);
    EXPECT_EQ(eax(0x00044050, {out}), 0u);
    EXPECT_EQ(rd32(out), 0x77u);
}

TEST_F(WorldLook, RenderParametersCopiedOrDefaulted) {
    const uint32_t out = heap(0x64);
    GuestCall(0x00044080).args({out}).pops(0).result(Result::None).run();
    EXPECT_EQ(words(out, 24), words(rd32(w_ + World::kRenderParams), 24));
    using T = WorldTuning;
    const uint32_t defaults[13] = {T::kScaleDivisor, T::kPeriod0, T::kAmplitude0, T::kBase0, T::kPeriod1,
                                   T::kAmplitude1,   T::kBase1,   T::kPeriod2,    T::kAmplitude2, T::kBase2,
                                   T::kPeriod3,      T::kAmplitude3, T::kBase3};
    // Each default gets its own value, 0xD0 to 0xDC, so a swapped pair shows; the array's order is
    // the order expected in the output.
    for (uint32_t k = 0; k < 13; k++) wr32(defaults[k], 0xD0 + k);
    wr32(w_ + World::kRenderParams, 0);
    // The fill marks what the default path leaves alone: it writes only offsets 8 to 0x38, so the
    // first two words and those from 0x3C on keep 0x99.
    vavodo_fill(out, 0x99, 0x64);
    GuestCall(0x00044080).args({out}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(out), 0x99999999u);
    EXPECT_EQ(rd32(out + 4), 0x99999999u);
    for (uint32_t k = 0; k < 13; k++) EXPECT_EQ(rd32(out + 8 + 4 * k), 0xD0 + k) << k;
    for (uint32_t o = 0x3C; o < 0x64; o += 4) EXPECT_EQ(rd32(out + o), 0x99999999u) << o;
}

TEST_F(WorldLook, TextureMatrixSetAndCopied) {
    const uint32_t m = heap(64), out = heap(64);
    // Sixteen different values, -3 to 4.5, so a shifted or transposed copy cannot pass.
    for (uint32_t k = 0; k < 16; k++) wrf(m + 4 * k, 0.5f * k - 3);
    GuestCall(0x000445C0).args({m}).pops(0).result(Result::None).run();
    // Reading the global directly checks the setter by itself, before the getter is used.
    EXPECT_EQ(words(G::kTextureMatrix, 16), words(m, 16));
    EXPECT_EQ(eax(0x000445E0, {out}), out);
    EXPECT_EQ(words(out, 16), words(m, 16));
}

TEST_F(WorldLook, FrameStepCallsInOrder) {
    FakeFn animate(0x00043A80, 4);
    GuestCall(0x00044670).args({fbits(0.05f)}).pops(0).result(Result::None).run();
    const std::vector<OrderedCall> calls =
        calls_in_order({&fake(0x000487A0), &fake(0x0001F650), &animate});
    // Four calls from three fakes: one is entered more than once, and ECX tells the first two
    // calls apart.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].address, 0x000487A0u);
    EXPECT_EQ(calls[0].call.ecx, 0x00407FD0u);
    EXPECT_EQ(calls[1].call.ecx, 0x00408570u);
    EXPECT_EQ(calls[2].address, 0x0001F650u);
    EXPECT_EQ(calls[3].address, 0x00043A80u);
    EXPECT_EQ(calls[3].call.ecx, w_);
    for (const OrderedCall& c : calls) EXPECT_EQ(c.call.arg(0), fbits(0.05f));
}

class TextureAnimation : public WorldLook {
protected:
    // Runs the real animation step with the world in ECX; the callee pops its one argument. The
    // tests expect EAX to be 2 with the slot table present and 0 without it.
    uint32_t step(float dt) {
        return GuestCall(0x00043A80).ecx(w_).args({fbits(dt)}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t state(uint32_t k) const { return w_ + anim_at[k]; }
    void plant(uint32_t k, uint32_t frames, float left, uint32_t frame, float duration) {
        wr32(state(k) + A::kFrameCount, frames);
        wrf(state(k) + A::kTimeLeft, left);
        wr32(state(k) + A::kFrame, frame);
        wrf(state(k) + A::kDuration, duration);
    }
};

// Z is 0.125: a time left at or below it moves a frame.
TEST_F(TextureAnimation, SeveralFramesInOneStepWrapPastTheCount) {
    plant(0, 4, 0.5f, 2, 0.25f);
    EXPECT_EQ(step(1.25f), 2u);
    // −0.75, −0.5, −0.25 and 0.0 each move a frame: 3, 0, 1, 2; 0.25 stays.
    EXPECT_EQ(rd32(state(0) + A::kFrame), 2u);
    // Four moves in a four-frame cycle end on the starting frame, so only the time left proves
    // that the loop ran: without it the time would be -0.75.
    EXPECT_EQ(rdf(state(0) + A::kTimeLeft), 0.25f);
}

TEST_F(TextureAnimation, TimeReachingExactlyZAdvancesOneFrame) {
    plant(0, 4, 0.5f, 1, 0.25f);
    // Reaching Z counts as expired: one move adds the 0.25 duration to the remaining 0.125, giving
    // 0.375.
    step(0.375f);  // 0.125 left
    EXPECT_EQ(rd32(state(0) + A::kFrame), 2u);
    EXPECT_EQ(rdf(state(0) + A::kTimeLeft), 0.375f);
    plant(0, 4, 0.5f, 1, 0.25f);
    step(0.3125f);  // 0.1875 left: above Z
    EXPECT_EQ(rd32(state(0) + A::kFrame), 1u);
    EXPECT_EQ(rdf(state(0) + A::kTimeLeft), 0.1875f);
}

TEST_F(TextureAnimation, SlotsOfOneFrameOrNoStateNeverChange) {
    plant(1, 1, 0.5f, 0, 0.25f);
    // The step is far longer than the time left, so any countdown on a one-frame slot would show.
    step(100.0f);
    EXPECT_EQ(rdf(state(1) + A::kTimeLeft), 0.5f);
    EXPECT_EQ(rd32(state(1) + A::kFrame), 0u);
    plant(1, 0, 0.5f, 0, 0.25f);
    step(100.0f);
    EXPECT_EQ(rdf(state(1) + A::kTimeLeft), 0.5f);
    plant(1, 2, 0.5f, 0, 0.25f);  // two frames: the fewest that animate
    // 0.5 - 0.5 leaves 0, which is not above Z, so the slot moves once and gains 0.25.
    step(0.5f);
    EXPECT_EQ(rd32(state(1) + A::kFrame), 1u);
    EXPECT_EQ(rdf(state(1) + A::kTimeLeft), 0.25f);
    // A slot without a state word is skipped.
    wr32(rd32(w_ + World::kAnimSlots) + 16 + 4, 0);
    // The result stays 2, so a slot without state still leaves the return value unchanged.
    EXPECT_EQ(step(1.0f), 2u);
    wr32(w_ + World::kAnimSlots, 0);
    EXPECT_EQ(step(1.0f), 0u);
}

// Fault: a duration not above Z would never leave the loop; such a slot
// moves one frame and keeps its time.
TEST_F(TextureAnimation, DurationNotAboveZAdvancesOneFrameAndKeepsTheTime) {
    for (float duration : {0.125f, 0.0f, -1.0f}) {
        plant(0, 4, 0.5f, 1, duration);
        testing::internal::CaptureStderr();
        step(1.0f);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(state(0) + A::kFrame), 2u) << duration;
        // The step is still subtracted, 0.5 - 1.0 = -0.5; what is left out is adding the duration
        // back.
        EXPECT_EQ(rdf(state(0) + A::kTimeLeft), -0.5f) << duration;
        if (duration == 0.125f) { EXPECT_NE(log.find("[WORLD] texture animation 0 with frame duration"), std::string::npos); }
    }
    // The first duration above Z runs the loop: 0.1328125 a frame.
    plant(0, 4, 0.5f, 1, 0.1328125f);
    // After four additions the time is 0.03125, still not above Z, so a fifth is needed.
    step(1.0f);  // −0.5 + 5 × 0.1328125 = 0.1640625
    EXPECT_EQ(rd32(state(0) + A::kFrame), 2u);  // 1 + 5 wraps to 2
    EXPECT_EQ(rdf(state(0) + A::kTimeLeft), 0.1640625f);
}

// Fault: a frame at or above the count (level data) wraps at its next step.
TEST_F(TextureAnimation, FrameAtOrAboveTheCountWraps) {
    // Frame 3 is the last valid one, 4 equals the count and 9 lies well past it. All go to 0; a
    // remainder would send 9 to (9 + 1) % 4 = 2.
    for (uint32_t frame : {3u, 4u, 9u}) {
        plant(0, 4, 0.25f, frame, 0.25f);
        // Leaves exactly 0.125, so each slot moves once.
        step(0.125f);
        EXPECT_EQ(rd32(state(0) + A::kFrame), 0u) << frame;
    }
    // The other side of the boundary: moving from 2 must reach frame 3 and not wrap early.
    plant(0, 4, 0.25f, 2, 0.25f);
    step(0.125f);
    EXPECT_EQ(rd32(state(0) + A::kFrame), 3u);  // the last frame
}

}  // namespace
