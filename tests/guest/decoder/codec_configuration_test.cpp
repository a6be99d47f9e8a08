// The codec's configuration from stream formats: the longest block length,
// block switching and its levels, the table class, the packet field width,
// the stage routines, the buffers and the channel records laid over them,
// the band edge sets (fixed and computed), and the formats refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "codec_bench.h"

using namespace vavodo_test;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;

namespace VAVODO_TEST_FILE {
using namespace decoder;

// Fixture for whole configurations. Except for `block_length`, its helpers read results back out
// of guest memory: a codec from `make()` is reached through `codec_of()`, and the allocation log
// kept by the bench gives the requested sizes.
class CodecConfiguration : public CodecBench {
protected:
    // Calls the guest's length routine directly, with the channel count fixed at 2. The four
    // arguments are 16 bytes, which the routine itself pops.
    uint32_t block_length(uint32_t rate, uint32_t bits, uint32_t version) {
        return GuestCall(0x001530DC).args({rate, bits, 2, version}).pops(16).result(Result::Eax).run().eax;
    }
    // Finds the size requested for a block, not the padded size the bench took from the heap.
    // `blocks` and `sizes` grow together, so one index serves both. An address inside a block, or
    // one never handed out, gives 0, so a size check on it also proves that the pointer is the
    // start of an allocation.
    uint32_t size_of(uint32_t block) {
        for (size_t i = 0; i < blocks.size(); i++)
            if (blocks[i] == block) return sizes[i];
        return 0;
    }
    // The codec state holds a pointer to the counts, one word per level `g`, hence the two reads.
    static uint32_t band_count(uint32_t c, uint32_t g) { return rd32(rd32(c + cs::kBandCounts) + 4 * g); }
    // Word 0 of a level's table is the start of the first band, so `i` counts from 1: band_end(c,
    // g, 1) is the end of the first band.
    static uint32_t band_end(uint32_t c, uint32_t g, uint32_t i) {
        return rd32(rd32(c + cs::kBandTables) + band_table::kBytes * g + 4 * i);
    }
};

// The rows sit on both sides of each limit: 16000 Hz gives 512 and 16001 gives 1024, while 22050
// Hz gives 1024 in version 1 but 2048 in version 2. The bit rate counts too, since 16000 Hz at 8
// bits per second gives 1024 instead of 512. A length of 0 means the format is refused.
TEST_F(CodecConfiguration, LongestBlockLength) {
    struct Case {
        uint32_t rate, bits, version, length;
    } cases[] = {{44100, 128000, 2, 2048}, {22050, 128000, 1, 1024}, {22050, 128000, 2, 2048},
                 {16000, 128000, 2, 512},  {16001, 128000, 2, 1024}, {22049, 128000, 2, 1024}, {22051, 128000, 1, 1024},
                 {32000, 128000, 1, 1024}, {32001, 128000, 1, 2048}, {48000, 128000, 2, 2048},
                 {8000, 800, 2, 512},      {16000, 8, 2, 1024},      {48001, 128000, 2, 0},
                 {44100, 128000, 3, 0},    {44100, 0, 2, 0},         {0, 8, 2, 0}};
    for (const Case& k : cases) EXPECT_EQ(block_length(k.rate, k.bits, k.version), k.length) << k.rate << " " << k.bits;
}

// In each row `ratio` times `min_block` is `length`, and `levels` is the base-two logarithm of
// `ratio` plus one: 2048 = 16 * 128 gives 5 levels. A new row has to keep both relations.
TEST_F(CodecConfiguration, FormatsToTheirFields) {
    struct Case {
        Format f;
        uint32_t length, ratio, levels, min_block, table_class, headers;
        std::vector<uint32_t> fixed_bands;  // band counts of the levels from 2 on
    } cases[] = {
        {{2, 2048, 44100, 2, 16000, 2048, 0x0E, 0}, 2048, 16, 5, 128, 3, 1, {17, 15, 12}},
        {{2, 2048, 44100, 2, 1000, 2048, 0x0E, 0}, 2048, 4, 3, 512, 1, 1, {17}},
        {{2, 2048, 44100, 2, 4000, 2048, 0, 0}, 2048, 1, 1, 2048, 2, 0, {}},
        {{2, 2048, 22050, 1, 1000, 2048, 0x02, 0}, 2048, 1, 1, 2048, 3, 1, {}},
        {{1, 1024, 16000, 1, 16000, 1024, 0, 0}, 512, 1, 1, 512, 3, 0, {}},
    };
    // A refused format would give a cell of 0, and the reads below go through that cell, so the
    // creation is asserted rather than expected.
    for (const Case& k : cases) {
        const uint32_t cell = make(k.f);
        ASSERT_NE(cell, 0u) << k.f.rate;
        const uint32_t c = codec_of(cell), d = frame_decoder_of(cell);
        EXPECT_EQ(rd32(c + cs::kFrameLength), k.length);
        EXPECT_EQ(rd32(c + cs::kFrameLen), k.length);
        EXPECT_EQ(rd32(c + cs::kBlockRatio), k.ratio) << k.f.byte_rate;
        EXPECT_EQ(rd32(c + cs::kSizeLevels), k.levels);
        EXPECT_EQ(rd32(c + cs::kMinBlockLength), k.min_block);
        EXPECT_EQ(rd32(c + cs::kTableClass), k.table_class) << k.f.byte_rate;
        EXPECT_EQ(rd32(c + cs::kPacketHeaders), k.headers);
        EXPECT_EQ(rd32(c + cs::kFrameLenX2), 2 * k.length);
        // Integer arithmetic, with the division last: for 2048, 18432 / 100 is 184, leaving 1864;
        // for 512, 4608 / 100 is 46, leaving 466.
        EXPECT_EQ(rd32(c + cs::kCodedHigh), k.length - 9 * k.length / 100);
        EXPECT_EQ(rd32(c + cs::kCodedLow), k.f.version == 1 ? 3u : 0u);
        EXPECT_EQ(rd32(c + cs::kPacketBits), k.f.align * 8);
        // The packet field: w + 2 with w the bit length less one of s * bits per sample * L.
        const float bps = std::bit_cast<float>(rd32(c + cs::kBitsPerSample));
        // The product is formed in double, narrowed to float and only then rounded to an integer.
        // Keep that order: near a power of two, another rounding could change `w` by one, and with
        // it the four fields checked below.
        const double product = static_cast<double>(0.875f) * (static_cast<double>(bps) * k.length);
        const uint32_t p = static_cast<uint32_t>(std::nearbyint(static_cast<double>(static_cast<float>(product))));
        // A `p` of 1000 has bit width 10, so `w` is 9, the field takes 11 bits and the header 22,
        // which is 0 whole words and 22 bits over. For `p` of 0 or 1, `w` stays 0.
        const uint32_t w = p > 1 ? static_cast<uint32_t>(std::bit_width(p)) - 1 : 0;
        EXPECT_EQ(rd32(c + cs::kPacketFieldWidth), w + 2);
        EXPECT_EQ(rd32(c + cs::kPacketHeaderBits), w + 13);
        EXPECT_EQ(rd32(c + cs::kHeaderWords), (w + 13) / 32);
        EXPECT_EQ(rd32(c + cs::kHeaderWordBits), (w + 13) % 32);
        for (size_t i = 0; i < k.fixed_bands.size(); i++) EXPECT_EQ(band_count(c, 2 + i), k.fixed_bands[i]);
        EXPECT_EQ(rd32(c + cs::kLevelCount), band_count(c, 0));
        // Both fields hold the same address, so the noise bands are read from level 0's set and
        // not from a copy.
        EXPECT_EQ(rd32(c + cs::kNoiseBandTable), rd32(c + cs::kBandTables));
        // Stage routines.
        EXPECT_EQ(rd32(c + cs::kCoefReaderFn), 0x001574C3u);
        EXPECT_EQ(rd32(c + cs::kSpectrumFn), 0x00107ACCu);
        EXPECT_EQ(rd32(c + cs::kOutputFn), k.f.channels == 2 ? 0x00156ADDu : 0x00157458u);
        EXPECT_EQ(rd32(c + cs::kTransformFn), 0x00159417u);
        EXPECT_EQ(rd32(c + cs::kFftFn), 0x0015921Bu);
        EXPECT_EQ(rd32(d + fd::kCoefDriverFn), k.f.channels == 1 ? 0x0015816Du : 0x0015818Du);
        EXPECT_EQ(rd32(d + fd::kPeekFn), k.headers ? 0x00155132u : 0x001550B1u);
        EXPECT_EQ(rd32(d + fd::kFrameStepFn), 0x001528E3u);
        // The first channel's code tables by class.
        const uint32_t first = rd32(c + cs::kChannels);
        // Indexed by class less one, as the classes run from 1 to 3.
        const uint32_t pair[] = {0x0015DF40, 0x0015B2B8, 0x0015ABE8};
        EXPECT_EQ(rd32(first + ch::kPairCodes), pair[k.table_class - 1]);
        // The three layouts: one block of the frame's length.
        for (uint32_t layout : {cs::kPrevLayout, cs::kCurrentLayout, cs::kNextLayout}) {
            EXPECT_EQ(rd32(c + layout + 0), 1u);
            EXPECT_EQ(rd32(c + layout + 4), k.length);
            EXPECT_EQ(rd32(c + layout + 68), 0u);
            // Read as signed, so that a word of all ones compares equal to -1.
            EXPECT_EQ(s32(c + layout + 132), -1);
            EXPECT_EQ(s32(c + layout + 136), -1);
        }
        EXPECT_EQ(rd32(c + cs::kWinTables), 0x0015F198u);
        EXPECT_EQ(rd32(c + cs::kWinTables + 20), 0x00162F98u);
        EXPECT_EQ(rd32(c + cs::kFallWinPtr), 0x00161198u);
        // Three parts: a 16-bit sample per channel and position, one bit for each of those
        // samples, and two more bytes per channel. For 2048 in stereo that is 8192 + 512 + 4 =
        // 8708 bytes.
        EXPECT_EQ(size_of(rd32(c + cs::kTailStore)), 2 * k.length * k.f.channels + k.length * k.f.channels / 8 +
                                                         2 * k.f.channels);
        EXPECT_EQ(rd32(c + cs::kSignalBuffer) % 32, 0u);
    }
    // The fakes last for the whole test, so their calls add up over the five formats: one call of
    // each stage per creation.
    EXPECT_EQ(later().envelope_tables.calls.size(), 5u);
    EXPECT_EQ(later().noise_setup.calls.size(), 5u);
}

// The same format is configured with and without the energy mode, which the faked noise set-up
// switches on. This shows that the spectrum routine and the frame step are chosen after that
// set-up has run and depend on what it left in the state.
TEST_F(CodecConfiguration, VersionOneLevelRootAndStageChoices) {
    Format f;
    f.version = 1;
    f.rate = 22050;
    f.channels = 1;
    f.options = 0x01;
    wr32(0x008DD600, 1);
    // The fake receives the codec state as its first argument and writes the mode there, as a side
    // effect beside the status of 0.
    later().noise_setup.body([](const FakeCall& c) {
        wr32(c.arg(0) + cs::kEnergyMode, 1);
        g_eax = 0;
    });
    const uint32_t cell = make(f);
    const uint32_t c = codec_of(cell), d = frame_decoder_of(cell);
    // 1024 is the block length for version 1 at 22050 Hz. The root is taken in double and then
    // narrowed, and the comparison is exact.
    EXPECT_EQ(rdf(c + cs::kLevelSqrt), static_cast<float>(std::sqrt(3.0 / 1024)));
    EXPECT_EQ(rd32(c + cs::kSpectrumFn), 0x00158967u);
    EXPECT_EQ(rd32(c + cs::kFftFn), 0x00158F45u);
    EXPECT_EQ(rdf(c + cs::kNoiseLevel), 0.02f);
    EXPECT_EQ(rd32(d + fd::kFrameStepFn), 0x001528E3u);
    EXPECT_EQ(rd32(c + cs::kSpectrumScratch), 0u);
    // Level mode without noise substitution: the band-level frame step.
    later().noise_setup.returns_eax(0).body(nullptr);
    const uint32_t plain = codec_of(make(f));
    EXPECT_EQ(rd32(plain + cs::kSpectrumFn), 0u);
    // Another creation; the first word of its cell is the frame decoder, which holds the frame
    // step.
    EXPECT_EQ(rd32(rd32(make(f)) + fd::kFrameStepFn), 0x00152C09u);
}

// The reader is cleared and the sample rate set to a marker first. The second call asks for 8000
// Hz, so a rate still at 1234 shows that the new format was not taken in, though the call answers
// 0.
TEST_F(CodecConfiguration, ASecondConfigurationOnlyRewritesTheCoefficientReader) {
    const uint32_t cell = make(Format{});
    const uint32_t d = frame_decoder_of(cell), c = codec_of(cell);
    wr32(c + cs::kCoefReaderFn, 0);
    wr32(c + cs::kSampleRate, 1234);
    const size_t allocations = blocks.size();
    const uint32_t r = GuestCall(0x00152ED4)
                           .args({d, 2, 2048, 8000, 1, 100, 64, 0, 0, kFetch, 0, 0})
                           .pops(48)
                           .result(Result::Eax)
                           .run()
                           .eax;
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(rd32(c + cs::kCoefReaderFn), 0x001574C3u);
    EXPECT_EQ(rd32(c + cs::kSampleRate), 1234u);
    EXPECT_EQ(blocks.size(), allocations);
}

// With a fetch routine of 0 the configuration installs its own and passes it the frame decoder as
// context, so the caller's 0x777 is dropped. The out word starts at 5 to show that it is really
// written.
TEST_F(CodecConfiguration, DefaultFetchAndTheOutWord) {
    const uint32_t d = heap(fd::kBytes), out = heap(4);
    wr32(out, 5);
    EXPECT_EQ(GuestCall(0x00152ED4)
                  .args({d, 2, 2048, 44100, 2, 16000, 2048, 0, 0, 0, 0x777, out})
                  .pops(48)
                  .result(Result::Eax)
                  .run()
                  .eax,
              0u);
    EXPECT_EQ(rd32(out), 0u);
    EXPECT_EQ(rd32(d + fd::kReader + bit_reader::kFetchFn), 0x00152E87u);
    EXPECT_EQ(rd32(d + fd::kReader + bit_reader::kFetchCtx), d);
}

// Each row spoils one property of a format that is otherwise accepted. Besides the status, no cell
// may be handed out and every block allocated on the way must have been given back.
TEST_F(CodecConfiguration, RefusedFormats) {
    struct Case {
        const char* what;
        Format f;
        uint32_t result;
    } cases[] = {
        {"rate 48001", {2, 2048, 48001, 2, 16000, 2048, 0, 0}, 0x80040000},
        {"version 3", {3, 2048, 44100, 2, 16000, 2048, 0, 0}, 0x80040000},
        {"byte rate 0", {2, 2048, 44100, 2, 0, 2048, 0, 0}, 0x80040000},
        {"no channel", {2, 2048, 44100, 0, 16000, 2048, 0, 0}, 0x80040000},
        {"three channels", {2, 2048, 44100, 3, 16000, 2048, 0, 0}, 0x80040000},
        {"reserved", {2, 2048, 44100, 2, 16000, 2048, 0, 1}, 0x80040000},
        {"version 1 switching", {1, 2048, 44100, 2, 16000, 2048, 0x06, 0}, 0x80040000},
    };
    for (const Case& k : cases) {
        // Starts the balance afresh, so that the check at the end of the pass speaks for this
        // format alone.
        held.clear();
        uint32_t result = 0;
        EXPECT_EQ(make(k.f, &result), 0u) << k.what;
        EXPECT_EQ(result, k.result) << k.what;
        EXPECT_TRUE(held.empty()) << k.what;
    }
    // Version 1 with only one of the two switching bits is taken.
    uint32_t result = 1;
    // 0x06 was refused above because it has both bits, 0x02 and 0x04; 0x04 alone passes. `result`
    // starts at 1 so that the 0 must come from the call.
    EXPECT_NE(make({1, 2048, 44100, 2, 16000, 2048, 0x04, 0}, &result), 0u);
    EXPECT_EQ(result, 0u);
    // A failing noise set-up passes its status on as a failure.
    later().noise_setup.returns_eax(0x8007000E);
    EXPECT_EQ(make(Format{}, &result), 0u);
    // The specific status of the stage is not kept: the handle answers 0x80004005 in place of the
    // 0x8007000E the fake returned.
    EXPECT_EQ(result, 0x80004005u);
}

// The position of the refused allocation decides the status: the first two give 0x8007000E, the
// third to ninth 0x80004005. The tenth is checked for its balance alone. In each pass, whatever
// was allocated before the refusal must be freed.
TEST_F(CodecConfiguration, EachAllocationFailing) {
    for (uint32_t n = 1; n <= 10; n++) {
        held.clear();
        refuse_allocation(n);
        uint32_t result = 0;
        make(Format{}, &result);
        if (n <= 2) {
            EXPECT_EQ(result, 0x8007000Eu) << n;
        } else if (n <= 9) {
            EXPECT_EQ(result, 0x80004005u) << n;
        }
        EXPECT_TRUE(held.empty()) << n;
        // Disarms the counter, which would otherwise run on into the next creation if this one had
        // made fewer than `n` allocations.
        refuse_allocation(0);
    }
}

// The channels share each buffer, and the records, 112 bytes apart, point to their parts of it.
// Spectra and envelopes lie one whole channel after another, so the second starts 4 * 2048 = 8192
// bytes in.
TEST_F(CodecConfiguration, ChannelRecordsOverTheBuffers) {
    const uint32_t cell = make(Format{});
    const uint32_t c = codec_of(cell);
    const uint32_t L = rd32(c + cs::kLevelCount), N = rd32(c + cs::kFrameLen), tail = rd32(c + cs::kTailStore);
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t r = rd32(c + cs::kChannels) + 112 * k;
        EXPECT_EQ(rd32(r + ch::kBandLevels), rd32(c + cs::kBandLevelStore) + 4 * L * k);
        EXPECT_EQ(rd32(r + ch::kSpectrum), rd32(c + cs::kSignalBuffer) + 4 * N * k);
        EXPECT_EQ(rd32(r + ch::kSignalStart), rd32(r + ch::kSpectrum));
        EXPECT_EQ(rd32(r + ch::kSignalPtr), rd32(r + ch::kSpectrum) + 4 * (N / 2));
        EXPECT_EQ(rd32(r + ch::kLineEnvelope), rd32(c + cs::kSpectrumScratch) + 4 * N * k);
        EXPECT_EQ(rd32(r + ch::kEnvelope), rd32(r + ch::kLineEnvelope));
        // Tail samples are 16-bit and interleaved, so the second channel starts just 2 bytes after
        // the first.
        EXPECT_EQ(rd32(r + ch::kTailStart), tail + 2 * k);
        EXPECT_EQ(rd32(r + ch::kTailPtr), tail + 2 * k);
        // The signs follow the 2 * 2048 * 2 = 8192 bytes of tail samples; at one bit per sample
        // each channel takes 2048 / 8 = 256 bytes.
        EXPECT_EQ(rd32(r + ch::kSignBase), tail + 8192 + 256 * k);
        EXPECT_EQ(rd16(r + ch::kOutPos), 2048u);
        EXPECT_EQ(rd32(r + ch::kCoefCount), rd32(c + cs::kCodedHigh));
    }
}

