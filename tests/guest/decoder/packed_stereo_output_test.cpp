// The two-channel packed output against its reference bit for bit (blocks in
// requests, 32 frames with the second block read backwards), the
// product's conversion and the integer sum with saturation, phase 3's groups
// of four and the x87 remainder, the hand-over of a cut block; and one table
// of blocks run through all three paths, which agree where their formulas do
// (phases 1 and 3 with a constant window the recursion repeats, products
// that are whole numbers).
#include <gtest/gtest.h>

#include "pcm_output_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {

class PackedStereoOutput : public OutputBench {
protected:
    std::vector<uint16_t> frames(uint32_t c, uint32_t n) const {
        std::vector<uint16_t> v;
        for (uint32_t i = 0; i < n; i++) v.push_back(pcm(c, i));
        return v;
    }
};

TEST_F(PackedStereoOutput, BlocksInRequestsAgainstTheReference) {
    struct Case {
        int32_t end1, end2, end3;
        std::vector<uint32_t> requests;
    } cases[] = {
        {16, 32, 32, {32}},
        {64, 128, 192, {64, 48, 16, 7, 57, 9}},
        {0, 48, 52, {16, 32, 1, 100}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.end3);
        lay_out(2);
        phases(k.end1, k.end2, k.end3);
        const Model m = random_model(static_cast<uint32_t>(k.end3) + 11);
        plant(m);
        std::vector<std::vector<uint16_t>> got(2);
        uint32_t pos = 0;
        for (uint32_t n : k.requests) {
            uint32_t produced = 0;
            ASSERT_EQ(output(0x00156ADD, n, &produced), 0u) << n;
            ASSERT_EQ(produced, std::min<uint32_t>(n, static_cast<uint32_t>(k.end3) - pos));
            pos += produced;
            for (uint32_t c = 0; c < 2; c++) {
                const std::vector<uint16_t> f = frames(c, produced);
                got[c].insert(got[c].end(), f.begin(), f.end());
                EXPECT_EQ(rd16(channel(c) + ch::kOutPos), pos);
            }
            const uint32_t consumed = std::min<uint32_t>(pos, static_cast<uint32_t>(k.end2));
            EXPECT_EQ(rd32(channel(0) + ch::kTailPtr), store + 4 * consumed);
            EXPECT_EQ(rd32(channel(1) + ch::kTailPtr), store + 4 * consumed + 2);
            EXPECT_EQ(rd32(codec + cs::kRiseWinPtr), window + 4 * consumed);
        }
        for (uint32_t c = 0; c < 2; c++) {
            const std::vector<uint16_t> want = reference(m, c, pos, Path::Packed);
            ASSERT_EQ(got[c].size(), want.size());
            for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(s16(got[c][i]), s16(want[i])) << c << " " << i;
        }
        EXPECT_EQ(rd32(codec + cs::kOutputFn), 0x00157458u);
    }
}

TEST_F(PackedStereoOutput, TheProductIsConvertedAndAddedAsAnInteger) {
    lay_out(2);
    phases(16, 16, 23);
    Model m = random_model(2);
    // Products 2.5 and 3.5 go to even before the sum; 32767 plus a product saturates.
    // A product past the 32-bit range converts to 0x80000000: the wrapped sum saturates low.
    const int32_t tails[5] = {10, 10, 32767, -32768, 10};
    const float signal[5] = {5.0f, 7.0f, 3.0f, -3.0f, 6e9f};
    for (uint32_t j = 0; j < 5; j++) {
        m.tail[0][j] = m.tail[1][j] = tails[j];
        m.window[j] = 0.5f;
        m.signal[0][kF / 2 + j] = signal[j];
        m.signal[1][kF / 2 + j] = -signal[j];
    }
    plant(m);
    uint32_t produced = 0;
    // The packed conversion ignores the x87 rounding control.
    for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x0A7F}}) {
        g_fp_control_word = control;
        wr16(channel(0) + ch::kOutPos, 0);
        wr16(channel(1) + ch::kOutPos, 0);
        wr32(channel(0) + ch::kTailPtr, store);
        wr32(channel(0) + ch::kSignalPtr, signals[0] + 4 * (kF / 2));
        wr32(channel(1) + ch::kSignalPtr, signals[1] + 4 * (kF / 2));
        wr32(codec + cs::kRiseWinPtr, window);
        ASSERT_EQ(output(0x00156ADD, 16, &produced), 0u);
        EXPECT_EQ(s16(pcm(0, 0)), 12);
        EXPECT_EQ(s16(pcm(0, 1)), 14);
        EXPECT_EQ(s16(pcm(0, 2)), 32767);
        EXPECT_EQ(s16(pcm(0, 3)), -32768);
        EXPECT_EQ(s16(pcm(0, 4)), -32768);
        EXPECT_EQ(s16(pcm(1, 0)), 8);  // -2.5 to -2
        EXPECT_EQ(s16(pcm(1, 1)), 6);  // -3.5 to -4
        EXPECT_EQ(s16(pcm(1, 4)), -32768);
    }
    // Phase 3 with 7 frames under the upward rounding control: four through the
    // packed conversion (2.5 to 2), three through the x87 one (2.5 up to 3).
    for (uint32_t i = 0; i < 8; i++) wrf(signals[0] + 4 * (kF / 2 + 16 - 1 - i), 2.5f);
    g_fp_control_word = 0x0A7F;
    ASSERT_EQ(output(0x00156ADD, 7, &produced), 0u);
    EXPECT_EQ(produced, 7u);
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(s16(pcm(0, i)), i < 4 ? 2 : 3) << i;
    EXPECT_EQ(rd16(channel(1) + ch::kOutPos), 23u);
}

