// The overlap tail store against a reference that follows the two regions
// value by value (single-precision products, the guest rounding, the 17-bit
// clamp), read back through the tail format: the block's own case, both
// channels interleaved, clamped values, skipped regions, counts that end
// inside a sign word, the rounding control and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "codec_bench.h"
#include "overlap_reference.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// The filler for both stores. A word that still holds it after a call was not written, which is
// how the tests find where the routine stopped.
const uint16_t kUntouched = 0xA5A5;

// Each test plants a channel, sets its limits, runs the store and compares `read_back` with
// `reference`. The limits must be set again before a further store on the same record, because the
// routine moves the output position it started from.
class OverlapTail : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        const uint32_t cell = make(Format{});
        ASSERT_NE(cell, 0u);
        c = codec_of(cell);
        // Room for 2048 low parts of 16 bits and 160 sign words for each of two channels, plus 64
        // bytes beyond them that keep the filler.
        tails = heap(2 * 2 * 2048 + 64);
        signs = heap(2 * 2 * 160 + 64);
        for (uint32_t i = 0; i < 2 * 2048 + 32; i++) wr16(tails + 2 * i, kUntouched);
        for (uint32_t i = 0; i < 2 * 160 + 32; i++) wr16(signs + 2 * i, kUntouched);
    }
    // The host's copy of one channel's input, kept so that `reference` can compute from the same
    // values the guest reads, with the guest addresses `plant` chose for its output.
    struct Channel {
        std::vector<float> window, signal;
        uint32_t signal_at;  // index of the signal pointer
        uint32_t rec, tail_start, sign_base;
    };
    // A channel's window table and signal in guest memory, its record pointing in.
    void plant(Channel& k, uint32_t n) {
        k.rec = rd32(c + cs::kChannels) + 112 * n;
        const uint32_t w = heap(4 * static_cast<uint32_t>(k.window.size()) + 16);
        const uint32_t s = heap(4 * static_cast<uint32_t>(k.signal.size()) + 16);
        for (size_t i = 0; i < k.window.size(); i++) wrf(w + 4 * static_cast<uint32_t>(i), k.window[i]);
        for (size_t i = 0; i < k.signal.size(); i++) wrf(s + 4 * static_cast<uint32_t>(i), k.signal[i]);
        // The window is read backwards with the decrement first, so the pointer starts one past
        // its last value. It lives in the codec state and not in the record, so planting a second
        // channel replaces the first one's window.
        wr32(c + cs::kFallWinPtr, w + 4 * static_cast<uint32_t>(k.window.size()));
        wr32(k.rec + ch::kSignalPtr, s + 4 * k.signal_at);
        // The low parts of the channels alternate word by word, while each channel has its own run
        // of 160 sign words.
        k.tail_start = tails + 2 * n;
        k.sign_base = signs + 2 * 160 * n;
        wr32(k.rec + ch::kTailStart, k.tail_start);
        wr32(k.rec + ch::kSignBase, k.sign_base);
    }
    // The phase end and the tail end belong to the codec and hold for both channels; only the
    // output position is the record's own.
    void limits(uint32_t channels, int32_t phase1, int32_t out_pos, int32_t tail_end, uint32_t rec) {
        wr16(c + cs::kChannelCount, static_cast<uint16_t>(channels));
        wr32(c + cs::kPhase1End, static_cast<uint32_t>(phase1));
        wr32(c + cs::kTailEnd, static_cast<uint32_t>(tail_end));
        wr16(rec + ch::kOutPos, static_cast<uint16_t>(out_pos));
    }
    uint32_t store(uint32_t rec) {
        return GuestCall(0x0015541B).args({c, rec}).pops(8).result(Result::Eax).run().eax;
    }
    // The values the two regions produce, in order.
    static std::vector<int32_t> reference(const Channel& k, int32_t phase1, int32_t out_pos, int32_t tail_end) {
        // Region 1 gives 3 * phase1 - out_pos values, reading window and signal backwards. Region
        // 2 goes on to tail_end with the window still falling, but the signal turns round and is
        // read forwards from where region 1 stopped, negated. Region 1 does not look at tail_end,
        // so it can run past it and leave region 2 empty.
        std::vector<int32_t> v;
        size_t w = k.window.size(), s = k.signal_at;
        int32_t p = out_pos;
        for (int32_t n = 0; n < 3 * phase1 - out_pos; n++, p++)
            v.push_back(clamp17(x87_int(static_cast<float>(static_cast<double>(k.window[--w]) *
                                                          static_cast<double>(k.signal[--s])))));
        for (; p < tail_end; p++)
            v.push_back(clamp17(x87_int(static_cast<float>(static_cast<double>(k.signal[s++]) *
                                                          -static_cast<double>(k.window[--w])))));
        return v;
    }
    // Value j as the tail format holds it.
    int32_t read_back(const Channel& k, uint32_t j, uint32_t channels) const {
        // A value is 17 bits wide: the low 16 in the tail word and the sign in a bit of its own,
        // the first value in bit 15. Low part 0xFFFF reads as 65535 with the sign clear and as -1
        // with it set.
        const uint32_t low = rd16(k.tail_start + 2 * j * channels);
        const uint32_t sign = (rd16(k.sign_base + 2 * (j / 16)) >> (15 - j % 16)) & 1;
        return static_cast<int32_t>(low) - (sign ? 65536 : 0);
    }
    // A window rising from near 0 to near 1 over `length` values, and a signal twice as long whose
    // swing grows with the index, so that signs mix and a large scale reaches the clamp.
    static Channel ramp(uint32_t length, uint32_t signal_at, float scale) {
        Channel k;
        for (uint32_t i = 0; i < length; i++)
            k.window.push_back(static_cast<float>(std::sin(3.14159265358979 * (i + 0.5) / (2.0 * length))));
        for (uint32_t i = 0; i < 2 * length; i++)
            k.signal.push_back(scale * static_cast<float>(std::cos(0.37 * i) * (1.0 + 0.01 * i)) - 0.3f);
        k.signal_at = signal_at;
        return k;
    }
    uint32_t c = 0, tails = 0, signs = 0;
};

