// A track voice's pitch, volume and filter, and the filter's two curves over
// planted constants of the image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/guest_args.h"
#include "runtime/guest_math.h"
#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The tests run the routines that send a track's pitch, volume and filter to its voice, and
// compare what the faked receivers got with fixed rows or with curves recomputed here. The sound
// at kSound points to its record, the track to its voice and the voice to a buffer or a stream;
// pitch and volume add a record field to a track field. The curves' constants are planted in the
// guest image from the same C++ constants the expected values use, so the two sides must change
// together. A track without a voice sends nothing.
const uint32_t kRuntime = 0x00350000, kInstance = 0x00139F74;
const uint32_t kSound = 0x00354000, kRecord = 0x00353800, kTrack = 0x00355000;
const uint32_t kVoice = 0x00357000, kBuffer = 0x00357200, kStream = 0x00357300;
// The curves' constants, planted with values of their own.
const float kLower = -3.0f, kUpper = 7000.0f, kScale1 = 0.00025f, kScale2 = 1.5f, kLimit = 300.0f;
const double kOut1 = 1234.5, kBase = 1.0625, kExponentScale = 0.75, kOut2 = 37.25;

class VoiceParameters : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        wr32(kSound + 4, kRecord);
        // Record and track start as zeros, so a sum contains just the fields a test writes.
        for (uint32_t k = 0; k < 20; k += 4) wr32(kRecord + k, 0);
        for (uint32_t k = 0; k < 88; k += 4) wr32(kTrack + k, 0);
        wr32(kTrack + 4, kVoice);
        wr32(kVoice + 28, kBuffer);
        // Buffer and stream are both set, and the buffer then takes the call; a test selects the
        // stream by clearing +28 alone.
        wr32(kVoice + 32, kStream);
        // Most of these constants lie side by side, so the width matters: the double at 0x00185260
        // ends exactly where the float at 0x00185268 begins, and a wrong one would overwrite its
        // neighbour.
        ImagePlanter()
            .f32(0x00171080, kLower)
            .f32(0x0018526C, kUpper)
            .f32(0x0017D3D0, kScale1)
            .f32(0x00185268, kScale2)
            .f64(0x00185260, kOut1)
            .f32(0x00185280, kLimit)
            .f64(0x0018AC70, kBase)
            .f64(0x00185278, kExponentScale)
            .f64(0x00185270, kOut2);
    }
    // The float travels as its bit pattern in one stack word; a numeric conversion would change
    // the input.
    static uint32_t first(float x) {
        return GuestCall(0x00139E98).args({vavodo_bits(x)}).pops(4).result(Result::Eax).run().eax;
    }
    static uint32_t second(int32_t n) {
        return GuestCall(0x00139EF2).args({static_cast<uint32_t>(n)}).pops(4).result(Result::Eax).run().eax;
    }
    // The runtime's truncation: NaN and out-of-range values give the integer
    // indefinite, whose low 32 bits are 0.
    static uint32_t truncated(double r) {
        // Written as a negated range so that NaN, for which both comparisons are false, also ends
        // here. The bounds lie just inside the 64-bit integer range, which keeps the cast below
        // defined.
        if (!(r > -9.2e18 && r < 9.2e18)) return 0;
        // Going through 64 bits keeps the low 32 bits of a negative value: -1.5 gives 0xFFFFFFFF.
        return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(r)));
    }
    // The curves as written, from the planted constants.
    static uint32_t first_expected(float x) {
        const double y = static_cast<double>(kScale1) * (static_cast<double>(kScale2) * x);
        // The factor is ln 2, which turns the base-2 logarithm into a natural one. For x = 1000, y
        // is 0.375, the logarithm about -0.311 and r about -384, which the mask below turns into
        // 0xFE80.
        const double r = kOut1 * (rc_log2(2.0 * rc_sin(y)) * 0.6931471805599453);
        return truncated(r) & 0xFFFF;
    }
    static uint32_t second_expected(int32_t n) {
        double x = n;
        // Not a clamp: an input above the limit is replaced by 22.5, while the limit itself still
        // goes through the curve.
        if (x > kLimit) x = 22.5;
        const double r = kOut2 * rc_pow(kBase, x * kExponentScale);
        const uint32_t v = truncated(r);
        // Held at 0xFFFF, where the first curve keeps its low 16 bits. For n = 120 the exponent is
        // 90 and the result about 8724.
        return v < 0xFFFF ? v : 0xFFFF;
    }
};

