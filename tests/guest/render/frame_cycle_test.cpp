// The frame cycle: the main function's calls, the two callbacks called
// directly, the frame-rate and signal switches, the gamma tables (the power
// answered by a fake, the clamps and the truncation), the end of frame
// recording, the clear, the frame wait as a table over its switches and the
// blank count, the frame end's calls in order, the buffer swap, the
// synchronising reset followed by a frame end, and the debug values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "guest/core/call_order.h"
#include "guest/render/frame_globals.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/page_zero.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace render;

// Guest code addresses. The ones from here down to kMarkerLeave are replaced by fakes, so the
// tests see the calls made to them and not their effects.
constexpr uint32_t kInit = 0x000F1110, kAppInit = 0x000D1730, kAppFrame = 0x000D1850;
constexpr uint32_t kTimer1Start = 0x000E68D0, kTimer1Stop = 0x000E6910;
constexpr uint32_t kTimer2Start = 0x000E6970, kTimer2Stop = 0x000E69B0;
constexpr uint32_t kSetEvent = 0x000F8D39, kSleep = 0x000F8F31, kPower = 0x001002D4;
constexpr uint32_t kSetRamp = 0x001171A0, kSetTexture = 0x00117AD0, kEndPush = 0x0011B030;
constexpr uint32_t kClear = 0x00118A90, kPresent = 0x0011A280, kWriteCallback = 0x0011ACD0;
constexpr uint32_t kRunPush = 0x0011AD50, kKick = 0x00117380, kBeginPush = 0x0011AFC0;
constexpr uint32_t kSetStream = 0x00116C70, kSetIndices = 0x00117C80;
constexpr uint32_t kMarkerEnter = 0x000E6080, kMarker = 0x000E60B0, kMarkerLeave = 0x000E6AC0;
// These three are the code under test, entered through GuestCall. The 0x000E01xx and 0x000E08F7
// values in the sleep checks further down are places inside two of them.
constexpr uint32_t kFrameWait = 0x000E00E0, kFrameEnd = 0x000E01E0, kReset = 0x000E08D0;
// Data words, not code: read and written with rd32 and wr32, with no fake behind them.
constexpr uint32_t kStageDirty = 0x0012418C, kStage0LodBias = 0x001241A8;

// Thrown out of a fake to leave guest code that loops without end. It is a type of its own so that
// EXPECT_THROW does not accept some other runtime_error in its place.
struct FrameEnds : std::runtime_error {
    FrameEnds() : std::runtime_error("the test ends the frame loop") {}
};

// Shared base of the fixtures below. It holds only helpers and buffer addresses; a test that needs
// the markers or the push buffers has to ask for them.
class FrameCycle : public GuestCodeTest {
protected:
    // The three profiling markers; the closing one answers `leave_eax`.
    // Answers the numbered marker's fake.
    FakeFn& fake_markers(CallOrder& order, uint32_t leave_eax = 0) {
        // All three go into the caller's order, so the markers show up in the address lists the
        // tests compare. The returned reference belongs to a fake made through `order` and should
        // not outlive it.
        order.fake(kMarkerEnter, 0);
        FakeFn& numbered = order.fake(kMarker, 0).args(1);
        order.fake(kMarkerLeave, 0).returns_eax(leave_eax);
        return numbered;
    }
    // The two frame push buffers, each 64 bytes of its own.
    void plant_frame_push_buffers() {
        // The addresses are kept in buffers_ so that tests can check which buffer was passed on.
        // The block must reach past offset 12, where the recording tests place the recorded size.
        for (int k = 0; k < 2; k++) buffers_[k] = heap(64);
        wr32(frame_push_buffer_0, buffers_[0]);
        wr32(frame_push_buffer_1, buffers_[1]);
    }
    // The ra of each recorded call, in call order. It tells the call sites inside one guest
    // function apart, which the call count alone cannot do.
    static std::vector<uint32_t> ras(const FakeFn& f) {
        std::vector<uint32_t> out;
        for (const FakeCall& c : f.recorded()) out.push_back(c.ra);
        return out;
    }
    // Zero until plant_frame_push_buffers has run.
    uint32_t buffers_[2] = {};
};

// --- the main function ----------------------------------------------------

TEST_F(FrameCycle, MainRunsTheInitialisationsThenTheApplicationFrameForEver) {
    CallOrder order;
    order.fake(kInit, 0);
    order.fake(kAppInit, 0);
    int frames = 0;
    // The third frame throws. The call is already in the order when the body runs, so the throwing
    // frame still counts and the list ends with three kAppFrame entries.
    order.fake(kAppFrame, 0, 0, [&frames](const FakeCall&) {
        if (++frames == 3) throw FrameEnds();
    });
    EXPECT_THROW(GuestCall(0x000DFE40).pops(0).result(Result::None).run(), FrameEnds);
    const std::vector<uint32_t> want = {kInit, kAppInit, kAppFrame, kAppFrame, kAppFrame};
    EXPECT_EQ(order.addresses(), want);
    const auto entries = order.entries();
    // An assertion, since the loop below indexes the entries. It starts at 1 because nothing is
    // expected of ecx in the call to kInit; the calls after it must carry GameApp there.
    ASSERT_EQ(entries.size(), 5u);
    for (size_t k = 1; k < entries.size(); k++) EXPECT_EQ(entries[k].ecx, GameApp) << "call " << k;
}

// --- the callbacks, called directly -----------------------------------------

