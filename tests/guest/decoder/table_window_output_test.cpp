// The table-window output of one channel against its reference bit for bit:
// blocks drawn in requests across the three phases, two blocks of
// 32 samples, a cut block and the hand-over to the generic output (faked and
// real), saturation both ways, the rounding control, phase 3 alone, the
// window two channels share, no channel, and the resume entries nothing
// reaches.
#include <gtest/gtest.h>

#include "pcm_output_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {

class TableWindowOutput : public OutputBench {
protected:
    // A request of the worker for channel 0: eax, and the count.
    uint32_t work(uint32_t n, uint32_t* produced) {
        const uint32_t count = heap(4);
        wr16(count, static_cast<uint16_t>(n));
        const uint32_t eax = GuestCall(0x00155E57).args({codec, channel(0), out, count, 0}).pops(20).result(Result::Eax).run().eax;
        *produced = rd16(count);
        return eax;
    }
    void expect_samples(const Model& m, uint32_t from, const std::vector<uint16_t>& got) const {
        const std::vector<uint16_t> want = reference(m, 0, from + static_cast<uint32_t>(got.size()), Path::Table);
        for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(s16(got[i]), s16(want[from + i])) << from + i;
    }
};

TEST_F(TableWindowOutput, BlocksInRequestsAgainstTheReference) {
    struct Case {
        int32_t end1, end2, end3;
        std::vector<uint32_t> requests;
    } cases[] = {
        {64, 128, 128, {16, 48, 32, 32, 100}},
        {16, 32, 32, {32}},  // two blocks, the second read backwards
        {32, 96, 160, {64, 32, 5, 7, 100}},
        {0, 64, 70, {64, 3, 3, 3}},  // no phase 1
    };
    // Under each rounding field of the guest control word.
    for (uint32_t field = 0; field < 4; field++)
        for (const Case& k : cases) {
            SCOPED_TRACE(field * 1000 + k.end3);
            lay_out(1);
            phases(k.end1, k.end2, k.end3);
            const Model m = random_model(static_cast<uint32_t>(k.end3));
            plant(m);
            set_rounding(field);
            uint32_t pos = 0;
            for (uint32_t n : k.requests) {
                uint32_t produced = 0;
                ASSERT_EQ(output(0x00157458, n, &produced), 0u) << n;
                const uint32_t want = std::min<uint32_t>(n, static_cast<uint32_t>(k.end3) - pos);
                ASSERT_EQ(produced, want);
                std::vector<uint16_t> got;
                for (uint32_t i = 0; i < produced; i++) got.push_back(pcm(0, i));
                expect_samples(m, pos, got);
                pos += produced;
                EXPECT_EQ(rd16(channel(0) + ch::kOutPos), pos);
                EXPECT_EQ(rd32(codec + cs::kRiseWinPtr), window + 4 * std::min<uint32_t>(pos, static_cast<uint32_t>(k.end2)));
            }
            EXPECT_EQ(rd32(codec + cs::kOutputFn), 0x00157458u);
        }
}

