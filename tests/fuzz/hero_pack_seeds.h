// The hero pack target's input form and its seeds: one byte that picks the
// reader, one byte of choices (the skin of the HUD counter patch), then the
// input: a level pack from the heroes tests' PackBuilder (counters, a
// texture, a model, an animation set, records, a weapon, a cutscene bank),
// or a BMP picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mods/heroes/pack_fixture.h"

namespace vavodo_fuzz {

// The readers, by the first byte modulo kHeroPackReaders.
enum HeroPackReader : uint8_t {
    kHeroLookups = 0,      // every type and key of the input looked up in it as a pack
    kHeroBmp = 1,          // bmp_load_argb over the input
    kHeroHudAmmo = 2,      // hud_ammo_patch with the input as the game pack (and its Ithvane variant)
    kHeroBuildGame = 3,    // the builder: the input as the game file (its owner adds the call)
    kHeroBuildSource = 4,  // the builder: the input as a source pack
    kHeroOverride = 5,     // the builder: the input as an override file
    kHeroMerge = 6,        // the texture merge over the input as a pack
    kHeroSizePlan = 7,     // the size plan over the input as a built pack
    kHeroPackReaders = 8,
};

inline std::string hero_seed(uint8_t reader, uint8_t choices, const vavodo_test::Bytes& input) {
    std::string s;
    s += static_cast<char>(reader);
    s += static_cast<char>(choices);
    s.append(input.begin(), input.end());
    return s;
}

inline vavodo_test::Bytes hero_seed_pack() {
    using namespace vavodo_test;
    const auto ring = [](uint32_t x, uint32_t y) { return 0xFF000000u | x << 16 | y << 8; };
    return PackBuilder()
        .add(350, 6, counter_texture(ring), 0x1000)
        .add(350, 13, counter_texture(ring))
        .add(300, 0x1234, dxt1_texture(64, 64, 7, [](size_t i) { return dxt1_block(0xFFFF, 0x8410, static_cast<uint32_t>(i)); }))
        .add(100, 0x2345, xbg_model({{{1, 2, 3}, {4, 5, 6}}, {}}))
        .add(150, 0xDE94124A, aniz_set(41, {anim_record(41), {}, anim_record(41, 96)}))
        .add(910, 0, dbdb({{0x056A06A4, 1000}, {0xF3023D1D, 300}}))
        .add(200, 0x3456, prxb_weapon(0, 4096 + 600))
        .add(750, 0x4567, brxb_bank({{769, 16, aniz_set(41, {anim_record(41)})}, {1, 16, {}}}))
        .add(500, 0x5678, class_table("dynamicProjectileObj", {Bytes(20, 1), Bytes(20, 2)}))
        .bytes();
}

inline std::vector<std::string> hero_pack_seeds() {
    using namespace vavodo_test;
    const Bytes pack = hero_seed_pack();
    std::vector<uint32_t> pixels(64 * 128, 0x80FF8040u);
    std::vector<std::string> seeds;
    for (uint8_t reader = 0; reader < kHeroPackReaders; reader++)
        if (reader != kHeroBmp) seeds.push_back(hero_seed(reader, 0, pack));
    seeds.push_back(hero_seed(kHeroHudAmmo, 4, pack));  // seradel: the Ithvane variant
    seeds.push_back(hero_seed(kHeroBmp, 0, bmp_file(64, 128, pixels, 32)));
    seeds.push_back(hero_seed(kHeroBmp, 0, bmp_file(3, 2, std::vector<uint32_t>(6, 0x123456u), 24, true)));
    return seeds;
}

}  // namespace vavodo_fuzz