TEST_F(PackedStereoOutput, ACutBlockHandsOverWithTheRecordsAsTheyWere) {
    lay_out(2);
    phases(64, 128, 128);
    plant(random_model(3));
    const uint32_t signal0 = rd32(channel(0) + ch::kSignalPtr), signal1 = rd32(channel(1) + ch::kSignalPtr);
    FakeFn generic(0x00154A64, 16);
    generic.args(4).body([](const FakeCall& c) {
        EXPECT_EQ(rd16(c.arg(2)), 0u);
        g_eax = 0x77;
    });
    uint32_t produced = 1;
    EXPECT_EQ(output(0x00156ADD, 8, &produced), 0x77u);
    ASSERT_EQ(generic.calls.size(), 1u);
    EXPECT_EQ(generic.calls[0].arg(1), out);
    EXPECT_EQ(rd32(codec + cs::kOutputFn), 0x00154A64u);
    for (uint32_t c = 0; c < 2; c++) {
        EXPECT_EQ(rd16(channel(c) + ch::kOutPos), 0u);
        EXPECT_EQ(rd32(channel(c) + ch::kTailPtr), store + 2 * c);
    }
    EXPECT_EQ(rd32(channel(0) + ch::kSignalPtr), signal0);
    EXPECT_EQ(rd32(channel(1) + ch::kSignalPtr), signal1);
    EXPECT_EQ(rd32(codec + cs::kRiseWinPtr), window);
    // After one whole block: the count word holds its 16 frames.
    wr32(codec + cs::kOutputFn, 0x00156ADD);
    generic.body([](const FakeCall& c) {
        EXPECT_EQ(rd16(c.arg(2)), 16u);
        g_eax = 0;
    });
    EXPECT_EQ(output(0x00156ADD, 20, &produced), 0u);
}

TEST_F(PackedStereoOutput, TheThreePathsAgreeWhereTheirFormulasDo) {
    struct Block {
        uint32_t channels;
        int32_t end1, end3;
        float w;
        std::vector<uint32_t> requests;
    } blocks[] = {
        {1, 32, 48, 0.5f, {48}},          {1, 64, 64, 0.25f, {16, 48}}, {1, 16, 100, 1.0f, {16, 84}},
        {2, 32, 48, 0.5f, {32, 16}},      {2, 64, 70, 0.25f, {64, 6}},  {2, 16, 100, 1.0f, {100}},
    };
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.channels * 1000 + static_cast<uint32_t>(b.end3));
        std::vector<std::vector<std::vector<uint16_t>>> by_path;
        for (uint32_t routine : {0x00154A64u, b.channels == 1 ? 0x00157458u : 0x00156ADDu}) {
            lay_out(b.channels);
            phases(b.end1, b.end1, b.end3);
            Model m = random_model(static_cast<uint32_t>(b.end3));
            for (auto& sig : m.signal)
                for (float& s : sig) s = 4.0f * std::round(s / 4.0f);  // whole products
            for (float& w : m.window) w = b.w;
            const float state[5] = {-b.w, 0.75f, -b.w, 0.75f, 0.0f};  // a = c = -w, e = 0: a stays -w
            for (uint32_t j = 0; j < 5; j++) m.state[j] = state[j];
            plant(m);
            std::vector<std::vector<uint16_t>> got(S);
            for (uint32_t n : b.requests) {
                uint32_t produced = 0;
                ASSERT_EQ(output(routine, n, &produced), 0u);
                ASSERT_EQ(produced, n);
                for (uint32_t c = 0; c < S; c++) {
                    const std::vector<uint16_t> f = frames(c, produced);
                    got[c].insert(got[c].end(), f.begin(), f.end());
                }
            }
            const Path path = routine == 0x00154A64u ? Path::Generic : b.channels == 1 ? Path::Table : Path::Packed;
            for (uint32_t c = 0; c < S; c++) {
                const std::vector<uint16_t> want = reference(m, c, static_cast<uint32_t>(b.end3), path);
                ASSERT_EQ(got[c], want) << c;
            }
            by_path.push_back(got);
        }
        EXPECT_EQ(by_path[0], by_path[1]);
    }
}

}  // namespace