TEST_F(OverlapTail, ABlocksThirdAndFourthQuartersAreStored) {
    Channel k = ramp(512, 512, 70000.0f);
    plant(k, 0);
    // Region 1 gives 3 * 256 - 512 = 256 values and region 2 the other 256. The window is used
    // from 511 down to 0, the signal from 511 down to 256 and then from 256 up again.
    limits(1, 256, 512, 1024, k.rec);
    const uint32_t window = rd32(c + cs::kFallWinPtr), signal = rd32(k.rec + ch::kSignalPtr);
    EXPECT_EQ(store(k.rec), 0u);
    const std::vector<int32_t> want = reference(k, 256, 512, 1024);
    ASSERT_EQ(want.size(), 512u);
    for (uint32_t j = 0; j < 512; j++) ASSERT_EQ(read_back(k, j, 1), want[j]) << j;
    EXPECT_EQ(rd16(k.sign_base + 2 * 32), kUntouched);  // 32 sign words
    EXPECT_EQ(rd16(k.tail_start + 2 * 512), kUntouched);
    EXPECT_EQ(rd16(k.rec + ch::kOutPos), 1024u);
    // The pointers stay as the output left them.
    EXPECT_EQ(rd32(c + cs::kFallWinPtr), window);
    EXPECT_EQ(rd32(k.rec + ch::kSignalPtr), signal);
}