TEST_F(FrameCycle, PushBufferCallbackMarksTheProcessorsFrame) {
    FakeFn start(kTimer1Start, 0), stop(kTimer1Stop, 0);
    // Context 0 sets the busy byte and starts the timer, context 1 clears it and stops the timer.
    // Other contexts touch neither and answer the context less one, so 0x100 gives 0xFF. The two
    // busy values for context 2 show that the byte is left as it was, not set to a fixed value.
    const struct {
        uint32_t context;
        uint8_t busy_before, busy_after;
        size_t starts, stops;
        bool eax_known;
        uint32_t eax;
    } cases[] = {
        {0, 0, 1, 1, 0, false, 0},
        {1, 1, 0, 0, 1, false, 0},
        {2, 1, 1, 0, 0, true, 1},  // the first other context
        {2, 0, 0, 0, 0, true, 1},
        {0xFFFFFFFF, 1, 1, 0, 0, true, 0xFFFFFFFE},
        {0x100, 0, 0, 0, 0, true, 0xFF},  // the low byte alone would be 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "context " << c.context << " busy " << int(c.busy_before));
        start.calls.clear();
        stop.calls.clear();
        wr8(gpu_frame_busy, c.busy_before);
        // A value that is no case's context, so that the check after the call proves a store, for
        // context 0 too.
        wr32(pb_callback_context, 0x77777777);
        const GuestCallResult r = GuestCall(kPushBufferCallback).args({c.context}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(rd32(pb_callback_context), c.context);
        EXPECT_EQ(rd8(gpu_frame_busy), c.busy_after);
        EXPECT_EQ(start.calls.size(), c.starts);
        EXPECT_EQ(stop.calls.size(), c.stops);
        // For contexts 0 and 1 the test makes no claim about eax.
        if (c.eax_known) {
            EXPECT_EQ(r.eax, c.eax);
        }
    }
}

TEST_F(FrameCycle, VerticalBlankCallbackCountsAndSignalsWhenAsked) {
    FakeFn set_event(kSetEvent, 4);
    // Planted where the callback looks up the event, so that the argument of the fake can be
    // recognised.
    ImagePlanter().u32(0x006B1DF0, 0x00ABC123);
    const struct {
        uint8_t signal;
        uint32_t count_before;
        // 0x80 shows that a nonzero byte other than 1 also signals. The last case wraps the count:
        // 0xFFFFFFFF + 1 is 0 in uint32_t, in the guest and in the expectation alike.
        size_t events;
    } cases[] = {{0, 5, 0}, {1, 5, 1}, {0x80, 0, 1}, {0, 0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << int(c.signal) << " count " << c.count_before);
        set_event.calls.clear();
        wr8(vblank_signal_on, c.signal);
        wr32(vblank_count, c.count_before);
        GuestCall(kVblankCallback).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(vblank_count), c.count_before + 1);
        // Asserted, not just expected, because calls[0] is read next.
        ASSERT_EQ(set_event.calls.size(), c.events);
        if (c.events) {
            EXPECT_EQ(set_event.calls[0].arg(0), 0x00ABC123u);
        }
    }
}

TEST_F(FrameCycle, RateAndSignalSwitches) {
    // 0x12345600 is nonzero as a word but has a zero low byte, so a setter that tested or stored
    // the whole argument would be caught.
    for (uint32_t value : {0x12345600u, 0x12345601u, 0x000000FFu}) {
        SCOPED_TRACE(value);
        const uint8_t low = value & 0xFF;
        EXPECT_EQ(GuestCall(0x000DFFE0).args({value}).pops(0).result(Result::Al).run().eax & 0xFF, low);
        EXPECT_EQ(rd8(half_rate_on), low);
        EXPECT_EQ(rd8(half_rate_on + 1), 0u) << "only the byte";
        EXPECT_EQ(GuestCall(0x000DFFD0).pops(0).result(Result::Al).run().eax & 0xFF, low);
        // half_rate_on still holds `low` from the call above and sits one byte after
        // vblank_signal_on. A wider store of 0x12345601 here would put 0x56 into it, and the last
        // check of the loop would fail.
        EXPECT_EQ(GuestCall(0x000E0460).args({value}).pops(0).result(Result::Al).run().eax & 0xFF, low);
        EXPECT_EQ(rd8(vblank_signal_on), low);
        EXPECT_EQ(rd8(vblank_signal_on + 1), low) << "half_rate_on beside it untouched";
    }
}

TEST_F(FrameCycle, GammaDefaults) {
    GuestCall(0x000E0470).pops(0).result(Result::None).run();
    // Compared as bit patterns, so exactly: about -0.033 for brightness, about 1.055 for contrast
    // and 1.0 for the exponent.
    EXPECT_EQ(rd32(gamma_brightness), 0xBD072B02u);
    EXPECT_EQ(rd32(gamma_contrast), 0x3F870A3Du);
    EXPECT_EQ(rd32(gamma_exponent), 0x3F800000u);
    // The end of frame recording compares the current values with these copies. Leaving them alone
    // lets it notice the new defaults and rebuild the tables.
    EXPECT_EQ(rd32(gamma_applied), 0u) << "the applied copies stay";
}

// --- the gamma tables ---------------------------------------------------------

