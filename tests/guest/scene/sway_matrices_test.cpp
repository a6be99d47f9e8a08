// The sway sets: the level set-up (arrays only for a positive world count,
// the sets filled from scripted random values, tilts, the list enabled) and
// the per-frame step (strict re-aim, targets when the blend time reaches the
// period, angles blended, a rotation per pair).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using scene::SecondaryDrawList;
using scene::SwayMatrixSet;

namespace VAVODO_TEST_FILE {

// Runs the routines that set up, reset and step the two sway sets, with the random source and the
// rotation faked so that each expected float can be worked out by hand. The fixture plants the
// image constants and feeds random values from script, counting them in drawn; a test that counts
// draws per case has to restart drawn itself. plant_set writes a known mid-blend state for the
// single-step tests. ModelSet repeats the step's arithmetic on the host, and the last test runs
// guest and model side by side on the same random values, comparing whole sets word by word.
constexpr uint32_t kSet = SwayMatrixSet::kFirst;

class SwayMatrices : public GuestCodeTest {
protected:
    // Built after the fixture's reset of the test overrides.
    struct Fakes {
        // The rotation takes three argument words, hence 12 bytes. Neither fake writes to a matrix
        // unless a test gives it a body.
        FakeFn random{0x000F8980, 0}, rotation{0x00025800, 12};
    };
    std::unique_ptr<Fakes> fk;
    void SetUp() override {
        GuestCodeTest::SetUp();
        fk = std::make_unique<Fakes>();
        // With strength 3 the first set gets amplitude 3 x 0.125 = 0.375 and bias scale 3 x 2 = 6,
        // the second 3 x 0.25 = 0.75 and 3 x 4 = 12. These values are exact in binary, so the
        // tests can compare with EXPECT_EQ.
        ImagePlanter()
            .f32(0x0018AC9C, 0.75f)   // re-aim interval
            .f32(0x0018AC38, 1.5f)    // random centre
            .f32(0x0018AC34, 0.625f)  // bias range
            .f32(0x00171174, 3.0f)    // strength
            .f32(0x0017119C, 0.125f).f32(0x001711A0, 2.0f)
            .f32(0x00171194, 0.25f).f32(0x00171198, 4.0f);
        // The result goes on the emulated x87 stack, where the guest caller expects a
        // floating-point return. The script starts over when it runs out, so it must hold at least
        // one value or the modulo divides by zero.
        fk->random.body([this](const FakeCall&) { vavodo_fpush(script.at(drawn++ % script.size())); });
    }
    float f(uint32_t offset) const { return rdf(kSet + offset); }
    void step(uint32_t set) { GuestCall(0x000487A0).ecx(set).pops(0).result(Result::Eax).run(); }

