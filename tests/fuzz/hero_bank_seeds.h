// The hero bank target's input form and its seeds: one byte that picks the
// reader, one byte of choices (bits 0 to 3 the hero-4 skin, which decides
// the voices and the shot sounds), then the input: a wave bank or a sound
// table, the unlock file, a front-end file with pictures or a level pack
// with a script image, from the heroes tests' builders (pack_fixture.h).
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
    kBankUnlocks = 4,     // heroes/unlocks.txt: Halvard's wins, a save's count and a commit
    kBankPictures = 5,    // a front-end file: its picture's place, the portraits, the results picture, the page background
    kBankScript = 6,      // a level variant's script image copied into a co-op slot's block
    kHeroBankReaders = 7,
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

// A front-end file: the results picture (type 350 key 3, 512 x 256) and
// the upgrade files' (key 0), and a still (key 2, 640 x 448 of 32 bits).
inline vavodo_test::Bytes hero_seed_front_end() {
    using namespace vavodo_test;
    const auto grey = [](uint32_t x, uint32_t y) { return 0xFF000000u | (x ^ y) * 0x010101u; };
    return PackBuilder()
        .add(350, 3, counter_texture(grey, 512, 256, 65664))
        .add(350, 0, counter_texture(grey, 512, 256, 65664))
        .add(350, 2, counter_texture(grey, 640, 448, 128 + 640 * 448 * 4))
        .bytes();
}
// A level pack whose script image (type 400 key 0) holds Caldrin's machine.
inline vavodo_test::Bytes hero_seed_script() {
    const std::string text = "....createCaldrinAnimMachine....createIthvaneAnimMachine";
    return vavodo_test::PackBuilder().add(400, 0, vavodo_test::Bytes(text.begin(), text.end())).bytes();
}

inline std::vector<std::string> hero_bank_seeds() {
    using namespace vavodo_test;
    const Bytes bank = hero_seed_bank(), table = hero_seed_table();
    const std::string unlocks = "slot1 3\nslot2 9\n@newest slot1\n";
    return {
        hero_bank_seed(kBankUnlocks, 7, Bytes(unlocks.begin(), unlocks.end())),
        hero_bank_seed(kBankPictures, 3, hero_seed_front_end()),
        hero_bank_seed(kBankScript, 0, hero_seed_script()),
        hero_bank_seed(kBankScript, 5, hero_seed_script()),
        hero_bank_seed(kBankHero, 3, bank),            // grosk, short voices
        hero_bank_seed(kBankHero, 0x73, bank),         // grosk, long voices, shots
        hero_bank_seed(kBankHeroTable, 0x23, table),
        hero_bank_seed(kBankInterface, 0x10, bank),
        hero_bank_seed(kBankShotTable, 0x43, table),
    };
}

}  // namespace vavodo_fuzz
