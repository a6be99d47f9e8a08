// The hero bank target's input form and its seeds: one byte that picks the
// reader, one byte of choices (the hero-4 skin, the voices' lengths, the
// shot sounds), then the input: a wave bank or a sound table from the heroes
// tests' builders (pack_fixture.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mods/heroes/pack_fixture.h"

namespace vavodo_fuzz {

// The readers, by the first byte modulo kHeroBankReaders.
enum HeroBankReader : uint8_t {
    kBankHero = 0,        // a hero bank rebuilt with the input as the game's bank, its table planted
    kBankHeroTable = 1,   // a hero bank rebuilt with the input as its table, the bank planted
    kBankInterface = 2,   // the interface bank rebuilt with the input as the game's bank
    kBankShotTable = 3,   // the shot table with the input as the game's table, its bank planted
    kHeroBankReaders = 4,
};

inline std::string hero_bank_seed(uint8_t reader, uint8_t choices, const vavodo_test::Bytes& input) {
    std::string s;
    s += static_cast<char>(reader);
    s += static_cast<char>(choices);
    s.append(input.begin(), input.end());
    return s;
}

// Twelve waves of four blocks (wave 10 sharing wave 9's data), waves 0 to 8
// hero 4's cues in its table.
inline vavodo_test::Bytes hero_seed_bank() {
    using namespace vavodo_test;
    std::vector<HeroBankWave> waves;
    for (uint8_t i = 0; i < 12; i++) waves.push_back({44100 * 32 + 1, Bytes(4 * 36, static_cast<uint8_t>(i + 1))});
    waves[10] = {44100 * 32 + 1, {}, 9};
    return hero_wave_bank(waves);
}
inline vavodo_test::Bytes hero_seed_table() {
    return vavodo_test::hero_sound_table({1, 3, 4, 6, 7, 8, 10, 11, 12, 700, 701, 702}, {'T', 'A', 'I', 'L'});
}

inline std::vector<std::string> hero_bank_seeds() {
    using namespace vavodo_test;
    const Bytes bank = hero_seed_bank(), table = hero_seed_table();
    return {
        hero_bank_seed(kBankHero, 3, bank),            // grosk, short voices
        hero_bank_seed(kBankHero, 0x73, bank),         // grosk, long voices, shots
        hero_bank_seed(kBankHeroTable, 0x23, table),
        hero_bank_seed(kBankInterface, 0x10, bank),
        hero_bank_seed(kBankShotTable, 0x43, table),
    };
}

}  // namespace vavodo_fuzz
