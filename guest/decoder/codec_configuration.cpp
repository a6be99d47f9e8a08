// The codec's configuration from the stream format: the longest block
// length, every derived field of the codec state, its working buffers, the
// bit reader and the stage routines chosen for the format.
#include <cmath>

#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace fd = frame_decoder;
namespace ch = channel_record;

namespace {

// Guest addresses, not values: what they point at is read while a format is being set up.
const uint32_t kBitsScale = 0x001711FC, kStereoScale = 0x0017B620, kClassOneBelow = 0x00185DA8,
               kClassTwoBelow = 0x00185DA4, kPacketScale = 0x00170450, kLevelSqrtNumerator = 0x00174680,
               kFftChoice = 0x008DD600;
// The code-table triples of the three classes.
const uint32_t kPairCodes[3] = {0x0015DF40, 0x0015B2B8, 0x0015ABE8};
// Indexed by the table class less one, so the three arrays must keep the same order.
const uint32_t kRunTables[3] = {0x00166C48, 0x001646A8, 0x00163868};
const uint32_t kLevelTables[3] = {0x00167178, 0x00165118, 0x00163C20};
// The window tables for 2048, 1024, 512, 256, 128 and 64 samples.
const uint32_t kWindowTables[6] = {0x0015F198, 0x00161198, 0x00162198, 0x00162998, 0x00162D98, 0x00162F98};
const uint32_t kConfigured = 3;
const uint32_t kLastPacketUnknown = 0xFFFFFFFE;

// The count of halvings until the value is 1 or less.
uint32_t log2_of(uint32_t v) {
    // Rounds down: 2048 gives 11, 1500 gives 10, and both 0 and 1 give 0.
    uint32_t c = 0;
    while ((v >> c) > 1) c++;
    return c;
}

void zero_bytes(uint32_t at, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i++) wr8(at + i, 0);
}

}  // namespace