TEST_F(TableWindowOutput, ACutBlockHandsTheRequestToTheGenericOutput) {
    lay_out(1);
    phases(64, 128, 128);
    const Model m = random_model(5);
    plant(m);
    const uint32_t rec = channel(0), signal = rd32(rec + ch::kSignalPtr);
    // The worker: one block, then 1 with the record and the window as they were.
    uint32_t produced = 0;
    EXPECT_EQ(work(20, &produced), 1u);
    EXPECT_EQ(produced, 16u);
    EXPECT_EQ(rd16(rec + ch::kOutPos), 0u);
    EXPECT_EQ(rd32(rec + ch::kSignalPtr), signal);
    EXPECT_EQ(rd32(rec + ch::kTailPtr), store);
    EXPECT_EQ(rd32(codec + cs::kRiseWinPtr), window);
    std::vector<uint16_t> got;
    for (uint32_t i = 0; i < 16; i++) got.push_back(pcm(0, i));
    expect_samples(m, 0, got);
    {
        // The output turns to the generic path for good and asks it for the 16.
        FakeFn generic(0x00154A64, 16);
        generic.args(4).body([](const FakeCall& c) {
            EXPECT_EQ(rd16(c.arg(2)), 16u);
            g_eax = 0x5A5A;
        });
        EXPECT_EQ(output(0x00157458, 20, &produced), 0x5A5Au);
        ASSERT_EQ(generic.calls.size(), 1u);
        EXPECT_EQ(generic.calls[0].arg(0), codec);
        EXPECT_EQ(generic.calls[0].arg(1), out);
        EXPECT_EQ(rd32(codec + cs::kOutputFn), 0x00154A64u);
    }
    // Through the real generic output: the same 16 positions, from the unchanged record.
    wr32(codec + cs::kOutputFn, 0x00157458);
    EXPECT_EQ(output(0x00157458, 20, &produced), 0u);
    EXPECT_EQ(produced, 16u);
    EXPECT_EQ(rd16(rec + ch::kOutPos), 16u);
    EXPECT_EQ(rd32(rec + ch::kTailPtr), store + 32);
}

TEST_F(TableWindowOutput, SaturationRoundingAndPhaseThreeAlone) {
    lay_out(1);
    phases(16, 16, 21);
    Model m = random_model(6);
    const int32_t tails[4] = {32767, -32768, 2, 3};
    const float products[4] = {100.0f, -100.0f, 0.5f, 0.5f};  // signals under a window of 1, then 0.5
    for (uint32_t j = 0; j < 4; j++) {
        m.tail[0][j] = tails[j];
        m.window[j] = j < 2 ? 1.0f : 0.5f;
        m.signal[0][kF / 2 + j] = j < 2 ? products[j] : 1.0f;
    }
    plant(m);
    uint32_t produced = 0;
    ASSERT_EQ(output(0x00157458, 16, &produced), 0u);
    EXPECT_EQ(s16(pcm(0, 0)), 32767);
    EXPECT_EQ(s16(pcm(0, 1)), -32768);
    EXPECT_EQ(s16(pcm(0, 2)), 2);  // 2.5 to even
    EXPECT_EQ(s16(pcm(0, 3)), 4);  // 3.5 to even
    // Phase 3 alone takes any count.
    ASSERT_EQ(output(0x00157458, 5, &produced), 0u);
    EXPECT_EQ(produced, 5u);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(pcm(0, i), sat(x87(m.signal[0][kF / 2 + 16 - 1 - i]))) << i;
    EXPECT_EQ(rd16(channel(0) + ch::kOutPos), 21u);
}

TEST_F(TableWindowOutput, TwoChannelsShareTheWindow) {
    lay_out(2);
    phases(16, 32, 32);
    const Model m = random_model(8);
    plant(m);
    uint32_t produced = 0;
    ASSERT_EQ(output(0x00157458, 32, &produced), 0u);
    EXPECT_EQ(produced, 32u);
    for (uint32_t c = 0; c < 2; c++) {
        const std::vector<uint16_t> want = reference(m, c, 32, Path::Table);
        for (uint32_t i = 0; i < 32; i++) ASSERT_EQ(pcm(c, i), want[i]) << c << " " << i;
        EXPECT_EQ(rd32(channel(c) + ch::kTailPtr), store + 2 * c + 4 * 32);
    }
    EXPECT_EQ(rd32(codec + cs::kRiseWinPtr), window + 4 * 32);
}

TEST_F(TableWindowOutput, NoChannelDrawsNothing) {
    lay_out(0);
    phases(16, 32, 32);
    wr32(out, 0x12345678);
    uint32_t produced = 0;
    EXPECT_EQ(output(0x00157458, 8, &produced), 0u);
    EXPECT_EQ(produced, 8u);
    EXPECT_EQ(rd32(out), 0x12345678u);
}

class TableWindowOutputDeathTest : public TableWindowOutput {};
TEST_F(TableWindowOutputDeathTest, TheResumeEntriesAreUnreached) { expect_unreached({0x00155F46, 0x001563D6}); }

}  // namespace