TEST_F(VoiceParameters, PitchSumsAreClampedAndGoToTheBufferOrStream) {
    struct Row {
        int16_t offset, base;
        int32_t sent;
    };
    // The sum is held to -32767..8191 and must be formed wider than 16 bits: -20000 - 20000 is
    // -40000, which would wrap to 25536 and come out as 8191 instead of -32767.
    const Row rows[] = {{-20000, -20000, -32767}, {-32766, 0, -32766}, {-32767, 0, -32767}, {-32768, 0, -32767},
                        {4000, 5000, 8191},       {8191, 0, 8191},     {8192, 0, 8191},     {-100, 30, -70}};
    for (bool stream : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(r.offset) + " + " + std::to_string(r.base));
            wr32(kVoice + 28, stream ? 0 : kBuffer);
            wr16(kTrack + 28, static_cast<uint16_t>(r.offset));
            wr16(kRecord + 6, static_cast<uint16_t>(r.base));
            FakeFn buffer(0x00129EED, 8), on_stream(0x0012A106, 8);
            buffer.returns_eax(0x11);
            on_stream.returns_eax(0x22);
            EXPECT_EQ(GuestCall(0x0013886D).ecx(kSound).args({kTrack}).pops(4).result(Result::Eax).run().eax,
                      stream ? 0x22u : 0x11u);
            FakeFn& used = stream ? on_stream : buffer;
            ASSERT_EQ(used.calls.size(), 1u);
            EXPECT_EQ(used.calls[0].arg(0), stream ? kStream : kBuffer);
            // The receiver gets the value sign-extended to 32 bits, so -70 arrives as 0xFFFFFFBA.
            EXPECT_EQ(used.calls[0].arg(1), static_cast<uint32_t>(r.sent));
            EXPECT_EQ((stream ? buffer : on_stream).calls.size(), 0u);
        }
    }
    wr32(kTrack + 4, 0);
    FakeFn buffer(0x00129EED, 8);
    EXPECT_EQ(GuestCall(0x0013886D).ecx(kSound).args({kTrack}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(buffer.calls.size(), 0u);
}

// Volume: category level + track offset - 16 x attenuation, plus category
// 255's for any other category, limited to [-10000, 0].
TEST_F(VoiceParameters, VolumeSumsTheCategoriesAndIsLimited) {
    struct Row {
        uint8_t category;
        int32_t level, master;
        int16_t offset;
        uint16_t levels;
        int32_t sent;
    };
    // The attenuation is the low nine bits of the levels word: 0x01FF is 511, times 16 is 8176,
    // and 0xFE02 leaves 2, so -500 - 32 = -532. The second row adds up as -100 - 200 - 50 - 16 =
    // -366. The rows at -9999 and -10000 sit on either side of the lower limit.
    const Row rows[] = {
        {3, 200, 50, 50, 0x0000, 0},           // +300
        {3, -100, -200, -50, 0x0001, -366},
        {3, -12000, 0, 0, 0x0000, -10000},
        {3, -9000, -900, -99, 0x0000, -9999},
        {3, -9000, -900, -100, 0x0000, -10000},
        {255, 0, -500, 0, 0xFE02, -532},       // 255 counted once; the send bits ignored
        {0, 0, 0, 0, 0x01FF, -8176},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.category) + " " + std::to_string(r.level));
        wr8(kRecord + 10, r.category);
        wr16(kRecord + 4, r.levels);
        wr16(kTrack + 30, static_cast<uint16_t>(r.offset));
        FakeFn level(0x001355C3, 8), set(0x00136EF4, 4);
        // The level comes back through the pointer in the second argument; eax is set to 0 apart
        // from it.
        level.body([&](const FakeCall& c) {
            EXPECT_EQ(c.ecx, kRuntime);
            wr32(c.arg(1), static_cast<uint32_t>(c.arg(0) == 255 ? r.master : r.level));
            g_eax = 0;
        });
        set.returns_eax(0x33);
        EXPECT_EQ(GuestCall(0x001387CE).ecx(kSound).args({kTrack}).pops(4).result(Result::Eax).run().eax, 0x33u);
        ASSERT_EQ(level.calls.size(), r.category == 255 ? 1u : 2u);
        EXPECT_EQ(level.calls[0].arg(0), r.category);
        if (r.category != 255) {
            EXPECT_EQ(level.calls[1].arg(0), 255u);
        }
        ASSERT_EQ(set.calls.size(), 1u);
        // The sum goes to the voice's own volume routine, so the choice between buffer and stream
        // is not made here.
        EXPECT_EQ(set.calls[0].ecx, kVoice);
        EXPECT_EQ(set.calls[0].arg(0), static_cast<uint32_t>(r.sent));
    }
    wr32(kTrack + 4, 0);
    FakeFn level(0x001355C3, 8), set(0x00136EF4, 4);
    GuestCall(0x001387CE).ecx(kSound).args({kTrack}).pops(4).result(Result::Eax).run();
    // Without a voice the category levels are not even asked for.
    EXPECT_EQ(level.calls.size() + set.calls.size(), 0u);
}

