// The reverb block, the source levels and the low-pass coefficient, each
// expected value computed here from the formulas with odd constants planted
// at their guest addresses.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "dsound_fixture.h"
#include "runtime/guest_math.h"
#include "runtime/x87.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls guest routines directly and compares the words they leave with the same arithmetic done in
// host doubles, reading the planted constants back from guest memory. ReverbTest plants the shared
// constants; the fixtures derived from it lay out the records a routine reads and fake the
// routines it calls, so that its own arithmetic is checked apart from theirs. A test changes a
// field or a constant, runs the routine, then reads the result words and the recorded arguments.
// The fakes are dropped before the base fixture is torn down.
const uint32_t kZero = 0x0018AC38, kAngle = 0x00134070, kC0 = 0x0018AC48, kScale = 0x00171320;
const uint32_t kGainScale = 0x0017411C, kRate = 0x00185238;

// Float arguments reach the guest as raw 32-bit patterns, so a recorded argument is compared bit
// for bit, without tolerance.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Toward zero; 0x80000000 out of range, as the guest's chop store.
uint32_t chop(double x) {
    // The lower bound is one below the smallest int32 because truncation comes after the test:
    // -2147483648.9 still becomes -2147483648. The condition is written as a negation so that a
    // NaN, which fails both comparisons, also gives 0x80000000.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return 0x80000000u;
    // Goes through int32_t first, since converting a negative double straight to an unsigned type
    // is undefined in C++.
    return static_cast<uint32_t>(static_cast<int32_t>(x));
}

class ReverbTest : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        ImagePlanter()
            .f32(kZero, 0.001953125f)
            .f32(kAngle, 3.1f)
            .f64(kC0, 1.0625)
            .f32(kScale, 65000.0f)
            .f32(kGainScale, 0.00049f)
            .f32(kRate, 47000.0f);
    }
    // The library's level conversion, run for the expectation.
    double gain(int32_t level) {
        // Runs the guest's own routine and takes its answer from the top of the x87 stack. An
        // expectation built on this needs 0x001311E1 unfaked, or it would get the fake's answer.
        return GuestCall(0x001311E1).args({static_cast<uint32_t>(level)}).pops(4).result(Result::X87).run().st0;
    }
    // sub_00131563 from its formula.
    uint32_t coefficient(int32_t base, int32_t hf, float f, float fs) {
        // The base level acts as a gate and nothing more: from -9999 up it has no further part in
        // the formula.
        if (base < -9999 || hf == 0) return 0;
        const double c = rc_cos(2.0 * f * static_cast<double>(rdf(kAngle)) / fs);
        const double u = gain(2 * hf), d = rdd(kC0);
        const double w = 2.0 * (1.0 - c) * u - (d - c * c) * u * u;
        const double v = (d - c * u - std::sqrt(w)) / (1.0 - u);
        // With the planted constants the unsaturated range is small: v just under 0.001953125
        // times 65000 is 126.95, so 126 is the largest positive result before the jump to 0xFFFF.
        // A negative v wraps as a signed word. If w is negative, the square root and v are NaN,
        // the comparison fails and chop answers 0x80000000.
        return v >= rdf(kZero) ? 0xFFFF : chop(v * rdf(kScale));
    }
    uint32_t run_coefficient(int32_t base, int32_t hf, float f, float fs) {
        return GuestCall(0x00131563)
            .args({static_cast<uint32_t>(base), static_cast<uint32_t>(hf), bits(f), bits(fs)})
            .pops(16)
            .result(Result::Eax)
            .run()
            .eax;
    }
};

