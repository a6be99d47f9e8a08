// The block set-up over a configured two-channel codec with block switching
// (frame 2048, ratio 8: four size levels, shortest block 256): levels and
// band choice, coded range and channel areas, phase ends from the
// neighbours, the window tables and their recurrence constants from odd
// records, the noise range, a block too short, and the field width.
#include <gtest/gtest.h>

#include <vector>

#include "codec_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;
namespace bl = decoder::block_layout;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Addresses of the float window tables, longest first: 2048, 1024, 512, 256, 128 and 64 entries.
// They lie end to end, since each gap is four bytes per entry, for example 0x161198 - 0x15F198 =
// 0x2000 = 4 * 2048.
const uint32_t kWindowTables[6] = {0x0015F198, 0x00161198, 0x00162198, 0x00162998, 0x00162D98, 0x00162F98};

// Fixture that makes a real codec and then overwrites the layout fields, so each test can pick a
// block and its neighbours without decoding a stream. Tests call frame() first and then set_up(),
// or write the three lengths themselves and call select_windows().
class BlockSetup : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        Format f;
        f.options = 0x06;
        const uint32_t cell = make(f);
        ASSERT_NE(cell, 0u);
        c = codec_of(cell);
        // The levels, band rows and shortest block expected below all depend on these two values,
        // so a codec configured otherwise stops here instead of failing in every test.
        ASSERT_EQ(rd32(c + cs::kSizeLevels), 4u);
        ASSERT_EQ(rd32(c + cs::kMinBlockLength), 256u);
        // A recurrence record per window length, with odd values.
        for (uint32_t index : {0u, 1u, 2u, 4u, 8u, 16u}) {
            // The slot number is the window length / 128, so 64 falls in slot 0 and 2048 in slot
            // 16. Slots between the powers of two are not written.
            const uint32_t r = heap(64);
            for (uint32_t i = 0; i < 16; i++) wrf(r + 4 * i, 0.0f);
            // Adding the index makes the values differ from record to record, so constants taken
            // from the wrong window length cannot match by chance.
            wrf(r + 0, 0.1875f + static_cast<float>(index));
            wrf(r + 4, -0.3125f - static_cast<float>(index));
            wrf(r + 32, 1.1f + static_cast<float>(index));
            wr32(0x001631D0 + 4 * index, r);
        }
        // Frame-wide limits that set-up scales by block length / 2048. The low one is small enough
        // for truncation to show: 3 becomes 1 at length 1024 and 0 at 512.
        wr32(c + cs::kCodedLowFrame, 3);
        wr32(c + cs::kLevelSpan, 1864);
    }
    // The current frame's block lengths, the previous frame's last block and
    // the next frame's first.
    void frame(const std::vector<uint32_t>& lengths, uint32_t prev_last, uint32_t next_first) {
        const uint32_t cur = c + cs::kCurrentLayout, prev = c + cs::kPrevLayout, next = c + cs::kNextLayout;
        wr32(cur + bl::kBlockCount, static_cast<uint32_t>(lengths.size()));
        for (size_t i = 0; i < lengths.size(); i++) wr32(cur + bl::kBlockLength + 4 * static_cast<uint32_t>(i), lengths[i]);
        // With a count of 3, the previous frame's last block is entry 2, hence the + 8 below.
        // Set-up has to use the count to find it; reading entry 0 would miss prev_last.
        wr32(prev + bl::kBlockCount, 3);
        wr32(prev + bl::kBlockLength + 8, prev_last);
        wr32(next + bl::kBlockLength, next_first);
    }
    // Stores the block index in the codec before the call, because the guest routine takes only
    // the codec as argument. Returns its status: 0, or 0x80040002 for a block that is too short.
    uint32_t set_up(uint32_t k) {
        wr32(c + cs::kBlockIndex, k);
        return GuestCall(0x00153E54).args({c}).pops(4).result(Result::Eax).run().eax;
    }
    // Calls the window choice alone. It works from kPrevLen, kCurLen and kNextLen, which the test
    // must have written.
    uint32_t select_windows() { return GuestCall(0x00107939).args({c}).pops(4).result(Result::Eax).run().eax; }
    // Counts the halvings from 2048 down to the length: 256 takes three, which gives entry 3,
    // 0x00162998. The length must be a power of two from 64 to 2048; a smaller one would index
    // past the six tables.
    static uint32_t table_of(uint32_t length) {
        uint32_t i = 0;
        for (uint32_t n = 2048; n > length; n >>= 1) i++;
        return kWindowTables[i];
    }
    // Integer division sends 64 to slot 0, the same slot SetUp filled for it.
    static uint32_t record_of(uint32_t length) { return rd32(0x001631D0 + 4 * (length / 128)); }
    int32_t field(uint32_t offset) const { return s32(c + offset); }
    // Copies the whole codec state byte by byte, so a test can show that a failed call wrote
    // nothing besides the fields it names.
    std::vector<uint8_t> snapshot() const {
        std::vector<uint8_t> v(cs::kBytes);
        for (uint32_t i = 0; i < cs::kBytes; i++) v[i] = rd8(c + i);
        return v;
    }
    uint32_t c = 0;
};

