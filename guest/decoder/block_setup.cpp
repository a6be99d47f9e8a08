// A block's set-up before its coefficients are read: its size level with the
// band count and edges of that level, its coded range, where its spectrum
// and signal lie, the three output phase ends from its neighbours' lengths,
// and the rising and falling window tables with their recurrence constants.
// Also the width of the coded field the frame gain selects.
#include <bit>

#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace ch = channel_record;
namespace bl = block_layout;

namespace {

// The window recurrence tables: a pointer per length / 128.
const uint32_t kWindowRecords = 0x001631D0, kStepScale = 0x0018AC9C, kNoiseBinOffset = 0x0018AC34;
const int32_t kShortestWindow = 64, kLongestWindow = 2048;
const uint32_t kWinTablesLast = cs::kWinTables + 20;  // the 64-sample table

int32_t block_length(uint32_t layout, int32_t k) {
    return rds32(layout + bl::kBlockLength + 4 * static_cast<uint32_t>(k));
}

// The codec field holding the window table for `length`, or 0 when no table
// has that length.
uint32_t window_field(int32_t length) {
    if (length < kShortestWindow || length > kLongestWindow || !std::has_single_bit(static_cast<uint32_t>(length)))
        return 0;
    return kWinTablesLast - 4 * (static_cast<uint32_t>(std::bit_width(static_cast<uint32_t>(length))) - 7);
}

uint32_t window_record(int32_t length) { return rd32(kWindowRecords + 4 * static_cast<uint32_t>(length / 128)); }

uint32_t negated(uint32_t bits) { return bits ^ 0x80000000u; }

// m * r[8], rounded where the guest stores it.
uint32_t step_constant(uint32_t record) {
    return vavodo_bits(
        vavodo_f32(static_cast<double>(rdf(record + 32)) * static_cast<double>(rdf(kStepScale))));
}

}  // namespace

// (codec): the rising and falling window tables of the block from
// min(prev, cur) and min(next, cur), with their recurrence constants; eax 0,
// or 0x80040002 for a length without a table (the rising side then stays
// chosen); pops 4.
void sub_00107939() {
    const uint32_t c = vavodo_arg(0);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(4);
    };
    const int32_t cur = rds32(c + cs::kCurLen);
    const int32_t a = rds32(c + cs::kPrevLen) < cur ? rds32(c + cs::kPrevLen) : cur;
    const uint32_t rise = window_field(a);
    if (rise == 0) return answer(codec_status::kOutputPending);
    wr32(c + cs::kRiseWinPtr, rd32(c + rise));
    const uint32_t r = window_record(a), w = c + cs::kWinConsts;
    wr32(w + 0, rd32(r));
    wr32(w + 4, rd32(r + 4));
    wr32(w + 8, negated(rd32(r)));
    wr32(w + 12, rd32(r + 4));
    wr32(w + 16, step_constant(r));

    const int32_t b = rds32(c + cs::kNextLen) < cur ? rds32(c + cs::kNextLen) : cur;
    const uint32_t fall = window_field(b);
    if (fall == 0) return answer(codec_status::kOutputPending);
    wr32(c + cs::kFallWinPtr, rd32(c + fall) + 4 * static_cast<uint32_t>(b));
    const uint32_t q = window_record(b);
    wr32(w + 20, rd32(q + 4));
    wr32(w + 24, negated(rd32(q)));
    wr32(w + 28, rd32(q + 4));
    wr32(w + 32, rd32(q));
    wr32(w + 36, step_constant(q));
    answer(codec_status::kOk);
}

