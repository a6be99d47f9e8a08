// Noise substitution by sample rate: whether a stream fills bands with noise
// and from which frequency up, the per-band arrays of the noise stages, and
// the first noise-substituted band of every block size level.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = decoder::codec_state;

namespace {
// Decides whether a stream uses noise substitution and turns the start frequency into band
// numbers. The sample rate and bits per sample select a factor, which scales the sample rate times
// `kHalf` into the start frequency. That frequency must be stored and the arrays allocated before
// the band search, which reads the one and writes into the other. `kEnergyMode` carries the
// decision: it is set to 1 first and put back to 0 when no factor applies or the version 1 search
// finds no band.
const uint32_t kHalf = 0x0018AC34, kOne = 0x0018AC38, kFrequencies = 0x0016364C;
// Thresholds and start factors.
const uint32_t k44Limit = 0x00185DB0, k44Start = 0x001706C4, k22Off = 0x00185DA4, k22Low = 0x00185DA8,
               k22StartHigh = 0x00172484, k22StartLow = 0x001742A0, k16Start = 0x001712FC, k8Limit = 0x00174EFC,
               k8Off = 0x00171338, k8Start = 0x00185DAC, kOtherHigh = 0x001706A8, kOtherLow = 0x001742A0,
               kOtherStartHigh = 0x00171338, kOtherStartMid = 0x001742A0;

enum class RateClass { k44100, k22050, k16000, k11025, k8000, kOther };

// Exact matching sends unlisted rates to `kOther`, while the range form rounds down to the nearest
// listed rate. Thus 32000 is `kOther` when exact and `k16000` otherwise.
RateClass rate_class(int32_t rate, bool exact) {
    if (exact) {
        switch (rate) {
        case 44100: return RateClass::k44100;
        case 22050: return RateClass::k22050;
        case 16000: return RateClass::k16000;
        case 11025: return RateClass::k11025;
        case 8000: return RateClass::k8000;
        default: return RateClass::kOther;
        }
    }
    // The tests run from high to low, so the first match is the right class; reordering them would
    // let a lower class take every higher rate.
    if (rate >= 44100) return RateClass::k44100;
    if (rate >= 22050) return RateClass::k22050;
    if (rate >= 16000) return RateClass::k16000;
    if (rate >= 11025) return RateClass::k11025;
    if (rate >= 8000) return RateClass::k8000;
    return RateClass::kOther;
}

float F(uint32_t at) { return rdf(at); }

// The start factor of h, or 0 for noise off.
uint32_t start_factor(RateClass rc, float b, float a) {
    // The result is the guest address of the factor, not its value, which leaves 0 free to mean
    // off. The two highest classes judge by `a` and the others by `b`, except `k11025`, which uses
    // neither.
    switch (rc) {
    case RateClass::k44100: return a < F(k44Limit) ? k44Start : 0;
    case RateClass::k22050:
        if (a >= F(k22Off)) return 0;
        return a >= F(k22Low) ? k22StartHigh : k22StartLow;
    case RateClass::k16000: return b > F(kHalf) ? kHalf : k16Start;
    case RateClass::k11025: return k22StartHigh;
    case RateClass::k8000:
        if (b <= F(k8Limit)) return kHalf;
        return b <= F(k8Off) ? k8Start : 0;
    case RateClass::kOther:
        if (b >= F(kOtherHigh)) return kOtherStartHigh;
        return b >= F(kOtherLow) ? kOtherStartMid : kHalf;
    }
    return 0;
}

// Version 1: the first band of level 0 whose table frequency lies above the
// truncated start; false when none does.
bool first_band_by_frequency(uint32_t c) {
    // The comparison is strict against the truncated start: for 5512.5 a table entry of 5512 is
    // passed over and 5513 is taken.
    const int32_t s = truncate_toward_zero(rdf(c + cs::kNoiseStartFreq));
    const int32_t bands = rds32(rd32(c + cs::kBandCounts));
    for (int32_t k = 0; k < bands && k < static_cast<int32_t>(band_table::kMaxBands); k++) {
        if (static_cast<int32_t>(rd16(kFrequencies + 2 * static_cast<uint32_t>(k))) > s) {
            wr32(rd32(c + cs::kFirstBands), static_cast<uint32_t>(k));
            return true;
        }
    }
    return false;
}

// Other versions: per block size level the first band whose upper edge lies
// above the start's position in that level's block, else its last band.
void first_bands_by_edges(uint32_t c) {
    // Rounded to single precision before it is used below. Merging it into one double division
    // could move a position across an integer boundary.
    const float q = vavodo_f32(static_cast<double>(rdf(kOne)) / static_cast<double>(rds32(c + cs::kSampleRate)));
    const int32_t levels = rds32(c + cs::kSizeLevels), x2 = rds32(c + cs::kFrameLenX2);
    const uint32_t counts = rd32(c + cs::kBandCounts), tables = rd32(c + cs::kBandTables);
    const uint32_t first = rd32(c + cs::kFirstBands);
    const double start = static_cast<double>(rdf(c + cs::kNoiseStartFreq));
    // The limit of 31 keeps the shift below within a signed 32-bit value.
    for (int32_t g = 0; g < levels && g < 31; g++) {
        const uint32_t level = static_cast<uint32_t>(g), edges = tables + band_table::kBytes * level;
        const int32_t bands = rds32(counts + 4 * level);
        // Stored before the search as the answer for a level where no edge qualifies.
        wr32(first + 4 * level, static_cast<uint32_t>(bands - 1));
        // Each level halves the block: 4096 at level 0 gives 2048 at level 1 and 1024 at level 2.
        const int32_t m = x2 / (int32_t{1} << g);
        // Before the constant is added, a start of 11025 at a rate of 44100 with m = 4096 lies at
        // about 1024; one level up it lies at about 512.
        const int32_t s = truncate_toward_zero(
            vavodo_f32(static_cast<double>(rdf(kHalf)) + start * (static_cast<double>(q) * static_cast<double>(m))));
        // The loop reads entry k + 1, so both limits stop two short of their count. The last band
        // is never tested, since it is already the default.
        const int32_t last = bands - 2 < static_cast<int32_t>(band_table::kEntries) - 2
                                 ? bands - 2
                                 : static_cast<int32_t>(band_table::kEntries) - 2;
        for (int32_t k = 0; k <= last; k++) {
            if (rds32(edges + 4 * static_cast<uint32_t>(k + 1)) > s) {
                wr32(first + 4 * level, static_cast<uint32_t>(k));
                break;
            }
        }
    }
}
}  // namespace

