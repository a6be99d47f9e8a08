// The codec state record and the gain conversions: creation values field by
// field, releases of a fresh and of a configured record, the aligned blocks,
// the truncating conversion, the four level forms and the band gain.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "codec_bench.h"
#include "runtime/guest_math.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;

namespace VAVODO_TEST_FILE {
using namespace decoder;

class CodecState : public CodecBench {
protected:
    uint32_t create() { return GuestCall(0x001531F5).pops(0).result(Result::Eax).run().eax; }
};

TEST_F(CodecState, CreationStoresTheStartingValues) {
    const uint32_t c = create();
    ASSERT_NE(c, 0u);
    ASSERT_EQ(sizes.back(), cs::kBytes);
    // The width and the mask go together: 9 bits give 2^9 - 1 = 511.
    EXPECT_EQ(rd32(c + cs::kFieldWidth), 9u);
    EXPECT_EQ(rd32(c + cs::kFieldMask), 511u);
    EXPECT_EQ(rd32(c + cs::kFirstFrame), 1u);
    EXPECT_EQ(rd32(c + cs::kBlockRatio), 1u);
    // The bits of the float 0.04.
    EXPECT_EQ(rd32(c + cs::kNoiseLevel), 0x3D23D70Au);
    EXPECT_EQ(rd32(c + cs::kFrameGain), 64u);
    // The bits of the float 0.5.
    EXPECT_EQ(rd32(c + 840), 0x3F000000u);
    EXPECT_EQ(rd32(c + 968), 1u);
    EXPECT_EQ(rd32(c + cs::kSpectrumFn), 0x00158967u);
    // Each of the three layouts is 52 words, and all of them start at zero.
    for (uint32_t layout : {cs::kPrevLayout, cs::kCurrentLayout, cs::kNextLayout})
        for (uint32_t i = 0; i < 52; i++) EXPECT_EQ(rd32(c + layout + 4 * i), 0u);
}

TEST_F(CodecState, CreationLeavesTheConfigurationsFieldsAlone) {
    // The allocation hands out a block full of a pattern: the unwritten fields keep it.
    sys().alloc.body([this](const FakeCall&) {
        g_eax = heap(cs::kBytes);
        for (uint32_t i = 0; i < cs::kBytes; i++) wr8(g_eax + i, 0xA5);
    });
    const uint32_t c = create();
    // These fields are left to the configuration, so nothing may read them from a record that has
    // only been created.
    for (uint32_t f : {cs::kSampleBytes, cs::kEnvelopeFull, cs::kOutputFn, cs::kTransformFn, cs::kFftFn})
        EXPECT_EQ(rd32(c + f), 0xA5A5A5A5u) << f;
    EXPECT_EQ(rd16(c + cs::kCvPos), 0xA5A5u);
    // A half-word clear: the low 16 bits are zero and the upper two bytes keep the pattern. The
    // channel count below behaves the same way.
    EXPECT_EQ(rd32(c + cs::kCvLevel), 0xA5A50000u);
    EXPECT_EQ(rd32(c + cs::kChannelCount), 0xA5A50000u);
    EXPECT_EQ(rd32(c + cs::kLastPacketNumber), 0u);
    EXPECT_EQ(rd32(c + cs::kFallWinPtr), 0u);
}

TEST_F(CodecState, CreationWithoutMemoryAnswersZero) {
    // The record is the first allocation, so refusing number 1 leaves nothing to fill in.
    refuse_allocation(1);
    EXPECT_EQ(create(), 0u);
}

TEST_F(CodecState, ReleaseOfAFreshRecordFreesOnlyIt) {
    const uint32_t c = create();
    // The buffer pointers of a fresh record are still null, and the release must skip them without
    // calling the free routine.
    GuestCall(0x00153495).args({c}).pops(4).result(Result::None).run();
    EXPECT_EQ(freed, (std::vector<uint32_t>{c}));
}

TEST_F(CodecState, ReleaseFreesEveryBufferOnceInOrder) {
    const uint32_t c = create();
    // The order of this list is the order the release must follow, because the expected blocks are
    // collected in it and compared as a sequence.
    const uint32_t fields[] = {cs::kChannels,       cs::kTailStore,       cs::kSignalBuffer,   cs::kSpectrumScratch,
                               cs::kBandCounts,     cs::kBandTables,      cs::kBandLevelStore, cs::kFirstBands,
                               cs::kBandFlagStore,  cs::kNoiseRatioStore, cs::kNoiseCodeStore, cs::kBandExtraStore,
                               cs::kMiscBuffer};
    std::vector<uint32_t> expected;
    for (uint32_t f : fields) {
        uint32_t block = heap(64);
        // The signal buffer is an aligned block. The byte just before it holds its distance from
        // the start of the allocation, here 32, so the release has to step back and free `block`,
        // not the pointer stored in the field.
        if (f == cs::kSignalBuffer) {
            wr8(block + 32 - 1, 32);  // an aligned block 32 bytes into its allocation
            expected.push_back(block);
            block += 32;
        } else {
            expected.push_back(block);
        }
        wr32(c + f, block);
    }
    // The record goes last, after the pointers in it have been read.
    expected.push_back(c);
    wr32(c + cs::kReleasedWord, 7);
    GuestCall(0x00153495).args({c}).pops(4).result(Result::None).run();
    EXPECT_EQ(freed, expected);
    // The release went through the codec's own release routine each time.
    EXPECT_EQ(sys().free_block.calls.size(), expected.size());
}

TEST_F(CodecState, ReleaseClearsTheWordBesideTheBandCounts) {
    const uint32_t c = create();
    wr32(c + cs::kBandCounts, heap(8));
    // The check runs inside the free call, so it proves the order: the word is already 0 when the
    // band counts are released, not merely by the end. The release of the record itself is left
    // out.
    sys().free_block.body([&](const FakeCall& call) {
        if (call.arg(0) != c) {
            EXPECT_EQ(rd32(c + cs::kReleasedWord), 0u);
        }
    });
    wr32(c + cs::kReleasedWord, 7);
    GuestCall(0x00153495).args({c}).pops(4).result(Result::None).run();
}

TEST_F(CodecState, AlignedBlocks) {
    // The request is 100 + 32 = 132 bytes, and the result is the next multiple of 32 strictly
    // above the block. A block at 0x1000 is already aligned but still moves the full 32 bytes to
    // 0x1020, since the byte before the result must be free to hold the distance. From 0x101F it
    // moves 1 byte.
    struct Case {
        uint32_t block, aligned, distance;
    } cases[] = {{0x1000, 0x1020, 0x20}, {0x1004, 0x1020, 0x1C}, {0x101F, 0x1020, 0x01}};
    for (const Case& k : cases) {
        sys().alloc.body([&](const FakeCall& call) {
            EXPECT_EQ(call.arg(0), 132u);
            g_eax = k.block;
        });
        EXPECT_EQ(GuestCall(0x001545EA).args({100, 32}).pops(8).result(Result::Eax).run().eax, k.aligned);
        // All three cases align to 0x1020, so the distance byte lies at 0x101F each time.
        EXPECT_EQ(rd8(0x101F), k.distance);
        freed.clear();
        EXPECT_EQ(GuestCall(0x001531BD).args({k.aligned}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(freed, (std::vector<uint32_t>{k.block}));
    }
    freed.clear();
    // A null pointer is accepted and frees nothing; reading the byte before it would be wrong.
    GuestCall(0x001531BD).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_TRUE(freed.empty());
    sys().alloc.body([](const FakeCall&) { g_eax = 0; });
    EXPECT_EQ(GuestCall(0x001545EA).args({100, 32}).pops(8).result(Result::Eax).run().eax, 0u);
}

TEST_F(CodecState, SmallHelpers) {
    EXPECT_EQ(GuestCall(0x001531D5).pops(0).result(Result::Eax).run().eax, 0u);
    GuestCall(0x001531D8).args({1, 0, 0}).pops(12).result(Result::None).run();
    // A plain pair without alignment: the size reaches the allocator unchanged, and the block goes
    // back as it came.
    const uint32_t b = GuestCall(0x001531DB).args({40}).pops(4).result(Result::Eax).run().eax;
    EXPECT_EQ(sizes.back(), 40u);
    GuestCall(0x001531E8).args({b}).pops(4).result(Result::None).run();
    EXPECT_EQ(freed.back(), b);
}

TEST_F(CodecState, TruncatingConversion) {
    // The fraction is dropped towards zero, so -2.7 gives -2 (0xFFFFFFFE) and -0.5 gives 0.
    // 2147483520 is the largest float below 2^31; NaN and values outside the signed 32-bit range
    // give 0x80000000.
    struct Case {
        float x;
        uint32_t v;
    } cases[] = {{-2.7f, 0xFFFFFFFEu}, {3.9f, 3}, {-0.5f, 0}, {2147483520.0f, 2147483520u},
                 {std::nanf(""), 0x80000000u}, {3e9f, 0x80000000u}, {-3e9f, 0x80000000u}};
    for (const Case& k : cases) {
        g_fp_control_word = 0x037F;  // round to nearest: the conversion chops on its own
        EXPECT_EQ(GuestCall(0x001530D3).args({std::bit_cast<uint32_t>(k.x)}).pops(4).result(Result::Eax).run().eax,
                  k.v)
            << k.x;
        // The caller's rounding mode has to be back in place after the call.
        EXPECT_EQ(g_fp_control_word, 0x037F);
    }
}

class LevelGains : public CodecBench {};

TEST_F(LevelGains, FourFormsOverTheLevel) {
    const float c0 = 0.8125f, c1 = 1.375f, b_scale = 0.0625f;
    const double base = 1.03125;
    // The planted values are exact in binary, which lets the gains be compared for equality
    // without a tolerance.
    ImagePlanter().f32(0x00185D98, c0).f32(0x00185D9C, c1).f64(0x0018AC70, base).f32(0x0017429C, b_scale);
    for (uint32_t i = 0; i < 147; i++) wr32(0x001633B8 + 4 * i, std::bit_cast<uint32_t>(1.0f + 0.015625f * i));
    // One entry for each eight levels: the highest level that uses the tables is 145, and 145 >> 3
    // = 18 is the last of the 19.
    for (uint32_t i = 0; i < 19; i++) wr32(0x00163600 + 4 * i, std::bit_cast<uint32_t>(2.0f + 0.25f * i));
    auto m = [](int32_t level) { return static_cast<double>(std::bit_cast<float>(rd32(0x001633B8 + 4 * level))); };
    auto e = [](int32_t level) { return static_cast<double>(std::bit_cast<float>(rd32(0x00163600 + 4 * (level >> 3)))); };
    // The levels sit on both sides of each change of form. Below 0 the gain is c1 divided by 2 (at
    // -1) or 4 (at -8 and -9). From 0 to 17 it is c0 doubled once more for each eight levels: 7
    // gives c0 * 2, 8 gives c0 * 4. From 18 to 145 two tables are multiplied: 18 gives 1.28125 *
    // 2.5 = 3.203125. At 146 it becomes a power of the base.
    struct Case {
        int32_t level;
        double gain;
    } cases[] = {{-9, c1 / 4.0},  {-8, c1 / 4.0},  {-1, c1 / 2.0},           {0, c0 * 2.0},
                 {7, c0 * 2.0},   {8, c0 * 4.0},   {17, c0 * 8.0},           {18, m(18) * e(18)},
                 {145, m(145) * e(145)}, {146, rc_pow(base, static_cast<double>(b_scale) * 146)}};
    for (const Case& k : cases)
        EXPECT_EQ(GuestCall(0x0015412B).args({static_cast<uint32_t>(k.level)}).pops(4).result(Result::X87).run().st0,
                  k.gain)
            << k.level;
}

TEST_F(LevelGains, BandGainByDistanceBelowTheLargestLevel) {
    for (uint32_t i = 0; i < 72; i++) wr32(0x00163218 + 4 * i, std::bit_cast<uint32_t>(0.5f + 0.125f * i));
    const uint32_t value = heap(4), channel = heap(112), levels = heap(16);
    wrf(value, 1.75f);
    // The channel holds the pointer to its band levels at +4 and its largest level, 200, at +52.
    // Band 2 is the one asked for, so its level is the word at levels + 8.
    wr32(channel + 4, levels);
    wr32(channel + 52, 200);
    // The distance d picks the table entry and the divisor 2^(index / 4), rounded down. For d = 5
    // the entry is 0.5 + 0.625 = 1.125 and the divisor 2, so 1.75 becomes 0.984375. Distances past
    // 71 are held at the table's last entry, so 72 and 100 give the same gain as 71.
    struct Case {
        int32_t d, index;
        double divisor;
    } cases[] = {{0, 0, 1}, {5, 5, 2}, {71, 71, 131072}, {72, 71, 131072}, {100, 71, 131072}};
    for (const Case& k : cases) {
        wr32(levels + 8, static_cast<uint32_t>(200 - k.d));
        const GuestCallResult r = GuestCall(0x0015419C).args({value, channel, 2}).pops(12).result(Result::X87).run();
        EXPECT_EQ(r.st0, 1.75 * static_cast<double>(0.5f + 0.125f * k.index) / k.divisor) << k.d;
        // Besides the gain on the x87 stack, eax comes back holding the address of the value.
        EXPECT_EQ(r.eax, value);
    }
}

}  // namespace
