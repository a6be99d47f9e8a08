// Noise band ratios in the envelope mode: the mean square of the envelope
// over each noise-substituted band, and per band the square root of its
// ratio to the last one, by which the spectrum scales the band's noise.
#include <cmath>

#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = decoder::codec_state;
namespace fd = decoder::frame_decoder;
namespace ch = decoder::channel_record;

namespace {
const uint32_t kOne = 0x0018AC38;

// Mean squares of the channel's flagged bands from `first`; their count.
// The walk ends at the band set's last band, which reaches `high`: a set
// may end below it.
uint32_t band_energies(uint32_t c, uint32_t rec, float* energy) {
    const int32_t bands = rds32(c + cs::kLevelCount), first = rds32(c + cs::kFirstBand);
    const int32_t low = rds32(c + cs::kNoiseLow), high = rds32(c + cs::kCodedHigh);
    const uint32_t edges = rd32(c + cs::kNoiseBandTable), flags = rd32(rec + ch::kBandFlags);
    const uint32_t envelope = rd32(rec + ch::kEnvelope);
    const int32_t last = bands < static_cast<int32_t>(band_table::kMaxBands) ? bands
                                                                             : static_cast<int32_t>(band_table::kMaxBands);
    uint32_t count = 0;
    for (int32_t b = first < 0 ? 0 : first; b < last; b++) {
        const int32_t start = rds32(edges + 4 * static_cast<uint32_t>(b));
        const int32_t u = start > low ? start : low;
        if (u >= high) break;
        const int32_t next = b + 1 == last ? high : rds32(edges + 4 * static_cast<uint32_t>(b + 1));
        const int32_t e = next < high ? next : high;
        if (rd8(flags + static_cast<uint32_t>(b)) != 1) continue;
        double sum = 0;
        for (int32_t i = u; i < e; i++) {
            const double v = static_cast<double>(rdf(envelope + 4 * static_cast<uint32_t>(i)));
            sum += v * v;
        }
        energy[count++] = vavodo_f32(sum / static_cast<double>(e - u));
    }
    return count;
}
}  // namespace

// (frame decoder): pops 4. Channels that are not coded keep their ratios and count.
void sub_00157AB4() {
    const uint32_t d = vavodo_arg(0), c = rd32(d + fd::kCodec);
    const uint32_t channels = rd16(c + cs::kChannelCount), records = rd32(c + cs::kChannels);
    for (uint32_t k = 0; k < channels; k++) {
        const uint32_t rec = records + ch::kBytes * k;
        if (rd32(rec + ch::kCoded) == 0) continue;
        float energy[band_table::kMaxBands];
        const uint32_t count = band_energies(c, rec, energy), ratios = rd32(rec + ch::kNoiseRatios);
        if (count > 1) {
            const double q = static_cast<double>(rdf(kOne)) / static_cast<double>(energy[count - 1]);
            for (uint32_t t = 0; t < count; t++)
                wrf(ratios + 4 * t, vavodo_f32(std::sqrt(static_cast<double>(energy[t]) * q)));
        }
        if (count >= 1) wrf(ratios + 4 * (count - 1), 1.0f);
        wr8(rd32(rec + ch::kBandFlags), static_cast<uint8_t>(count));
    }
    vavodo_ret(4);
}