// The constants at odd values: K_one 1.5, K_half 0.75, K_low -0.125,
// K_step 1/128, K_scale 200. The power answers p[i] per entry.
class GammaTables : public FrameCycle {
protected:
    void SetUp() override {
        FrameCycle::SetUp();
        // Values with short binary fractions, so the expected table bytes can be worked out by
        // hand. Being unusual, they also show that the code reads its constants from these
        // addresses.
        ImagePlanter()
            .f32(0x0018AC38, 1.5f)
            .f32(0x0018AC34, 0.75f)
            .f32(0x0018AC58, -0.125f)
            .f32(0x00170A60, 1.0f / 128)
            .f32(0x00170458, 200.0f);
        // No stack arguments: the operands arrive on the floating-point stack.
        power_ = std::make_unique<FakeFn>(kPower, 0);
        // The exponent is on top and is popped; the answer then overwrites the base. The net
        // effect is two operands in and one result out, and without the pop the caller's
        // floating-point stack would be one entry too deep.
        power_->body([this](const FakeCall&) {
            const double exponent = vavodo_fpop();
            const double base = vavodo_st(0);
            // The number of calls so far serves as the entry index, so it is right only if the log
            // was emptied before the build.
            const size_t i = bases_.size();
            bases_.push_back(base);
            exponents_.push_back(exponent);
            // Calls beyond p_ answer 0.0, so a surplus call shows up in the size of bases_ and
            // does not read past the vector.
            vavodo_st(0) = i < p_.size() ? p_[i] : 0.0;
        });
        p_.assign(256, 0.0);
    }
    void build(float exponent, float contrast, float brightness) {
        // Restarts the entry index used by the power fake; a second build would otherwise run past
        // the end of p_ and get zeros.
        bases_.clear();
        exponents_.clear();
        // 768 is three tables of 256 bytes. The fill keeps a result of an earlier build from
        // passing as one of this build.
        for (uint32_t i = 0; i < 768; i++) wr8(gamma_ramp + i, 0xA5);
        // Floats travel as their 32-bit patterns, in the order exponent, contrast, brightness, the
        // reverse of the order in which the gamma globals are listed.
        GuestCall(0x000DFFF0)
            .args({vavodo_bits(exponent), vavodo_bits(contrast), vavodo_bits(brightness)})
            .pops(0)
            .result(Result::None)
            .run();
    }
    std::unique_ptr<FakeFn> power_;
    // p_ is the input, one answer per entry; bases_ and exponents_ record what the guest passed,
    // one element per power call.
    std::vector<double> p_, bases_, exponents_;
};

// The value of an entry is offset + contrast * p, clamped to K_low..K_one, then + brightness,
// clamped again, then * K_scale and truncated. The table keeps the low byte: 300 is 0x12C and
// gives 0x2C, or 44, and -25 gives 0xE7. A NaN fails both comparisons of a clamp and so passes
// through.
TEST_F(GammaTables, EntriesClampedBeforeAndAfterTheBrightnessAndTruncated) {
    // contrast 1: offset = 0.75 * (1.5 - 1) = 0.375.
    const struct {
        uint32_t i;
        double p;
        float brightness;
        uint8_t want;
    } cases[] = {
        {0, 0.0, 0.25f, 125},         // 0.375 + 0.25 = 0.625: 125
        {1, 0.5, 0.25f, 225},         // 0.875 + 0.25 = 1.125: 225
        {2, 1.0, 0.25f, 44},          // 1.375 + 0.25 = 1.625, clamped 1.5: 300, low byte 44
        {3, 1.5625, -0.5f, 200},      // 1.9375 clamped 1.5 before the brightness: 1.0: 200 (not 1.4375)
        {4, -1.0, -0.5f, 0xE7},       // -0.625 clamped -0.125, then -0.625 clamped -0.125: -25
        {5, 0.12875, 0.25f, 150},     // 0.75375: 150.75 truncated
        {6, -0.4375, -0.0625f, 0xE7}, // -0.0625 inside, - 0.0625 = -0.125 (K_low itself): -25
        {7, std::numeric_limits<double>::quiet_NaN(), 0.25f, 0},  // NaN passes: the integer indefinite
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.i << " p " << c.p);
        // Clears the answer planted by the previous case, so one entry at a time is the special
        // one.
        for (double& p : p_) p = 0.0;
        p_[c.i] = c.p;
        // The rounding bits, 0x0C00, are clear here, which means round to nearest. The code has to
        // switch to truncation for its conversions and put this word back afterwards.
        g_fp_control_word = 0x027F;
        // The exponent of 2.5 has no influence on the bytes, since the fake answers p_ whatever it
        // is given.
        build(2.5f, 1.0f, c.brightness);
        EXPECT_EQ(g_fp_control_word, 0x027Fu) << "the rounding mode restored";
        const uint8_t want = c.want;
        EXPECT_EQ(rd8(gamma_ramp_red + c.i), want);
        EXPECT_EQ(rd8(gamma_ramp_green + c.i), want);
        EXPECT_EQ(rd8(gamma_ramp_blue + c.i), want);
    }
}

// The three modes are nearest (0x0000), down (0x0400) and up (0x0800). Truncation, 0x0C00, is left
// out because the result would then be right without the code changing the mode.
TEST_F(GammaTables, TruncationIsTowardZeroWhateverTheCallersRounding) {
    p_[10] = 0.12875;   // 150.75: nearest would give 151
    p_[11] = -0.46875;  // 0.375 - 0.46875 = -0.09375; + 0 = -0.09375: -18.75, toward zero -18
    for (uint32_t mode : {0x0000u, 0x0400u, 0x0800u}) {
        SCOPED_TRACE(mode);
        // Clears both rounding bits first, so that the mode put in next stands alone.
        g_fp_control_word = 0x037F & ~0x0C00u;
        g_fp_control_word |= mode;
        const uint32_t before = g_fp_control_word;
        build(1.0f, 1.0f, 0.25f);
        EXPECT_EQ(rd8(gamma_ramp_red + 10), 150u);
        EXPECT_EQ(g_fp_control_word, before);
    }
    // Brightness 0 keeps entry 11 negative and above K_low, so no clamp hides the conversion.
    // Rounding down would give -19 here.
    build(1.0f, 1.0f, 0.0f);
    // The byte holds the low eight bits of a negative integer, so it is read back as signed.
    EXPECT_EQ(static_cast<int8_t>(rd8(gamma_ramp_green + 11)), -18);
}