    // With 0.25 and the centre 1.5 the factor 2r - centre is -1, so a swing is simply minus the
    // amplitude.
    std::vector<double> script = {0.25};
    size_t drawn = 0;
};

TEST_F(SwayMatrices, LevelSetUpByWorldCount) {
    // Zero and a negative count must both skip the arrays; -1 would slip through a test for zero
    // or an unsigned comparison.
    for (int32_t count : {0, -1, 1}) {
        SCOPED_TRACE(count);
        const uint32_t world = heap(0x100);
        wr32(0x003C35A0, world);
        wr32(world + 0x98, static_cast<uint32_t>(count));
        // Five buckets make 4 x 5 = 20 bytes for the used array and 4 x (5 + 1) = 24 bytes for the
        // heads.
        wr32(world + 0x18, 5);
        for (uint32_t w = 0; w < 10; w++) wrf(0x00408B18 + 4 * w, 0.125f * static_cast<float>(w + 1));
        // Junk in both pointers and a cleared enable byte, so the values expected below can only
        // come from the set-up, for the counts that allocate nothing too.
        wr32(SecondaryDrawList::kHeads, 0xBAD);
        wr32(SecondaryDrawList::kUsedArray, 0xBAD);
        wr8(SecondaryDrawList::kEnable, 0);
        std::vector<uint32_t> blocks;
        FakeFn pool(0x000E6B50, 0), tilt(0x0002B680, 4), publish(0x000E4E00, 0);
        pool.args(1).body([&](const FakeCall& c) {
            blocks.push_back(heap(c.arg(0)));
            // Non-zero filler shows which words the set-up clears itself; it may not count on
            // zeroed memory from the pool.
            for (uint32_t o = 0; o < c.arg(0); o += 4) wr32(blocks.back() + o, 0xEEEEEEEE);
            g_eax = blocks.back();
        });
        publish.args(2);
        drawn = 0;
        GuestCall(0x00048A50).pops(0).result(Result::None).run();
        if (count <= 0) {
            EXPECT_EQ(pool.count(), 0u);
            EXPECT_EQ(rd32(SecondaryDrawList::kHeads), 0u);
            EXPECT_EQ(rd32(SecondaryDrawList::kUsedArray), 0u);
        } else {
            ASSERT_EQ(pool.count(), 3u);
            EXPECT_EQ(pool.calls[0].arg(0), 24u);  // a leading word for bucket -1
            EXPECT_EQ(pool.calls[1].arg(0), 20u);
            EXPECT_EQ(pool.calls[2].arg(0), 0x24000u);
            // The stored pointer skips the leading word, so index -1 lands on the start of the
            // block instead of in front of it.
            EXPECT_EQ(rd32(SecondaryDrawList::kHeads), blocks[0] + 4);
            EXPECT_EQ(rd32(blocks[0]), 0u);
            // Offset 20 is the sixth and last word of the 24 bytes, so the clearing has to cover
            // bucket -1 as well as buckets 0 to 4.
            EXPECT_EQ(rd32(blocks[0] + 20), 0u);
            EXPECT_EQ(rd32(SecondaryDrawList::kUsedArray), blocks[1]);
            EXPECT_EQ(rd32(SecondaryDrawList::kQuads), blocks[2]);
            // The last word of the quad buffer: a clear that stops short leaves the filler here.
            EXPECT_EQ(rd32(blocks[2] + 0x24000 - 4), 0u);
        }
        // From here on the checks hold for each count: the ten tilt values, the sets, the tilts
        // and the enable byte do not depend on the arrays.
        for (uint32_t w = 0; w < 10; w++) EXPECT_EQ(rd32(0x00407E40 + 4 * w), rd32(0x00408B18 + 4 * w));
        // Period 0.25, amplitude strength x factor, bias scale x (range x (centre + r)).
        struct Expected {
            uint32_t set;
            float amplitude, bias_scale, bias;
        } sets[] = {{SwayMatrixSet::kFirst, 0.375f, 6.0f, 6.0f * 1.09375f},
                    {SwayMatrixSet::kSecond, 0.75f, 12.0f, 12.0f * 1.09375f}};
        for (const Expected& e : sets) {
            EXPECT_EQ(rdf(e.set + SwayMatrixSet::kPeriod), 0.25f);
            EXPECT_EQ(rdf(e.set + SwayMatrixSet::kNextPeriod), 0.25f);
            EXPECT_EQ(rdf(e.set + SwayMatrixSet::kAmplitude), e.amplitude);
            EXPECT_EQ(rdf(e.set + SwayMatrixSet::kBiasScale), e.bias_scale);
            EXPECT_EQ(rdf(e.set + SwayMatrixSet::kBias), e.bias);
            // Element 15 of matrix 15, the final word of the set, is 1 only if the identity fill
            // got through the last matrix.
            EXPECT_EQ(rdf(SwayMatrixSet::matrix(e.set, 15) + 60), 1.0f);
        }
        // Only the first four of the ten values become tilt matrices.
        ASSERT_EQ(tilt.count(), 4u);
        for (uint32_t k = 0; k < 4; k++) {
            EXPECT_EQ(tilt.calls[k].ecx, SecondaryDrawList::tilt(k));
            EXPECT_EQ(tilt.calls[k].arg(0), rd32(0x00408B18 + 4 * k));
        }
        // The faked tilt writes nothing, so the 1.0 in the first word was put there by the set-up
        // before or around the call.
        EXPECT_EQ(rd32(SecondaryDrawList::tilt(3)), 0x3F800000u);
        EXPECT_EQ(rd8(SecondaryDrawList::kEnable), 1u);
        ASSERT_EQ(publish.count(), 1u);
        EXPECT_EQ(publish.calls[0].arg(0), 0x0017117Cu);
        EXPECT_EQ(publish.calls[0].arg(1), 0x0018D73Cu);
    }
}

TEST_F(SwayMatrices, ResetClearsTheSet) {
    for (uint32_t o = 0; o < SwayMatrixSet::kBytes; o += 4) wr32(kSet + o, 0x41414141);
    GuestCall(0x00048710).ecx(kSet).pops(0).result(Result::None).run();
    // The words in front of the matrices, the eight head fields and the three arrays of 32 floats,
    // go to zero; the matrices behind them do not.
    for (uint32_t o = 0; o < SwayMatrixSet::kMatrices; o += 4) ASSERT_EQ(rd32(kSet + o), 0u) << o;
    // Elements 0, 5, 10 and 15 form the diagonal, so e % 5 == 0 picks the ones of an identity
    // matrix.
    for (uint32_t k = 0; k < 16; k++)
        for (uint32_t e = 0; e < 16; e++)
            ASSERT_EQ(rd32(SwayMatrixSet::matrix(kSet, k) + 4 * e), e % 5 == 0 ? 0x3F800000u : 0u);
}

// A set mid-blend: period 2, amplitude 4, bias 1.75, every current angle 0.5,
// every start -1 and every delta 3.
void plant_set(uint32_t set, float blend, float timer) {
    wrf(set + SwayMatrixSet::kBlendTime, blend);
    wrf(set + SwayMatrixSet::kReaimTimer, timer);
    wrf(set + SwayMatrixSet::kPeriod, 2.0f);
    wrf(set + SwayMatrixSet::kAmplitude, 4.0f);
    wrf(set + SwayMatrixSet::kBias, 1.75f);
    wrf(set + SwayMatrixSet::kNextPeriod, 8.0f);
    wrf(set + SwayMatrixSet::kNextAmplitude, 16.0f);
    wrf(set + SwayMatrixSet::kBiasScale, 4.0f);
    for (uint32_t i = 0; i < 32; i++) {
        wrf(set + SwayMatrixSet::kAngles + 4 * i, 0.5f);
        wrf(set + SwayMatrixSet::kStarts + 4 * i, -1.0f);
        wrf(set + SwayMatrixSet::kDeltas + 4 * i, 3.0f);
    }
}

TEST_F(SwayMatrices, StepCases) {
    struct Case {
        const char* name;
        float dt, blend, timer;
        size_t draws;
        float period, bias, angle0, angle1;
    } cases[] = {
        // dt 0 mid-blend: the angles are those of blend 0.5 of period 2.
        {"frame time 0", 0.0f, 0.5f, 0.0f, 0, 2.0f, 1.75f, -1.0f + 0.25f * 3.0f, -1.0f + 0.25f * 3.0f},
        // timer reaches the interval exactly: no re-aim.
        {"timer equal", 0.25f, 0.25f, 0.5f, 0, 2.0f, 1.75f, -1.0f + 0.25f * 3.0f, -1.0f + 0.25f * 3.0f},
        // timer past it: next period and amplitude, a new bias 4 x (0.625 x 1.75).
        {"re-aim", 0.25f, 0.25f, 0.75f, 1, 8.0f, 4.375f, -1.0f + 0.0625f * 3.0f, -1.0f + 0.0625f * 3.0f},
        // blend reaches the period with dt 0: targets at once, angles at their starts.
        {"targets due", 0.0f, 2.0f, 0.0f, 32, 2.0f, 1.75f, 0.5f, 0.5f},
    };
    // Traced for "re-aim": the timer goes 0.75 + 0.25 = 1.0, past 0.75, and the period becomes 8.
    // The blend time goes to 0.5, so progress is 0.5 / 8 = 0.0625 and the angle -1 + 0.1875 =
    // -0.8125. The new period already counts in the frame that sets it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_set(kSet, c.blend, c.timer);
        wrf(0x004B8BA0, c.dt);
        drawn = 0;
        // The fakes live for the whole test; without this the count of 16 would grow from case to
        // case.
        fk->rotation.calls.clear();
        step(kSet);
        EXPECT_EQ(drawn, c.draws);
        EXPECT_EQ(f(SwayMatrixSet::kPeriod), c.period);
        EXPECT_EQ(f(SwayMatrixSet::kBias), c.bias);
        EXPECT_FLOAT_EQ(f(SwayMatrixSet::kAngles), c.angle0);
        EXPECT_FLOAT_EQ(f(SwayMatrixSet::kAngles + 4), c.angle1);
        if (c.draws == 32) {
            EXPECT_EQ(f(SwayMatrixSet::kBlendTime), 0.0f);
            // The new blend starts from the angle held at that moment, 0.5, and not from the old
            // start -1, so the motion does not jump.
            EXPECT_EQ(f(SwayMatrixSet::kStarts), 0.5f);
            // bias + amplitude x (2r - centre) - current: 1.75 - 4 - 0.5; the odd angle without the bias.
            EXPECT_EQ(f(SwayMatrixSet::kDeltas), -2.75f);
            EXPECT_EQ(f(SwayMatrixSet::kDeltas + 4), -4.5f);
        }
        ASSERT_EQ(fk->rotation.count(), 16u);
        for (uint32_t k = 0; k < 16; k++) {
            EXPECT_EQ(fk->rotation.calls[k].ecx, SwayMatrixSet::matrix(kSet, k));
            // Angles come in pairs, 8 bytes per matrix: the even one is the first rotation
            // argument, the odd one the second. Raw words are compared, so no rounding can hide.
            EXPECT_EQ(fk->rotation.calls[k].arg(0), rd32(kSet + SwayMatrixSet::kAngles + 8 * k));
            EXPECT_EQ(fk->rotation.calls[k].arg(1), rd32(kSet + SwayMatrixSet::kAngles + 8 * k + 4));
            EXPECT_EQ(fk->rotation.calls[k].arg(2), 0u);
        }
    }
}