TEST_F(OverlapTail, TwoChannelsInterleaveTheirLowPartsAndKeepTheirOwnSignWords) {
    Channel a = ramp(128, 128, 40000.0f), b = ramp(128, 100, -50000.0f);
    plant(a, 0);
    wr32(c + cs::kPhase1End, 64);
    limits(2, 64, 128, 256, a.rec);
    EXPECT_EQ(store(a.rec), 0u);
    // Planted only after the first channel's store, since this moves the window pointer both
    // channels share.
    plant(b, 1);
    limits(2, 64, 128, 256, b.rec);
    EXPECT_EQ(store(b.rec), 0u);
    EXPECT_EQ(b.tail_start, a.tail_start + 2);
    const std::vector<int32_t> wa = reference(a, 64, 128, 256), wb = reference(b, 64, 128, 256);
    for (uint32_t j = 0; j < 128; j++) {
        ASSERT_EQ(read_back(a, j, 2), wa[j]) << j;
        ASSERT_EQ(read_back(b, j, 2), wb[j]) << j;
    }
    // 128 values fill eight sign words, so the ninth, 16 bytes on, keeps the filler.
    EXPECT_EQ(rd16(a.sign_base + 16), kUntouched);
    EXPECT_EQ(rd16(b.sign_base + 16), kUntouched);
}

TEST_F(OverlapTail, ValuesAreClampedTo17Bits) {
    // Region 1 reads both tables backwards: value j is window[15 - j] * signal[15 - j].
    Channel k;
    k.window.assign(16, 1.0f);
    const float above_one = 1.0f + std::ldexp(1.0f, -23), almost = 2.5f - std::ldexp(1.0f, -22);
    const std::vector<float> values = {-70000.4f, 70000.0f, -1.0f, 65535.0f, 65536.0f, -65536.0f, -65537.0f, 0.0f,
                                       -0.0f,      0.4f,     -0.6f, 1.5f,     2.5f,     -2.5f,     3.5f,     0.0f};
    // Reversed, so that the backward reading yields the values in the order listed.
    k.signal.assign(values.rbegin(), values.rend());
    // The exact product lies just above 2.5 and would round to 3 if converted directly. In single
    // precision it becomes 2.5, and the tie then goes to the even 2.
    k.window[0] = above_one;  // the last value: float(1 + 2^-23) * (2.5 - 2^-22) rounds to 2.5 first
    k.signal[0] = almost;
    k.signal_at = 16;
    plant(k, 0);
    // Region 1 covers all 16 values (3 * 8 - 8) and already passes the tail end, so region 2 adds
    // nothing.
    limits(1, 8, 8, 16, k.rec);
    EXPECT_EQ(store(k.rec), 0u);
    const std::vector<int32_t> want = {-65536, 65535, -1, 65535, 65535, -65536, -65536, 0,
                                       0,      0,     -1, 2,     2,     -2,     4,      2};
    for (uint32_t j = 0; j < 16; j++) EXPECT_EQ(read_back(k, j, 1), want[j]) << j;
    EXPECT_EQ(rd16(k.tail_start + 0), 0x0000u);
    EXPECT_EQ(rd16(k.tail_start + 2), 0xFFFFu);
    EXPECT_EQ(rd16(k.tail_start + 4), 0xFFFFu);
    EXPECT_EQ(rd16(k.sign_base) >> 13, 0b101u);  // signs of -65536, 65535, -1
}

TEST_F(OverlapTail, TheGuestRoundingControlAndNaN) {
    Channel k;
    k.window.assign(4, 1.0f);
    k.signal = {std::numeric_limits<float>::quiet_NaN(), -2.5f, 2.7f, -2.7f};  // read from the end
    k.signal_at = 4;
    plant(k, 0);
    struct Case {
        uint16_t control;
        int32_t v[4];
    };
    // Stored in the order -2.7, 2.7, -2.5, NaN.
    const Case cases[] = {{0x027F, {-3, 3, -2, -65536}},
                          {0x067F, {-3, 2, -3, -65536}},
                          {0x0A7F, {-2, 3, -2, -65536}},
                          {0x0E7F, {-2, 2, -2, -65536}}};
    const uint16_t saved = g_fp_control_word;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.control);
        // Restores the output position the previous store advanced; the planted pointers can be
        // used again as they are.
        limits(1, 2, 2, 4, k.rec);
        g_fp_control_word = t.control;
        store(k.rec);
        // Put back before the checks, so the changed rounding covers the store alone.
        g_fp_control_word = saved;
        for (uint32_t j = 0; j < 4; j++) EXPECT_EQ(read_back(k, j, 1), t.v[j]) << j;
    }
}