TEST_F(GammaTables, EveryEntryOfTheThreeTablesAndThePowersArguments) {
    // The largest, 255/1024, brings the sum to about 0.874, well below the upper clamp of 1.5, so
    // no two entries are levelled by clamping.
    for (uint32_t i = 0; i < 256; i++) p_[i] = i / 1024.0;  // inside the clamps: 0.375 + 0.25 + i/1024
    build(3.25f, 1.0f, 0.25f);
    // One power call per index, 256 and not 768: the three tables share the computed value.
    ASSERT_EQ(bases_.size(), 256u);
    for (uint32_t i = 0; i < 256; i++) {
        // The base is the index times K_step. Both factors are exact in binary, so the doubles can
        // be compared for equality; the last base is 255/128 = 1.9921875.
        EXPECT_EQ(bases_[i], i / 128.0) << i;
        EXPECT_EQ(exponents_[i], 3.25) << i;
        // 200 * (0.625 + i/1024) = 125 + i * 25/128, truncated.
        const uint8_t want = static_cast<uint8_t>(125 + (i * 25) / 128);
        // For i = 255 the integer division gives 6375 / 128 = 49, so the last byte is 174, in step
        // with the truncation of 174.8 in the guest.
        EXPECT_EQ(rd8(gamma_ramp_red + i), want) << i;
        EXPECT_EQ(rd8(gamma_ramp_green + i), want) << i;
        EXPECT_EQ(rd8(gamma_ramp_blue + i), want) << i;
    }
    EXPECT_EQ(rd8(gamma_ramp + 768), 0u) << "nothing past the blue table";
}

TEST_F(GammaTables, OffsetFollowsTheContrast) {
    // contrast 0.5: offset = 0.75 * (1.5 - 0.5) = 0.75; v = 0.75 + 0.5 p.
    p_[0] = 0.25;  // 0.875, + 0.125 = 1.0: 200
    // If the offset had stayed at the 0.375 of contrast 1, the entry would be 0.375 + 0.125 +
    // 0.125 = 0.625, which gives 125.
    build(1.0f, 0.5f, 0.125f);
    EXPECT_EQ(rd8(gamma_ramp_red), 200u);
}

// --- end of frame recording ---------------------------------------------------

class FrameRecordingEnd : public FrameCycle {
protected:
    // Replaces the calls made by the end of frame recording, the table builder included, so that
    // these tests see when it is called and with what. The real push buffer addresses are needed
    // because the fake for kEndPush writes into the current one.
    void SetUp() override {
        FrameCycle::SetUp();
        plant_frame_push_buffers();
        gamma_ = std::make_unique<FakeFn>(0x000DFFF0, 0);
        gamma_->args(3);
        ramp_ = std::make_unique<FakeFn>(kSetRamp, 8);
        texture_ = std::make_unique<FakeFn>(kSetTexture, 8);
        end_ = std::make_unique<FakeFn>(kEndPush, 0);
        // Stands in for the recorder: it leaves the size at offset 12 of the buffer that pb_index
        // selects, where the code then finds it. size_ is read at the time of the call, so a test
        // may change it between runs.
        end_->body([this](const FakeCall&) { wr32(rd32(frame_push_buffers + 4 * rd32(pb_index)) + 12, size_); });
    }
    uint32_t run() { return GuestCall(0x000E0280).pops(0).result(Result::Eax).run().eax; }
    // Current values first, then the applied copies, both in the order brightness, contrast,
    // exponent, with the copies four bytes apart.
    void gamma(float b, float c, float e, float ab, float ac, float ae) {
        wrf(gamma_brightness, b);
        wrf(gamma_contrast, c);
        wrf(gamma_exponent, e);
        wrf(gamma_applied, ab);
        wrf(gamma_applied + 4, ac);
        wrf(gamma_applied + 8, ae);
    }
    uint32_t size_ = 0x1000;
    std::unique_ptr<FakeFn> gamma_, ramp_, texture_, end_;
};

// The comparison is one of floats, not of bits. Minus zero equals zero, so nothing is rebuilt,
// while a NaN is unequal even to itself, so a NaN on either side forces a rebuild on each run.
TEST_F(FrameRecordingEnd, GammaRebuiltOnlyWhenAParameterChanged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float b, c, e, ab, ac, ae;
        bool rebuilt;
    } cases[] = {
        {"equal", -0.25f, 1.125f, 1.75f, -0.25f, 1.125f, 1.75f, false},
        {"zero and minus zero compare equal", 0.0f, 1.125f, 1.75f, -0.0f, 1.125f, 1.75f, false},
        {"exponent only", -0.25f, 1.125f, 2.5f, -0.25f, 1.125f, 1.75f, true},
        {"contrast only", -0.25f, 1.0f, 1.75f, -0.25f, 1.125f, 1.75f, true},
        {"brightness only", 0.25f, 1.125f, 1.75f, -0.25f, 1.125f, 1.75f, true},
        {"NaN in both", nan, 1.125f, 1.75f, nan, 1.125f, 1.75f, true},
        {"NaN applied", -0.25f, 1.125f, 1.75f, -0.25f, 1.125f, nan, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        gamma_->calls.clear();
        ramp_->calls.clear();
        gamma(k.b, k.c, k.e, k.ab, k.ac, k.ae);
        // Taken as bits, because a float comparison could not tell whether an applied -0.0 had
        // been overwritten by 0.0.
        const uint32_t applied_before[3] = {rd32(gamma_applied), rd32(gamma_applied + 4), rd32(gamma_applied + 8)};
        run();
        ASSERT_EQ(gamma_->calls.size(), k.rebuilt ? 1u : 0u);
        ASSERT_EQ(ramp_->calls.size(), k.rebuilt ? 1u : 0u);
        if (k.rebuilt) {
            // The builder takes exponent, contrast, brightness, while the globals and the applied
            // copies run the other way round.
            EXPECT_EQ(gamma_->calls[0].arg(0), rd32(gamma_exponent));
            EXPECT_EQ(gamma_->calls[0].arg(1), rd32(gamma_contrast));
            EXPECT_EQ(gamma_->calls[0].arg(2), rd32(gamma_brightness));
            EXPECT_EQ(ramp_->calls[0].arg(0), 0u);
            EXPECT_EQ(ramp_->calls[0].arg(1), gamma_ramp);
            // The tables have to be built before they are sent, or the ramp call would pass on the
            // previous contents.
            EXPECT_LT(gamma_->calls[0].seq, ramp_->calls[0].seq);
            // The copies must now match bit for bit, which also holds for a NaN, where comparing
            // floats would fail.
            EXPECT_EQ(rd32(gamma_applied), rd32(gamma_brightness));
            EXPECT_EQ(rd32(gamma_applied + 4), rd32(gamma_contrast));
            EXPECT_EQ(rd32(gamma_applied + 8), rd32(gamma_exponent));
        } else {
            EXPECT_EQ(rd32(gamma_applied), applied_before[0]);
            EXPECT_EQ(rd32(gamma_applied + 4), applied_before[1]);
            EXPECT_EQ(rd32(gamma_applied + 8), applied_before[2]);
        }
    }
}