// The base of -9999 is the lowest that is still evaluated; the next test takes -10000 for the
// other side of that edge. The row with hf 300 covers a level above zero.
TEST_F(ReverbTest, LowPassCoefficientFollowsTheFormula) {
    const struct {
        int32_t base, hf;
        float f, fs;
    } cases[] = {{0, -500, 5000.0f, 48000.0f}, {-9999, -1200, 3000.0f, 44100.0f}, {0, -100, 15000.0f, 48000.0f},
                 {0, -9000, 500.0f, 48000.0f}, {0, 300, 5000.0f, 48000.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hf);
        EXPECT_EQ(run_coefficient(c.base, c.hf, c.f, c.fs), coefficient(c.base, c.hf, c.f, c.fs));
    }
    // A slot above the planted limit saturates.
    ImagePlanter().f32(kZero, -1.0f);
    // These are the arguments of the first row, so the changed answer comes from the limit alone
    // and shows that the guest reads it from memory at run time.
    EXPECT_EQ(run_coefficient(0, -500, 5000.0f, 48000.0f), 0xFFFFu);
}

TEST_F(ReverbTest, LowPassCoefficientZeroCasesEvaluateNothing) {
    // The fake is here for its call count: an empty list proves that the zero answer is decided
    // before the level conversion is reached.
    FakeFn conversion(0x001311E1, 4);
    EXPECT_EQ(run_coefficient(-10000, -500, 5000.0f, 48000.0f), 0u);
    EXPECT_EQ(run_coefficient(0, 0, 5000.0f, 48000.0f), 0u);
    EXPECT_TRUE(conversion.calls.empty());
}

// The object comes in ecx and is returned in eax. Its first five words are copied from the default
// table and the two stack arguments follow at +20 and +24; the 0x77 put at +20 beforehand must be
// overwritten.
TEST_F(ReverbTest, VoiceStateConstructorCopiesTheDefaults) {
    for (uint32_t k = 0; k < 5; k++) ImagePlanter().u32(0x0013405C + 4 * k, 0x61000000 + k);
    const uint32_t state = heap(28);
    wr32(state + 20, 0x77);
    EXPECT_EQ(GuestCall(0x00131540).ecx(state).args({0x123, 0x456}).pops(8).result(Result::Eax).run().eax, state);
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(rd32(state + 4 * k), 0x61000000 + k);
    EXPECT_EQ(rd32(state + 20), 0x123u);
    EXPECT_EQ(rd32(state + 24), 0x456u);
}

// Source levels with the coefficient routine faked: its arguments are
// checked and its answers chosen.
class SourceLevels : public ReverbTest {
protected:
    // Builds the records the routine walks. The state holds the source directly at +24, but
    // reaches the listener at +20 through one more pointer, the holder. The lengths and signs are
    // chosen so that the sums need truncation, since 0.55f and 0.3f are both slightly above their
    // decimal values.
    void SetUp() override {
        ReverbTest::SetUp();
        ImagePlanter().f32(0x001851A0, -2100.0f).f32(0x0017AFE4, 900.0f);
        listener_ = heap(48);
        holder_ = heap(4);
        wr32(holder_, listener_);
        wrf(listener_ + 8, 1.5f);        // room rolloff
        wrf(listener_ + 44, 5100.0f);    // HF reference
        source_ = heap(36);
        const int32_t direct = -300, direct_hf = -700, room = -1100, obstruction = -2000, occlusion = -1500;
        wr32(source_ + 0, static_cast<uint32_t>(direct));
        wr32(source_ + 4, static_cast<uint32_t>(direct_hf));
        wr32(source_ + 8, static_cast<uint32_t>(room));
        wr32(source_ + 12, 0x12345678);  // RoomHF: not read
        wrf(source_ + 16, 2.25f);
        wr32(source_ + 20, static_cast<uint32_t>(obstruction));
        wrf(source_ + 24, 0.3f);
        wr32(source_ + 28, static_cast<uint32_t>(occlusion));
        wrf(source_ + 32, 0.55f);
        state_ = heap(28);
        wr32(state_ + 20, holder_);
        wr32(state_ + 24, source_);
        coefficient_ = std::make_unique<FakeFn>(0x00131563, 16);
        // The answer depends on the level passed in, so the two results can be told apart and a
        // swap between the direct and the room word would show.
        coefficient_->body([](const FakeCall& c) { g_eax = (c.arg(1) * 7) & 0xFFFF; });
    }
    void TearDown() override {
        coefficient_.reset();
        ReverbTest::TearDown();
    }
    void run(float d) { GuestCall(0x001316F9).ecx(state_).args({bits(d)}).pops(4).run(); }

