// The two-channel PCM output in one pass: both channels' frames from the
// shared tail position and window, each product rounded to single precision,
// converted to nearest and added to the tail as an integer, then saturated;
// phase 3 in groups of four through the packed conversion and the rest
// through the x87 one. A phase end inside a 16-frame block hands the request
// to the generic output for good, with the records as they were.
#include "guest/decoder/pcm_output.h"

using namespace decoder;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace {
const uint32_t kBlock = 16, kGroup = 4;
const uint32_t kGenericOutput = 0x00154A64;

uint32_t wrapping_sum(int32_t t, int32_t x) { return static_cast<uint32_t>(t) + static_cast<uint32_t>(x); }
}  // namespace

// (codec, out, count word, extra): eax 0, or the generic output's answer
// after a hand-over; pops 16.
void sub_00156ADD() {
    const uint32_t codec = vavodo_arg(0), out0 = vavodo_arg(1), count_word = vavodo_arg(2), extra = vavodo_arg(3);
    const uint32_t S = rd16(codec + cs::kChannelCount);
    const uint32_t rec0 = rd32(codec + cs::kChannels), rec1 = rec0 + ch::kBytes;
    const int32_t end1 = rds32(codec + cs::kPhase1End), end2 = rds32(codec + cs::kPhase2End),
                  end3 = rds32(codec + cs::kPhase3End);
    uint32_t window = rd32(codec + cs::kRiseWinPtr), signal0 = rd32(rec0 + ch::kSignalPtr),
             signal1 = rd32(rec1 + ch::kSignalPtr), tail = rd32(rec0 + ch::kTailPtr), out = out0;
    int32_t p = static_cast<int16_t>(rd16(rec0 + ch::kOutPos));
    const int32_t end = p + static_cast<int16_t>(rd16(count_word));
    uint32_t count = 0;
    wr16(count_word, 0);
    SignWords sign0 = sign_words(tail, rd32(rec0 + ch::kTailStart), rd32(rec0 + ch::kSignBase), S);
    SignWords sign1 = sign_words(tail + 2, rd32(rec1 + ch::kTailStart), rd32(rec1 + ch::kSignBase), S);
    auto phase_length = [&](int32_t phase_end) { return (end < phase_end ? end : phase_end) - p; };
    auto frame = [&](uint16_t left, uint16_t right) {
        wr16(out, left);
        wr16(out + 2, right);
        out += 4;
    };
    // Whole blocks of a windowed phase; false when the phase ends inside one.
    auto blocks = [&](int32_t phase_end, bool forward) {
        if (p >= phase_end) return true;
        const int32_t n = phase_length(phase_end);
        if (n <= 0) return true;
        count += static_cast<uint32_t>(n) & ~15u;
        wr16(count_word, static_cast<uint16_t>(count));
        p += static_cast<int32_t>(kBlock) * (n / static_cast<int32_t>(kBlock));
        for (int32_t b = 0; b < n / static_cast<int32_t>(kBlock); b++) {
            for (uint32_t k = 0; k < kBlock; k++) {
                const uint32_t bit = 0x8000u >> k;
                const int32_t t0 = tail_value(rd16(tail + 4 * k), (sign0.bits & bit) != 0),
                              t1 = tail_value(rd16(tail + 4 * k + 2), (sign1.bits & bit) != 0);
                const double w = rdf(window + 4 * k);
                const double a = rdf(forward ? signal0 + 4 * k : signal0 - 4 * (k + 1)),
                             c = rdf(forward ? signal1 + 4 * k : signal1 - 4 * (k + 1));
                frame(pcm_sat(static_cast<int32_t>(wrapping_sum(t0, pcm_cvt(vavodo_f32(a * w))))),
                      pcm_sat(static_cast<int32_t>(wrapping_sum(t1, pcm_cvt(vavodo_f32(c * w))))));
            }
            window += 4 * kBlock;
            signal0 = forward ? signal0 + 4 * kBlock : signal0 - 4 * kBlock;
            signal1 = forward ? signal1 + 4 * kBlock : signal1 - 4 * kBlock;
            tail += 4 * kBlock;
            sign0.load_next();
            sign1.load_next();
        }
        return n % static_cast<int32_t>(kBlock) == 0;
    };
    if (!blocks(end1, true) || !blocks(end2, false)) {
        wr32(codec + cs::kOutputFn, kGenericOutput);
        vavodo_call_args(sub_00154A64, 0x00156ADE, {codec, out0, count_word, extra});
        vavodo_ret(16);
        return;
    }
    if (p < end3) {
        const int32_t n = phase_length(end3), grouped = n & ~static_cast<int32_t>(kGroup - 1);
        count += static_cast<uint32_t>(grouped);
        p += grouped;
        for (int32_t g = 0; g < n / static_cast<int32_t>(kGroup); g++) {
            signal0 -= 4 * kGroup;
            signal1 -= 4 * kGroup;
            for (uint32_t j = 0; j < kGroup; j++)
                frame(pcm_sat(pcm_cvt(rdf(signal0 + 4 * (kGroup - 1 - j)))),
                      pcm_sat(pcm_cvt(rdf(signal1 + 4 * (kGroup - 1 - j)))));
        }
        for (int32_t r = 0; r < (n & static_cast<int32_t>(kGroup - 1)); r++) {
            p++;
            count++;
            signal0 -= 4;
            signal1 -= 4;
            frame(pcm_sat(pcm_int(rdf(signal0))), pcm_sat(pcm_int(rdf(signal1))));
        }
        wr16(count_word, static_cast<uint16_t>(count));
    }
    sign0.write_back();
    sign1.write_back();
    wr32(rec0 + ch::kSignalPtr, signal0);
    wr16(rec0 + ch::kOutPos, static_cast<uint16_t>(p));
    wr32(rec0 + ch::kTailPtr, tail);
    wr32(rec1 + ch::kSignalPtr, signal1);
    wr16(rec1 + ch::kOutPos, static_cast<uint16_t>(p));
    wr32(rec1 + ch::kTailPtr, tail + 2);
    wr32(codec + cs::kRiseWinPtr, window);
    g_eax = 0;
    vavodo_ret(16);
}
