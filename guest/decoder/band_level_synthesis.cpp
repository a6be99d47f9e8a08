// Spectrum synthesis in the band-level mode with noise substitution: shaped
// noise below and above the coded range and in substituted bands, coded
// bins with a small dither, each scaled by the gain of the level band that
// covers it; and the relative gains of the substituted bands. Band levels
// were read on the grid of `levels_block_length`; a shorter block's bins
// map onto that grid by a shift.
#include <cmath>
#include <limits>

#include "guest/decoder/codec_calls.h"
#include "guest/decoder/noise_generator.h"

using namespace decoder;
namespace cs = decoder::codec_state;
namespace ch = decoder::channel_record;

namespace {
const uint32_t kLowerGains = 0x00163218, kUpperGains = 0x00163334, kNoiseFactor = 0x00185DB4,
               kPowerBase = 0x0018AC70, kPowerStep = 0x0017119C, kDitherA = 0x0016822C, kDitherB = 0x00168228;
// Levels outside kLowest to kHighest are clamped to the ends of the gain tables. kNoEdge exceeds
// every real edge, so taking a minimum with it leaves the other limit.
const int32_t kLowest = -71, kHighest = 50, kNoEdge = std::numeric_limits<int32_t>::max();

double f(float x) { return static_cast<double>(x); }

// A table entry gives the gain, and every four levels add a factor of two: -10 reads lower entry
// 10 and divides by 4, while 100 is clamped to 50 and multiplies upper entry 50 by 4096. Lower
// entry 71 lies at the address of upper entry 0, which is not read as an upper gain because level
// 0 takes the lower branch.
double level_gain(int32_t x) {
    if (x <= 0) {
        const int32_t d = x < kLowest ? -kLowest : -x;
        return f(rdf(kLowerGains + 4 * static_cast<uint32_t>(d))) / std::ldexp(1.0, d >> 2);
    }
    const int32_t d = x > kHighest ? kHighest : x;
    return f(rdf(kUpperGains + 4 * static_cast<uint32_t>(d))) * std::ldexp(1.0, d >> 2);
}

// A band table with its count: the last band runs on to the end of any
// range walked, since a set may end below it.
struct Bands {
    uint32_t edges;
    int32_t count;
    int32_t upper(int32_t b) const {
        return b + 1 >= count ? kNoEdge : rds32(edges + 4 * static_cast<uint32_t>(b + 1));
    }
    int32_t lower(int32_t b) const { return rds32(edges + 4 * static_cast<uint32_t>(b)); }
};

// `s` is the base-2 logarithm of 64 times the level block's length over the current block's,
// rounded down. At 6 bins and grid positions coincide; at 8 the block is four times shorter and
// bin 3 lies at position 12.
struct Grid {
    int32_t s;
    int32_t position(int32_t bin) const { return static_cast<int32_t>(static_cast<uint32_t>(bin) << s) >> 6; }
    // From s = 7 on, several positions share a bin and the edge is rounded to the nearest one,
    // halves upward: with s = 8, edge 5 gives bin 1 and edge 6 gives bin 2. kNoEdge passes
    // unshifted so that it stays above every limit.
    int32_t bin(int32_t edge) const {
        if (edge == kNoEdge) return kNoEdge;
        if (s < 7) return static_cast<int32_t>(static_cast<uint32_t>(edge) << (6 - s));
        return (edge + (1 << (s - 7))) >> (s - 6);
    }
};

// Values of 1 or less, negative ones included, give 0.
int32_t log2_floor(int32_t v) {
    int32_t n = 0;
    while (v > 1) {
        v >>= 1;
        n++;
    }
    return n;
}

int32_t band_level(uint32_t rec, int32_t j) { return rds32(rd32(rec + ch::kBandLevels) + 4 * static_cast<uint32_t>(j)); }

double call_gain(uint32_t code, uint32_t ra) {
    vavodo_call_args(sub_0015412B, ra, {code});
    return vavodo_fpop();
}
double band_gain(uint32_t c, uint32_t rec, int32_t j, uint32_t ra) {
    vavodo_call_args(sub_0015419C, ra, {c, rec, static_cast<uint32_t>(j)});
    return vavodo_fpop();
}
double power(double base, double exponent, uint32_t ra) {
    vavodo_fpush(base);
    vavodo_fpush(exponent);
    vavodo_call(sub_001002D4, ra);
    return vavodo_fpop();
}

// `L` holds the level bands, in grid positions, and `F` the noise bands of the current block, in
// bins. An edge of one must go through `grid` before it is compared with the other.
struct Layout {
    uint32_t c;
    Bands L, F;
    Grid grid;
    int32_t ratio;
};
Layout layout_of(uint32_t c) {
    const uint32_t tables = rd32(c + cs::kBandTables), counts = rd32(c + cs::kBandCounts);
    const int32_t levels_length = rds32(c + cs::kLevelsBlockLength);
    // Table g serves the frame length divided by 2^g, so a frame of 2048 with levels read at 512
    // uses table 2.
    const int32_t g = levels_length > 0 ? log2_floor(rds32(c + cs::kFrameLength) / levels_length) : 0;
    const uint32_t nc = rd32(c + cs::kNoiseBandClass);
    const uint32_t block = rd32(c + cs::kCurrentLayout + block_layout::kBlockLength + 4 * rd32(c + cs::kBlockIndex));
    int32_t ratio = 0;
    // The factor 64 keeps the ratio whole for blocks longer than the level grid's: 2048 against
    // 512 gives 256 and s = 8, 512 against 2048 gives 16 and s = 4. A zero block length skips the
    // division and leaves s at 0.
    if (block != 0) ratio = static_cast<int32_t>(static_cast<uint32_t>(levels_length * 64) / block);
    const int32_t s = ratio <= 1 ? 0 : log2_floor(ratio);
    return {c,
            {tables + band_table::kBytes * static_cast<uint32_t>(g), rds32(counts + 4 * static_cast<uint32_t>(g))},
            {tables + band_table::kBytes * nc, rds32(counts + 4 * nc)},
            {s},
            ratio};
}
}  // namespace

