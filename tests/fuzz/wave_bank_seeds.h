// The wave bank target's seeds: a cue table, an in-memory bank, a streaming
// bank with the Sylvar's named waves and an interface bank with its ring
// entries, each behind its choice byte, from the builders the versus sound
// tests use.
#pragma once
#include <string>
#include <vector>

#include "../mods/versus/wave_bank_builder.h"

namespace vavodo_fuzz {

inline std::vector<std::string> wave_bank_seeds() {
    using namespace vavodo_test;
    const auto with = [](char choice, const WaveBytes& b) { return std::string(1, choice) + std::string(b.begin(), b.end()); };
    std::vector<BankWave> ring(13, BankWave{bank_format(44100), adpcm_flat(1, 0)});
    ring[11] = {bank_format(24000), adpcm_flat(2, 111)};
    ring[12] = {bank_format(24000), adpcm_flat(1, -222)};
    return {
        with(0, cue_table({7, 40, 41})),
        with(1, wave_bank({{bank_format(11025), adpcm_flat(2, 100)}, {bank_format(11025, 1), adpcm_flat(1, 5)}})),
        with(2, stream_bank({{"Sylvar_01", stream_format(22050), adpcm_flat(3, 1000)},
                             {"Sylvar_02", stream_format(22050, 2), adpcm_flat(1, 9)}})),
        with(3, wave_bank(ring, 1024)),
    };
}

}  // namespace vavodo_fuzz