    uint32_t listener_, holder_, source_, state_;
    std::unique_ptr<FakeFn> coefficient_;
};

// With these records the rolloff is 2.25 * 1.5 * 3.5 = 11.8125 and the distance term -2251. The
// direct level is -1425 - 300 = -1725, the room level -3076 - 1100 = -4176, the direct
// high-frequency level -2074 - 700 = -2774 and the room one -674 - 1100 = -1774.
TEST_F(SourceLevels, LevelsAndCoefficientsFromTheRecords) {
    const float d = 3.5f;
    run(d);
    const double occ = -1500, obs = -2000, occ_r = 0.55f, obs_r = 0.3f;
    const double rolloff = static_cast<double>(2.25f) * (static_cast<double>(1.5f) * d);
    const int32_t distance = rolloff > rdf(kZero)
                                 ? (rolloff < 900.0 ? static_cast<int32_t>(chop(-2100.0 * rc_log10(rolloff))) : -10000)
                                 : 0;
    // The occlusion and obstruction terms are summed as doubles and truncated once; the source's
    // own level is added afterwards as an integer. Truncating each term by itself could give a
    // different last unit.
    const uint32_t direct = chop(occ * occ_r + obs * obs_r) + static_cast<uint32_t>(-300);
    int32_t hf = static_cast<int32_t>(chop(occ * (1.0 - occ_r) + obs * (1.0 - obs_r))) - 700;
    hf = std::max(-10000, std::min(0, hf));
    const uint32_t room = chop(occ * occ_r + distance) + static_cast<uint32_t>(-1100);
    // The room's high-frequency level starts from the -1100 at source + 8, the same word the room
    // level uses.
    int32_t room_hf = -1100 + static_cast<int32_t>(chop(occ * (1.0 - occ_r)));
    room_hf = std::max(-10000, std::min(0, room_hf));
    EXPECT_EQ(rd32(state_ + 4), direct);
    EXPECT_EQ(rd32(state_ + 8), room);
    ASSERT_EQ(coefficient_->calls.size(), 2u);
    // The direct call comes first, the room call second. Both pass 0 as the base level, so the
    // base gate of the coefficient routine does not apply here.
    EXPECT_EQ(coefficient_->calls[0].args,
              (std::vector<uint32_t>{0, static_cast<uint32_t>(hf), bits(5100.0f), bits(47000.0f)}));
    EXPECT_EQ(coefficient_->calls[1].args,
              (std::vector<uint32_t>{0, static_cast<uint32_t>(room_hf), bits(5100.0f), bits(47000.0f)}));
    EXPECT_EQ(rd32(state_ + 12), (static_cast<uint32_t>(hf) * 7) & 0xFFFF);
    EXPECT_EQ(rd32(state_ + 16), (static_cast<uint32_t>(room_hf) * 7) & 0xFFFF);
    // One dirty bit for each of the four words at +4 to +16, which have all just changed.
    EXPECT_EQ(rd32(state_), 0xFu);
}

// The direct high-frequency level is the occlusion and obstruction terms,
// -674.99... - 1399.99... = -2074.99..., toward zero -2074, plus the
// source's own; it is held to -10000 .. 0 at each end.
TEST_F(SourceLevels, DirectHighFrequencyLevelIsHeldToTheLevelRange) {
    // The terms give -2074, so 2073 leaves -1, 2074 lands on 0 and 2075 would be 1 and is held to
    // 0. At the other end -7925 gives -9999, -7926 lands on -10000 and -7927 would be -10001.
    const struct {
        int32_t own, level;
    } rows[] = {
        {2073, -1}, {2074, 0}, {2075, 0}, {-7925, -9999}, {-7926, -10000}, {-7927, -10000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.own);
        coefficient_->calls.clear();
        wr32(source_ + 4, static_cast<uint32_t>(r.own));
        run(3.5f);
        ASSERT_EQ(coefficient_->calls.size(), 2u);
        EXPECT_EQ(coefficient_->calls[0].arg(1), static_cast<uint32_t>(r.level));
    }
}

