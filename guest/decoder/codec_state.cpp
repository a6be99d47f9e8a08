// The codec state record: its creation with the starting values, its release
// of every buffer the configuration attached, and the small memory helpers
// (allocation, release, aligned blocks, the truncating conversion).
#include "guest/decoder/codec_calls.h"
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace cs = codec_state;

namespace {
const uint32_t kNoiseLevelStart = 0x3D23D70A, kHalf = 0x3F000000, kFieldWidthStart = 9, kFieldMaskStart = 511,
               kFrameGainStart = 64;
}

// (): eax the record, or 0 when memory ran out.
void sub_001531F5() {
    const uint32_t c = codec_alloc(cs::kBytes, 0x001531F6);
    if (c == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    // Every field with a starting value; +32 and +88 are 16-bit fields, and
    // +92, +108, +116 and the three routine words after +1012 wait for the
    // configuration.
    const uint32_t zero_words[] = {cs::kFrameScale, cs::kLastPacketNumber, cs::kPacketFieldWidth,
                                   cs::kPacketHeaderBits, cs::kHeaderWords, cs::kHeaderWordBits, cs::kPacketBits,
                                   cs::kCvRun, cs::kCvSign, cs::kLastCoefPos, cs::kBandEndPos, cs::kEnergyMode,
                                   cs::kBitsPerSample, cs::kBitsPerSampleAdj, cs::kFirstLevelFixed, cs::kRunState,
                                   cs::kSkipWholeBlock, cs::kSkipRequest, cs::kSampleRate, cs::kFrameLen,
                                   cs::kPacketHeaders, cs::kBlockSwitching, cs::kBlockIndex,
                                   cs::kLevelsBlockLength, cs::kLongLenX2, cs::kMinBlockLength,
                                   cs::kLongHalfOverRatio, cs::kSizeLevels, cs::kNoiseBandClass, cs::kBlockLenX2,
                                   cs::kBlockLenCur, cs::kPhase1End, cs::kFrameLenLog2, cs::kFrameLenX2,
                                   cs::kFrameLength, cs::kFrameLenHalf, cs::kCodedLow, cs::kCodedHigh,
                                   cs::kCodedLowFrame, cs::kLevelSpan, cs::kLevelMode, cs::kStereoBit,
                                   cs::kTableClass, cs::kLevelSqrt, cs::kLevelCount, cs::kNoiseBandTable,
                                   cs::kPrevLen, cs::kCurLen, cs::kNextLen, cs::kOverlapStart, cs::kPhase2End,
                                   cs::kPhase3End, cs::kTailEnd, cs::kMiscBuffer, cs::kChannels,
                                   cs::kSignalBuffer, cs::kBandLevelStore, cs::kBandCounts, cs::kBandTables,
                                   cs::kTailStore, cs::kSkipLeft, cs::kNoiseStartFreq, cs::kFirstBand,
                                   cs::kNoiseLow, cs::kFirstBands, cs::kBandFlagStore, cs::kNoiseRatioStore,
                                   cs::kNoiseCodeStore, cs::kBandExtraStore, cs::kReleasedWord,
                                   cs::kSpectrumScratch, cs::kFramesBegun, cs::kUnusedWord, cs::kCoefReaderFn,
                                   cs::kUnusedWord2, cs::kNoisePrev, cs::kNoiseSeed, cs::kRiseWinPtr,
                                   cs::kFallWinPtr};
    for (uint32_t f : zero_words) wr32(c + f, 0);
    wr16(c + cs::kCvLevel, 0);
    wr16(c + cs::kChannelCount, 0);
    for (uint32_t i = 0; i < 10; i++) wr32(c + cs::kWinConsts + 4 * i, 0);
    for (uint32_t i = 0; i < 6; i++) wr32(c + cs::kWinTables + 4 * i, 0);
    for (uint32_t layout : {cs::kPrevLayout, cs::kCurrentLayout, cs::kNextLayout})
        for (uint32_t i = 0; i < block_layout::kWords; i++) wr32(c + layout + 4 * i, 0);
    wr32(c + cs::kFieldWidth, kFieldWidthStart);
    wr32(c + cs::kFieldMask, kFieldMaskStart);
    wr32(c + cs::kFirstFrame, 1);
    wr32(c + cs::kBlockRatio, 1);
    wr32(c + cs::kNoiseLevel, kNoiseLevelStart);
    wr32(c + cs::kFrameGain, kFrameGainStart);
    wr32(c + cs::kUnusedHalf, kHalf);
    wr32(c + cs::kUnusedOne, 1);
    wr32(c + cs::kSpectrumFn, stage::kSpectrumLevels);
    g_eax = c;
    vavodo_ret();
}

// (codec): pops 4. Frees each attached buffer in turn, then the record.
void sub_00153495() {
    const uint32_t c = vavodo_arg(0);
    uint32_t k = 0;
    auto release = [&](uint32_t field, bool aligned = false) {
        const uint32_t block = rd32(c + field);
        const uint32_t ra = 0x00153496 + k++;
        if (block == 0) return;
        if (aligned)
            vavodo_call_args(sub_001531BD, ra, {block});
        else
            codec_free(block, ra);
        wr32(c + field, 0);
    };
    release(cs::kChannels);
    release(cs::kTailStore);
    release(cs::kSignalBuffer, true);
    release(cs::kSpectrumScratch);
    if (rd32(c + cs::kBandCounts) != 0) wr32(c + cs::kReleasedWord, 0);
    release(cs::kBandCounts);
    release(cs::kBandTables);
    release(cs::kBandLevelStore);
    release(cs::kFirstBands);
    release(cs::kBandFlagStore);
    release(cs::kNoiseRatioStore);
    release(cs::kNoiseCodeStore);
    release(cs::kBandExtraStore);
    release(cs::kMiscBuffer);
    codec_free(c, 0x001534A3);
    vavodo_ret(4);
}

// (size): eax the block or 0; pops 4.
void sub_001531DB() {
    g_eax = guest_alloc(vavodo_arg(0), 0x001531DC);
    vavodo_ret(4);
}

// (block): pops 4.
void sub_001531E8() {
    guest_free(vavodo_arg(0), 0x001531E9);
    vavodo_ret(4);
}

// (size, alignment): eax the aligned block or 0; pops 8. The byte before the
// block holds its distance from the allocation.
void sub_001545EA() {
    const uint32_t size = vavodo_arg(0), alignment = vavodo_arg(1);
    const uint32_t p = codec_alloc(size + alignment, 0x001545EB);
    if (p == 0) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    uint32_t c = 0;
    while ((alignment >> c) > 1 && c < 31) c++;
    const uint32_t q = ((p + alignment) >> c) << c;
    wr8(q - 1, static_cast<uint8_t>(q - p));
    g_eax = q;
    vavodo_ret(8);
}

// (block): eax 0; pops 4. Frees an aligned block at its allocation.
void sub_001531BD() {
    const uint32_t block = vavodo_arg(0);
    if (block != 0) codec_free(block - rd8(block - 1), 0x001531BE);
    g_eax = 0;
    vavodo_ret(4);
}

// (): eax 0.
void sub_001531D5() {
    g_eax = 0;
    vavodo_ret();
}

// (a, b, c): nothing; pops 12.
void sub_001531D8() { vavodo_ret(12); }

// (single-precision x): eax x truncated toward zero, 0x80000000 for NaN and
// values outside the 32-bit range; pops 4.
void sub_001530D3() {
    const double x = static_cast<double>(std::bit_cast<float>(vavodo_arg(0)));
    const uint16_t control = g_fp_control_word;
    g_fp_control_word = static_cast<uint16_t>(control | 0x0C00);
    g_eax = static_cast<uint32_t>(vavodo_fist32(x));
    g_fp_control_word = control;
    vavodo_ret(4);
}