TEST_F(OverlapTail, RegionsOutsideTheirLimitsAreSkipped) {
    struct Case {
        int32_t phase1, out_pos, tail_end;
        uint32_t values;
        // The position after the call is where the regions really stopped: 192 when region 1 runs
        // one value past a tail end of 191.
        int32_t out_after;
    };
    const Case cases[] = {
        {64, 192, 256, 64, 256},   // region 1 empty at 3 * phase 1 end
        {64, 191, 256, 65, 256},   // one value of region 1
        {64, 200, 256, 56, 256},   // past it
        {64, 128, 192, 64, 192},   // region 2 empty after region 1
        {64, 128, 191, 64, 192},   // region 2 already passed
        {64, 300, 256, 0, 300},    // both skipped: only out_pos written, as it was
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.out_pos);
        // Refilled for each case, as a longer case before would leave its values where a shorter
        // one must show the filler: 65 values are followed by 56.
        for (uint32_t i = 0; i < 2 * 2048 + 32; i++) wr16(tails + 2 * i, kUntouched);
        for (uint32_t i = 0; i < 2 * 160 + 32; i++) wr16(signs + 2 * i, kUntouched);
        Channel k = ramp(128, 128, 30000.0f);
        plant(k, 0);
        limits(1, t.phase1, t.out_pos, t.tail_end, k.rec);
        EXPECT_EQ(store(k.rec), 0u);
        const std::vector<int32_t> want = reference(k, t.phase1, t.out_pos, t.tail_end);
        ASSERT_EQ(want.size(), t.values);
        // Only the low 16 bits are compared here, without the sign words.
        for (uint32_t j = 0; j < t.values; j++) ASSERT_EQ(static_cast<int16_t>(rd16(k.tail_start + 2 * j)),
                                                          static_cast<int16_t>(want[j])) << j;
        EXPECT_EQ(rd16(k.tail_start + 2 * t.values), kUntouched);
        if (t.values == 0) { EXPECT_EQ(rd16(k.sign_base), kUntouched); }
        EXPECT_EQ(static_cast<int16_t>(rd16(k.rec + ch::kOutPos)), t.out_after);
    }
}

TEST_F(OverlapTail, ACountEndingInsideASignWordWritesItsLastGroup) {
    struct Case {
        const char* what;
        int32_t phase1, out_pos, tail_end;
    };
    // Both cases give 20 values, each from a single region: 3 * 16 - 28 = 20 with region 2 empty,
    // and 50 - 30 = 20 with region 1 empty at 3 * 10.
    const Case cases[] = {{"region 1", 16, 28, 48}, {"region 2", 10, 30, 50}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        for (uint32_t i = 0; i < 2 * 160 + 32; i++) wr16(signs + 2 * i, kUntouched);
        Channel k = ramp(64, 40, -20000.0f);
        plant(k, 0);
        limits(1, t.phase1, t.out_pos, t.tail_end, k.rec);
        EXPECT_EQ(store(k.rec), 0u);
        const std::vector<int32_t> want = reference(k, t.phase1, t.out_pos, t.tail_end);
        ASSERT_EQ(want.size(), 20u);
        for (uint32_t j = 0; j < 20; j++) EXPECT_EQ(read_back(k, j, 1), want[j]) << j;
        uint32_t first = 0, last = 0, negatives = 0;
        for (uint32_t j = 0; j < 20; j++) {
            if (want[j] >= 0) continue;
            negatives++;
            if (j < 16) first |= 1u << (15 - j);
            else last |= 1u << (31 - j);
        }
        // Both signs must occur, otherwise sign words of all zeros or all ones could pass.
        EXPECT_GT(negatives, 0u);
        EXPECT_LT(negatives, 20u);
        EXPECT_EQ(rd16(k.sign_base), first);
        EXPECT_EQ(rd16(k.sign_base + 2), last);  // values 16..19 in bits 15..12, the rest 0
        EXPECT_EQ(rd16(k.sign_base + 4), kUntouched);
    }
}

}  // namespace