// The distance term of the room level: a rolloff (here the distance
// itself) above Z (planted 2^-9) and below the limit (planted 864 here, so
// that both ends are exact) is -2100 log10 of it; at Z it is 0; from the
// limit on the room is silent (-10000).
TEST_F(SourceLevels, DistanceTermLiesBetweenTheZeroAndTheLimit) {
    ImagePlanter().f32(0x0017AFE4, 864.0f);
    wrf(source_ + 16, 1.0f);
    wrf(listener_ + 8, 1.0f);
    enum { kNone, kLog, kSilent };
    const float z = rdf(kZero);
    // The term jumps at both ends. One float above 2^-9 the logarithm is negative and the term is
    // +5689, against 0 at 2^-9 itself; one float below 864 it is -6166, against -10000 at 864.
    const struct {
        float d;
        int term;
    } rows[] = {
        {z, kNone}, {std::nextafter(z, 1.0f), kLog}, {std::nextafter(864.0f, 0.0f), kLog}, {864.0f, kSilent}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.d);
        run(r.d);
        const double distance = r.term == kNone     ? 0.0
                                : r.term == kSilent ? -10000.0
                                                    : static_cast<int32_t>(chop(-2100.0 * rc_log10(double{r.d})));
        // The distance term is truncated before it is added and the sum is truncated again:
        // -825.00002 + 5689 = 4863.99998 becomes 4863, not 4864.
        const uint32_t room = chop(-1500.0 * static_cast<double>(0.55f) + distance) + static_cast<uint32_t>(-1100);
        EXPECT_EQ(rd32(state_ + 8), room);
    }
}

// The first run moves the levels away from their starting values; the second finds them unchanged
// and must clear the bits the first one set.
TEST_F(SourceLevels, UnchangedLevelsLeaveEveryDirtyBitClear) {
    run(3.5f);
    run(3.5f);
    EXPECT_EQ(rd32(state_), 0u);
    // Far enough that the distance term saturates: only the room level moves.
    run(1000.0f);
    // Bit 1 stands for the room level at +8. The rolloff is 2.25 * 1.5 * 1000 = 3375, above the
    // limit of 900, so the level becomes -10825 - 1100 = -11925: unlike the high-frequency levels,
    // it is not held at -10000.
    EXPECT_EQ(rd32(state_), 2u);
    EXPECT_EQ(rd32(state_ + 8), chop(-1500.0 * static_cast<double>(0.55f) + -10000) + static_cast<uint32_t>(-1100));
}

