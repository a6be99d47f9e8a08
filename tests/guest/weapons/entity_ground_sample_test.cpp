// The entity's ground sample: the area probe's record, the set-down point
// S + t x D and the element's sample; without area ground the collision
// probe's record and its hit, or the world's second colour alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "guest/weapons/entity.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Odd constants.
const float kLift = 2.5f, kLength = 7.25f, kOffset = 1.5f, kProbe = 30.0f, kScaleXY = 0.25f, kScaleZ = 0.75f;

// Fixture for the ground sample call. The entity stands at (10, -20, 4, 1). The area and collision
// probes are faked, and a test's body lambda checks the record it is handed and writes the answer
// back into it, which decides the path the code takes next.
class EntityGroundSample : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The planted values are exact binary fractions, so the sums built from them carry no
        // rounding and the tests can compare floats with EXPECT_EQ.
        ImagePlanter()
            .f32(0x0018AC9C, kLift)
            .f32(0x00170444, kLength)
            .f32(0x0018AC38, kOffset)
            .f32(0x00174118, kProbe)
            .f32(0x0018AC58, kScaleXY)
            .f32(0x00174114, kScaleZ);
        e_ = heap(0x400);
        wrf(e_ + 0xF0, 10.0f);
        wrf(e_ + 0xF4, -20.0f);
        wrf(e_ + 0xF8, 4.0f);
        wrf(e_ + 0xFC, 1.0f);
        // Both words start at 0x77, so the set-down test can tell a written 0 from a word that was
        // left alone.
        wr32(e_ + 0x2B0, 0x77);
        wr32(e_ + 0x2B4, 0x77);
        const uint32_t vt = heap(0x100);
        wr32(e_, vt);
        place_.emplace(0x00160000, 12);
        FakeVtable(vt).slot(0x28, *place_);
        area_.emplace(0x000699C0, 0);
        area_->args(1);
        probe_.emplace(0x00044760, 0);
        probe_->args(1);
        colour_.emplace(0x00043F90, 0);
        colour_->args(1);
        sample_.emplace(0x00041DC0, 20);
        profile_.emplace(0x000E6080, 0);
        for (uint32_t i = 0; i < 4; i++) {
            out_[i] = heap(16);
            // The outputs are filled with a marker, so a path that must not write an output can be
            // checked word by word.
            for (uint32_t k = 0; k < 16; k += 4) wr32(out_[i] + k, 0xEEEEEEEE);
        }
    }
    void run() {
        GuestCall(0x0008CB30).ecx(e_).args({out_[0], out_[1], out_[2], out_[3]}).pops(16).result(Result::None).run();
    }
    // Fills a probe record the way the faked probe would. Bit 0 of +0x6C means found: 0xFFFFFFF1
    // has it set, while 0xFFFFFFFE has every other bit set, so a plain non-zero test of the word
    // would fail here.
    static void answer(uint32_t record, bool found, float t, uint32_t element) {
        wr32(record + 0x6C, found ? 0xFFFFFFF1 : 0xFFFFFFFE);
        wrf(record + 0x5C, t);
        wr32(record + 0x64, element);
    }
    uint32_t e_ = 0, out_[4] = {};
    std::optional<FakeFn> place_, area_, probe_, colour_, sample_, profile_;
};

TEST_F(EntityGroundSample, AreaRecordAndTheSetDownPoint) {
    const struct {
        float t;
        // The drop is t times the direction's z of -4, not t times the probe length: for t = 1.75
        // the result is 6.5 - 7 = -0.5.
        float want_z;
    } cases[] = {{0.0f, 4.0f + kLift}, {0.5f, 4.0f + kLift - 2.0f}, {1.75f, 4.0f + kLift - 7.0f}};
    for (auto c : cases) {
        area_->body([&](const FakeCall& call) {
            const uint32_t a = call.arg(0);
            // Start, end and direction, four floats each. The start is z = 4 + 2.5 = 6.5, the end
            // z = 6.5 - 7.25 = -0.75, and the end's w is 1 + 1.5 = 2.5.
            const float want[12] = {10, -20, 4 + kLift, 1, 10, -20, 4 + kLift - kLength, 1 + kOffset, 0, 0, -4, 1};
            for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(rdf(a + 4 * i), want[i]) << i;
            EXPECT_EQ(rd32(a + 0x38), e_);
            EXPECT_EQ(rd32(a + 0x3C), 0u);
            EXPECT_EQ(rd32(a + 0x40), 1u);
            EXPECT_EQ(rd32(a + 0x44), 0u);
            EXPECT_EQ(rd32(a + 0x48), 2u);
            answer(a, true, c.t, 0);
        });
        run();
        ASSERT_FALSE(place_->calls.empty());
        EXPECT_EQ(place_->calls.back().ecx, e_);
        // Call arguments arrive as raw 32-bit words, so the float bits are copied out rather than
        // converted.
        const uint32_t x = place_->calls.back().arg(0), y = place_->calls.back().arg(1), z = place_->calls.back().arg(2);
        float fx, fy, fz;
        std::memcpy(&fx, &x, 4);
        std::memcpy(&fy, &y, 4);
        std::memcpy(&fz, &z, 4);
        EXPECT_EQ(fx, 10.0f);
        EXPECT_EQ(fy, -20.0f);
        EXPECT_EQ(fz, c.want_z) << c.t;
        EXPECT_EQ(rd32(e_ + 0x2B0), 0u);
        // 0xBDCCCCCD is the bit pattern of -0.1f.
        EXPECT_EQ(rd32(e_ + 0x2B4), 0xBDCCCCCDu);
    }
    // Ground but no element: nothing written, no probe.
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(out_[i]), 0xEEEEEEEEu);
    EXPECT_TRUE(sample_->calls.empty());
    EXPECT_TRUE(probe_->calls.empty());
    EXPECT_TRUE(colour_->calls.empty());
}

