// Band edges per block size level: fixed sets for the common rates and
// transform lengths, the others computed from the image's frequency table.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;

namespace {

// Apart from kFrequencyCount, these are guest addresses whose contents are read at run time, with
// `rd16` for the 16-bit frequencies and `rdf` for the float factors.
const uint32_t kFrequencies = 0x0016364C, kFrequencyCount = 25, kOffset = 0x0018AC34, kScale = 0x0018AC38,
               kStepScale = 0x00170580, kStepOffset = 0x0018AC9C;

// `m` is the transform length, twice the number of coefficients, so each list closes at m / 2: 512
// for a length of 1024. The starting edge 0 is left out of `ends`, which makes the length of a
// list its band count. Rate ranges of sets with equal `m` do not overlap, so at most one set
// matches.
struct FixedSet {
    int32_t min_rate, max_rate, m;
    std::initializer_list<int32_t> ends;
};
// The sets by sample rate range (inclusive) and transform length.
const FixedSet kFixedSets[] = {
    {44100, INT32_MAX, 1024, {4, 12, 20, 24, 36, 48, 56, 64, 88, 104, 124, 148, 180, 220, 280, 360, 512}},
    {44100, INT32_MAX, 512, {4, 12, 16, 24, 32, 36, 44, 52, 64, 76, 88, 112, 140, 180, 256}},
    {44100, INT32_MAX, 256, {4, 8, 12, 16, 20, 28, 36, 44, 56, 72, 92, 128}},
    {32000, 44099, 1024, {8, 12, 20, 28, 40, 56, 76, 100, 140, 172, 204, 248, 304, 384, 496, 512}},
    {32000, 44099, 512, {4, 12, 16, 20, 28, 36, 52, 72, 84, 104, 124, 152, 192, 248, 256}},
    {32000, 44099, 256, {4, 8, 16, 20, 24, 36, 52, 76, 96, 124, 128}},
    {22050, 31999, 512, {4, 12, 20, 24, 36, 48, 64, 88, 104, 124, 148, 180, 220, 256}},
    {22050, 31999, 256, {4, 12, 16, 24, 32, 44, 64, 88, 112, 128}},
};

uint32_t frequency(uint32_t j) { return rd16(kFrequencies + 2 * j); }

}  // namespace

// (codec): pops 4. Fills `band_tables` and `band_counts`, then takes level
// 0's set as the current one.
void sub_001535AB() {
    const uint32_t c = vavodo_arg(0);
    const uint32_t tables = rd32(c + cs::kBandTables), counts = rd32(c + cs::kBandCounts);
    const int32_t rate = rds32(c + cs::kSampleRate);
    const float f = vavodo_f32(static_cast<double>(rdf(kScale)) / static_cast<double>(rate));
    const int32_t twice = rds32(c + cs::kFrameLenX2);
    // With this flag at 1 only level 0 gets a table, and the number of size levels is not read.
    if (rd32(c + cs::kFirstLevelFixed) == 1) {
        wr32(tables, 0);
        uint32_t n = kFrequencyCount;
        for (uint32_t j = 0; j < kFrequencyCount; j++) {
            const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(twice) * frequency(j));
            const int32_t v = truncate_toward_zero(vavodo_f32(static_cast<double>(rdf(kOffset)) +
                                                  static_cast<double>(f) * static_cast<double>(product)));
            wr32(tables + 4 * (j + 1), static_cast<uint32_t>(v));
            // The first edge past the twice / 2 coefficients is pulled back to that end and closes
            // the table. If no edge gets that far, all 25 bands count and the last keeps its
            // computed end.
            if (v > twice / 2) {
                wr32(tables + 4 * (j + 1), static_cast<uint32_t>(twice / 2));
                n = j + 1;
                break;
            }
        }
        wr32(counts, n);
    } else {
        const int32_t levels = rds32(c + cs::kSizeLevels);
        for (int32_t g = 0; g < levels; g++) {
            const uint32_t record = tables + band_table::kBytes * static_cast<uint32_t>(g);
            // Each level halves the transform: a `twice` of 2048 gives 2048, 1024 and 512 for g =
            // 0, 1 and 2.
            const int32_t m = twice >> g;
            wr32(record, 0);
            const FixedSet* fixed = nullptr;
            for (const FixedSet& s : kFixedSets)
                if (rate >= s.min_rate && rate <= s.max_rate && m == s.m) fixed = &s;
            uint32_t n = 0;
            if (fixed != nullptr) {
                for (int32_t end : fixed->ends) wr32(record + 4 * ++n, static_cast<uint32_t>(end));
            } else {
                const float q = vavodo_f32(static_cast<double>(f) * static_cast<double>(m));
                uint32_t current = 0;
                for (uint32_t j = 0; j < kFrequencyCount; j++) {
                    const float x = vavodo_f32(static_cast<double>(rdf(kStepScale)) *
                                               (static_cast<double>(rdf(kStepOffset)) +
                                                static_cast<double>(q) * static_cast<double>(frequency(j))));
                    // Truncating before the multiplication puts every edge on a multiple of 4: an
                    // x of 5.9 gives 20. Neighbouring low frequencies can then fall on the same
                    // edge, so the next test stores only a value above the last one.
                    const int32_t v = static_cast<int32_t>(4u * static_cast<uint32_t>(truncate_toward_zero(x)));
                    if (v > rds32(record + 4 * current)) wr32(record + 4 * ++current, static_cast<uint32_t>(v));
                    // For m = 512, an edge of 264 after 240 is stored, ends the loop as it exceeds
                    // 256, and is then replaced by 256.
                    if (rds32(record + 4 * current) > m / 2) break;
                }
                // The last end stored becomes the level's last coefficient.
                wr32(record + 4 * current, static_cast<uint32_t>(m / 2));
                n = current;
            }
            wr32(counts + 4 * static_cast<uint32_t>(g), n);
        }
    }
    wr32(c + cs::kNoiseBandTable, tables);
    // This is the number of bands in level 0, not the number of size levels; both branches have
    // filled it by now.
    wr32(c + cs::kLevelCount, rd32(counts));
    vavodo_ret(4);
}