// The reverb block with the conversions it calls faked: each records its
// argument and writes chosen words, so the block's own arithmetic (scales,
// rounding, placement, limits, clamps, bytes) is checked alone.
class ReverbBlock : public ReverbTest {
protected:
    // Lays out the 48-byte listener and the 548-byte block whose first word points to it, then
    // fakes the conversion routines. The room and decay fakes have no body, so the words those
    // routines would fill stay as they were.
    void SetUp() override {
        ReverbTest::SetUp();
        ImagePlanter()
            .f32(0x001702FC, 0.0103f)
            .f32(0x00170448, 0.61f)
            .f32(0x0018AC9C, 1.13f)
            .f32(0x001707A4, 58.5f);
        listener_ = heap(48);
        const int32_t room = -1000, room_hf = -250, reflections = -800, reverb = -300;
        wr32(listener_ + 0, static_cast<uint32_t>(room));
        wr32(listener_ + 4, static_cast<uint32_t>(room_hf));
        wrf(listener_ + 12, 1.7f);   // decay time
        wrf(listener_ + 16, 0.83f);  // decay HF ratio
        wr32(listener_ + 20, static_cast<uint32_t>(reflections));
        wrf(listener_ + 24, 0.007f);
        wr32(listener_ + 28, static_cast<uint32_t>(reverb));
        wrf(listener_ + 32, 0.011f);
        wrf(listener_ + 36, 97.0f);  // diffusion
        wrf(listener_ + 40, 61.0f);  // density
        wrf(listener_ + 44, 5000.0f);
        block_ = heap(548);
        wr32(block_, listener_);
        for (uint32_t i = 0; i < 14; i++) wr32(block_ + 176 + 8 * i, lines_[i]);
        // A marker in the first word of each of the ten 12-byte records at +428, which the block
        // must clear.
        for (uint32_t n = 0; n < 10; n++) wr32(block_ + 428 + 12 * n, 0xABC);

        for (uint32_t a : {0x001312BFu, 0x001312F2u, 0x0013130Eu, 0x00131343u, 0x0013123Au, 0x001313D3u}) {
            auto fake = std::make_unique<FakeFn>(a, 4);
            // The address is captured by value because the loop variable is gone by the time the
            // fake runs; it selects both the argument list and the words to write.
            fake->body([this, a](const FakeCall& c) {
                args[a].push_back(c.arg(0));
                write_words(a, c.ecx);
            });
            setters_.push_back(std::move(fake));
        }
        conversion_ = std::make_unique<FakeFn>(0x001311E1, 4);
        conversion_->body([this](const FakeCall& c) {
            levels.push_back(static_cast<int32_t>(c.arg(0)));
            // Leaves the answer on the x87 stack, where the caller expects it. The scale of 0.0001
            // is made up, and gives each level a distinct value to look for in the setters'
            // arguments.
            vavodo_fpush(static_cast<int32_t>(c.arg(0)) * 0.0001);
        });
        room_ = std::make_unique<FakeFn>(0x001315F1, 8);
        decay_ = std::make_unique<FakeFn>(0x0013185F, 12);
    }
    void TearDown() override {
        setters_.clear();
        conversion_.reset();
        room_.reset();
        decay_.reset();
        ReverbTest::TearDown();
    }
    // What each faked setter writes.
    void write_words(uint32_t setter, uint32_t block) {
        // The setters at 0x001312BF and 0x0013130E have no case: their arguments are recorded and
        // they write nothing.
        switch (setter) {
        case 0x001312F2: wr32(block + 284, 29); break;
        case 0x00131343:
            for (uint32_t k = 0; k < 5; k++) wr32(block + 288 + 4 * k, 40 + 9 * k);  // +288..+304
            for (uint32_t k = 0; k < 4; k++) wr32(block + 340 + 4 * k, limited_[k]);
            break;
        case 0x0013123A:
            for (uint32_t k = 0; k < 8; k++) wr32(block + 308 + 4 * k, late_[k]);
            wr32(block + 356, 5000);
            break;
        case 0x001313D3:
            for (uint32_t k = 0; k < 8; k++) wr32(block + 360 + 4 * k, diffusion_[k]);
            break;
        }
    }
    void run() { GuestCall(0x00131936).ecx(block_).run(); }
    // Reads the first recorded call, so a test that runs the block more than once must clear args
    // in between. If the setter was never called, at() throws instead of inventing a value.
    float decay_argument() const { return std::bit_cast<float>(args.at(0x0013123A).at(0)); }

    // Byte counts of the 14 lines.
    const uint32_t lines_[14] = {401, 800, 1203, 1600, 96, 120, 64, 2000, 333, 444, 555, 666, 3001, 40};
    // Late-reverb taps: pair 1 exceeds its line (words 200 - 1 after
    // rounding), the others fit once based on the previous second tap.
    const uint32_t late_[8] = {30, 70, 150, 500, 520, 540, 560, 600};
    const uint32_t limited_[4] = {10, 31, 17, 400};
    const uint32_t diffusion_[8] = {0x00800000, 0xFF800000, 5, 0xFFFFFFFB, 0x007FFFFF, 0xFF800001, 0x80000000, 0x7FFFFFFF};

