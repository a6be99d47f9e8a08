// The envelope-mode spectrum: each coefficient times the envelope and the
// frame gain over the normalised envelope; with noise substitution, noise
// below and above the coded range, a dither inside it and whole bands of
// noise scaled by their ratios and noise codes.
#include <cmath>
#include <limits>

#include "guest/decoder/codec_calls.h"
#include "guest/decoder/noise_generator.h"

using namespace decoder;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace {
const uint32_t kNoiseFactor = 0x00185DB4;

double gain_of(uint32_t code, uint32_t return_address) {
    vavodo_call_args(sub_0015412B, return_address, {code});
    return vavodo_fpop();
}

struct Spectrum {
    uint32_t c, rec, envelope, out, coefs;
    uint32_t j = 0;  // the next coefficient
    double scale;
    double e(int32_t i) const { return static_cast<double>(rdf(envelope + 4 * static_cast<uint32_t>(i))); }
    double next_coef() { return static_cast<double>(static_cast<int16_t>(rd16(coefs + 2 * j++))); }
    void put(int32_t i, double v) const { wrf(out + 4 * static_cast<uint32_t>(i), vavodo_f32(v)); }
};

// The end of band k in the noise band table. The last band of the set runs
// on to the end of the range: a set may end below `coded_high`.
int32_t band_end(uint32_t edges, int32_t bands, int32_t k) {
    if (k + 1 >= bands) return std::numeric_limits<int32_t>::max();
    return rds32(edges + 4 * static_cast<uint32_t>(k + 1));
}

void noise_path(Spectrum& S, float inv) {
    const uint32_t c = S.c;
    const int32_t low = rds32(c + cs::kCodedLow), high = rds32(c + cs::kCodedHigh), noise_low = rds32(c + cs::kNoiseLow);
    const int32_t N = rds32(c + cs::kFrameLen), bands = rds32(c + cs::kLevelCount);
    const uint32_t edges = rd32(c + cs::kNoiseBandTable), flags = rd32(S.rec + ch::kBandFlags);
    const uint32_t ratios = rd32(S.rec + ch::kNoiseRatios), codes = rd32(S.rec + ch::kNoiseCodes);
    const double f = static_cast<double>(rdf(kNoiseFactor));
    const double w = static_cast<double>(vavodo_f32(static_cast<double>(rdf(c + cs::kNoiseLevel)) * f));
    int32_t i = 0, k = 0;
    uint32_t m = 0;
    for (; i < low; i++) S.put(i, S.scale * (S.e(low) * (w * draw_noise(c))));
    for (; i < noise_low; i++) {
        const double n = draw_noise(c);
        if (i >= band_end(edges, bands, k)) k++;
        S.put(i, S.scale * (S.e(i) * (S.next_coef() + n * w)));
    }
    while (i < high) {
        if (i >= band_end(edges, bands, k)) k++;
        const int32_t end = band_end(edges, bands, k), b = end < high ? end : high;
        if (rd8(flags + static_cast<uint32_t>(k)) == 1) {
            const double g2 = gain_of(rd32(codes + 4 * m), 0x00107ACE);
            const double a = f * (static_cast<double>(inv) * (static_cast<double>(rdf(ratios + 4 * m)) * g2));
            m++;
            for (; i < b; i++) S.put(i, S.e(i) * draw_noise(c) * a);
        } else {
            for (; i < b; i++) {
                const double n = draw_noise(c);
                S.put(i, S.scale * (S.e(i) * (S.next_coef() + w * n)));
            }
        }
    }
    if (high < N) {
        const double a2 = w * (S.e(high - 1) * S.scale);
        for (; i < N; i++) S.put(i, draw_noise(c) * a2);
    }
}
}  // namespace

// (codec, channel, envelope): eax 0; pops 12. The spectrum goes to the
// channel's signal position.
void sub_00107ACC() {
    const uint32_t c = vavodo_arg(0), rec = vavodo_arg(1), envelope = vavodo_arg(2);
    Spectrum S{c, rec, envelope, rd32(rec + ch::kSignalStart), rd32(rec + ch::kCoefPtr), 0, 0};
    const int32_t N = rds32(c + cs::kFrameLen);
    const float largest = rdf(rec + ch::kEnvelopeMax);
    // A channel coded first in a block that reuses the previous parameters
    // has no envelope yet: its block is silence rather than 1/0.
    if (!(largest > 0.0f) || !std::isfinite(largest)) {
        VAVODO_LOG_ONCE("[DECODER] channel %08X: no envelope for its block, written as silence\n", rec);
        for (int32_t i = 0; i < N; i++) S.put(i, 0.0);
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    const double G = gain_of(rd32(c + cs::kFrameGain), 0x00107ACD);
    const float inv = vavodo_f32(1.0 / static_cast<double>(largest));
    S.scale = static_cast<double>(vavodo_f32(static_cast<double>(inv) * G));
    if (rd32(c + cs::kEnergyMode) == 1) {
        noise_path(S, inv);
    } else {
        const int32_t low = rds32(c + cs::kCodedLow), high = rds32(c + cs::kCodedHigh);
        int32_t i = 0;
        for (; i < low; i++) S.put(i, 0.0);
        for (; i < high; i++) S.put(i, S.scale * (S.e(i) * S.next_coef()));
        for (; i < N; i++) S.put(i, 0.0);
    }
    g_eax = 0;
    vavodo_ret(12);
}
