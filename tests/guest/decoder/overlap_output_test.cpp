// The generic overlap-add output against the recursive-window reference, bit
// for bit: blocks of one and two channels drawn in requests of every size
// across the three phases (a sign word consumed in parts over calls), five
// samples across phases 1 and 2, a request starting in phase 3,
// the tail's sign bit at 0x8000, the rounding control, and no channel.
#include <gtest/gtest.h>

#include "pcm_output_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {

class OverlapOutput : public OutputBench {
protected:
    // One request through the generic routine: its count.
    uint32_t draw(uint32_t n) {
        uint32_t produced = 0;
        EXPECT_EQ(output(0x00154A64, n, &produced), S ? 0u : codec);
        return produced;
    }
};

TEST_F(OverlapOutput, BlocksInRequestsAgainstTheReference) {
    struct Case {
        uint32_t channels;
        int32_t end1, end2, end3;
        std::vector<uint32_t> requests;
    } cases[] = {
        {1, 64, 128, 128, {10, 10, 300}},        // 20 tail values in two calls of 10
        {1, 3, 8, 12, {5, 1, 2, 30}},            // across the phase ends
        {1, 37, 90, 141, {16, 50, 33, 7, 100}},  // ends off the 16-sample grid
        {2, 64, 128, 192, {17, 100, 100}},
        {2, 5, 21, 30, {4, 4, 40}},
    };
    uint32_t seed = 1;
    // Under each rounding field of the guest control word.
    for (uint32_t field = 0; field < 4; field++)
        for (const Case& k : cases) {
            SCOPED_TRACE(field * 1000 + seed);
            lay_out(k.channels);
            phases(k.end1, k.end2, k.end3);
            const Model m = random_model(seed++);
            plant(m);
            set_rounding(field);
            std::vector<std::vector<uint16_t>> got(S);
            int32_t pos = 0;
            for (uint32_t n : k.requests) {
                const uint32_t produced = draw(n);
                const int32_t want = std::max(0, std::min(pos + static_cast<int32_t>(n), k.end3) - pos);
                ASSERT_EQ(produced, static_cast<uint32_t>(want)) << n;
                pos += want;
                for (uint32_t c = 0; c < S; c++) {
                    EXPECT_EQ(s16(rd16(channel(c) + ch::kOutPos)), pos);
                    for (uint32_t i = 0; i < produced; i++) got[c].push_back(pcm(c, i));
                }
            }
            for (uint32_t c = 0; c < S; c++) {
                const std::vector<uint16_t> want = reference(m, c, static_cast<uint32_t>(pos), Path::Generic);
                ASSERT_EQ(got[c].size(), want.size());
                for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(s16(got[c][i]), s16(want[i])) << c << " " << i;
            }
        }
}

TEST_F(OverlapOutput, FiveSamplesAcrossPhasesOneAndTwo) {
    lay_out(1);
    phases(3, 8, 8);
    const Model m = random_model(7, 0.5f);
    plant(m);
    const uint32_t signal = rd32(channel(0) + ch::kSignalPtr);
    EXPECT_EQ(draw(5), 5u);
    EXPECT_EQ(rd16(channel(0) + ch::kOutPos), 5u);
    // Three forwards, two back from the point reached.
    EXPECT_EQ(rd32(channel(0) + ch::kSignalPtr), signal + 4);
    EXPECT_EQ(rd32(channel(0) + ch::kTailPtr), store + 10);
    const std::vector<uint16_t> want = reference(m, 0, 5, Path::Generic);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(pcm(0, i), want[i]) << i;
    // The window state moved on five steps and was stored.
    EXPECT_NE(rdf(channel(0) + ch::kWindowState), m.state[0]);
}

TEST_F(OverlapOutput, ARequestInPhaseThreeUsesTheSignalAlone) {
    lay_out(1);
    phases(16, 32, 48);
    const Model m = random_model(9);
    plant(m);
    wr16(channel(0) + ch::kOutPos, 32);
    const uint32_t signal = rd32(channel(0) + ch::kSignalPtr);
    std::vector<uint8_t> tails;
    for (uint32_t i = 0; i < 2 * kF + kF / 8; i++) tails.push_back(rd8(store + i));
    EXPECT_EQ(draw(5), 5u);
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(pcm(0, i), sat(x87(m.signal[0][kF / 2 - 1 - i]))) << i;
    EXPECT_EQ(rd32(channel(0) + ch::kSignalPtr), signal - 20);
    EXPECT_EQ(rd32(channel(0) + ch::kTailPtr), store);
    for (uint32_t i = 0; i < tails.size(); i++) ASSERT_EQ(rd8(store + i), tails[i]) << i;
    for (uint32_t j = 0; j < 5; j++) EXPECT_EQ(rdf(channel(0) + ch::kWindowState + 4 * j), m.state[j]) << j;
    // The block's end: nothing more.
    wr16(channel(0) + ch::kOutPos, 48);
    EXPECT_EQ(draw(5), 0u);
}

TEST_F(OverlapOutput, TheSignBitOfTheLowPart0x8000AndTheRoundingControl) {
    lay_out(1);
    phases(4, 4, 4);
    Model m = random_model(3);
    for (float& s : m.signal[0]) s = 0.0f;
    m.tail[0][0] = 0x8000;   // +32768: saturates
    m.tail[0][1] = -32768;   // low part 0x8000, sign bit set
    m.tail[0][2] = 65535;
    m.tail[0][3] = -1;
    plant(m);
    EXPECT_EQ(draw(4), 4u);
    EXPECT_EQ(s16(pcm(0, 0)), 32767);
    EXPECT_EQ(s16(pcm(0, 1)), -32768);
    EXPECT_EQ(s16(pcm(0, 2)), 32767);
    EXPECT_EQ(s16(pcm(0, 3)), -1);
    // t - s a = 2.5 rounds by the guest control word: to even, then up.
    for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x0A7F}}) {
        lay_out(1);
        phases(1, 1, 1);
        Model h = random_model(4);
        h.tail[0][0] = 2;
        h.signal[0][kF / 2] = -1.0f;
        h.state[0] = 0.5f;
        plant(h);
        g_fp_control_word = control;
        EXPECT_EQ(draw(1), 1u);
        EXPECT_EQ(s16(pcm(0, 0)), control == 0x027F ? 2 : 3);
    }
}

TEST_F(OverlapOutput, NoChannelAnswersTheCodec) {
    lay_out(0);
    phases(16, 32, 48);
    wr32(out, 0x12345678);
    EXPECT_EQ(draw(8), 8u);  // the word as it was: nobody answered
    EXPECT_EQ(rd32(out), 0x12345678u);
}

}  // namespace