TEST_F(EntityGroundSample, AreaElementIsSampledAtTheContactPoint) {
    area_->body([&](const FakeCall& call) { answer(call.arg(0), true, 0.25f, 0x02F00000); });
    sample_->body([&](const FakeCall& call) {
        EXPECT_EQ(rdf(call.arg(0)), 10.0f);
        // With t = 0.25 the point's z is 6.5 - 1 = 5.5. The w moves too, by t times the
        // direction's w of 1, which gives 1.25.
        EXPECT_EQ(rdf(call.arg(0) + 8), 4.0f + kLift - 1.0f);
        EXPECT_EQ(rdf(call.arg(0) + 12), 1.25f);
    });
    run();
    ASSERT_EQ(sample_->calls.size(), 1u);
    EXPECT_EQ(sample_->calls[0].ecx, 0x02F00000u);
    // The first two outputs reach the sampler in swapped order, after the point as argument 0.
    const uint32_t want[4] = {out_[1], out_[0], out_[2], out_[3]};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(sample_->calls[0].arg(k + 1), want[k]);
    EXPECT_EQ(profile_->calls.size(), 1u);
}

TEST_F(EntityGroundSample, FoundIsBitZeroAlone) {
    for (uint32_t bit = 0; bit < 32; bit++) {
        area_->body([&](const FakeCall& call) {
            wr32(call.arg(0) + 0x6C, 1u << bit);
            wrf(call.arg(0) + 0x5C, 0.0f);
        });
        // The call lists keep growing over the loop, so each round compares against the counts
        // taken before it.
        const size_t placed = place_->calls.size(), probed = probe_->calls.size();
        run();
        EXPECT_EQ(place_->calls.size() - placed, bit == 0 ? 1u : 0u) << bit;
        EXPECT_EQ(probe_->calls.size() - probed, bit == 0 ? 0u : 1u) << bit;
    }
}

TEST_F(EntityGroundSample, NoGroundNoHitGivesTheSecondColourOnly) {
    // A distance and an element are filled in although nothing is found; neither may be used.
    area_->body([&](const FakeCall& call) { answer(call.arg(0), false, 0.5f, 0x02F00000); });
    probe_->body([&](const FakeCall& call) {
        const uint32_t q = call.arg(0);
        // The collision probe starts lower than the area probe: z = 4 + 1.5 = 5.5, and ends at 5.5
        // - 30 = -24.5. The w grows by 1.5 at each end, 2.5 and then 4.
        const float want[12] = {10, -20, 4 + kOffset, 1 + kOffset, 10, -20, 4 + kOffset - kProbe, 1 + 2 * kOffset,
                                0, 0, -250, 1};
        for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(rdf(q + 4 * i), want[i]) << i;
        for (uint32_t at : {0x30u, 0x34u, 0x38u, 0x44u}) EXPECT_EQ(rd32(q + at), 0u) << at;
        EXPECT_EQ(rd32(q + 0x48), 0xFFFFFFFFu);
        answer(q, false, 3.0f, 0x02F00000);
    });
    run();
    ASSERT_EQ(colour_->calls.size(), 1u);
    EXPECT_EQ(colour_->calls[0].arg(0), out_[0]);
    EXPECT_TRUE(place_->calls.empty());
    EXPECT_TRUE(sample_->calls.empty());
    for (uint32_t i = 1; i < 4; i++) EXPECT_EQ(rd32(out_[i]), 0xEEEEEEEEu);
}

TEST_F(EntityGroundSample, CollisionHitIsSampledAtTheMovedPoint) {
    area_->body([&](const FakeCall& call) { answer(call.arg(0), false, 0.5f, 0); });
    probe_->body([&](const FakeCall& call) { answer(call.arg(0), true, 2.0f, 0x02F00040); });
    sample_->body([&](const FakeCall& call) {
        // The hit distance 2 is scaled per axis: x = 10 + 0.5, y = -20 + 0.5, z = 5.5 + 1.5 = 7,
        // and w = 2.5 + 2 = 4.5 without a scale.
        const float want[4] = {10 + 2 * kScaleXY, -20 + 2 * kScaleXY, 4 + kOffset + 2 * kScaleZ, 1 + kOffset + 2};
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(call.arg(0) + 4 * i), want[i]) << i;
    });
    run();
    ASSERT_EQ(sample_->calls.size(), 1u);
    EXPECT_EQ(sample_->calls[0].ecx, 0x02F00040u);
    EXPECT_TRUE(colour_->calls.empty());
    EXPECT_TRUE(place_->calls.empty());
}

}  // namespace