TEST_F(BlockSetup, PhaseEndsAndWindowsFollowTheNeighbours) {
    struct Case {
        const char* what;
        std::vector<uint32_t> lengths;
        uint32_t k, prev_last, next_first;
        int32_t level, phase1, overlap, phase2, phase3, tail;
        uint32_t rise_length, fall_length;
    };
    // With rise = min(previous, current) and fall = min(current, next), the ends are: phase 1 at
    // current / 2, overlap and phase 2 at that point minus and plus rise / 2, phase 3 at current +
    // current / 2 - fall / 2, and the tail at phase 3 + fall. For 2048 before 512 this gives 1024,
    // 0, 2048, 2048 + 1024 - 256 = 2816 and 3328.
    const Case cases[] = {
        {"two 1024 blocks after a 2048 block", {1024, 1024}, 0, 2048, 2048, 1, 512, 0, 1024, 1024, 2048, 1024, 1024},
        {"1024 after 256", {256, 1024}, 1, 2048, 2048, 1, 512, 384, 640, 1024, 2048, 256, 1024},
        {"2048 before 512", {2048}, 0, 2048, 512, 0, 1024, 0, 2048, 2816, 3328, 2048, 512},
        {"512 between 256 and 1024", {256, 512, 1024}, 1, 2048, 2048, 2, 256, 128, 384, 512, 1024, 256, 512},
        {"last block of the frame meets the next frame's first", {1024, 256}, 1, 2048, 1024, 3, 128, 0, 256, 256, 512,
         256, 256},
        {"first block meets the previous frame's last", {256, 256}, 0, 512, 2048, 3, 128, 0, 256, 256, 512, 256, 256},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        frame(t.lengths, t.prev_last, t.next_first);
        EXPECT_EQ(set_up(t.k), 0u);
        EXPECT_EQ(field(cs::kCurLen), static_cast<int32_t>(t.lengths[t.k]));
        EXPECT_EQ(field(cs::kNoiseBandClass), t.level);
        // The band count is one word per level and the band table one row of 104 bytes per level,
        // so level 2 reads its count at + 8 and its row at + 208.
        EXPECT_EQ(rd32(c + cs::kLevelCount), rd32(rd32(c + cs::kBandCounts) + 4 * static_cast<uint32_t>(t.level)));
        EXPECT_EQ(rd32(c + cs::kNoiseBandTable), rd32(c + cs::kBandTables) + 104 * static_cast<uint32_t>(t.level));
        EXPECT_EQ(field(cs::kPhase1End), t.phase1);
        EXPECT_EQ(field(cs::kOverlapStart), t.overlap);
        EXPECT_EQ(field(cs::kPhase2End), t.phase2);
        EXPECT_EQ(field(cs::kPhase3End), t.phase3);
        EXPECT_EQ(field(cs::kTailEnd), t.tail);
        EXPECT_EQ(field(cs::kBlockLenX2), 2 * static_cast<int32_t>(t.lengths[t.k]));
        EXPECT_EQ(field(cs::kFrameLen), static_cast<int32_t>(t.lengths[t.k]));
        EXPECT_EQ(field(cs::kBlockLenCur), static_cast<int32_t>(t.lengths[t.k]));
        EXPECT_EQ(rd32(c + cs::kRiseWinPtr), table_of(t.rise_length));
        // The rising pointer is the start of its table, but the falling one is just past the end
        // of its table, 4 bytes per entry further on.
        EXPECT_EQ(rd32(c + cs::kFallWinPtr), table_of(t.fall_length) + 4 * t.fall_length);
    }
}