TEST_F(FrameRecordingEnd, ExponentChangedRebuildsAllThreeTablesAndSendsThem) {
    // Removes the fixture's fake so that the guest's own builder runs. gamma_ is null from here
    // on, so this test must not look at its calls.
    gamma_.reset();
    vavodo_test_override_set(0x000DFFF0, nullptr);  // the real tables
    ImagePlanter()
        .f32(0x0018AC38, 1.5f)
        .f32(0x0018AC34, 0.75f)
        .f32(0x0018AC58, -0.125f)
        .f32(0x00170A60, 1.0f / 128)
        .f32(0x00170458, 200.0f);
    FakeFn power(kPower, 0);
    power.body([](const FakeCall&) {
        vavodo_fpop();
        vavodo_st(0) = 0.5;  // 0.375 + 0.5 = 0.875, + 0.25 = 1.125: 225
    });
    std::vector<uint8_t> sent;
    // Copies the bytes during the call, which proves that the tables were complete when they were
    // sent and not merely by the end of the run.
    ramp_->body([&sent](const FakeCall& c) {
        for (uint32_t i = 0; i < 768; i++) sent.push_back(rd8(c.arg(1) + i));
    });
    // Brightness and contrast equal their applied copies; the exponent alone differs, 2.0 against
    // 1.0.
    gamma(0.25f, 1.0f, 2.0f, 0.25f, 1.0f, 1.0f);
    for (uint32_t i = 0; i < 768; i++) wr8(gamma_ramp + i, 0x11);
    run();
    EXPECT_EQ(power.count(), 256u);
    ASSERT_EQ(sent.size(), 768u);
    for (uint32_t i = 0; i < 768; i++) ASSERT_EQ(sent[i], 225u) << "entry " << i;
    EXPECT_EQ(rdf(gamma_applied + 8), 2.0f);
}

// As with the gamma, request and applied value are compared as floats: -0.0 over 0.0 writes
// nothing, a NaN request is written. A write touches three words together: the stage value, its
// dirty bit and the applied copy.
TEST_F(FrameRecordingEnd, LodBiasWrittenWithBitZeroOfTheDirtyWord) {
    const struct {
        float request, applied;
        bool written;
    } cases[] = {{1.5f, 1.5f, false}, {1.5f, -0.75f, true}, {-0.0f, 0.0f, false},
                 {std::numeric_limits<float>::quiet_NaN(), 0.25f, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.request << " over " << k.applied);
        wrf(lod_bias_request, k.request);
        wrf(lod_bias_applied, k.applied);
        // Bit 0 is clear and two others are set, so the result 0x80000003 shows that the bit is
        // merged in and the word not replaced.
        wr32(kStageDirty, 0x80000002);
        // A marker value, so that an unwanted write would be seen.
        wr32(kStage0LodBias, 0xDDDDDDDD);
        const uint32_t applied_bits = rd32(lod_bias_applied);
        run();
        if (k.written) {
            EXPECT_EQ(rd32(kStageDirty), 0x80000003u);
            EXPECT_EQ(rd32(kStage0LodBias), rd32(lod_bias_request));
            EXPECT_EQ(rd32(lod_bias_applied), rd32(lod_bias_request));
        } else {
            EXPECT_EQ(rd32(kStageDirty), 0x80000002u);
            EXPECT_EQ(rd32(kStage0LodBias), 0xDDDDDDDDu);
            EXPECT_EQ(rd32(lod_bias_applied), applied_bits);
        }
    }
}

TEST_F(FrameRecordingEnd, UnbindsStageZeroEndsTheRecordingAndNotesItsSize) {
    // The maximum is kept as an unsigned number: read as signed, 0xFFFFFFF0 would be -16 and would
    // lose against 0x10.
    const struct {
        uint32_t index, size, max_before, max_after;
    } cases[] = {
        {0, 0x2000, 0x2001, 0x2001},  // below: kept
        {1, 0x2001, 0x2001, 0x2001},  // equal: replaced (by the same value)
        {0, 0x2002, 0x2001, 0x2002},  // above
        {1, 0xFFFFFFF0, 0x10, 0xFFFFFFF0},  // unsigned
    };
    uint32_t frames = 41;
    wr32(frame_count, frames);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "buffer " << k.index << " size " << k.size);
        texture_->calls.clear();
        end_->calls.clear();
        wr32(pb_index, k.index);
        // A different size in the buffer not in use, so that reading the wrong one would change
        // both the answer and the maximum.
        wr32(buffers_[1 - k.index] + 12, 0x5555);
        size_ = k.size;
        wr32(pb_size_max, k.max_before);
        // Set before each run, so that finding it zero afterwards proves the code cleared it.
        wr8(frame_waited, 1);
        EXPECT_EQ(run(), k.size);
        ASSERT_EQ(texture_->calls.size(), 1u);
        EXPECT_EQ(texture_->calls[0].arg(0), 0u);
        EXPECT_EQ(texture_->calls[0].arg(1), 0u);
        ASSERT_EQ(end_->calls.size(), 1u);
        // The texture is taken off while the recording is still open; after kEndPush the call
        // would no longer be part of this frame's buffer.
        EXPECT_LT(texture_->calls[0].seq, end_->calls[0].seq);
        EXPECT_EQ(rd32(pb_size_max), k.max_after);
        EXPECT_EQ(rd8(frame_waited), 0u);
        // The counter is not reset between cases: it starts at 41 and has to grow by exactly one
        // per run.
        EXPECT_EQ(rd32(frame_count), ++frames);
    }
}