    uint32_t listener_ = 0, block_ = 0;
    std::map<uint32_t, std::vector<uint32_t>> args;
    std::vector<int32_t> levels;
    std::vector<std::unique_ptr<FakeFn>> setters_;
    std::unique_ptr<FakeFn> conversion_, room_, decay_;
};

// Rounds to a multiple of four, but goes up only from a remainder of 3: 29 and 30 become 28, 31
// becomes 32.
uint32_t round4(uint32_t v) { return (v + 1) & ~3u; }

TEST_F(ReverbBlock, ArgumentsOfTheConversions) {
    run();
    const double k1 = rdf(kZero);
    const double decay =
        rdf(0x00170448) * (static_cast<double>(1.7f) - k1) * (rdf(0x0018AC9C) - static_cast<double>(rdf(0x001702FC)) * 61.0f);
    EXPECT_EQ(decay_argument(), static_cast<float>(decay));
    EXPECT_EQ(args[0x001313D3].at(0), bits(static_cast<float>(97.0 * rdf(0x001702FC))));
    // The room level is added to the reflections level and to the reverb level before conversion:
    // -1000 - 800 and -1000 - 300, in that order.
    EXPECT_EQ(levels, (std::vector<int32_t>{-1800, -1300}));
    EXPECT_EQ(args[0x001312BF].at(0), bits(static_cast<float>(-1800 * 0.0001)));
    EXPECT_EQ(args[0x0013130E].at(0), bits(static_cast<float>(-1300 * 0.0001)));
    EXPECT_EQ(args[0x001312F2].at(0), bits(0.007f));
    EXPECT_EQ(args[0x00131343].at(0), bits(0.011f));
    ASSERT_EQ(room_->calls.size(), 1u);
    EXPECT_EQ(room_->calls[0].ecx, block_);
    EXPECT_EQ(room_->calls[0].args, (std::vector<uint32_t>{static_cast<uint32_t>(-250), bits(5000.0f)}));
    ASSERT_EQ(decay_->calls.size(), 1u);
    EXPECT_EQ(decay_->calls[0].args, (std::vector<uint32_t>{bits(1.7f), bits(0.83f), bits(5000.0f)}));
}

// A decay time of 0 gives about -0.0006 and becomes 1.0, yet the 0.52 of the previous test passes
// unchanged, so the lower threshold is not the 1.0 that replaces it. A decay time of 1000 gives
// about 306 and becomes 60.0, not the planted 58.5. Later runs start from line lengths already
// converted in place, which does not matter to this argument.
TEST_F(ReverbBlock, DecayScaleIsClampedAndNanStays) {
    const struct {
        float decay_time, want;
    } cases[] = {{0.0f, 1.0f}, {1000.0f, 60.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decay_time);
        args.clear();
        wrf(listener_ + 12, c.decay_time);
        run();
        EXPECT_EQ(decay_argument(), c.want);
    }
    args.clear();
    wrf(listener_ + 12, std::numeric_limits<float>::quiet_NaN());
    run();
    EXPECT_TRUE(std::isnan(decay_argument()));
}