TEST_F(VoiceParameters, TheFirstCurve) {
    EXPECT_EQ(first(-3.5f), 0x8000u);
    EXPECT_EQ(first(kUpper + 1.0f), 0u);
    EXPECT_EQ(first(std::nanf("")), 0u) << "NaN is neither below nor above: its conversion keeps no low bits";
    // Both bounds are in the list because they belong to the curve; only values beyond them take
    // the fixed results above.
    for (float x : {kLower, 0.5f, 100.0f, 1000.0f, 2093.0f, kUpper}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(first(x), first_expected(x));
    }
    // Guards the comparison itself: if the expected value were 0 here, the loop could pass on
    // zeros alone.
    EXPECT_NE(first_expected(1000.0f), 0u);
}

TEST_F(VoiceParameters, TheSecondCurve) {
    // 299 and 300 still follow the curve and are held at 0xFFFF; 301 is past the limit, takes 22.5
    // as its input and drops to about 103.
    for (int32_t n : {0, 1, -40, 100, 299, 300}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(second(n), second_expected(n));
    }
    EXPECT_EQ(second(301), truncated(kOut2 * rc_pow(kBase, 22.5 * kExponentScale)));
    EXPECT_EQ(second(0x7FFFFFFF), second(301));
    // A result beyond 0xFFFF is held there; the limit planted high lets it.
    ImagePlanter().f32(0x00185280, 1.0e9f);
    // The exponent is 200 x 0.75 = 150, which gives about 331000, far above 0xFFFF.
    EXPECT_EQ(second(200), 0xFFFFu);
    EXPECT_GT(kOut2 * rc_pow(kBase, 200 * kExponentScale), 65535.0);
}

// The filter record: from the sound record (source 2, the mode byte, the
// curve of the input bits for both pairs with the second value) or from a
// ramp (source 1, each curve twice), to the buffer or the stream.
TEST_F(VoiceParameters, FilterRecordsFromTheRecordAndFromARamp) {
    const uint32_t word = (1000u << 19) | (0x5u << 16) | 0xBEEF;
    // The added 0x8 lands in bit 19, the lowest bit of the input field, so 1000 becomes 1001 while
    // the mode stays 5. The low 16 bits, 0xBEEF, are the second value.
    wr32(kRecord + 16, word | (0x8u << 16));  // the mode is the byte's low three bits; bit 19 the input's
    wr16(kTrack + 26, static_cast<uint16_t>(-2));
    FakeFn buffer(0x00129F41, 8), on_stream(0x0012A115, 8);
    std::vector<uint32_t> record;
    // The record is copied during the call, since its place on the guest stack may be reused once
    // the routine returns.
    auto keep = [&](const FakeCall& c) {
        record.clear();
        for (uint32_t k = 0; k < 24; k += 4) record.push_back(rd32(c.arg(1) + k));
        EXPECT_GT(c.arg(1), c.esp) << "on the guest stack";
    };
    buffer.body(keep);
    on_stream.body(keep);
    // The last argument chooses the origin: 1 takes the sound record, 0 the ramp, whose second
    // input is the middle argument and whose first is the track's field at +26.
    GuestCall(0x001388B9).ecx(kSound).args({kTrack, 0, 1}).pops(12).result(Result::None).run();
    ASSERT_EQ(buffer.calls.size(), 1u);
    EXPECT_EQ(buffer.calls[0].arg(0), kBuffer);
    const uint32_t f = first_expected(1001.0f);
    EXPECT_EQ(record, (std::vector<uint32_t>{2, 5, f, 0xBEEF, f, 0xBEEF}));
    wr32(kVoice + 28, 0);
    GuestCall(0x001388B9).ecx(kSound).args({kTrack, 120, 0}).pops(12).result(Result::None).run();
    ASSERT_EQ(on_stream.calls.size(), 1u);
    EXPECT_EQ(on_stream.calls[0].arg(0), kStream);
    const uint32_t g = first_expected(-2.0f), h = second_expected(120);
    EXPECT_EQ(record, (std::vector<uint32_t>{1, 0, g, h, g, h}));
    // Each curve is run for both pairs.
    FakeFn curve1(0x00139E98, 4), curve2(0x00139EF2, 4);
    // With the curves faked, their inputs show: the ramp value arrives as the integer 7, the
    // track's -2 converted to a float.
    GuestCall(0x001388B9).ecx(kSound).args({kTrack, 7, 0}).pops(12).result(Result::None).run();
    EXPECT_EQ(curve1.calls.size(), 2u);
    ASSERT_EQ(curve2.calls.size(), 2u);
    EXPECT_EQ(curve2.calls[1].arg(0), 7u);
    EXPECT_EQ(curve1.calls[0].arg(0), vavodo_bits(-2.0f));
    // No voice: nothing is sent.
    wr32(kTrack + 4, 0);
    GuestCall(0x001388B9).ecx(kSound).args({kTrack, 7, 1}).pops(12).result(Result::None).run();
    // One buffer call and two stream calls were made before; the total stays at 3 because the last
    // run adds none.
    EXPECT_EQ(buffer.calls.size() + on_stream.calls.size(), 3u);
}

}  // namespace