TEST_F(FrameRecordingEnd, NoFramePushBufferTraps) {
    // With index 0 selecting a null buffer, the size field is at address 12, inside page zero.
    wr32(frame_push_buffer_0, 0);
    wr32(pb_index, 0);
    EXPECT_PAGE_ZERO_TRAP(run());
}

// --- the clear ------------------------------------------------------------------

TEST_F(FrameCycle, ClearTakesTheLowByteOfEachChannel) {
    FakeFn clear(kClear, 24);
    const struct {
        uint32_t r, g, b, colour;
    } cases[] = {
        {0x20, 0x40, 0x60, 0xFF204060}, {0xFF, 0, 0, 0xFFFF0000}, {0, 0xFF, 0, 0xFF00FF00},
        {0, 0, 0xFF, 0xFF0000FF},       {0xAB01, 0xCD02, 0xEF03, 0xFF010203},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        clear.calls.clear();
        GuestCall(0x000E0370).args({c.r, c.g, c.b}).pops(0).result(Result::None).run();
        ASSERT_EQ(clear.calls.size(), 1u);
        // The colour is 0xFF in the top byte, then the low bytes of red, green and blue: 0xAB01,
        // 0xCD02, 0xEF03 become 0xFF010203. The high bytes must be dropped, or they would spill
        // into the neighbouring channel.
        const std::vector<uint32_t> want = {0, 0, 0xF3, c.colour, 0, 0};
        EXPECT_EQ(clear.calls[0].args, want);
    }
}

// --- the frame wait ---------------------------------------------------------------

TEST_F(FrameCycle, FrameWaitAsATable) {
    CallOrder order;
    fake_markers(order);
    FakeFn& stop = order.fake(kTimer2Stop, 0);
    FakeFn& start = order.fake(kTimer2Start, 0);
    std::vector<uint32_t> levels;
    // Looks at the guarded frame while the guest is inside it: the word at g_fs_base points to the
    // newest record, whose word at offset 8 is the try level. After the return the record is gone.
    stop.body([&levels](const FakeCall&) { levels.push_back(rd32(rd32(g_fs_base) + 8)); });
    FakeFn sleep(kSleep, 4);
    // A sleep: the processor finishes its frame first, then the blanks come.
    sleep.body([](const FakeCall&) {
        if (rd8(gpu_frame_busy))
            wr8(gpu_frame_busy, 0);
        else
            wr32(vblank_count, rd32(vblank_count) + 1);
    });
    // With the wait on, the code first waits for busy to clear, then for one blank, or two at half
    // rate, and sets the count back to 0. Busy with count 0 at full rate thus takes two sleeps,
    // one in each loop. With the wait off, in any nonzero form, busy and count stay as they were.
    const struct {
        uint32_t off;
        uint8_t half, busy;
        uint32_t count, count_after;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {0, 0, 0, 0, 0, {0x000E0177}},
        {0, 0, 0, 1, 0, {}},
        {0, 0, 0, 2, 0, {}},
        {0, 1, 0, 0, 0, {0x000E015C, 0x000E015C}},
        {0, 1, 0, 1, 0, {0x000E015C}},
        {0, 1, 0, 2, 0, {}},
        {0, 0, 1, 0, 0, {0x000E012B, 0x000E0177}},
        {0, 1, 1, 2, 0, {0x000E012B}},
        {0, 0x80, 0, 1, 0, {0x000E015C}},  // any nonzero byte is half rate
        {1, 0, 1, 0, 0, {}},
        {1, 1, 0, 1, 1, {}},
        {1, 0, 0, 2, 2, {}},
        {0x80000000, 1, 1, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "off " << c.off << " half " << int(c.half) << " busy " << int(c.busy)
                                        << " count " << c.count);
        // The logs are emptied per case, since the checks below compare complete lists and counts.
        order.clear();
        sleep.calls.clear();
        levels.clear();
        wr32(frame_wait_off, c.off);
        wr8(half_rate_on, c.half);
        wr8(gpu_frame_busy, c.busy);
        wr32(vblank_count, c.count);
        wr8(frame_waited, 0);
        const uint32_t chain = rd32(g_fs_base);
        GuestCall(kFrameWait).pops(0).result(Result::None).run();
        // Checks which loop slept and not just how often: 0x000E012B belongs to the busy wait,
        // 0x000E015C to half rate and 0x000E0177 to full rate.
        EXPECT_EQ(ras(sleep), c.sleeps);
        for (const FakeCall& s : sleep.calls) EXPECT_EQ(s.arg(0), 0u);
        EXPECT_EQ(rd32(vblank_count), c.count_after);
        EXPECT_EQ(rd8(gpu_frame_busy), c.off ? c.busy : 0u);
        EXPECT_EQ(rd8(frame_waited), 1u);
        EXPECT_EQ(rd32(g_fs_base), chain) << "the guarded frame unlinked";
        std::vector<uint32_t> want = {kMarkerEnter, kMarker, kTimer2Stop};
        // The second numbered marker belongs to the waiting path and is absent when the wait is
        // off; the timer is stopped and started again on both paths.
        if (c.off == 0) want.push_back(kMarker);
        want.push_back(kTimer2Start);
        want.push_back(kMarkerLeave);
        EXPECT_EQ(order.addresses(), want);
        ASSERT_EQ(levels.size(), 1u);
        EXPECT_EQ(levels[0], 0u) << "try level 0 around the waits";
        EXPECT_EQ(start.count(), 1u);
    }
}