TEST_F(CodecConfiguration, BandStoresTakeTheLargestLevel) {
    // Frequencies that put level 0's first end past the middle: one band at
    // levels 0 and 1, while level 2 takes its fixed set of 17.
    for (uint32_t j = 0; j < 25; j++) wr16(0x0016364C + 2 * j, static_cast<uint16_t>(20000 + j));
    Format f;
    f.options = 0x0E;
    const uint32_t c = codec_of(make(f));
    ASSERT_EQ(band_count(c, 0), 1u);
    ASSERT_EQ(band_count(c, 1), 1u);
    ASSERT_EQ(band_count(c, 2), 17u);
    EXPECT_EQ(band_end(c, 0, 1), 2048u);
    EXPECT_EQ(band_end(c, 1, 1), 1024u);
    // Four bytes for each of 2 channels and 17 bands, 136 in all. Sizing by level 0, with its
    // single band, would give 8 bytes and leave level 2 no room.
    EXPECT_EQ(size_of(rd32(c + cs::kBandLevelStore)), 4u * 2 * 17);
    const uint32_t second = rd32(c + cs::kChannels) + 112;
    EXPECT_EQ(rd32(second + ch::kBandLevels), rd32(c + cs::kBandLevelStore) + 4 * 17);
}

// Runs the band edge routine alone on a hand-made codec state, so that rates and lengths can be
// tried which a whole configuration would not combine.
class BandEdges : public CodecBench {
protected:
    // Fills in the fields the routine works from, then calls it. `twice` is double the block
    // length, so the last band ends at half of it. Each level's table takes 104 bytes, 26 words:
    // the leading 0 and up to 25 ends.
    uint32_t state(int32_t rate, uint32_t twice, uint32_t levels, uint32_t version) {
        const uint32_t c = heap(cs::kBytes);
        wr32(c + cs::kSampleRate, static_cast<uint32_t>(rate));
        wr32(c + cs::kFrameLenX2, twice);
        wr32(c + cs::kSizeLevels, levels);
        wr32(c + cs::kFirstLevelFixed, version);
        wr32(c + cs::kBandCounts, heap(4 * levels));
        wr32(c + cs::kBandTables, heap(104 * levels));
        GuestCall(0x001535AB).args({c}).pops(4).result(Result::None).run();
        return c;
    }
    // Returns the ends without the leading 0, which is checked here instead. A level with no bands
    // gives an empty vector, so test the size before using back().
    static std::vector<uint32_t> ends(uint32_t c, uint32_t g) {
        std::vector<uint32_t> e;
        const uint32_t n = rd32(rd32(c + cs::kBandCounts) + 4 * g), t = rd32(c + cs::kBandTables) + 104 * g;
        EXPECT_EQ(rd32(t), 0u);
        for (uint32_t i = 1; i <= n; i++) e.push_back(rd32(t + 4 * i));
        return e;
    }
};

