// The channel records' set-up: every channel's record laid over its share
// of the codec state's buffers, once at configuration.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace ch = channel_record;

// (codec): eax the channel count; pops 4. Lays every channel record over its
// share of the codec state's buffers.
void sub_00152330() {
    const uint32_t c = vavodo_arg(0);
    // band_stride reads the band counts and the size levels, so the buffer set-up has to be
    // finished before this runs.
    const uint32_t C = rd16(c + cs::kChannelCount), L = band_stride(c), N = rd32(c + cs::kFrameLen);
    const uint32_t F16 = rd16(c + cs::kFrameLength);
    for (uint32_t k = 0; k < C; k++) {
        const uint32_t rec = rd32(c + cs::kChannels) + ch::kBytes * k;
        const uint32_t levels = rd32(c + cs::kBandLevelStore) + 4 * L * k;
        const uint32_t spectrum = rd32(c + cs::kSignalBuffer) + 4 * N * k;
        // Tail starts lie only 2 bytes apart: the channels begin at neighbouring 16-bit places in
        // one store, not a whole share apart.
        const uint32_t tail = rd32(c + cs::kTailStore) + 2 * k;
        // In level mode the envelope shares memory with the band levels; otherwise it gets N words
        // of the spectrum scratch, which sub_00154627 allocates only for that case.
        const uint32_t envelope = rd32(c + cs::kLevelMode) != 0 ? levels : rd32(c + cs::kSpectrumScratch) + 4 * N * k;
        wr32(rec + ch::kCoefPtr, 0);
        wr32(rec + ch::kBandLevels, levels);
        wr32(rec + ch::kBandFlags, rd32(c + cs::kBandFlagStore) + L * k);
        wr32(rec + ch::kNoiseRatios, rd32(c + cs::kNoiseRatioStore) + 4 * L * k);
        wr32(rec + ch::kNoiseCodes, rd32(c + cs::kNoiseCodeStore) + 4 * L * k);
        // These three pointers are cleared here and sub_00152ED4 fills them in the first record
        // afterwards, so the order of the two matters.
        wr32(rec + ch::kPairCodes, 0);
        wr32(rec + ch::kRunTable, 0);
        wr32(rec + ch::kLevelTable, 0);
        wr32(rec + ch::kCoefCount, rd32(c + cs::kCodedHigh) - rd32(c + cs::kCodedLow));
        wr32(rec + ch::kCoded, 0);
        wr32(rec + ch::kNonZero, 0);
        wr32(rec + ch::kLineEnvelope, envelope);
        wr32(rec + ch::kSpectrum, spectrum);
        wr32(rec + ch::kBandLevelMax, 0);
        wr16(rec + ch::kOutPos, rd16(c + cs::kBlockLenCur));
        wr32(rec + ch::kSignalPtr, spectrum + 4 * static_cast<uint32_t>(rds32(c + cs::kFrameLen) / 2));
        wr32(rec + ch::kTailStart, tail);
        // Skips the 16-bit part of the store, 2 * F16 * C bytes, then gives a channel one bit a
        // sample: with 2048 samples and 2 channels it starts 8192 bytes in and the shares are 256
        // bytes.
        wr32(rec + ch::kSignBase, rd32(c + cs::kTailStore) + 2 * F16 * C + 2 * k * (F16 >> 4));
        wr32(rec + ch::kTailPtr, tail);
        for (uint32_t i = 0; i < 5; i++) wr32(rec + ch::kWindowState + 4 * i, 0);
        wr32(rec + ch::kSignalStart, spectrum);
        wr32(rec + ch::kBandExtra, rd32(c + cs::kBandExtraStore) + 4 * L * k);
        wr32(rec + ch::kEnvelope, envelope);
        wr32(rec + ch::kEnvelopeMax, 0);
    }
    g_eax = C;
    vavodo_ret(4);
}