TEST_F(FrameCycle, FrameWaitRunsUnderItsGuardedFrame) {
    CallOrder order;
    FakeFn& marker = order.fake(kMarker, 0).args(1);
    order.fake(kMarkerEnter, 0);
    std::vector<uint32_t> head_at_leave;
    // The record has to be read from inside the closing marker, because it is unlinked before the
    // function returns.
    order.fake(kMarkerLeave, 0, 0, [&head_at_leave](const FakeCall&) {
        const uint32_t r = rd32(g_fs_base);
        head_at_leave = {rd32(r + 4), rd32(r + 8)};
    });
    order.fake(kTimer2Stop, 0);
    order.fake(kTimer2Start, 0);
    // One blank has already passed, so the full-rate wait is satisfied at once and the test needs
    // no fake for the sleep.
    wr32(vblank_count, 1);
    GuestCall(kFrameWait).pops(0).result(Result::None).run();
    ASSERT_EQ(head_at_leave.size(), 2u);
    EXPECT_EQ(head_at_leave[0], 0x001085E8u) << "the handler table";
    EXPECT_EQ(head_at_leave[1], 0xFFFFFFFFu) << "try level -1 before the closing marker";
    ASSERT_EQ(marker.calls.size(), 2u);
    // Marker 18 comes first, and 19 follows on the waiting path.
    EXPECT_EQ(marker.calls[0].arg(0), 18u);
    EXPECT_EQ(marker.calls[1].arg(0), 19u);
}

// --- the frame end and the buffer swap ----------------------------------------

class FrameEndTest : public FrameCycle {
protected:
    void SetUp() override {
        FrameCycle::SetUp();
        plant_frame_push_buffers();
        // Has to exist before the fakes are made. The raw pointers below refer to fakes obtained
        // from it, so they are good for as long as order_ is.
        order_ = std::make_unique<CallOrder>();
        // An answer easy to recognise, so that a frame end returning it in eax can be traced to
        // the closing marker.
        marker_ = &fake_markers(*order_, 0x5EED0001);
        present_ = &order_->fake(kPresent, 4);
        callback_ = &order_->fake(kWriteCallback, 12);
        run_ = &order_->fake(kRunPush, 8);
        kick_ = &order_->fake(kKick, 0);
        begin_ = &order_->fake(kBeginPush, 4);
    }
    std::unique_ptr<CallOrder> order_;
    FakeFn *marker_ = nullptr, *present_ = nullptr, *callback_ = nullptr, *run_ = nullptr, *kick_ = nullptr, *begin_ = nullptr;
};

TEST_F(FrameEndTest, PresentsRunsTheRecordedBufferAndBeginsTheOther) {
    // The push buffer index and the surface index are varied separately, which shows that each
    // toggles by itself. Skip at 0x80 shows that a nonzero value other than 1 also suppresses the
    // run.
    const struct {
        uint8_t skip;
        uint32_t index, buffer_index;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0x80, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "skip " << int(c.skip) << " pb " << c.index << " buffer " << c.buffer_index);
        order_->clear();
        wr8(pb_run_skip, c.skip);
        wr32(pb_index, c.index);
        wr32(BufferIndex, c.buffer_index);
        const GuestCallResult r = GuestCall(kFrameEnd).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0x5EED0001u) << "the closing marker's answer";
        std::vector<uint32_t> want = {kMarkerEnter, kMarker, kPresent, kWriteCallback};
        if (c.skip == 0) want.push_back(kRunPush);
        for (uint32_t a : {kWriteCallback, kKick, kBeginPush, kMarkerLeave}) want.push_back(a);
        EXPECT_EQ(order_->addresses(), want);
        EXPECT_EQ(present_->calls.at(0).arg(0), 0u);
        ASSERT_EQ(callback_->calls.size(), 2u);
        // Context 0 goes in before the recorded buffer is run and context 1 after it. These are
        // the values on which the push buffer callback sets and clears gpu_frame_busy, so the pair
        // brackets the processor's work on the frame.
        EXPECT_EQ(callback_->calls[0].args, (std::vector<uint32_t>{1, kPushBufferCallback, 0}));
        EXPECT_EQ(callback_->calls[1].args, (std::vector<uint32_t>{1, kPushBufferCallback, 1}));
        if (c.skip == 0) {
            EXPECT_EQ(run_->calls.at(0).args, (std::vector<uint32_t>{buffers_[c.index], 0}));
        } else {
            EXPECT_TRUE(run_->calls.empty());
        }
        // Recording goes on in the other buffer, since the one just handed over may still be in
        // use by the processor.
        EXPECT_EQ(begin_->calls.at(0).arg(0), buffers_[1 - c.index]);
        EXPECT_EQ(rd32(pb_index), 1 - c.index);
        EXPECT_EQ(rd32(BufferIndex), 1 - c.buffer_index);
        // The skip holds for one frame end: it is cleared here whether or not it was set.
        EXPECT_EQ(rd8(pb_run_skip), 0u);
    }
}

TEST_F(FrameEndTest, MarkerNineteenAtTheStart) {
    GuestCall(kFrameEnd).pops(0).result(Result::Eax).run();
    ASSERT_EQ(marker_->calls.size(), 1u);
    EXPECT_EQ(marker_->calls[0].arg(0), 19u);
}

// The swap is the present call followed by a toggle of BufferIndex. It returns with the new index
// in eax and the old one in ecx.
TEST_F(FrameEndTest, BufferSwapPresentsAndToggles) {
    for (uint32_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        order_->clear();
        wr32(BufferIndex, index);
        const GuestCallResult r = GuestCall(0x000E01C0).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, 1 - index);
        EXPECT_EQ(r.ecx, index);
        EXPECT_EQ(rd32(BufferIndex), 1 - index);
        EXPECT_EQ(order_->addresses(), std::vector<uint32_t>{kPresent});
        EXPECT_EQ(present_->calls.at(0).arg(0), 0u);
    }
}

// --- the synchronising reset -------------------------------------------------------