TEST_F(BlockSetup, OneBlockFramesUseLevelZeroAtAnyLength) {
    // A stale level 3, so that the 0 expected below has to be written by the set-up and cannot be
    // left over.
    wr32(c + cs::kNoiseBandClass, 3);
    frame({1024}, 2048, 2048);
    EXPECT_EQ(set_up(0), 0u);
    EXPECT_EQ(field(cs::kNoiseBandClass), 0);
    EXPECT_EQ(rd32(c + cs::kLevelCount), rd32(rd32(c + cs::kBandCounts)));
    EXPECT_EQ(rd32(c + cs::kNoiseBandTable), rd32(c + cs::kBandTables));
    // Only the level ignores the length. The phase ends still follow the 1024 samples, and in a
    // frame of several blocks the same length would be level 1.
    EXPECT_EQ(field(cs::kPhase1End), 512);
}

TEST_F(BlockSetup, ABlockBelowTheShortestLengthChangesOnlyItsLength) {
    frame({256, 256, 256, 256, 256, 256, 256, 256}, 2048, 2048);
    EXPECT_EQ(set_up(2), 0u);  // the last valid length: level 3 of 4
    EXPECT_EQ(field(cs::kNoiseBandClass), 3);

    frame({128, 128}, 2048, 2048);
    // set_up() writes the index too. Storing it before the snapshot keeps that write from counting
    // as a change.
    wr32(c + cs::kBlockIndex, 1);
    std::vector<uint8_t> before = snapshot();
    EXPECT_EQ(set_up(1), 0x80040002u);
    std::vector<uint8_t> after = snapshot();
    EXPECT_EQ(field(cs::kCurLen), 128);
    // The current length is stored before the check fails, so its four bytes are masked out and
    // the rest must match exactly.
    for (uint32_t i = 0; i < 4; i++) after[cs::kCurLen + i] = before[cs::kCurLen + i];
    EXPECT_EQ(before, after);
}

TEST_F(BlockSetup, CodedRangeAndChannelAreasScaleWithTheBlock) {
    const uint32_t signal = rd32(c + cs::kSignalBuffer), channels = rd32(c + cs::kChannels);
    frame({512, 512, 1024}, 2048, 2048);
    EXPECT_EQ(set_up(1), 0u);
    EXPECT_EQ(field(cs::kCodedLow), 0);    // 3 * 512 / 2048
    EXPECT_EQ(field(cs::kCodedHigh), 466);  // 1864 * 512 / 2048
    for (uint32_t n = 0; n < 2; n++) {
        const uint32_t rec = channels + 112 * n;
        // Each channel owns 2048 floats of the signal buffer and a short block sits at the end of
        // that area. For channel 0 and length 512 it starts 1536 floats in.
        const uint32_t at = signal + 4 * 2048 * (n + 1) - 4 * 512;
        EXPECT_EQ(rd32(rec + ch::kCoefCount), 466u);
        EXPECT_EQ(rd32(rec + ch::kSpectrum), at);
        EXPECT_EQ(rd32(rec + ch::kSignalStart), at);
    }
    frame({2048}, 2048, 2048);
    EXPECT_EQ(set_up(0), 0u);
    EXPECT_EQ(field(cs::kCodedLow), 3);
    EXPECT_EQ(field(cs::kCodedHigh), 1864);
    // A full-length block fills the channel's area, so its start is the start of the signal buffer
    // itself.
    EXPECT_EQ(rd32(channels + ch::kSpectrum), signal);
}

TEST_F(BlockSetup, OneChannelLeavesTheSecondRecordAlone) {
    const uint32_t channels = rd32(c + cs::kChannels);
    // The count is a 16-bit field, so a 32-bit write would also overwrite the two bytes after it.
    wr16(c + cs::kChannelCount, 1);
    // Marker values in the second record: a loop over two channels instead of the stored count
    // would replace them.
    wr32(channels + 112 + ch::kCoefCount, 77);
    wr32(channels + 112 + ch::kSpectrum, 0x1234);
    wr32(channels + 112 + ch::kSignalStart, 0x5678);
    frame({1024, 1024}, 2048, 2048);
    EXPECT_EQ(set_up(0), 0u);
    EXPECT_EQ(rd32(channels + ch::kCoefCount), 931u);  // 932 - 1
    EXPECT_EQ(rd32(channels + 112 + ch::kCoefCount), 77u);
    EXPECT_EQ(rd32(channels + 112 + ch::kSpectrum), 0x1234u);
    EXPECT_EQ(rd32(channels + 112 + ch::kSignalStart), 0x5678u);
}