// (frame decoder, version, block samples, sample rate, channels, byte rate,
// block align, options, reserved, fetch routine, fetch context, out): eax 0
// or the configuration's failure; pops 48. A configured state only takes the
// coefficient reader again.
void sub_00152ED4() {
    const uint32_t decoder = vavodo_arg(0), version = vavodo_arg(1), rate = vavodo_arg(3),
                   channels = vavodo_arg(4), byte_rate = vavodo_arg(5), align = vavodo_arg(6),
                   options = vavodo_arg(7), reserved = vavodo_arg(8), fetch = vavodo_arg(9), ctx = vavodo_arg(10),
                   out = vavodo_arg(11);
    // Each exit goes through here, because the routine drops its own 12 arguments (48 bytes) from
    // the guest stack.
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(48);
    };
    uint32_t c = rd32(decoder + fd::kCodec);
    if (c == 0) {
        vavodo_call(sub_001531F5, 0x00152ED5);
        c = g_eax;
        // Stored before the test, so after a failed allocation the field is 0 and the next call
        // tries again.
        wr32(decoder + fd::kCodec, c);
        if (c == 0) return answer(codec_status::kNoMemory);
    }
    wr32(c + cs::kCoefReaderFn, stage::kCoefReader);
    // The run state is set near the end, after the last step that can fail, so a call after a
    // failed one goes through the whole set-up again.
    if (rd32(c + cs::kRunState) == kConfigured) return answer(0);
    vavodo_call_args(sub_001530DC, 0x00152ED6, {rate, byte_rate * 8, channels, version});
    // A length of 0 means no block length fits the format; it is passed on untested because
    // sub_00154B48 refuses it.
    const uint32_t length = g_eax;
    vavodo_call_args(sub_00154B48, 0x00152ED7,
                     {c, version, length, rate, channels, byte_rate, align, options, reserved});
    const uint32_t r = g_eax;
    if (negative(r)) return answer(r);
    // Needs the buffers and band counts made by the call before it, and must precede the table
    // pointers written below, which it would reset to 0.
    vavodo_call_args(sub_00152330, 0x00152ED8, {c});
    wr32(decoder + fd::kCoefDriverFn, channels == 1 ? stage::kCoefDriverMono : stage::kCoefDriverStereo);
    const uint32_t reader = decoder + fd::kReader;
    vavodo_call_args(sub_00154E72, 0x00152ED9, {reader, rd32(c + cs::kPacketHeaders)});
    wr32(reader + bit_reader::kOwner, decoder);
    // Routine and context are picked by the same test: the default fetch gets the decoder itself,
    // a caller's routine gets the caller's context.
    wr32(reader + bit_reader::kFetchFn, fetch != 0 ? fetch : stage::kDefaultFetch);
    wr32(reader + bit_reader::kFetchCtx, fetch != 0 ? ctx : decoder);
    wr32(decoder + fd::kPeekFn, rd32(c + cs::kPacketHeaders) != 0 ? stage::kPeekHeaders : stage::kPeekPlain);
    // Classes 1 to 3 become indexes 0 to 2; a class of 0 wraps to a huge unsigned value, so the
    // one comparison below refuses it too.
    const uint32_t k = rd32(c + cs::kTableClass) - 1;
    if (k > 2) return answer(codec_status::kBadArgument);
    const uint32_t first = rd32(c + cs::kChannels);
    wr32(first + ch::kPairCodes, kPairCodes[k]);
    wr32(first + ch::kRunTable, kRunTables[k]);
    wr32(first + ch::kLevelTable, kLevelTables[k]);
    // The previous layout is described as a single block of the full frame length, then copied
    // whole over the current and next ones, so the first frame starts with all three in agreement.
    const uint32_t prev = c + cs::kPrevLayout;
    wr32(prev + block_layout::kBlockOffset, 0);
    wr32(prev + block_layout::kMarkA, 0xFFFFFFFF);
    wr32(prev + block_layout::kMarkB, 0xFFFFFFFF);
    wr32(prev + block_layout::kBlockLength, rd32(c + cs::kFrameLength));
    wr32(prev + block_layout::kBlockCount, 1);
    for (uint32_t i = 0; i < block_layout::kBytes; i += 4) {
        wr32(c + cs::kCurrentLayout + i, rd32(prev + i));
        wr32(c + cs::kNextLayout + i, rd32(prev + i));
    }
    wr32(c + cs::kRunState, kConfigured);
    // Replaces the 0 that sub_00154B48 left, so it has to come after that call.
    wr32(c + cs::kLastPacketNumber, kLastPacketUnknown);
    // The levels step is taken just when kLevelMode is set and kEnergyMode is 0, the same pair of
    // conditions under which sub_00154B48 stores no spectrum routine.
    wr32(decoder + fd::kFrameStepFn, rd32(c + cs::kLevelMode) == 0 || rd32(c + cs::kEnergyMode) != 0
                                         ? stage::kFrameStep
                                         : stage::kFrameStepLevels);
    if (out != 0) {
        vavodo_call(sub_001531D5, 0x00152EDA);
        wr32(out, g_eax);
    }
    vavodo_call_args(sub_001531D8, 0x00152EDB, {1, 0, 0});
    answer(r);
}

// (sample rate, bits per second, channels, version): eax the longest block
// length, 0 for a format without one; pops 16.
void sub_001530DC() {
    const uint32_t rate = vavodo_arg(0), bits = vavodo_arg(1), version = vavodo_arg(3);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(16);
    };
    // A rate of 0 has no block length (every length would divide by it).
    if (bits == 0 || static_cast<int32_t>(version) > 2 || rate == 0) return answer(0);
    // By rate, 16000 gives 512, 16001 gives 1024 and 44100 gives 2048; above 48000 the answer is
    // 0, which becomes a refused format.
    uint32_t length;
    if (static_cast<int32_t>(rate) < 16001)
        length = 512;
    else if (rate < 22050)  // 22050 Hz takes the next rule: 1024 for version 1, 2048 for version 2
        length = 1024;
    else if (rate <= 32000)
        length = version == 1 ? 1024 : 2048;
    else if (rate <= 48000)
        length = 2048;
    else
        return answer(0);
    // Half the rate makes the division round to nearest. The length doubles while a block would
    // hold 0 bits: at 16000 Hz and 8 bits per second, 512 gives 12096 / 16000 = 0, and 1024 gives
    // 16192 / 16000 = 1, which stops it. The test for 0 ends the loop if doubling wraps.
    const uint32_t half = static_cast<uint32_t>(static_cast<int32_t>(rate) / 2);
    while (length != 0 && (length * bits + half) / rate + 7 <= 7) length *= 2;
    answer(length);
}