TEST_F(SwayMatrices, NaNTimesNeverPassEitherTest) {
    // NaN plus the frame time stays NaN, and both timer > interval and blend >= period are then
    // false. A test turned round to "not less than" would take the branch instead, draw values and
    // replace the period 2 by 8 or the starts -1 by 0.5.
    plant_set(kSet, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    wrf(0x004B8BA0, 0.25f);
    step(kSet);
    EXPECT_EQ(drawn, 0u);
    EXPECT_EQ(f(SwayMatrixSet::kPeriod), 2.0f);
    EXPECT_EQ(f(SwayMatrixSet::kStarts), -1.0f);
}

TEST_F(SwayMatrices, BothSetsStepped) {
    plant_set(SwayMatrixSet::kFirst, 0.5f, 0.0f);
    plant_set(SwayMatrixSet::kSecond, 1.0f, 0.0f);
    wrf(0x004B8BA0, 0.0f);
    GuestCall(0x00048C40).pops(0).result(Result::None).run();
    // Sixteen rotations per set, the first set complete before the second, so call 16 belongs to
    // matrix 0 of the second set.
    ASSERT_EQ(fk->rotation.count(), 32u);
    EXPECT_EQ(fk->rotation.calls[16].ecx, SwayMatrixSet::matrix(SwayMatrixSet::kSecond, 0));
    // Blend time 1 of period 2 is progress 0.5. The first set was planted with 0.5, so mixing up
    // the sets would give a different angle.
    EXPECT_FLOAT_EQ(rdf(SwayMatrixSet::kSecond + SwayMatrixSet::kAngles), -1.0f + 0.5f * 3.0f);
}

// A set's state as the test's own model steps it, from the formulas of the
// step: f32 fields, sums and products in double, each stored as f32.
struct ModelSet {
    // The order is that of the eight words at the start of a guest set and also that of the test's
    // brace initialisers, so fields may not be moved on their own.
    float blend, timer, period, amplitude, bias, next_period, next_amplitude, bias_scale;
    float deltas[32], angles[32], starts[32];
    // Counts for the closing check that the frame list really reached both branches; they are not
    // part of the guest's state.
    uint32_t reaims = 0, retargets = 0;

    void write(uint32_t set) const {
        const float head[8] = {blend, timer, period, amplitude, bias, next_period, next_amplitude, bias_scale};
        for (uint32_t w = 0; w < 8; w++) wrf(set + 4 * w, head[w]);
        for (uint32_t i = 0; i < 32; i++) {
            wrf(set + SwayMatrixSet::kDeltas + 4 * i, deltas[i]);
            wrf(set + SwayMatrixSet::kAngles + 4 * i, angles[i]);
            wrf(set + SwayMatrixSet::kStarts + 4 * i, starts[i]);
        }
    }
    // interval, centre, range: the image constants; r: the next random value.
    template <class Draw>
    void step(float dt, float interval, float centre, float range, Draw r) {
        timer = static_cast<float>(static_cast<double>(timer) + dt);
        // Strict, and the timer is cleared and not reduced by the interval, so an overshoot is
        // lost.
        if (timer > interval) {
            const double v = r();
            timer = 0;
            period = next_period;
            amplitude = next_amplitude;
            bias = static_cast<float>(static_cast<double>(bias_scale) * (static_cast<double>(range) * (centre + v)));
            reaims++;
        }
        blend = static_cast<float>(static_cast<double>(blend) + dt);
        if (blend >= period) {
            for (uint32_t i = 0; i < 32; i++) {
                // The start has to be saved before line-by-line blending overwrites the angle
                // below; the delta is measured from that same angle.
                starts[i] = angles[i];
                const double v = r();
                const double swing = static_cast<double>(amplitude) * (2 * v - centre);
                // Even angles swing about the bias, odd ones about zero. The sum stays in double
                // until the delta is stored, since rounding earlier could change its last bit.
                deltas[i] = static_cast<float>((i % 2 == 0 ? bias + swing : swing) - angles[i]);
            }
            blend = 0;
            retargets++;
        }
        // Right after new targets the blend time is 0, so progress is 0 and each angle equals its
        // start.
        const double progress = static_cast<double>(blend) / static_cast<double>(period);
        for (uint32_t i = 0; i < 32; i++) angles[i] = static_cast<float>(starts[i] + progress * deltas[i]);
    }
    // The set's 360 words, the matrices as the rotation fake leaves them.
    std::vector<uint32_t> words() const {
        std::vector<uint32_t> out;
        const float head[8] = {blend, timer, period, amplitude, bias, next_period, next_amplitude, bias_scale};
        for (float v : head) out.push_back(std::bit_cast<uint32_t>(v));
        for (const float* a : {deltas, angles, starts})
            for (uint32_t i = 0; i < 32; i++) out.push_back(std::bit_cast<uint32_t>(a[i]));
        // Words 1 and 2 are off the diagonal, so the two angles never collide with the ones of the
        // identity.
        for (uint32_t k = 0; k < 16; k++)
            for (uint32_t e = 0; e < 16; e++)
                out.push_back(e == 1   ? std::bit_cast<uint32_t>(angles[2 * k])
                              : e == 2 ? std::bit_cast<uint32_t>(angles[2 * k + 1])
                              : e % 5 == 0 ? 0x3F800000u
                                           : 0u);
        return out;
    }
};

TEST_F(SwayMatrices, BothSetsOverFramesMatchTheModel) {
    // The rotation leaves its two angles in words 1 and 2 of the identity it gets.
    fk->rotation.body([](const FakeCall& c) {
        // The fake dirties words 1 and 2 in each frame, so these checks fail from the second frame
        // on if the step does not write a fresh identity before rotating.
        EXPECT_EQ(rd32(c.ecx), 0x3F800000u);
        EXPECT_EQ(rd32(c.ecx + 4), 0u);
        EXPECT_EQ(c.arg(2), 0u);
        wr32(c.ecx + 4, c.arg(0));
        wr32(c.ecx + 8, c.arg(1));
    });
    script.clear();
    // The steps of 0.01 have no exact binary form, which makes a difference in rounding show. The
    // six frames take 99 values for the first set and 98 for the second, 197 in all, so the script
    // does not wrap.
    for (uint32_t j = 0; j < 200; j++) script.push_back(0.0703125 * (j * 7 % 13) + 0.01 * (j % 3));
    ModelSet sets[2] = {{0.125f, 0.5f, 0.5f, 0.375f, 0.8125f, 0.625f, 1.25f, 2.0f, {}, {}, {}},
                        {0.25f, 0.0f, 1.0f, 0.25f, -0.5f, 0.3f, 0.7f, 3.0f, {}, {}, {}}};
    for (uint32_t s = 0; s < 2; s++) {
        for (uint32_t i = 0; i < 32; i++) {
            sets[s].angles[i] = 0.0625f * static_cast<float>(i) - 1.0f + 0.1f * static_cast<float>(s);
            sets[s].starts[i] = 0.03125f * static_cast<float>(i) - 0.3f * static_cast<float>(s);
            sets[s].deltas[i] = 0.5f - 0.015625f * static_cast<float>(i) + 0.2f * static_cast<float>(s);
        }
        sets[s].write(s == 0 ? SwayMatrixSet::kFirst : SwayMatrixSet::kSecond);
    }
    size_t modelled = 0;
    auto next = [&] { return script.at(modelled++ % script.size()); };
    // Both edges are met here. In the fourth frame the first set's timer goes from 0.25 to exactly
    // 0.75 and does not re-aim; in the fifth the second set's blend time goes from 0 to 0.3, equal
    // to its period, and does get new targets.
    const float frames[] = {0.375f, 0.0f, 0.25f, 0.5f, 0.3f, 0.8f};
    for (float dt : frames) {
        SCOPED_TRACE(dt);
        wrf(0x004B8BA0, dt);
        GuestCall(0x00048C40).pops(0).result(Result::None).run();
        // Both models draw from one sequence, first set before second, as the guest does. The
        // three constants must match those planted in SetUp.
        for (ModelSet& m : sets) m.step(dt, 0.75f, 1.5f, 0.625f, next);
        // Checked before the contents: one draw too many or too few shifts each later value and
        // would make the word differences hard to read.
        EXPECT_EQ(drawn, modelled);
        for (uint32_t s = 0; s < 2; s++) {
            const uint32_t at = s == 0 ? SwayMatrixSet::kFirst : SwayMatrixSet::kSecond;
            const std::vector<uint32_t> want = sets[s].words();
            for (uint32_t w = 0; w < want.size(); w++)
                ASSERT_EQ(rd32(at + 4 * w), want[w]) << "set " << s << " word " << w;
        }
    }
    // The frames crossed re-aims and new targets in both sets.
    for (const ModelSet& m : sets) {
        EXPECT_GE(m.reaims, 1u);
        EXPECT_GE(m.retargets, 2u);
    }
}

}  // namespace
