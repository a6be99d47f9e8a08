// The one-channel PCM output with the window from its table: 16-sample
// blocks over the tail and the signal (forwards in phase 1, backwards in
// phase 2), then the plain signal of phase 3. A phase end or request end
// inside a block gives up: the output routine turns to the generic path for
// good and hands it the whole request.
#include "guest/decoder/pcm_output.h"

using namespace decoder;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace {
const uint32_t kBlock = 16;
const uint32_t kGenericOutput = 0x00154A64;
}  // namespace

// (codec, channel, out, count word, extra): eax 0, or 1 when a block was cut
// (the record and the window pointer as they were); pops 20.
void sub_00155E57() {
    const uint32_t codec = vavodo_arg(0), rec = vavodo_arg(1), count_word = vavodo_arg(3);
    const uint32_t S = rd16(codec + cs::kChannelCount), stride = 2 * S;
    int32_t p = static_cast<int16_t>(rd16(rec + ch::kOutPos));
    const int32_t end = p + static_cast<int16_t>(rd16(count_word));
    uint32_t out = vavodo_arg(2), signal = rd32(rec + ch::kSignalPtr), tail = rd32(rec + ch::kTailPtr),
             window = rd32(codec + cs::kRiseWinPtr);
    wr16(count_word, 0);
    SignWords sign = sign_words(tail, rd32(rec + ch::kTailStart), rd32(rec + ch::kSignBase), S);
    auto cut = [&]() {
        g_eax = 1;
        vavodo_ret(20);
    };
    auto phase_length = [&](int32_t phase_end) { return (end < phase_end ? end : phase_end) - p; };
    // Whole blocks of a windowed phase; false when the phase ends inside one.
    auto blocks = [&](int32_t phase_end, bool forward) {
        if (p >= phase_end) return true;
        const int32_t n = phase_length(phase_end);
        if (n <= 0) return true;
        wr16(count_word, static_cast<uint16_t>(rd16(count_word) + (static_cast<uint32_t>(n) & ~15u)));
        p += static_cast<int32_t>(kBlock) * (n / static_cast<int32_t>(kBlock));
        for (int32_t b = 0; b < n / static_cast<int32_t>(kBlock); b++) {
            uint32_t bits = sign.bits << 16;
            for (uint32_t j = 0; j < kBlock; j++) {
                const int32_t t = tail_value(rd16(tail), (bits & 0x80000000u) != 0);
                bits <<= 1;
                const double w = rdf(window);
                window += 4;
                const double s = rdf(forward ? signal + 4 * j : signal - 4 * (j + 1));
                wr16(out, pcm_sat(pcm_int(vavodo_f32(static_cast<double>(t) + w * s))));
                out += stride;
                tail += stride;
            }
            signal = forward ? signal + 4 * kBlock : signal - 4 * kBlock;
            sign.load_next();
        }
        return n % static_cast<int32_t>(kBlock) == 0;
    };
    if (!blocks(rds32(codec + cs::kPhase1End), true)) return cut();
    if (!blocks(rds32(codec + cs::kPhase2End), false)) return cut();
    const int32_t end3 = rds32(codec + cs::kPhase3End);
    if (p < end3) {
        const int32_t n = phase_length(end3);
        p = end < end3 ? end : end3;
        for (int32_t i = 0; i < n; i++) {
            signal -= 4;
            wr16(out, pcm_sat(pcm_int(rdf(signal))));
            out += stride;
            wr16(count_word, static_cast<uint16_t>(rd16(count_word) + 1));
        }
    }
    sign.write_back();
    // Two channels read the same window: the second stores where it ended.
    if (S < 2 || (S == 2 && rec == rd32(codec + cs::kChannels) + ch::kBytes)) wr32(codec + cs::kRiseWinPtr, window);
    wr32(rec + ch::kSignalPtr, signal);
    wr16(rec + ch::kOutPos, static_cast<uint16_t>(p));
    wr32(rec + ch::kTailPtr, tail);
    g_eax = 0;
    vavodo_ret(20);
}

// (codec, out, count word, extra): eax 0, or the generic output's answer once
// a channel's block was cut; pops 16.
void sub_00157458() {
    const uint32_t codec = vavodo_arg(0), out = vavodo_arg(1), count_word = vavodo_arg(2), extra = vavodo_arg(3);
    const uint32_t channels = rd16(codec + cs::kChannelCount);
    for (uint32_t c = 0; c < channels; c++) {
        vavodo_call_args(sub_00155E57, 0x00157459,
                         {codec, rd32(codec + cs::kChannels) + ch::kBytes * c, out + 2 * c, count_word, extra});
        if (g_eax != 0) {
            wr32(codec + cs::kOutputFn, kGenericOutput);
            vavodo_call_args(sub_00154A64, 0x0015745A, {codec, out, count_word, extra});
            vavodo_ret(16);
            return;
        }
    }
    g_eax = 0;
    vavodo_ret(16);
}