// Neighbouring rates show where the sets change: 44100 Hz has 17 bands at 1024 and 44099 Hz has
// 16; 32000 Hz has 15 at 512 and 31999 Hz has 14.
TEST_F(BandEdges, FixedSetsByRateAndLength) {
    struct Case {
        int32_t rate;
        uint32_t m, n, last;
    } cases[] = {{44100, 1024, 17, 512}, {44100, 512, 15, 256}, {44100, 256, 12, 128}, {44099, 1024, 16, 512},
                 {32000, 512, 15, 256},  {32000, 256, 11, 128}, {31999, 512, 14, 256}, {22050, 256, 10, 128}};
    for (const Case& k : cases) {
        const uint32_t c = state(k.rate, k.m, 1, 2);
        const std::vector<uint32_t> e = ends(c, 0);
        ASSERT_EQ(e.size(), k.n) << k.rate << " " << k.m;
        EXPECT_EQ(e.back(), k.last);
        EXPECT_EQ(rd32(c + cs::kLevelCount), k.n);
        EXPECT_EQ(rd32(c + cs::kNoiseBandTable), rd32(c + cs::kBandTables));
    }
    EXPECT_EQ(ends(state(44100, 1024, 1, 2), 0),
              (std::vector<uint32_t>{4, 12, 20, 24, 36, 48, 56, 64, 88, 104, 124, 148, 180, 220, 280, 360, 512}));
}

