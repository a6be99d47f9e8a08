// The band-level spectrum: run-level codes placed into a channel's spectrum,
// each scaled by the gain of the band that holds its position, with the band
// edges of the block the levels were coded at mapped onto the current block
// by a fixed-point ratio. Resumable at `cv_pos`.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace ch = channel_record;

namespace {

uint32_t log2_floor(int32_t v) {
    uint32_t c = 0;
    while (v >= 2 && (v >> (c + 1)) >= 1) c++;
    return c;
}

}  // namespace

// (codec, frame decoder, channel, bit tally): eax the last reader status, a
// negative one when the bits ran out, or 0x80040002 for a block length that
// is not positive; pops 16.
void sub_001541D6() {
    const uint32_t c = vavodo_arg(0), d = vavodo_arg(1), channel = vavodo_arg(2), tally = vavodo_arg(3);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(16);
    };
    const int32_t L = rds32(c + cs::kLevelsBlockLength);
    const int32_t B = rds32(c + cs::kCurrentLayout + block_layout::kBlockLength + 4 * rd32(c + cs::kBlockIndex));
    if (L <= 0 || B <= 0) return answer(codec_status::kOutputPending);
    const int32_t ratio = vavodo_div32s(static_cast<int32_t>(static_cast<uint32_t>(L) << 12), B, 0x001541DB);
    const uint32_t sh = log2_floor(ratio);
    const uint32_t lvl = log2_floor(vavodo_div32s(rds32(c + cs::kFrameLength), L, 0x001541DC));
    const uint32_t E = rd32(c + cs::kBandTables) + band_table::kBytes * lvl;
    const int32_t nb = rds32(rd32(c + cs::kBandCounts) + 4 * lvl);
    auto edge = [&](int32_t i) { return rds32(E + 4 * static_cast<uint32_t>(i)); };
    auto mapped = [&](int32_t pos) { return static_cast<int32_t>(static_cast<uint32_t>(pos) * static_cast<uint32_t>(ratio)) >> 12; };
    auto band_gain = [&](int32_t k, uint32_t return_address) {
        vavodo_call_args(sub_0015419C, return_address, {c, channel, static_cast<uint32_t>(k)});
        return vavodo_f32(vavodo_fpop());
    };
    const uint32_t spectrum = rd32(channel + ch::kSpectrum);
    auto cv_pos = [&] { return static_cast<int32_t>(static_cast<int16_t>(rd16(c + cs::kCvPos))); };
    auto level = [&] { return static_cast<double>(static_cast<int16_t>(rd16(c + cs::kCvLevel))); };
    auto signed_value = [&](double v) { return rd32(c + cs::kCvSign) != 0 ? -v : v; };
    wr16(c + cs::kCvLevel, 0);
    const int32_t last = rds32(channel + ch::kCoefCount) - 1;
    wr32(c + cs::kLastCoefPos, static_cast<uint32_t>(last));
    wr32(c + cs::kBandEndPos, 0xFFFFFFFF);
    int32_t pos = cv_pos(), k = 0;
    while (k < nb && edge(k + 1) <= mapped(pos)) k++;
    uint32_t status = 0;
    // The next code: its position in `cv_pos`; false when the reader stopped.
    auto read_code = [&]() {
        vavodo_icall_args(rd32(c + cs::kCoefReaderFn), 0x001541D7, {d, channel, tally});
        status = g_eax;
        if (negative(status)) return false;
        pos = static_cast<int16_t>(static_cast<uint16_t>(cv_pos() + rds32(c + cs::kCvRun) + 1));
        wr16(c + cs::kCvPos, static_cast<uint16_t>(pos));
        return true;
    };
    if (!read_code()) return answer(status);
    float gain = 0;
    while (pos < last) {
        if (k >= nb) break;
        while (mapped(pos) >= edge(k + 1)) {
            k++;
            if (k >= nb) break;
        }
        if (k >= nb) break;
        double value;
        if (pos == rds32(c + cs::kBandEndPos)) {
            value = static_cast<double>(gain) * level();
            gain = band_gain(k, 0x001541D8);
        } else {
            gain = band_gain(k, 0x001541D9);
            value = static_cast<double>(gain) * level();
        }
        const int32_t next_edge = edge(k + 1);
        const int32_t end = sh <= 12 ? static_cast<int32_t>(static_cast<uint32_t>(next_edge) << (12 - sh))
                                     : (next_edge + (1 << (sh - 13))) >> (sh - 12);
        wr32(c + cs::kBandEndPos, static_cast<uint32_t>(end - 1 < last ? end - 1 : last));
        for (;;) {
            wrf(spectrum + 4 * static_cast<uint32_t>(pos), vavodo_f32(signed_value(value)));
            if (!read_code()) return answer(status);
            if (rds32(c + cs::kBandEndPos) > pos) {
                value = static_cast<double>(gain) * level();
                continue;
            }
            break;
        }
        k++;
    }
    if (pos == last) {
        if (rds32(c + cs::kBandEndPos) <= pos) {
            int32_t j = k;
            while (j < nb && mapped(pos) >= edge(j)) j++;
            if (j >= 1 && j - 1 <= nb) gain = band_gain(j - 1, 0x001541DA);
        }
        wrf(spectrum + 4 * static_cast<uint32_t>(pos), vavodo_f32(signed_value(static_cast<double>(gain) * level())));
    }
    const uint32_t low = rd32(c + cs::kCodedLow), high = rd32(c + cs::kCodedHigh), n = rd32(c + cs::kFrameLen);
    for (uint32_t i = 0; i < low; i++) wr32(spectrum + 4 * i, 0);
    for (uint32_t i = high; i < n; i++) wr32(spectrum + 4 * i, 0);
    answer(status);
}