// (codec): eax 0 or 0x8007000E; pops 4. The arrays allocated before a
// failure stay in the record for its release.
void sub_00158553() {
    const uint32_t c = vavodo_arg(0);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(4);
    };
    wr32(c + cs::kEnergyMode, 1);
    // The unscaled start is stored first, and it is what remains in the record when noise is
    // turned off.
    const float h = vavodo_f32(static_cast<double>(rds32(c + cs::kSampleRate)) * static_cast<double>(rdf(kHalf)));
    wrf(c + cs::kNoiseStartFreq, h);
    const bool version1 = rd32(c + cs::kFirstLevelFixed) == 1;
    const uint32_t factor = start_factor(rate_class(rds32(c + cs::kSampleRate), version1), rdf(c + cs::kBitsPerSample),
                                         rdf(c + cs::kBitsPerSampleAdj));
    if (factor == 0) {
        wr32(c + cs::kEnergyMode, 0);
        return answer(0);
    }
    wrf(c + cs::kNoiseStartFreq, vavodo_f32(static_cast<double>(h) * static_cast<double>(rdf(factor))));
    // One slot per band and channel. With 2 channels and a stride of 32 the flags take 64 bytes
    // and each four-byte array 256.
    const uint32_t per_band = rd16(c + cs::kChannelCount) * band_stride(c);
    const struct {
        uint32_t field, bytes;
    } arrays[] = {{cs::kFirstBands, 4 * rd32(c + cs::kSizeLevels)},
                  {cs::kBandFlagStore, per_band},
                  {cs::kNoiseCodeStore, 4 * per_band},
                  {cs::kBandExtraStore, 4 * per_band},
                  {cs::kNoiseRatioStore, 4 * per_band}};
    uint32_t ra = 0x00158554;
    for (const auto& a : arrays) {
        const uint32_t block = codec_alloc(a.bytes, ra++);
        // Stored before the null test, so a failed allocation leaves 0 in its own field and
        // earlier blocks stay reachable through theirs.
        wr32(c + a.field, block);
        if (block == 0) return answer(codec_status::kNoMemory);
    }
    if (version1) {
        // Finding no band is not an error: noise goes off, the arrays stay allocated and the
        // answer is still 0.
        if (!first_band_by_frequency(c)) wr32(c + cs::kEnergyMode, 0);
    } else {
        first_bands_by_edges(c);
    }
    // Level 0's entry becomes the current first band, where the band ratio code begins its walk.
    wr32(c + cs::kFirstBand, rd32(rd32(c + cs::kFirstBands)));
    answer(0);
}