TEST_F(BandEdges, ComputedSets) {
    // Below 22050 Hz, and 22050 Hz at 1024, every set is computed from the table.
    for (const auto& [rate, m] : {std::pair<int32_t, uint32_t>{22049, 512}, {22050, 1024}, {16000, 256}}) {
        const uint32_t c = state(rate, m, 1, 2);
        const float f = static_cast<float>(1.25 / rate), q = static_cast<float>(static_cast<double>(f) * m);
        std::vector<uint32_t> expected;
        int32_t current = 0;
        for (uint32_t j = 0; j < 25 && current <= static_cast<int32_t>(m / 2); j++) {
            // For 16000 Hz and 256, `q` is 0.02. The first frequency, 100, gives 0.74, which
            // truncates to an end of 0 and is skipped; 1000 gives 6.37, so 6 and an end of 24.
            // Ends are therefore multiples of 4 and strictly rising.
            const float x = static_cast<float>(0.3125 * (0.375 + static_cast<double>(q) * (100 + 900 * j)));
            const int32_t v = 4 * static_cast<int32_t>(x);
            if (v > current) {
                expected.push_back(static_cast<uint32_t>(v));
                current = v;
            }
        }
        // The loop stops after the first end past the middle has been stored, and that end is
        // pulled back to the middle. In the same example 136 becomes 128.
        expected.back() = m / 2;
        EXPECT_EQ(ends(c, 0), expected) << rate;
    }
}

TEST_F(BandEdges, VersionOneBuildsLevelZeroFromTheFrequencies) {
    const uint32_t c = state(22050, 2048, 3, 1);
    const float f = static_cast<float>(1.25 / 22050);
    std::vector<uint32_t> expected;
    for (uint32_t j = 0; j < 25; j++) {
        // Unlike the computed sets of version 2, these ends are not multiples of 4: 100 gives
        // 11.61 + 0.625, so 12, and 1000 gives 116. The frequency 9100 gives 1057, past 1024, and
        // closes the set.
        const int32_t v = static_cast<int32_t>(static_cast<float>(0.625 + static_cast<double>(f) * (2048.0 * (100 + 900 * j))));
        if (v > 1024) {
            expected.push_back(1024);
            break;
        }
        expected.push_back(static_cast<uint32_t>(v));
    }
    EXPECT_EQ(ends(c, 0), expected);
    EXPECT_EQ(rd32(rd32(c + cs::kBandCounts) + 4), 0u);  // only level 0 is built
}

}  // namespace