TEST_F(FrameEndTest, ResetWaitsClearsBothSurfacesAndSkipsTheOldBuffer) {
    FakeFn& clear = order_->fake(kClear, 24);
    FakeFn& texture = order_->fake(kSetTexture, 8);
    FakeFn& stream = order_->fake(kSetStream, 12);
    FakeFn& indices = order_->fake(kSetIndices, 8);
    std::vector<uint32_t> index_at_clear;
    // Notes the surface index at the time of each clear, as the index is back at its old value
    // once the reset returns and would no longer show that both were reached.
    clear.body([&index_at_clear](const FakeCall&) { index_at_clear.push_back(rd32(BufferIndex)); });
    FakeFn sleep(kSleep, 4);
    // The processor reaches the callback during the third sleep.
    int sleeps = 0;
    // The first two sleeps leave context 1, which must not end the wait; the third writes 2, the
    // context the reset passed along with its callback. This gives exactly three sleeps.
    sleep.body([&sleeps](const FakeCall&) { wr32(pb_callback_context, ++sleeps == 3 ? 2 : 1); });
    for (uint32_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        order_->clear();
        sleep.calls.clear();
        sleeps = 0;
        index_at_clear.clear();
        // Sets the word back, as the previous round left a 2 in it and the wait would otherwise be
        // over before it began.
        wr32(pb_callback_context, 0);
        wr32(BufferIndex, index);
        wr8(pb_run_skip, 0);
        GuestCall(kReset).pops(0).result(Result::None).run();
        EXPECT_EQ(ras(sleep), (std::vector<uint32_t>{0x000E08F7, 0x000E08F7, 0x000E08F7}));
        // The wait comes before the clears. Each clear is followed by a present, which moves on to
        // the other surface, and then the four texture stages, the stream and the indices are
        // unbound.
        const std::vector<uint32_t> want = {kWriteCallback, kKick, kClear, kPresent, kClear, kPresent, kSetTexture,
                                            kSetTexture, kSetTexture, kSetTexture, kSetStream, kSetIndices};
        EXPECT_EQ(order_->addresses(), want);
        EXPECT_EQ(callback_->calls.at(0).args, (std::vector<uint32_t>{1, kPushBufferCallback, 2}));
        ASSERT_EQ(clear.calls.size(), 2u);
        for (const FakeCall& c : clear.calls) EXPECT_EQ(c.args, (std::vector<uint32_t>{0, 0, 0xF3, 0xFF000000, 0, 0}));
        EXPECT_EQ(index_at_clear, (std::vector<uint32_t>{index, 1 - index})) << "both surfaces";
        // Two presents toggle the index twice, so it ends where it started.
        EXPECT_EQ(rd32(BufferIndex), index);
        for (uint32_t s = 0; s < 4; s++) EXPECT_EQ(texture.calls.at(s).args, (std::vector<uint32_t>{s, 0}));
        EXPECT_EQ(stream.calls.at(0).args, (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(indices.calls.at(0).args, (std::vector<uint32_t>{0, 0}));
        EXPECT_EQ(rd8(pb_run_skip), 1u);
    }

    // The next frame end presents and inserts both callbacks but does not run
    // the buffer recorded before the reset.
    order_->clear();
    // Uses the state left by the last round of the loop, with pb_run_skip at 1.
    GuestCall(kFrameEnd).pops(0).result(Result::Eax).run();
    EXPECT_TRUE(run_->calls.empty());
    EXPECT_EQ(callback_->calls.size(), 2u);
    EXPECT_EQ(present_->calls.size(), 1u);
    EXPECT_EQ(rd8(pb_run_skip), 0u);
}

TEST_F(FrameEndTest, ResetDoesNotSleepWhenTheCallbackHasAlreadyRun) {
    order_->fake(kClear, 24);
    order_->fake(kSetTexture, 8);
    order_->fake(kSetStream, 12);
    order_->fake(kSetIndices, 8);
    // Writes the inserted context, 2, during the insertion itself. The wait must therefore test
    // the word before its first sleep, and nothing may set the word back after the callback has
    // been inserted.
    callback_->body([](const FakeCall& c) { wr32(pb_callback_context, c.arg(2)); });  // run at once
    FakeFn sleep(kSleep, 4);
    GuestCall(kReset).pops(0).result(Result::None).run();
    EXPECT_EQ(sleep.calls.size(), 0u);
    EXPECT_EQ(rd8(pb_run_skip), 1u);
}

// --- the debug values --------------------------------------------------------------------

TEST_F(FrameCycle, PublishesTheFrameSettings) {
    CallOrder order;
    FakeFn& integer = order.fake(0x000E4D70, 0).args(7);
    FakeFn& flag = order.fake(0x000E4E00, 0).args(2);
    FakeFn& value = order.fake(0x000E4DC0, 0).args(5);
    GuestCall(0x000E03B0).pops(0).result(Result::None).run();
    EXPECT_EQ(order.addresses(),
              (std::vector<uint32_t>{0x000E4D70, 0x000E4E00, 0x000E4DC0, 0x000E4DC0, 0x000E4DC0, 0x000E4DC0}));
    // The arguments are pinned word for word, the addresses of the names and variables included.
    EXPECT_EQ(integer.calls.at(0).args, (std::vector<uint32_t>{0x0017BF18, 0x004B75F4, 0, 1, 1, 0x0017BF30, 7}));
    EXPECT_EQ(flag.calls.at(0).args, (std::vector<uint32_t>{0x0017BF00, 0x004B75F1}));
    // The last three words of each row are floats as bit patterns: -1, 10 and about 0.033 in the
    // first row, -1, 2 and about 0.033 in the next two, and -3, 3 and about 0.1 in the last.
    const std::vector<std::vector<uint32_t>> floats = {
        {0x0017BEE8, 0x001BB39C, 0xBF800000, 0x41200000, 0x3D072B02},
        {0x0017BECC, 0x001BB398, 0xBF800000, 0x40000000, 0x3D072B02},
        {0x0017BEB0, 0x001BB394, 0xBF800000, 0x40000000, 0x3D072B02},
        {0x0017BE90, 0x001BB3AC, 0xC0400000, 0x40400000, 0x3DCCCCCD},
    };
    ASSERT_EQ(value.calls.size(), 4u);
    for (size_t k = 0; k < 4; k++) EXPECT_EQ(value.calls[k].args, floats[k]) << k;
}

}  // namespace