TEST_F(ReverbBlock, LinesTapsAndCoefficientsInTheirFinalForm) {
    run();
    uint32_t lines[14];
    for (uint32_t i = 0; i < 14; i++) {
        // Bytes become words, rounded up, then rounded by round4, less one: 401 gives 101, then
        // 100, and is stored as 99.
        lines[i] = round4(((lines_[i] - 1) >> 2) + 1) - 1;
        EXPECT_EQ(rd32(block_ + 176 + 8 * i), lines[i]) << i;
    }
    const uint32_t reflections = round4(29);
    EXPECT_EQ(rd32(block_ + 284), reflections << 2);
    // Taps are rounded one by one, offset by the rounded reflections delay and stored in bytes: 40
    // + 28 = 68 words is 272.
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(block_ + 288 + 4 * k), (round4(40 + 9 * k) + reflections) << 2);
    EXPECT_EQ(rd32(block_ + 304), (round4(40 + 9 * 4) + reflections) << 2);
    uint32_t base = 0;
    for (uint32_t j = 0; j < 4; j++) {
        SCOPED_TRACE(j);
        const uint32_t a = round4(late_[2 * j]), b = round4(late_[2 * j + 1]);
        const uint32_t m = std::max(a, b) - base;
        uint32_t first = a - base, second = b - base;
        // A pair too long for its line is scaled by line over longest tap, which keeps the
        // proportion of its two taps. Pair 1 is 148 and 500 less 68, so 80 and 432 against 199
        // words; the first tap becomes 36.85, truncated to 36 and stored as 144.
        if (m > lines[j]) {
            const double f = static_cast<double>(lines[j]) / m;
            first = round4(chop(f * (a - base)));
            second = round4(chop(f * (b - base)));
        }
        EXPECT_EQ(rd32(block_ + 308 + 8 * j), first << 2);
        EXPECT_EQ(rd32(block_ + 312 + 8 * j), second << 2);
        // The next pair is measured from this pair's second tap as rounded but before scaling:
        // pair 2 counts from 500. The subtractions are unsigned, so the taps must not fall below
        // that base.
        base = b;
    }
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(rd32(block_ + 340 + 4 * k), std::min(round4(limited_[k]), lines[4 + k]) << 2) << k;
    EXPECT_EQ(rd32(block_ + 356), std::min(round4(5000), lines[12]) << 2);
    // The limits are symmetric, plus and minus 0x007FFFFF as signed words, so 0xFF800000 moves up
    // by one while 0xFF800001 stays.
    const uint32_t clamped[8] = {0x007FFFFF, 0xFF800001, 5, 0xFFFFFFFB, 0x007FFFFF, 0xFF800001, 0xFF800001, 0x007FFFFF};
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(rd32(block_ + 360 + 4 * k), clamped[k]) << k;
    EXPECT_EQ(rd32(block_ + 424), 4u);
    for (uint32_t n = 0; n < 10; n++) EXPECT_EQ(rd32(block_ + 428 + 12 * n), 0u);
}

// The decay and room pairs through a faked low-pass routine that records
// its arguments and answers a chosen coefficient and gain.
class DecayPairs : public ReverbTest {
protected:
    void SetUp() override {
        ReverbTest::SetUp();
        ImagePlanter()
            .f32(0x00133FB0, 8388607.5f)
            .f32(0x00185230, 48123.0f)
            .f32(0x0018523C, -60.25f)
            .f32(0x00185240, 0.0000211f);
        low_pass_ = std::make_unique<FakeFn>(0x00131481, 24);
        low_pass_->body([](const FakeCall& c) {
            // The coefficient varies with the low three bits of the first argument, in steps of
            // 1/64 that a float holds exactly, so the result also shows which level was passed.
            wrf(c.arg(4), 0.3125f + static_cast<float>(c.arg(0) & 7) / 64.0f);
            wrf(c.arg(5), -0.4375f);
        });
    }
    void TearDown() override {
        low_pass_.reset();
        ReverbTest::TearDown();
    }
    std::unique_ptr<FakeFn> low_pass_;
};

TEST_F(DecayPairs, RoomPairScalesTheLowPassResults) {
    const uint32_t block = heap(548);
    GuestCall(0x001315F1).ecx(block).args({static_cast<uint32_t>(-250), bits(5000.0f)}).pops(8).run();
    ASSERT_EQ(low_pass_->calls.size(), 1u);
    EXPECT_EQ(low_pass_->calls[0].args[0], 0u);
    EXPECT_EQ(low_pass_->calls[0].args[1], static_cast<uint32_t>(-250));
    EXPECT_EQ(low_pass_->calls[0].args[2], bits(5000.0f));
    EXPECT_EQ(low_pass_->calls[0].args[3], bits(47000.0f));
    // The pair fills the last two words of the first record at +428. 8388607.5 * 0.3125 =
    // 2621439.84 is stored as 2621439, and the negative product -3670015.78 as -3670015, both
    // toward zero.
    EXPECT_EQ(rd32(block + 432), chop(static_cast<double>(8388607.5f) * 0.3125f));
    EXPECT_EQ(rd32(block + 436), chop(static_cast<double>(8388607.5f) * -0.4375f));
}