TEST_F(BlockSetup, NoiseRangeInTheEnergyMode) {
    const uint32_t firsts = heap(16);
    // A different first band for each level. Length 1024 is level 1, so 11 shows that the table
    // was indexed by level.
    for (uint32_t i = 0; i < 4; i++) wr32(firsts + 4 * i, 10 + i);
    wr32(c + cs::kFirstBands, firsts);
    struct Case {
        uint32_t mode;
        float freq;
        int32_t noise_low, first_band;
    };
    // 0.625 (the planted offset) + freq * 2048 / 44100, truncated; held to the block.
    const Case cases[] = {{1, 4000.0f, 186, 11}, {1, 30000.0f, 1024, 11}, {1, 21.0f, 1, 11},
                          {0, 4000.0f, -7, -7}, {2, 4000.0f, -7, -7}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.freq);
        wr32(c + cs::kEnergyMode, t.mode);
        wrf(c + cs::kNoiseStartFreq, t.freq);
        // The -7 markers tell "not written" from a computed result. Modes 0 and 2 must leave both
        // fields as they are.
        wr32(c + cs::kNoiseLow, static_cast<uint32_t>(-7));
        wr32(c + cs::kFirstBand, static_cast<uint32_t>(-7));
        frame({1024, 1024}, 2048, 2048);
        EXPECT_EQ(set_up(0), 0u);
        EXPECT_EQ(field(cs::kNoiseLow), t.noise_low);
        EXPECT_EQ(field(cs::kFirstBand), t.first_band);
    }
}

TEST_F(BlockSetup, RecurrenceConstantsComeFromTheRecordsOfBothSides) {
    wr32(c + cs::kPrevLen, 256);
    wr32(c + cs::kCurLen, 1024);
    wr32(c + cs::kNextLen, 512);
    EXPECT_EQ(select_windows(), 0u);
    // The rising side uses the shorter of 256 and 1024, the falling side the shorter of 1024 and
    // 512. Each side fills five floats, but their order differs: the plain first value comes first
    // on the rising side and fourth on the falling side.
    const uint32_t r = record_of(256), q = record_of(512), w = c + cs::kWinConsts;
    // The product is formed in double and rounded to float once. Multiplying in another precision
    // could change the last bit, and the comparison is exact.
    auto step = [](uint32_t rec) { return static_cast<float>(static_cast<double>(rdf(rec + 32)) * 0.375); };
    EXPECT_EQ(rdf(w + 0), rdf(r));
    EXPECT_EQ(rdf(w + 4), rdf(r + 4));
    // Comparing bits with the sign flipped requires an exact negation of the record's first value.
    EXPECT_EQ(rd32(w + 8), rd32(r) ^ 0x80000000u);
    EXPECT_EQ(rdf(w + 12), rdf(r + 4));
    EXPECT_EQ(rdf(w + 16), step(r));
    EXPECT_EQ(rdf(w + 20), rdf(q + 4));
    EXPECT_EQ(rd32(w + 24), rd32(q) ^ 0x80000000u);
    EXPECT_EQ(rdf(w + 28), rdf(q + 4));
    EXPECT_EQ(rdf(w + 32), rdf(q));
    EXPECT_EQ(rdf(w + 36), step(q));
    EXPECT_EQ(rd32(c + cs::kRiseWinPtr), table_of(256));
    EXPECT_EQ(rd32(c + cs::kFallWinPtr), table_of(512) + 2048);
}