// (codec): the current block's level, bands, coded range, buffers, phase
// ends and windows; eax 0, or 0x80040002 for a block shorter than the
// shortest length (only `cur_len` then changed); pops 4.
void sub_00153E54() {
    const uint32_t c = vavodo_arg(0);
    const uint32_t layout = c + cs::kCurrentLayout;
    const int32_t k = rds32(c + cs::kBlockIndex), H = block_length(layout, k);
    const int32_t count = rds32(layout + bl::kBlockCount), frame = rds32(c + cs::kFrameLength);
    wr32(c + cs::kCurLen, static_cast<uint32_t>(H));

    int32_t level = 0;
    if (count >= 2) {
        const int32_t q = vavodo_div32s(frame, H, 0x00153E58);
        if (q >= 2) level = std::bit_width(static_cast<uint32_t>(q)) - 1;
        if (level >= rds32(c + cs::kSizeLevels)) {
            g_eax = codec_status::kOutputPending;
            vavodo_ret(4);
            return;
        }
    }
    wr32(c + cs::kNoiseBandClass, static_cast<uint32_t>(level));
    wr32(c + cs::kLevelCount, rd32(rd32(c + cs::kBandCounts) + 4 * static_cast<uint32_t>(level)));
    wr32(c + cs::kNoiseBandTable, rd32(c + cs::kBandTables) + band_table::kBytes * static_cast<uint32_t>(level));

    const int32_t low = vavodo_div32s(static_cast<int32_t>(rd32(c + cs::kCodedLowFrame) * static_cast<uint32_t>(H)),
                                      frame, 0x00153E59);
    const int32_t high = vavodo_div32s(static_cast<int32_t>(rd32(c + cs::kLevelSpan) * static_cast<uint32_t>(H)),
                                       frame, 0x00153E5A);
    wr32(c + cs::kCodedLow, static_cast<uint32_t>(low));
    wr32(c + cs::kCodedHigh, static_cast<uint32_t>(high));
    wr32(c + cs::kBlockLenX2, 2 * static_cast<uint32_t>(H));
    wr32(c + cs::kPhase1End, static_cast<uint32_t>(H / 2));
    wr32(c + cs::kFrameLen, static_cast<uint32_t>(H));
    wr32(c + cs::kBlockLenCur, static_cast<uint32_t>(H));

    // The block's spectrum and signal take the last H slots of each channel's area.
    const uint32_t channels = rd32(c + cs::kChannels), signal = rd32(c + cs::kSignalBuffer);
    const uint32_t uframe = static_cast<uint32_t>(frame), uh = static_cast<uint32_t>(H);
    wr32(channels + ch::kCoefCount, static_cast<uint32_t>(high - low));
    wr32(channels + ch::kSpectrum, signal + 4 * (uframe - uh));
    wr32(channels + ch::kSignalStart, signal + 4 * (uframe - uh));
    if (rd16(c + cs::kChannelCount) == 2) {
        const uint32_t second = channels + ch::kBytes;
        wr32(second + ch::kCoefCount, static_cast<uint32_t>(high - low));
        wr32(second + ch::kSpectrum, signal + 8 * uframe - 4 * uh);
        wr32(second + ch::kSignalStart, signal + 8 * uframe - 4 * uh);
    }

    if (rd32(c + cs::kEnergyMode) == 1) {
        const float v = vavodo_f32(static_cast<double>(rdf(c + cs::kNoiseStartFreq)) *
                                       static_cast<double>(rds32(c + cs::kBlockLenX2)) /
                                       static_cast<double>(rds32(c + cs::kSampleRate)) +
                                   static_cast<double>(rdf(kNoiseBinOffset)));
        int32_t noise_low = truncate_toward_zero(v);
        if (noise_low > H) noise_low = H;
        wr32(c + cs::kNoiseLow, static_cast<uint32_t>(noise_low));
        wr32(c + cs::kFirstBand, rd32(rd32(c + cs::kFirstBands) + 4 * static_cast<uint32_t>(level)));
    }

    const uint32_t prev_layout = c + cs::kPrevLayout;
    const int32_t prev = k > 0 ? block_length(layout, k - 1)
                               : rds32(prev_layout + 4 * rd32(prev_layout + bl::kBlockCount));
    const int32_t next = k < count - 1 ? block_length(layout, k + 1) : block_length(c + cs::kNextLayout, 0);
    wr32(c + cs::kPrevLen, static_cast<uint32_t>(prev));
    wr32(c + cs::kNextLen, static_cast<uint32_t>(next));

    const int32_t cur = H;
    if (cur > prev) {
        wr32(c + cs::kOverlapStart, static_cast<uint32_t>((cur - prev) / 2));
        wr32(c + cs::kPhase2End, static_cast<uint32_t>((cur + prev) / 2));
    } else {
        wr32(c + cs::kOverlapStart, 0);
        wr32(c + cs::kPhase2End, static_cast<uint32_t>(cur));
    }
    if (cur > next) {
        wr32(c + cs::kPhase3End, static_cast<uint32_t>((cur - next) / 2 + H));
        wr32(c + cs::kTailEnd, static_cast<uint32_t>((cur + next) / 2 + H));
    } else {
        wr32(c + cs::kPhase3End, static_cast<uint32_t>(H));
        wr32(c + cs::kTailEnd, 2 * static_cast<uint32_t>(H));
    }

    // A neighbour without a window leaves the windows as they were; the block
    // itself is still set up.
    vavodo_call_args(sub_00107939, 0x00153E55, {c});
    g_eax = codec_status::kOk;
    vavodo_ret(4);
}

// (codec, frame gain): the coded field's width and mask for the gain; eax the
// codec; pops 8.
void sub_001540BF() {
    const uint32_t c = vavodo_arg(0), value = vavodo_arg(1);
    uint32_t width = 9;
    if (static_cast<int32_t>(value) <= 14) width = 13;
    else if (value <= 31) width = 12;
    else if (value <= 39) width = 11;
    else if (value <= 44) width = 10;
    wr32(c + cs::kFieldWidth, width);
    wr32(c + cs::kFieldMask, (1u << width) - 1);
    g_eax = c;
    vavodo_ret(8);
}
