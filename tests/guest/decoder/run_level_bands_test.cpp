// The band-level spectrum with its coefficient reader scripted: codes placed
// with the gain of their band for blocks as long as, half and twice the
// levels' block, a code on a band's last position, runs over several bands
// and past the last position, the last position itself, a stall resumed at
// `cv_pos`, and the lengths refused.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {
using namespace decoder;

class BandLevelSpectrum : public CodecBench {
protected:
    struct Code {
        int32_t run;
        uint16_t level;
        bool negative;
    };
    void SetUp() override {
        CodecBench::SetUp();
        const uint32_t cell = make(Format{});
        d = frame_decoder_of(cell);
        c = codec_of(cell);
        rec = rd32(c + cs::kChannels);
        for (uint32_t i = 0; i < 72; i++) wrf(0x00163218 + 4 * i, 0.5f + 0.125f * static_cast<float>(i));
        wrf(c + cs::kFrameScale, 1.5f);
        levels = heap(4 * 26);
        wr32(rec + ch::kBandLevels, levels);
        wr32(rec + ch::kBandLevelMax, 40);
        for (uint32_t k = 0; k < 26; k++) wr32(levels + 4 * k, 40 - 3 * k);
        wr32(rec + ch::kCoefCount, 1000);
        reader_ = std::make_unique<FakeFn>(0x001574C3, 12);
        reader_->body([this](const FakeCall&) {
            if (codes.empty()) {
                g_eax = 0x80040004;
                return;
            }
            const Code k = codes.front();
            codes.pop_front();
            wr32(c + cs::kCvRun, static_cast<uint32_t>(k.run));
            wr16(c + cs::kCvLevel, k.level);
            wr32(c + cs::kCvSign, k.negative ? 0xFFFFFFFF : 0);
            g_eax = 0;
        });
    }
    void TearDown() override {
        reader_.reset();
        CodecBench::TearDown();
    }
    // Band edges of the levels' block (at its size level of the 2048 frame, the
    // other levels' sets left empty), and the two lengths.
    void layout(const std::vector<int32_t>& ends, int32_t L, int32_t B) {
        const uint32_t tables = heap(3 * 104), counts = heap(12);
        wr32(c + cs::kBandTables, tables);
        wr32(c + cs::kBandCounts, counts);
        const uint32_t level = L >= 2048 ? 0 : L == 1024 ? 1 : 2;
        const uint32_t t = tables + 104 * level;
        for (size_t i = 0; i < ends.size(); i++) wr32(t + 4 * (1 + static_cast<uint32_t>(i)), static_cast<uint32_t>(ends[i]));
        wr32(counts + 4 * level, static_cast<uint32_t>(ends.size()));
        wr32(c + cs::kLevelsBlockLength, static_cast<uint32_t>(L));
        wr32(c + cs::kBlockIndex, 0);
        wr32(c + cs::kCurrentLayout + 4, static_cast<uint32_t>(B));
        wr16(c + cs::kCvPos, 0xFFFF);  // the frame step starts at coded_low - 1
        const uint32_t s = rd32(rec + ch::kSpectrum);
        for (uint32_t i = 0; i < 2048; i++) wrf(s + 4 * i, 7.0f);
    }
    uint32_t run() { return GuestCall(0x001541D6).args({c, d, rec, tally}).pops(16).result(Result::Eax).run().eax; }
    // The gain of band k from the planted table and frame scale.
    float gain(uint32_t k) const {
        uint32_t dist = 3 * k;
        if (dist > 71) dist = 71;
        return static_cast<float>(1.5 * static_cast<double>(0.5f + 0.125f * static_cast<float>(dist)) /
                                  static_cast<double>(1u << (dist >> 2)));
    }
    float at(uint32_t i) const { return rdf(rd32(rec + ch::kSpectrum) + 4 * i); }
    std::deque<Code> codes;
    uint32_t d = 0, c = 0, rec = 0, levels = 0, tally = 0x00123450;
    std::unique_ptr<FakeFn> reader_;
};