TEST_F(DecayPairs, OneLineTakesTheHighFrequencyRatioBelowTheLimit) {
    for (const float ratio : {0.0009f, 0.5f}) {
        SCOPED_TRACE(ratio);
        low_pass_->calls.clear();
        const uint32_t out = heap(12);
        GuestCall(0x0013164E).args({out, 3000, bits(1.7f), bits(ratio), bits(5000.0f)}).pops(20).run();
        const double a = rdf(0x0018523C) * (rdf(0x00185240) * 3000.0 / static_cast<double>(1.7f));
        // A ratio below the limit divides the level, and one above it leaves the level alone. Here
        // a is about -2.243: 0.0009 gives h = -2492.7 and a difference of -2492 + 2 = -2490, while
        // 0.5 gives a difference of 0.
        const double h = ratio < rdf(kZero) ? a / ratio : a;
        ASSERT_EQ(low_pass_->calls.size(), 1u);
        const uint32_t ta = chop(a);
        EXPECT_EQ(low_pass_->calls[0].args[0], ta);
        EXPECT_EQ(low_pass_->calls[0].args[1], chop(h) - ta);
        EXPECT_EQ(low_pass_->calls[0].args[3], bits(48123.0f));
        // The truncated level is -2, whose low three bits are 6, so the faked coefficient is
        // 0.3125 + 6/64 = 0.40625.
        const float coefficient = 0.3125f + static_cast<float>(ta & 7) / 64.0f;
        EXPECT_EQ(rd32(out + 4), chop(static_cast<double>(8388607.5f) * coefficient));
        EXPECT_EQ(rd32(out + 8), chop(static_cast<double>(8388607.5f) * -0.4375f));
    }
}

TEST_F(DecayPairs, DecayCoefficientsGoToTheirPlaces) {
    FakeFn line(0x0013164E, 20);
    int n = 0;
    line.body([&n](const FakeCall& c) {
        // Numbers the answers by call, so the word found at each place names the call it came
        // from.
        n++;
        wr32(c.arg(0) + 4, 0x100 * n + 1);
        wr32(c.arg(0) + 8, 0x100 * n + 2);
    });
    const uint32_t block = heap(548);
    wr32(block + 356, 0x1234);
    for (uint32_t k = 0; k < 4; k++) wr32(block + 176 + 8 * (8 + k), 700 + k);
    GuestCall(0x0013185F).ecx(block).args({bits(1.7f), bits(0.83f), bits(5000.0f)}).pops(12).run();
    ASSERT_EQ(line.calls.size(), 6u);
    // The first call takes the value at +356 divided by four, 0x48D, and its pair goes to three
    // records; the second takes it whole and its pair goes to two. With the room pair and the four
    // lines below, that accounts for the ten records.
    EXPECT_EQ(line.calls[0].arg(1), 0x1234u >> 2);
    EXPECT_EQ(line.calls[1].arg(1), 0x1234u);
    for (const uint32_t at : {444u, 456u, 468u}) EXPECT_EQ(rd32(block + at), 0x101u) << at;
    for (const uint32_t at : {448u, 460u, 472u}) EXPECT_EQ(rd32(block + at), 0x102u) << at;
    for (const uint32_t at : {528u, 540u}) EXPECT_EQ(rd32(block + at), 0x201u) << at;
    for (const uint32_t at : {532u, 544u}) EXPECT_EQ(rd32(block + at), 0x202u) << at;
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(line.calls[2 + k].arg(0), block + 476 + 12 * k);
        EXPECT_EQ(line.calls[2 + k].arg(1), 700 + k);
        EXPECT_EQ(line.calls[2 + k].args[2], bits(1.7f));
        EXPECT_EQ(rd32(block + 480 + 12 * k), 0x100u * (3 + k) + 1);
    }
}

}  // namespace