// (codec, channel, noise table, level table, ratio, s, level band count):
// pops 28. The noise ratios and byte 0 of the band flags.
void sub_001581F7() {
    const uint32_t c = vavodo_arg(0), rec = vavodo_arg(1);
    const Bands F{vavodo_arg(2), rds32(rd32(c + cs::kBandCounts) + 4 * rd32(c + cs::kNoiseBandClass))};
    const Bands L{vavodo_arg(3), static_cast<int32_t>(vavodo_arg(6))};
    const Grid grid{static_cast<int32_t>(vavodo_arg(5))};
    const int32_t low = rds32(c + cs::kNoiseLow), high = rds32(c + cs::kCodedHigh);
    // The unsigned comparison tests both ends at once: rates from 32000 to 44099 pass, and a lower
    // rate wraps to a huge number and fails.
    const bool direct = grid.s == 6 || (rd32(c + cs::kFirstLevelFixed) != 1 &&
                                        static_cast<uint32_t>(rds32(c + cs::kSampleRate) - 32000) < 12100);
    const int32_t length = rds32(c + cs::kFrameLength);
    const int32_t H = length != 0 ? grid.position(rds32(c + cs::kFrameLen)) * rds32(c + cs::kLevelSpan) / length : 0;
    const uint32_t flags = rd32(rec + ch::kBandFlags), ratios = rd32(rec + ch::kNoiseRatios);
    int32_t levels[band_table::kMaxBands];
    float energy[band_table::kMaxBands];
    uint32_t count = 0;
    int32_t j = 0, r = 0;
    // The cap keeps `count` within the two local arrays.
    const int32_t last = F.count < static_cast<int32_t>(band_table::kMaxBands) ? F.count : band_table::kMaxBands;
    for (int32_t b = rds32(c + cs::kFirstBand); b >= 0 && b < last; b++) {
        const int32_t u = F.lower(b) > low ? F.lower(b) : low;
        if (u >= high) break;
        if (rd8(flags + static_cast<uint32_t>(b)) != 1) continue;
        while (j + 1 < L.count && grid.position(u) >= L.upper(j)) j++;
        if (direct) {
            levels[count++] = band_level(rec, j);
            continue;
        }
        const int32_t G = F.upper(b) < high ? F.upper(b) : high;
        // `r` becomes the level band holding the last grid position of the noise band, hence p -
        // 1. Like `j` it only moves forward, which relies on ascending edges.
        const int32_t p = grid.position(G) < H ? grid.position(G) : H;
        while (r + 1 < L.count && L.upper(r) <= p - 1) r++;
        const double gj = level_gain(band_level(rec, j));
        if (r == j) {
            energy[count++] = vavodo_f32(gj * gj);
        } else {
            const int32_t e = L.upper(j) < H ? L.upper(j) : H, M = grid.bin(e);
            const double gr = level_gain(band_level(rec, r));
            // The mean energy is weighted by bins: for u = 100, M = 110 and G = 140 it is (10 *
            // gj² + 30 * gr²) / 40. Level bands between j and r are counted with the gain of r.
            // The division needs G above u.
            energy[count++] = vavodo_f32((static_cast<double>(M - u) * (gj * gj) + static_cast<double>(G - M) * (gr * gr)) /
                                         static_cast<double>(G - u));
        }
    }
    // Gains are relative to the last substituted band, which gets 1. Energies 4 and 1 give the
    // first band a ratio of 2. Writing t + 1 < count avoids the wrap of count - 1 when no band was
    // found.
    for (uint32_t t = 0; t + 1 < count; t++) {
        const double v = direct ? level_gain(levels[t] - levels[count - 1])
                                : std::sqrt(f(energy[t]) / f(energy[count - 1]));
        wrf(ratios + 4 * t, vavodo_f32(v));
    }
    if (count >= 1) wrf(ratios + 4 * (count - 1), 1.0f);
    // This must follow the band loop, which may still read byte 0 as the flag of band 0.
    wr8(flags, static_cast<uint8_t>(count));
    vavodo_ret(28);
}

