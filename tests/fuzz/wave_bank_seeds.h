// The wave bank target's seeds: a cue table, an in-memory bank, a streaming
// bank with the Sylvar's named waves and an interface bank with its ring
// entries, each behind its choice byte, from the sound tests' builders.
#pragma once
#include <string>
#include <vector>

#include "../mods/versus/sound_files.h"

namespace vavodo_fuzz {

inline std::vector<std::string> wave_bank_seeds() {
    using namespace vavodo_test;
    // Zeros between the entries and the data make a bank of at least `size` bytes.
    const auto padded = [](const std::vector<BankWave>& waves, size_t size) {
        std::string b = memory_bank(waves);
        if (b.size() < size) b.insert(80 + 20 * waves.size(), size - b.size(), '\0');
        return b;
    };
    std::vector<BankWave> ring(13, BankWave{xbox_format(3, 0, 44100), adpcm_blocks(1)});
    ring[11] = {xbox_format(3, 0, 24000), adpcm_blocks(2, 111)};
    ring[12] = {xbox_format(3, 0, 24000), adpcm_blocks(1, -222)};
    return {
        std::string(1, '\0') + cue_table({7, 40, 41}),
        std::string(1, '\1') +
            padded({{xbox_format(3, 0, 11025), adpcm_blocks(2, 100)}, {xbox_format(3, 1, 11025), adpcm_blocks(1, 5)}},
                   256),
        std::string(1, '\2') + stream_bank({{"Sylvar_01", xbox_format(1, 1, 22050), adpcm_blocks(3, 1000)},
                                            {"Sylvar_02", xbox_format(1, 2, 22050), adpcm_blocks(1, 9)}}),
        std::string(1, '\3') + padded(ring, 1024),
    };
}

}  // namespace vavodo_fuzz