// (codec, version, longest block length, sample rate, channels, byte rate,
// block align, options, reserved): eax 0, 0x80040000 for a format the codec
// does not take, or the buffer set-up's failure; pops 36.
void sub_00154B48() {
    const uint32_t c = vavodo_arg(0), version = vavodo_arg(1), length = vavodo_arg(2), rate = vavodo_arg(3),
                   channels = vavodo_arg(4), byte_rate = vavodo_arg(5), align = vavodo_arg(6),
                   options = vavodo_arg(7), reserved = vavodo_arg(8);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(36);
    };
    // The field holds the version itself; sub_0015818D and sub_00154627 compare it with 1 to pick
    // out version 1 streams.
    wr32(c + cs::kFirstLevelFixed, version);
    // Option bit 0 is level mode, bit 1 packet headers, bits 1 and 2 together block switching,
    // bits 3 and 4 a shift of the block ratio, and bit 5 the full envelope, kept as 0x20 rather
    // than 1.
    wr32(c + cs::kLevelMode, options & 1);
    wr32(c + cs::kEnvelopeFull, options & 0x20);
    if ((channels & 0xFFFF) > 2) return answer(codec_status::kFormatRefused);
    // Without a block length or a channel the derived sizes would divide by zero.
    if (length == 0 || (channels & 0xFFFF) == 0) {
        VAVODO_LOG_ONCE("[DECODER] stream format refused: rate %u, version %u, %u bytes/s, %u channels\n", rate,
                        version, byte_rate, channels);
        return answer(codec_status::kFormatRefused);
    }
    // Both bits are needed: bit 1 alone turns on packet headers without switching.
    const bool switching = (options & 6) == 6;
    // Version 1 builds the band set of level 0 only: no level to switch to.
    if (switching && version == 1) {
        VAVODO_LOG_ONCE("[DECODER] stream format refused: version 1 with block switching\n");
        return answer(codec_status::kFormatRefused);
    }
    wr32(c + cs::kPacketHeaders, (options >> 1) & 1);
    int32_t ratio = 1;
    if (switching) {
        // Bytes per second for one channel. At 12000 bytes/s and 2 channels e is 6000, so the
        // ratio starts from 8, and a shift of 1 makes it 16.
        const uint32_t e = byte_rate / (channels & 0xFFFF);
        ratio = (e < 4000 ? 2 : 8) << ((options >> 3) & 3);
    }
    wr32(c + cs::kBlockSwitching, switching ? 1 : 0);
    const int32_t L = static_cast<int32_t>(length);
    // Keeps the shortest block at 128 samples or more: a length of 512 caps the ratio at 4. With
    // lengths from 512 up the cap cannot bring the ratio to 0, which the divisions below rely on.
    if (ratio > L / 128) ratio = L / 128;
    wr32(c + cs::kBlockRatio, static_cast<uint32_t>(ratio));
    wrf(c + cs::kNoiseLevel, (options & 1) != 0 ? 0.02f : 0.04f);
    if ((reserved & 0xFFFF) != 0) return answer(codec_status::kFormatRefused);
    // The byte rate over the samples of all channels in a second, times a scale from guest memory.
    // The stereo figure below starts from this unrounded double, not from the float stored first.
    const double b = static_cast<double>(rdf(kBitsScale)) * static_cast<double>(static_cast<int32_t>(byte_rate)) /
                     static_cast<double>(static_cast<int32_t>(rate * channels));
    wrf(c + cs::kBitsPerSample, vavodo_f32(b));
    wrf(c + cs::kBitsPerSampleAdj,
        channels >= 2 ? vavodo_f32(b * static_cast<double>(rdf(kStereoScale))) : vavodo_f32(b));
    wr32(c + cs::kSampleRate, rate);
    wr16(c + cs::kChannelCount, static_cast<uint16_t>(channels));
    // sub_00152330 lays out the tail store with a literal 2, so its offsets fit the size
    // sub_00154627 allocates only while this is 2.
    wr32(c + cs::kSampleBytes, 2);
    wr32(c + cs::kFrameLen, length);
    for (uint32_t f : {cs::kFrameLenX2, cs::kBlockLenX2, cs::kTailEnd}) wr32(c + f, 2 * length);
    wr32(c + cs::kOverlapStart, 0);
    for (uint32_t f : {cs::kFrameLenHalf, cs::kPhase1End}) wr32(c + f, static_cast<uint32_t>(L / 2));
    for (uint32_t f : {cs::kFrameLength, cs::kBlockLenCur, cs::kPhase2End, cs::kPhase3End}) wr32(c + f, length);
    // With L 2048 and a ratio of 8 these three are 512, 256 and 128.
    wr32(c + cs::kLongLenX2, static_cast<uint32_t>(2 * L / ratio));
    wr32(c + cs::kMinBlockLength, static_cast<uint32_t>(L / ratio));
    wr32(c + cs::kLongHalfOverRatio, static_cast<uint32_t>(L / 2 / ratio));
    // One level for each halving from the longest block to the shortest, plus the longest: a ratio
    // of 8 gives 4 levels, 2048, 1024, 512 and 256.
    wr32(c + cs::kSizeLevels, 1 + log2_of(static_cast<uint32_t>(ratio)));
    wr32(c + cs::kFrameLenLog2, log2_of(length));
    wr32(c + cs::kCodedLowFrame, version == 1 ? 3 : 0);
    // Class 3 is the fallback, for rates below 32000 whatever the bits per sample, and for higher
    // rates when x reaches both thresholds.
    uint32_t table_class = 3;
    const float x = rdf(c + cs::kBitsPerSampleAdj);
    if (x < rdf(kClassOneBelow)) {
        if (rate >= 32000) table_class = 1;
    } else if (x < rdf(kClassTwoBelow)) {
        if (rate >= 32000) table_class = 2;
    }
    wr32(c + cs::kTableClass, table_class);
    wr32(c + cs::kCodedLow, rd32(c + cs::kCodedLowFrame));
    const uint32_t high = static_cast<uint32_t>(L - 9 * L / 100);
    wr32(c + cs::kLevelSpan, high);
    wr32(c + cs::kCodedHigh, high);
    // The buffer sizes come from the channel count, lengths, sample bytes, size levels and level
    // mode, so those must be stored before this call.
    vavodo_call_args(sub_00154627, 0x00154B49, {c});
    const uint32_t r = g_eax;
    if (negative(r)) return answer(r);
    wr32(c + cs::kPacketBits, align * 8);
    const float p = vavodo_f32(static_cast<double>(rdf(kPacketScale)) *
                               (static_cast<double>(rdf(c + cs::kBitsPerSample)) *
                                static_cast<double>(rds32(c + cs::kFrameLength))));
    // The logarithm rounds down: a p of 300 gives w 8, a field of 10 bits and a header of 21 bits,
    // split into 0 whole words and 21 bits over.
    const uint32_t w = log2_of(static_cast<uint32_t>(vavodo_fist32(static_cast<double>(p))));
    wr32(c + cs::kPacketFieldWidth, w + 2);
    wr32(c + cs::kPacketHeaderBits, w + 13);
    wr32(c + cs::kHeaderWords, (w + 13) / 32);
    wr32(c + cs::kHeaderWordBits, (w + 13) % 32);
    wr32(c + cs::kLastPacketNumber, 0);
    vavodo_call_args(sub_00159A7D, 0x00154B4A, {c});
    uint32_t spectrum = 0;
    if (rd32(c + cs::kLevelMode) == 0)
        spectrum = stage::kSpectrumEnvelope;
    else if (rd32(c + cs::kEnergyMode) != 0)
        spectrum = stage::kSpectrumLevels;
    wr32(c + cs::kSpectrumFn, spectrum);
    wr32(c + cs::kFramesBegun, 0);
    wr32(c + cs::kOutputFn, channels == 2 ? stage::kOutputStereo : stage::kOutputMono);
    wr32(c + cs::kTransformFn, stage::kTransform);
    // The choice is read once, here, so changing it later leaves a configured state as it is.
    // Either routine must accept what sub_00159417 passes: the data and the log2 of the complex
    // point count.
    wr32(c + cs::kFftFn, rd32(kFftChoice) == 0 ? stage::kFftPlain : stage::kFftOther);
    answer(r);
}