// (codec, channel, envelope): eax 0; pops 12. The envelope is not read.
void sub_00158967() {
    const uint32_t c = vavodo_arg(0), rec = vavodo_arg(1);
    const Layout Y = layout_of(c);
    // This call has to come first: it fills the noise ratios that the substituted bands are scaled
    // by below.
    vavodo_call_args(sub_001581F7, 0x00158968,
                     {c, rec, Y.F.edges, Y.L.edges, static_cast<uint32_t>(Y.ratio), static_cast<uint32_t>(Y.grid.s),
                      static_cast<uint32_t>(Y.L.count)});
    const Bands &L = Y.L, &F = Y.F;
    const Grid& grid = Y.grid;
    const int32_t N = rds32(c + cs::kFrameLen), low = rds32(c + cs::kCodedLow), high = rds32(c + cs::kCodedHigh);
    const int32_t noise_low = rds32(c + cs::kNoiseLow), top = rds32(rec + ch::kBandLevelMax);
    const uint32_t out = rd32(rec + ch::kSpectrum), coefs = rd32(rec + ch::kCoefPtr), flags = rd32(rec + ch::kBandFlags);
    const uint32_t ratios = rd32(rec + ch::kNoiseRatios), codes = rd32(rec + ch::kNoiseCodes);
    const double scale = f(rdf(c + cs::kFrameScale)), c4 = f(rdf(kDitherA)), c5 = f(rdf(kDitherB));
    uint32_t next = 0, m = 0;
    auto put = [&](int32_t i, double v) { wrf(out + 4 * static_cast<uint32_t>(i), vavodo_f32(v)); };
    // Coefficients are packed: only coded bins take one, so `next` stands still across noise bins.
    auto coef = [&]() { return static_cast<double>(static_cast<int16_t>(rd16(coefs + 2 * next++))); };
    auto noise = [&]() { return static_cast<double>(draw_noise(c)); };
    auto min3 = [](int32_t a, int32_t b) { return a < b ? a : b; };
    int32_t j = 0, k = 0, i = 0;
    // A run covers at least its first bin: with a block four or more times
    // shorter than the level grid's, a level edge may round back onto it.
    auto run_end = [&](int32_t level_edge, int32_t limit) {
        // With s = 8 and i = 1, level edge 5 maps back to bin 1; the run then ends at 2, as
        // otherwise the calling loops would never advance. A limit at or below `i` still gives an
        // empty run.
        const int32_t end = min3(grid.bin(level_edge), limit);
        return end > i || limit <= i ? end : i + 1;
    };
    while (j + 1 < L.count && L.upper(j) < 1) j++;
    while (k + 1 < F.count && F.upper(k) < 1) k++;
    // Advance the level band to the one holding grid position `at`.
    auto seat_j = [&](int32_t at) {
        while (j + 1 < L.count && L.upper(j) <= at) j++;
    };
    auto after_run = [&]() {
        if (j + 1 < L.count && L.upper(j) <= grid.position(i)) j++;
        while (k + 1 < F.count && F.upper(k) <= i) k++;
    };
    // Writes one run under a single gain, up to the next level edge or `limit`, whichever is
    // nearer; callers repeat it to cover a longer range.
    auto coded_run = [&](int32_t limit) {
        seat_j(grid.position(i));
        const int32_t end = run_end(L.upper(j), limit);
        const double gain = band_gain(c, rec, j, 0x00158969);
        for (; i < end; i++) {
            const double n = noise();
            put(i, (coef() + n * c4 * c5) * gain);
        }
        after_run();
    };
    if (i < low) {
        // The whole range below `low` takes its shape from one level, that of the band holding
        // position 0, measured against the channel's maximum.
        const double shape = power(rdd(kPowerBase), f(rdf(kPowerStep)) * static_cast<double>(band_level(rec, j) - top),
                                   0x0015896A);
        const double w = f(rdf(c + cs::kNoiseLevel)) * f(rdf(kNoiseFactor));
        for (; i < low; i++) put(i, w * noise() * shape * scale);
    }
    while (i < noise_low) coded_run(noise_low);
    while (i < high) {
        if (k < static_cast<int32_t>(band_table::kMaxBands) && rd8(flags + static_cast<uint32_t>(k)) == 1) {
            // `m` counts the substituted bands met so far, so ratios and codes must be stored in
            // ascending band order.
            const double w = f(rdf(ratios + 4 * m)) * call_gain(rd32(codes + 4 * m), 0x0015896B);
            const int32_t band_end = min3(F.upper(k), high);
            while (i < band_end) {
                // The gain is read before `seat_j` moves `j`. After a run that crossed several
                // level edges, `after_run` has made only one step, so swapping these lines would
                // change the output.
                const double a = level_gain(band_level(rec, j) - top) * w;
                seat_j(grid.position(i));
                const int32_t end = run_end(L.upper(j), band_end);
                for (; i < end; i++) put(i, c4 * noise() * a);
                after_run();
            }
            m++;
        } else {
            coded_run(min3(F.upper(k), high));
        }
        // If the band ended at or below `i`, the loop above wrote nothing and this call is what
        // moves `k` on.
        after_run();
    }
    if (i < N) {
        // The tail uses the level band of the last bin below `high`, searched afresh because `j`
        // may already have stepped past it. Its noise has the same size as the dither in a coded
        // run of that band.
        const int32_t at = grid.position(high - 1);
        int32_t J = 0;
        while (J + 1 < L.count && L.lower(J + 1) <= at) J++;
        const double a = band_gain(c, rec, J, 0x0015896C) * c5;
        for (; i < N; i++) put(i, c4 * noise() * a);
    }
    g_eax = 0;
    vavodo_ret(12);
}