TEST_F(BandLevelSpectrum, BlockAsLongAsTheLevels) {
    layout({4, 8, 16, 32, 64}, 2048, 2048);
    codes = {{2, 3, false}, {0, 2, true}, {1, 5, false}, {20, 4, false}, {2000, 9, false}};
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(at(2), static_cast<float>(static_cast<double>(gain(0)) * 3));
    EXPECT_EQ(at(3), -static_cast<float>(static_cast<double>(gain(0)) * 2));  // the band's last position
    EXPECT_EQ(at(5), static_cast<float>(static_cast<double>(gain(1)) * 5));
    EXPECT_EQ(at(26), static_cast<float>(static_cast<double>(gain(3)) * 4));  // a run over two bands
    EXPECT_EQ(at(4), 7.0f);  // skipped positions are not written
    EXPECT_EQ(s32(c + cs::kBandEndPos), 31);
    // Outside the coded coefficients: cleared.
    for (uint32_t i = rd32(c + cs::kCodedHigh); i < 2048; i++) ASSERT_EQ(at(i), 0.0f) << i;
    EXPECT_EQ(reader_->calls[0].arg(0), d);
    EXPECT_EQ(reader_->calls[0].arg(2), tally);
}

TEST_F(BandLevelSpectrum, BlockHalfAndTwiceTheLevels) {
    // Half: ratio 8192, an edge of 25 ends band 0 at position 12.
    layout({25, 64}, 2048, 1024);
    codes = {{12, 1, false}, {0, 1, false}, {2000, 1, false}};
    run();
    EXPECT_EQ(at(12), gain(0));
    EXPECT_EQ(at(13), gain(1));
    EXPECT_EQ(s32(c + cs::kBandEndPos), 31);  // (64 + 1) >> 1, less one
    // Twice: ratio 2048, band ends doubled.
    layout({4, 8, 64}, 1024, 2048);
    codes = {{7, 1, false}, {0, 1, false}, {2000, 1, false}};
    run();
    EXPECT_EQ(at(7), gain(0));
    EXPECT_EQ(at(8), gain(1));
}

TEST_F(BandLevelSpectrum, TheLastPosition) {
    layout({4, 8, 2048}, 2048, 2048);
    wr32(rec + ch::kCoefCount, 10);
    codes = {{9, 6, true}, {0, 1, false}};
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(at(9), -static_cast<float>(static_cast<double>(gain(2)) * 6));
    EXPECT_EQ(at(10), 7.0f);
    // A run past the last position writes nothing for that code.
    layout({4, 8, 2048}, 2048, 2048);
    codes = {{20, 6, true}};
    run();
    EXPECT_EQ(at(20), 7.0f);
    EXPECT_EQ(at(9), 7.0f);
}

TEST_F(BandLevelSpectrum, AStallResumesAtItsPosition) {
    const std::deque<Code> all = {{2, 3, false}, {3, 2, true}, {7, 5, false}, {1, 4, false}, {2000, 1, false}};
    layout({4, 8, 16, 32, 64}, 2048, 2048);
    codes = all;
    run();
    std::vector<float> whole;
    for (uint32_t i = 0; i < 64; i++) whole.push_back(at(i));
    for (size_t cut = 1; cut < all.size(); cut++) {
        layout({4, 8, 16, 32, 64}, 2048, 2048);
        codes.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(run(), 0x80040004u);
        codes.assign(all.begin() + static_cast<std::ptrdiff_t>(cut), all.end());
        EXPECT_EQ(run(), 0u);
        for (uint32_t i = 0; i < 64; i++) ASSERT_EQ(at(i), whole[i]) << cut << " " << i;
    }
}

TEST_F(BandLevelSpectrum, LengthsThatAreNotPositive) {
    for (const auto& [L, B] : {std::pair<int32_t, int32_t>{0, 2048}, {2048, 0}, {-1, 2048}}) {
        layout({4}, L, B);
        EXPECT_EQ(run(), 0x80040002u);
    }
    EXPECT_TRUE(reader_->calls.empty());
}

}  // namespace