// (codec): eax 0, 0x8007000E, or the noise set-up's failure; pops 4. What
// was allocated before a failure stays in the record for its release.
void sub_00154627() {
    const uint32_t c = vavodo_arg(0);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(4);
    };
    const uint32_t C = rd16(c + cs::kChannelCount);
    const int32_t L = rds32(c + cs::kFrameLength);
    const uint32_t N = rd32(c + cs::kFrameLen), bytes = rd32(c + cs::kSampleBytes);
    // The result is stored even when it is 0, so the field shows what was really obtained when the
    // release comes.
    auto allocate = [&](uint32_t field, uint32_t size, uint32_t ra) {
        const uint32_t block = codec_alloc(size, ra);
        wr32(c + field, block);
        return block != 0;
    };
    if (!allocate(cs::kChannels, ch::kBytes * C, 0x00154628)) return answer(codec_status::kNoMemory);
    const int32_t samples = L * static_cast<int32_t>(C);
    // 16-bit samples, then one bit for each sample, then one more sample per channel: for 2048
    // samples and 2 channels, 8192 + 512 + 4 = 8708 bytes. sub_00152330 relies on this order.
    const uint32_t tail_bytes = bytes * static_cast<uint32_t>(samples) + static_cast<uint32_t>(samples / 8) + bytes * C;
    if (!allocate(cs::kTailStore, tail_bytes, 0x00154629)) return answer(codec_status::kNoMemory);
    zero_bytes(rd32(c + cs::kTailStore), tail_bytes);
    // This buffer does not go through codec_alloc, so its result is stored and tested by hand.
    vavodo_call_args(sub_001545EA, 0x0015462A, {C * N * 4, 32});
    wr32(c + cs::kSignalBuffer, g_eax);
    if (g_eax == 0) return answer(codec_status::kNoMemory);
    for (uint32_t i = 0; i < C * N; i++) wr32(rd32(c + cs::kSignalBuffer) + 4 * i, 0);
    const uint32_t levels = rd32(c + cs::kSizeLevels);
    if (!allocate(cs::kBandCounts, 4 * levels, 0x0015462B)) return answer(codec_status::kNoMemory);
    if (!allocate(cs::kBandTables, band_table::kBytes * levels, 0x0015462C)) return answer(codec_status::kNoMemory);
    // band_stride, used for the next allocation, reads the band counts, so this call has to stay
    // between the band allocations and the level store.
    vavodo_call_args(sub_001535AB, 0x0015462D, {c});
    if (!allocate(cs::kBandLevelStore, 4 * C * band_stride(c), 0x0015462E)) return answer(codec_status::kNoMemory);
    if (rd32(c + cs::kFirstLevelFixed) == 1)
        wrf(c + cs::kLevelSqrt, vavodo_f32(std::sqrt(rdd(kLevelSqrtNumerator) / static_cast<double>(rds32(c + cs::kFrameLen)))));
    vavodo_call_args(sub_00158553, 0x0015462F, {c});
    const uint32_t r = g_eax;
    if (negative(r)) return answer(r);
    // Needed only outside level mode, where sub_00152330 lays the envelopes over it; a buffer
    // already in the field is kept.
    if (rd32(c + cs::kLevelMode) == 0 && rd32(c + cs::kSpectrumScratch) == 0)
        if (!allocate(cs::kSpectrumScratch, 4 * C * N, 0x00154630)) return answer(codec_status::kNoMemory);
    // Entry i is the window for 2048 >> i samples; the falling window starts on entry 1, the one
    // for 1024.
    for (uint32_t i = 0; i < 6; i++) wr32(c + cs::kWinTables + 4 * i, kWindowTables[i]);
    wr32(c + cs::kFallWinPtr, kWindowTables[1]);
    answer(r);
}