TEST_F(BlockSetup, EveryWindowLengthHasItsTableAndOthersHaveNone) {
    for (uint32_t n = 64; n <= 2048; n <<= 1) {
        SCOPED_TRACE(n);
        wr32(c + cs::kPrevLen, n);
        // 4096 is longer than every neighbour tried here, so the shorter-of-two choice picks n on
        // both sides. 4096 has no table of its own.
        wr32(c + cs::kCurLen, 4096);
        wr32(c + cs::kNextLen, n);
        EXPECT_EQ(select_windows(), 0u);
        EXPECT_EQ(rd32(c + cs::kRiseWinPtr), table_of(n));
        EXPECT_EQ(rd32(c + cs::kFallWinPtr), table_of(n) + 4 * n);
        EXPECT_EQ(rdf(c + cs::kWinConsts), rdf(record_of(n)));
    }
    // A rising side without a table changes nothing; a falling side without
    // one keeps the rising side chosen.
    for (uint32_t bad : {0u, 32u, 63u, 65u, 96u, 1536u, 4096u, 0xFFFFFC00u}) {
        SCOPED_TRACE(bad);
        // Markers in both pointers and in the first constant of each side; the falling side's
        // constants begin at + 20.
        wr32(c + cs::kRiseWinPtr, 0xAAAA0000);
        wr32(c + cs::kFallWinPtr, 0xBBBB0000);
        wr32(c + cs::kWinConsts, 0x11111111);
        wr32(c + cs::kWinConsts + 20, 0x22222222);
        wr32(c + cs::kPrevLen, bad);
        // For 4096 the current block has to be longer still, so that the bad neighbour remains the
        // shorter length.
        wr32(c + cs::kCurLen, bad == 4096 ? 8192 : 4096);
        wr32(c + cs::kNextLen, 512);
        EXPECT_EQ(select_windows(), 0x80040002u);
        // The falling side's 512 does have a table, yet nothing is stored for it: the rising side
        // is settled first and its failure ends the call.
        EXPECT_EQ(rd32(c + cs::kRiseWinPtr), 0xAAAA0000u);
        EXPECT_EQ(rd32(c + cs::kWinConsts), 0x11111111u);
        EXPECT_EQ(rd32(c + cs::kFallWinPtr), 0xBBBB0000u);

        // Now the rising side is valid and the falling one is not. The call still reports failure,
        // but the rising pointer and constants have already been stored.
        wr32(c + cs::kPrevLen, 128);
        wr32(c + cs::kNextLen, bad);
        EXPECT_EQ(select_windows(), 0x80040002u);
        EXPECT_EQ(rd32(c + cs::kRiseWinPtr), table_of(128));
        EXPECT_EQ(rdf(c + cs::kWinConsts), rdf(record_of(128)));
        EXPECT_EQ(rd32(c + cs::kFallWinPtr), 0xBBBB0000u);
        EXPECT_EQ(rd32(c + cs::kWinConsts + 20), 0x22222222u);
    }
}

TEST_F(BlockSetup, ANeighbourWithoutAWindowStillSetsTheBlockUp) {
    // 768 lies within the range of lengths but has no table. The phase ends are plain arithmetic
    // and still come out: 1024 + 512 - 384 = 1152.
    frame({1024}, 2048, 768);
    wr32(c + cs::kFallWinPtr, 0xBBBB0000);
    // Set-up reports success although the falling side found no table, and the falling pointer
    // keeps its earlier value.
    EXPECT_EQ(set_up(0), 0u);
    EXPECT_EQ(field(cs::kPhase3End), 1152);
    EXPECT_EQ(rd32(c + cs::kRiseWinPtr), table_of(1024));
    EXPECT_EQ(rd32(c + cs::kFallWinPtr), 0xBBBB0000u);
}

TEST_F(BlockSetup, FieldWidthByFrameGain) {
    struct Case {
        uint32_t gain, width;
    };
    // Both sides of every step: up to 14 gives 13 bits, 15 to 31 gives 12, 32 to 39 gives 11, 40
    // to 44 gives 10, and from 45 on it is 9. The gain is compared as signed, so 0xFFFFFFFF counts
    // as -1 and gets 13.
    const Case cases[] = {{0xFFFFFFFF, 13}, {0x80000000, 13}, {0, 13}, {14, 13}, {15, 12}, {31, 12}, {32, 11},
                          {39, 11}, {40, 10}, {44, 10}, {45, 9}, {1000, 9}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.gain);
        const GuestCallResult r = GuestCall(0x001540BF).args({c, t.gain}).pops(8).result(Result::Eax).run();
        // The routine hands back the codec pointer it was given, not a status.
        EXPECT_EQ(r.eax, c);
        EXPECT_EQ(rd32(c + cs::kFieldWidth), t.width);
        // The mask has as many low bits set as the field is wide, for example 0x1FFF for 13.
        EXPECT_EQ(rd32(c + cs::kFieldMask), (1u << t.width) - 1);
    }
}

TEST_F(BlockSetup, TheLevelLoopEntryIsUnreached) { expect_unreached({0x00153E87}); }

}  // namespace
